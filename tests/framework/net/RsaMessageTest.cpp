/*
 * Checks RSA encryption of a message block from OutputMessage to InputMessage. The suite loads one
 * generated key pair into the global g_crypt, and the tests encipher the last bytes of a written
 * message, hand its buffer to a reader and decipher there. A block counts as good only if its
 * first byte is zero after deciphering.
 */
#include "framework/util/Crypt.h"
#include "framework/net/InputMessage.h"
#include "framework/net/OutputMessage.h"

#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <memory>
#include <string>

namespace {

// A fresh 1024-bit key for every run, loaded into g_crypt in the decimal form it takes.
class RsaMessage : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        EVP_PKEY* key = EVP_RSA_gen(1024);
        ASSERT_NE(key, nullptr);
        // Given a null pointer, OpenSSL allocates the number itself, so both it and its decimal
        // text are freed here.
        auto part = [&](const char* name) {
            BIGNUM* bn = nullptr;
            EXPECT_EQ(EVP_PKEY_get_bn_param(key, name, &bn), 1);
            char* text = BN_bn2dec(bn);
            std::string decimal(text);
            OPENSSL_free(text);
            BN_free(bn);
            return decimal;
        };
        ASSERT_TRUE(g_crypt.rsaSetPublicKey(part(OSSL_PKEY_PARAM_RSA_N), part(OSSL_PKEY_PARAM_RSA_E)));
        ASSERT_TRUE(
            g_crypt.rsaSetPrivateKey(part(OSSL_PKEY_PARAM_RSA_FACTOR1), part(OSSL_PKEY_PARAM_RSA_FACTOR2), part(OSSL_PKEY_PARAM_RSA_D)));
        EVP_PKEY_free(key);
    }
};

} // namespace

TEST_F(RsaMessage, ABlockEncipheredByAWriterDeciphersForAReader)
{
    const int size = g_crypt.rsaGetSize();
    ASSERT_EQ(size, 128);

    OutputMessagePtr out = OutputMessage::create();
    out->addU16(0xCAFE); // stays in the clear in front of the block
    out->addU8(0); // a leading zero keeps the block below the modulus
    out->addString("account");
    // Fills the block to exactly 128 bytes: 1 for the zero, 9 for the string with its two-byte
    // length, and 118 of padding.
    out->addPaddingBytes(size - 1 - 9, 0x11);
    const std::string plain = out->getBuffer();
    out->encryptRsa();
    const std::string cipher = out->getBuffer();
    ASSERT_EQ(cipher.size(), plain.size());
    EXPECT_EQ(cipher.substr(0, 2), plain.substr(0, 2));
    EXPECT_NE(cipher.substr(2), plain.substr(2));

    InputMessagePtr in = InputMessage::create();
    in->setBuffer(cipher);
    EXPECT_EQ(in->getU16(), 0xCAFE);
    EXPECT_TRUE(in->decryptRsa(size));
    // Two bytes for the number in the clear and one for the block's leading zero, which decryptRsa
    // has already consumed.
    EXPECT_EQ(in->getReadSize(), 3);
    EXPECT_EQ(in->getString(), "account");
}

TEST_F(RsaMessage, ABlockWhoseFirstByteIsNotZeroIsRefused)
{
    const int size = g_crypt.rsaGetSize();
    OutputMessagePtr out = OutputMessage::create();
    // A first byte of 0x01 still keeps the block below the 1024-bit modulus, so it can be
    // enciphered.
    out->addPaddingBytes(size, 0x01);
    out->encryptRsa();

    InputMessagePtr in = InputMessage::create();
    in->setBuffer(out->getBuffer());
    EXPECT_FALSE(in->decryptRsa(size));
    EXPECT_EQ(in->getU8(), 0x01); // deciphered, first byte read
}
