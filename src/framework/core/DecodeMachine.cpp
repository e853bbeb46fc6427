#include "framework/core/DecodeMachine.h"

#include "framework/stdext/exception.h"

#include <openssl/evp.h>

#include <algorithm>
#include <climits>
#include <memory>

namespace {

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

constexpr size_t kBlockSize = 16;
// EVP takes int lengths; whole files go through in slices that always fit one.
constexpr size_t kSliceSize = size_t(1) << 20;

// One AES-256-CBC pass over the whole input with PKCS#7 padding. The output has room for one block
// more than the input: encryption adds up to a block of padding, and OpenSSL may write a whole
// block per update call even when deciphering.
bool runCipher(const std::string& key, const std::string& iv, bool encrypt, const std::string& input, std::string& output)
{
    CipherContext ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        return false;
    const auto* k = reinterpret_cast<const unsigned char*>(key.data());
    const auto* v = reinterpret_cast<const unsigned char*>(iv.data());
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, k, v, encrypt ? 1 : 0) != 1)
        return false;

    output.resize(input.size() + kBlockSize);
    auto* out = reinterpret_cast<unsigned char*>(output.data());
    const auto* in = reinterpret_cast<const unsigned char*>(input.data());
    size_t written = 0;
    for (size_t done = 0; done < input.size();) {
        const size_t slice = std::min(kSliceSize, input.size() - done);
        int n = 0;
        if (EVP_CipherUpdate(ctx.get(), out + written, &n, in + done, static_cast<int>(slice)) != 1)
            return false;
        written += static_cast<size_t>(n);
        done += slice;
    }
    int n = 0;
    if (EVP_CipherFinal_ex(ctx.get(), out + written, &n) != 1)
        return false;
    written += static_cast<size_t>(n);
    output.resize(written);
    return true;
}

} // namespace

DecodeMachine::DecodeMachine(std::string key, std::string iv, int32_t type)
    : m_key(std::move(key))
    , m_iv(std::move(iv))
    , m_type(type)
{
    // OpenSSL reads exactly this many bytes behind the pointers it is given.
    if (m_key.size() != kKeySize || m_iv.size() != kIvSize)
        stdext::throw_exception("a machine needs a 32-byte key and a 16-byte initialisation vector");
}

std::string DecodeMachine::decrypt(const std::string& cipherText) const
{
    std::string plainText;
    if (!runCipher(m_key, m_iv, false, cipherText, plainText))
        stdext::throw_exception("unable to decrypt cipher text");
    return plainText;
}

std::string DecodeMachine::encrypt(const std::string& plainText) const
{
    std::string cipherText;
    if (!runCipher(m_key, m_iv, true, plainText, cipherText))
        stdext::throw_exception("unable to encrypt plain text");
    return cipherText;
}

std::string decodeHiddenString(const std::string& bytes, uint8_t keyByte)
{
    std::string result(bytes);
    for (char& c : result)
        c = static_cast<char>(static_cast<uint8_t>(c) ^ keyByte);
    return result;
}
