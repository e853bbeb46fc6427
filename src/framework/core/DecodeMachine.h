#pragma once

#include <cstdint>
#include <string>

// One AES-256-CBC key of the enciphered data-file layer. The same vector starts every file, so
// this layer hides data from casual eyes only: it carries no integrity check and no secret may
// depend on it.
class DecodeMachine {
public:
    static constexpr size_t kKeySize = 32;
    static constexpr size_t kIvSize = 16;

    // key must hold kKeySize bytes and iv kIvSize bytes.
    DecodeMachine(std::string key, std::string iv, int32_t type);

    int32_t getType() const { return m_type; }

    std::string decrypt(const std::string& cipherText) const;
    std::string encrypt(const std::string& plainText) const;

private:
    std::string m_key;
    std::string m_iv;
    int32_t m_type;
};

// Every byte combined with keyByte by exclusive or; the key material is kept that way.
std::string decodeHiddenString(const std::string& bytes, uint8_t keyByte);
