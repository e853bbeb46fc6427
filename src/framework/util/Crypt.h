#pragma once

#include <boost/uuid/uuid.hpp>

#include <memory>
#include <string>

// The engine's small cryptographic and encoding services behind the one global g_crypt: base64,
// UUIDs, the machine identifier and the strings protected with it, digests, string compression
// and the RSA key of the game login. Main thread only. Errors are logged, not raised; only a
// failing random generator raises.
class Crypt {
public:
    Crypt();
    ~Crypt();
    Crypt(const Crypt&) = delete;
    Crypt& operator=(const Crypt&) = delete;

    std::string base64Encode(const std::string& decodedString);
    // Errors are logged; a bad character counts as 0 and decoding goes on.
    std::string base64Decode(const std::string& encodedString);
    // Byte i of the data with byte (i mod key length) of the key; an empty key changes nothing.
    std::string xorCrypt(const std::string& buffer, const std::string& key);

    std::string genUUID();
    // Restores an identifier from the text getMachineUUID gave earlier; false leaves it unchanged.
    bool setMachineUUID(std::string uuidstr);
    // The identifier (generated on first use) sealed for this machine; never written by Crypt.
    std::string getMachineUUID();
    // 4 bytes built from the compact name, the processor, the user's folder and (when asked) the
    // machine identifier; built anew on every call and stored nowhere.
    std::string getMachineKey(bool useMachineUUID);

    // A protected string: base64 of (adler32, little-endian, then the text) sealed with the
    // 4-byte machine key. Reading it on another machine, user or identifier, or after any change,
    // gives the empty text.
    std::string encrypt(const std::string& decryptedString, bool useMachineUUID);
    std::string decrypt(const std::string& encryptedString, bool useMachineUUID);

    std::string md5Encode(const std::string& decodedString, bool upperCase);
    std::string sha1Encode(const std::string& decodedString, bool upperCase);

    // zlib-wrapped output. Not the inverse of inflateString, which takes base64 of a raw stream.
    std::string deflateString(const std::string& data, int level);
    // The output is capped at kMaxInflatedSize: a tiny hostile input cannot exhaust memory.
    std::string inflateString(const std::string& base64Data);
    static constexpr size_t kMaxInflatedSize = 64u * 1024 * 1024;

    // Logs the size and the public part (n, e) of a fresh key pair, then throws it away.
    void rsaGenerateKey(int bits, int e);
    bool rsaSetPublicKey(const std::string& n, const std::string& e);
    bool rsaSetPrivateKey(const std::string& p, const std::string& q, const std::string& d);
    bool rsaCheckKey();
    int rsaGetSize();
    // Raw RSA, no padding, in place: the game server's login block is laid out for exactly that.
    // A size other than rsaGetSize() does nothing and gives false.
    bool rsaEncrypt(unsigned char* msg, int size);
    bool rsaDecrypt(unsigned char* msg, int size);

private:
    struct RsaKey;

    boost::uuids::uuid m_machineUUID;
    std::unique_ptr<RsaKey> m_rsa;
};

extern Crypt g_crypt;
