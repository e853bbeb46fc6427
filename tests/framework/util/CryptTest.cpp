/*
 * Exercises base64, XOR, UUIDs, machine-bound encryption, digests, zlib packing and RSA. Expected
 * values come from fixed tables or are computed here straight from Boost, zlib and OpenSSL, so a
 * mistake in the class is not repeated in the expectation. Stateless calls go through the global
 * g_crypt, while tests that depend on a machine identifier or an RSA key create their own object,
 * because both are state that later calls use. Failures are observed twice, in the returned value
 * and in the text caught by LogCapture, which is opened just before the calls whose output
 * matters.
 */
#include "framework/util/Crypt.h"

#include "framework/core/ResourceManager.h"
#include "framework/platform/Platform.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <boost/uuid/name_generator_sha1.hpp>
#include <boost/uuid/nil_generator.hpp>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

// Both fields are std::string because the decoded bytes may include a zero, which would end a C
// string early.
struct Base64Case {
    std::string decoded;
    std::string encoded;
};

// GoogleTest finds this function by argument-dependent lookup when it prints a parameter, so it
// must stay in the namespace of Base64Case.
void PrintTo(const Base64Case& c, std::ostream* os) { *os << '"' << c.encoded << '"'; }

class CryptBase64Test : public ::testing::TestWithParam<Base64Case> { };

TEST_P(CryptBase64Test, EncodesAndDecodesTheStandardForm)
{
    EXPECT_EQ(g_crypt.base64Encode(GetParam().decoded), GetParam().encoded);
    EXPECT_EQ(g_crypt.base64Decode(GetParam().encoded), GetParam().decoded);
}

// The texts of one to six letters cover the three padding cases. The bytes 00 ff fe split into the
// six-bit values 0, 15, 63, 62, which are A, P, / and +, so both special characters of the
// alphabet occur.
INSTANTIATE_TEST_SUITE_P(Rfc4648, CryptBase64Test,
    ::testing::Values(Base64Case { "", "" }, Base64Case { "f", "Zg==" }, Base64Case { "fo", "Zm8=" }, Base64Case { "foo", "Zm9v" },
        Base64Case { "foob", "Zm9vYg==" }, Base64Case { "fooba", "Zm9vYmE=" }, Base64Case { "foobar", "Zm9vYmFy" },
        Base64Case { std::string("\0\xff\xfe", 3), "AP/+" }, Base64Case { "\xfb\xef", "++8=" }));

TEST(CryptTest, EveryByteValueSurvivesTheRoundTrip)
{
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes += static_cast<char>(i);
    // The parts are 256, 255 and 254 bytes long, leaving 1, 0 and 2 bytes after the last full
    // group of three: two padding signs, none, and one.
    for (size_t cut = 0; cut < 3; ++cut) {
        const std::string part = bytes.substr(cut);
        EXPECT_EQ(g_crypt.base64Decode(g_crypt.base64Encode(part)), part) << cut;
    }
}

struct BadBase64Case {
    std::string encoded;
    std::string decoded;
    std::string error;
};

void PrintTo(const BadBase64Case& c, std::ostream* os) { *os << '"' << c.encoded << '"'; }

class CryptBadBase64Test : public ::testing::TestWithParam<BadBase64Case> { };

TEST_P(CryptBadBase64Test, LogsTheErrorAndGivesWhatTheRulesSay)
{
    embr::test::LogCapture log;
    EXPECT_EQ(g_crypt.base64Decode(GetParam().encoded), GetParam().decoded);
    // Comparing the whole log also proves that one bad input gives exactly one line.
    EXPECT_EQ(log.text(), "ERROR: " + GetParam().error + "\n");
}

// Errors of length and padding discard the result, even where a valid group came first. A bad
// character does not: in "Zm9v!A==" the last group counts as 0, 0 and adds one zero byte after
// "foo".
INSTANTIATE_TEST_SUITE_P(Errors, CryptBadBase64Test,
    ::testing::Values(BadBase64Case { "Zm9vY", "", "Invalid base64 length!" }, BadBase64Case { "Zg", "", "Invalid base64 length!" },
        BadBase64Case { "Z===", "", "Invalid padding in base64!" }, BadBase64Case { "Zg==Zm8=", "", "Invalid padding in base64!" },
        // A bad character counts as 0 and decoding goes on.
        BadBase64Case { "Zm9v!A==", std::string("foo\0", 4), "Invalid character in base64!" }));

TEST(CryptTest, PaddingSecondToLastEndsDecodingWithoutReadingTheLastCharacter)
{
    embr::test::LogCapture log;
    EXPECT_EQ(g_crypt.base64Decode("Zg=!"), "f");
    EXPECT_EQ(log.text(), "");
}

TEST(CryptTest, ALongDamagedTextIsReportedOnce)
{
    embr::test::LogCapture log;
    // 4000 characters are 1000 groups of three bytes, each character counting as 0; the error is
    // logged once for the call, not once per character.
    EXPECT_EQ(g_crypt.base64Decode(std::string(4000, '!')), std::string(3000, '\0'));
    EXPECT_EQ(log.text(), "ERROR: Invalid character in base64!\n");
}

TEST(CryptTest, XorCryptRepeatsTheKey)
{
    // The key 01 10 is used as 01 10 01 10 01, so 03 ^ 01 = 02 and 04 ^ 10 = 14. The lengths are
    // passed because the result starts with a zero byte. An empty key leaves the data as it is.
    EXPECT_EQ(g_crypt.xorCrypt(std::string("\x01\x02\x03\x04\x05", 5), std::string("\x01\x10", 2)), std::string("\x00\x12\x02\x14\x04", 5));
    EXPECT_EQ(g_crypt.xorCrypt("", "key"), "");
    EXPECT_EQ(g_crypt.xorCrypt("data", ""), "data");
}

TEST(CryptTest, GenUUIDIsARandomVersion4Uuid)
{
    // The fixed 4 is the version digit, and the class [89ab] holds the two variant bits 10.
    const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    const std::string a = g_crypt.genUUID();
    const std::string b = g_crypt.genUUID();
    EXPECT_TRUE(std::regex_match(a, form)) << a;
    EXPECT_TRUE(std::regex_match(b, form)) << b;
    EXPECT_NE(a, b);
}

TEST(CryptTest, MachineKeyFoldsTheNameBasedUuidTo32Bits)
{
    // The documented fold, computed independently: it must not depend on the platform's size_t.
    const std::string name = "embr" + g_platform.getCPUName() + g_resources.getUserDir();
    const boost::uuids::uuid id = boost::uuids::name_generator_sha1(boost::uuids::nil_uuid())(name);
    // Bytes 0 to 7 form the first half and 8 to 15 the second, both big-endian. Fixed 64-bit types
    // and shifts keep the value the same on any byte order and word size.
    uint64_t halves[2] = { 0, 0 };
    for (int i = 0; i < 16; ++i)
        halves[i / 8] = (halves[i / 8] << 8) | id.data[i];
    const uint64_t folded64 = halves[0] ^ halves[1];
    const uint32_t folded = static_cast<uint32_t>(folded64 ^ (folded64 >> 32));
    // The key has the low byte first: a fold of 0x11223344 gives the bytes 44 33 22 11.
    const std::string expected
        = { static_cast<char>(folded), static_cast<char>(folded >> 8), static_cast<char>(folded >> 16), static_cast<char>(folded >> 24) };

    // A fresh object is needed because the expectation uses the nil namespace; g_crypt may already
    // have an identifier.
    Crypt crypt;
    EXPECT_EQ(crypt.getMachineKey(false), expected);
    // While the identifier is nil both namespaces are the same.
    EXPECT_EQ(crypt.getMachineKey(true), expected);
    // The first call creates the identifier, and from here on it enters the key when the flag is
    // true.
    crypt.getMachineUUID();
    EXPECT_NE(crypt.getMachineKey(true), expected);
    EXPECT_EQ(crypt.getMachineKey(true), crypt.getMachineKey(true));
}

TEST(CryptTest, ProtectedStringsReadBackOnlyWithTheSameKey)
{
    Crypt crypt;
    // An empty text still gives 8 characters. As decrypt also returns an empty string when it
    // refuses its input, a caller cannot tell the two apart by the result.
    const std::string empty = crypt.encrypt("", true);
    EXPECT_EQ(empty.size(), 8u);
    EXPECT_EQ(crypt.decrypt(empty, true), "");

    // A nil identifier: both flags give the same key.
    EXPECT_EQ(crypt.decrypt(crypt.encrypt("secret", true), false), "secret");

    // With an identifier present the two flags give different keys, which the crossed decrypt in
    // the loop relies on.
    crypt.getMachineUUID();
    const std::string texts[] = { "secret", std::string("\0bytes\xff", 7), std::string(1000, 'x') };
    for (const std::string& text : texts) {
        for (bool useUuid : { true, false }) {
            const std::string stored = crypt.encrypt(text, useUuid);
            EXPECT_EQ(crypt.decrypt(stored, useUuid), text);
            EXPECT_EQ(crypt.decrypt(stored, !useUuid), "");
        }
    }

    embr::test::LogCapture log;
    std::string stored = crypt.encrypt("secret", true);
    // The replacement always differs from the old character and stays in the base64 alphabet, so
    // the refusal comes from the check on the content and not from the decoder, which would have
    // logged an error.
    stored[2] = stored[2] == 'A' ? 'B' : 'A';
    EXPECT_EQ(crypt.decrypt(stored, true), "");
    EXPECT_EQ(crypt.decrypt("", true), "");
    // Four characters without padding are valid base64 for just three bytes.
    EXPECT_EQ(crypt.decrypt("QUJD", true), "");
    EXPECT_EQ(log.text(), "");
}

TEST(CryptTest, MachineUuidTextRestoresTheIdentifier)
{
    Crypt first;
    // The text is made by one object and read by another that does not have the identifier yet, so
    // it must be readable without it. Asking again gives the same text.
    const std::string text = first.getMachineUUID();
    EXPECT_EQ(first.getMachineUUID(), text);
    const std::string sealed = first.encrypt("remembered", true);

    Crypt second;
    EXPECT_FALSE(second.setMachineUUID(""));
    // This text decrypts, but to 11 bytes, and an identifier needs 16.
    EXPECT_FALSE(second.setMachineUUID(second.encrypt("not sixteen", false)));
    EXPECT_TRUE(second.setMachineUUID(text));
    EXPECT_EQ(second.getMachineUUID(), text);
    EXPECT_EQ(second.decrypt(sealed, true), "remembered");
    // A failed restore leaves the identifier as it was.
    EXPECT_FALSE(second.setMachineUUID("AAAAAAAA"));
    EXPECT_EQ(second.getMachineUUID(), text);
}

TEST(CryptTest, DigestsAsHexadecimalText)
{
    // The flag selects upper-case digits. Empty input is valid and has a digest of its own.
    EXPECT_EQ(g_crypt.md5Encode("", false), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(g_crypt.md5Encode("", true), "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_EQ(g_crypt.md5Encode("abc", false), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(g_crypt.sha1Encode("abc", false), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // A single zero byte is hashed as one byte; code that stopped at the zero would give the
    // digest of empty input.
    EXPECT_EQ(g_crypt.sha1Encode(std::string("\0", 1), true), "5BA93C9DB0CFF93F52B521D7420E43F6EDA2784F");
}

namespace {

// A raw deflate stream (no header) of the data repeated `repeat` times, made without holding the
// whole input at once.
std::string rawDeflate(const std::string& data, size_t repeat = 1)
{
    // The zeroed struct leaves the allocator pointers null, which makes zlib use its default ones.
    z_stream zs {};
    // Negative window bits ask for a raw stream, without zlib header and checksum, with a window
    // of 2^15 bytes.
    EXPECT_EQ(deflateInit2(&zs, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out;
    char chunk[65536];
    for (size_t i = 0; i < repeat; ++i) {
        // The input pointer is set again for each repetition. zlib declares it non-const but does
        // not write through it.
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        zs.avail_in = static_cast<uInt>(data.size());
        // Z_FINISH goes with the last repetition only, since no input may follow it. With repeat 0
        // the loop would not run and the result would be empty.
        const int flush = i + 1 == repeat ? Z_FINISH : Z_NO_FLUSH;
        int ret;
        // A completely filled chunk means that deflate may hold more output, so it is called again
        // before the input is replaced. On the last repetition the loop goes on until the stream's
        // end is written.
        do {
            zs.next_out = reinterpret_cast<Bytef*>(chunk);
            zs.avail_out = sizeof(chunk);
            ret = deflate(&zs, flush);
            out.append(chunk, sizeof(chunk) - zs.avail_out);
        } while (zs.avail_out == 0 || (flush == Z_FINISH && ret != Z_STREAM_END));
    }
    deflateEnd(&zs);
    return out;
}

} // namespace

TEST(CryptTest, DeflateStringGivesZlibWrappedBytes)
{
    const std::string text(100000, 'a');
    const std::string packed = g_crypt.deflateString(text, 9);
    ASSERT_GE(packed.size(), 2u);
    EXPECT_EQ(static_cast<uint8_t>(packed[0]), 0x78);
    std::string unpacked(text.size(), '\0');
    // uncompress reads the room available from size and stores the number of bytes written there.
    uLongf size = unpacked.size();
    ASSERT_EQ(
        uncompress(reinterpret_cast<Bytef*>(unpacked.data()), &size, reinterpret_cast<const Bytef*>(packed.data()), packed.size()), Z_OK);
    EXPECT_EQ(unpacked, text);
    EXPECT_FALSE(g_crypt.deflateString("", 1).empty());

    embr::test::LogCapture log;
    // zlib accepts levels from -1 to 9, so 42 fails at initialisation and gives an empty result
    // with a log line.
    EXPECT_EQ(g_crypt.deflateString("abc", 42), "");
    EXPECT_EQ(log.text(), "ERROR: deflateInit failed while compressing.\n");
}

TEST(CryptTest, InflateStringTakesBase64OfARawStream)
{
    const std::string text = "the same text, twice: the same text, twice";
    EXPECT_EQ(g_crypt.inflateString(g_crypt.base64Encode(rawDeflate(text))), text);

    struct Case {
        std::string input;
        std::string error;
    };
    const std::string raw = rawDeflate(text);
    // A stream cut in half and an empty one both run out of input before the end marker, which
    // zlib reports as -5, while bytes that form no valid stream give -3.
    const Case cases[] = {
        // Not the inverse of deflateString: its bytes are not base64, and their zlib header is no raw stream.
        { g_crypt.deflateString(text, 6), "ERROR: Invalid" },
        { g_crypt.base64Encode(g_crypt.deflateString(text, 6)), "ERROR: Exception during zlib decompression: -3, " },
        { g_crypt.base64Encode(raw.substr(0, raw.size() / 2)), "ERROR: Exception during zlib decompression: -5, buffer error" },
        { "", "ERROR: Exception during zlib decompression: -5, buffer error" },
    };
    for (const Case& c : cases) {
        embr::test::LogCapture log;
        EXPECT_EQ(g_crypt.inflateString(c.input), "");
        // rfind from position 0 is a starts-with test. Only the beginning is compared, so the
        // table need not fix the rest of the message.
        EXPECT_EQ(log.text().rfind(c.error, 0), 0u) << log.text();
    }
}

TEST(CryptTest, InflateStringStopsAtItsCap)
{
    const std::string block(1024 * 1024, '\0');
    // The cap is 67108864 bytes, so there are 64 blocks of 1 MiB. The size check below needs a cap
    // that is a whole number of blocks.
    const size_t blocks = Crypt::kMaxInflatedSize / block.size();
    EXPECT_EQ(g_crypt.inflateString(g_crypt.base64Encode(rawDeflate(block, blocks))).size(), Crypt::kMaxInflatedSize);

    embr::test::LogCapture log;
    // Each block is one byte longer, 64 bytes over the cap in total. The whole result is then
    // dropped, not cut to the cap.
    EXPECT_EQ(g_crypt.inflateString(g_crypt.base64Encode(rawDeflate(block + std::string(1, '\0'), blocks))), "");
    EXPECT_EQ(log.text(), "ERROR: Exception during zlib decompression: output exceeds 67108864 bytes\n");
}

namespace {

struct BnFree {
    void operator()(BIGNUM* bn) const { BN_free(bn); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

std::string decimal(const BIGNUM* bn)
{
    // BN_bn2dec allocates with OpenSSL's allocator, so the text is copied and then released with
    // OPENSSL_free, not with free or delete.
    char* text = BN_bn2dec(bn);
    std::string out(text);
    OPENSSL_free(text);
    return out;
}

// A 1024-bit key pair made by OpenSSL itself, as decimal texts.
struct TestKey {
    // Modulus, public exponent, private exponent and the two primes. testKey fills them by
    // position, so this order must match its initialiser.
    std::string n, e, d, p, q;
};

const TestKey& testKey()
{
    // Generating a key is slow, so it is done once, on the first call, and the tests share the
    // constant result.
    static const TestKey key = [] {
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
        EVP_PKEY* pkey = nullptr;
        EXPECT_GT(EVP_PKEY_keygen_init(ctx), 0);
        EXPECT_GT(EVP_PKEY_CTX_set_rsa_keygen_bits(ctx, 1024), 0);
        EXPECT_GT(EVP_PKEY_generate(ctx, &pkey), 0);
        auto part = [&](const char* name) {
            // The null pointer makes OpenSSL allocate the number. The caller then owns it, and the
            // Bn below frees it once its digits have been copied.
            BIGNUM* bn = nullptr;
            EXPECT_GT(EVP_PKEY_get_bn_param(pkey, name, &bn), 0);
            Bn owned(bn);
            return decimal(bn);
        };
        TestKey k { part(OSSL_PKEY_PARAM_RSA_N), part(OSSL_PKEY_PARAM_RSA_E), part(OSSL_PKEY_PARAM_RSA_D),
            part(OSSL_PKEY_PARAM_RSA_FACTOR1), part(OSSL_PKEY_PARAM_RSA_FACTOR2) };
        EVP_PKEY_free(pkey);
        EVP_PKEY_CTX_free(ctx);
        return k;
    }();
    return key;
}

Bn fromDecimal(const std::string& text)
{
    // Given a null pointer, BN_dec2bn allocates a new number, whose ownership passes to the
    // returned Bn.
    BIGNUM* bn = nullptr;
    BN_dec2bn(&bn, text.c_str());
    return Bn(bn);
}

// m^e mod n, computed apart from Crypt, as 128 big-endian bytes.
std::vector<unsigned char> modExp(const std::vector<unsigned char>& m, const std::string& e, const std::string& n)
{
    Bn base(BN_bin2bn(m.data(), static_cast<int>(m.size()), nullptr));
    Bn result(BN_new());
    BN_CTX* ctx = BN_CTX_new();
    // The temporary numbers made from e and n live until the end of this statement, so their raw
    // pointers stay valid during the call.
    BN_mod_exp(result.get(), base.get(), fromDecimal(e).get(), fromDecimal(n).get(), ctx);
    BN_CTX_free(ctx);
    std::vector<unsigned char> out(m.size());
    // The padded form fills up with zeros on the left. A result with leading zero bytes would
    // otherwise come out shorter and shifted.
    BN_bn2binpad(result.get(), out.data(), static_cast<int>(out.size()));
    return out;
}

std::vector<unsigned char> loginBlock()
{
    // Laid out like a login block: a zero byte first keeps it below the modulus.
    std::vector<unsigned char> block(128);
    // The values are i * 7 modulo 256, for example 37 * 7 = 259 gives 3.
    for (size_t i = 1; i < block.size(); ++i)
        block[i] = static_cast<unsigned char>(i * 7);
    return block;
}

} // namespace

TEST(CryptRsaTest, RawPublicOperationMatchesTheModularPower)
{
    const TestKey& key = testKey();
    Crypt crypt;
    EXPECT_EQ(crypt.rsaGetSize(), 0);
    std::vector<unsigned char> block = loginBlock();
    EXPECT_FALSE(crypt.rsaEncrypt(block.data(), static_cast<int>(block.size())));

    EXPECT_FALSE(crypt.rsaSetPublicKey("12x", key.e));
    EXPECT_FALSE(crypt.rsaSetPublicKey(key.n, ""));
    // A refused key leaves nothing half set: the size is still 0.
    EXPECT_EQ(crypt.rsaGetSize(), 0);
    ASSERT_TRUE(crypt.rsaSetPublicKey(key.n, key.e));
    EXPECT_EQ(crypt.rsaGetSize(), 128);

    // A size other than the key's does nothing.
    std::vector<unsigned char> shortBlock(127, 0x11);
    EXPECT_FALSE(crypt.rsaEncrypt(shortBlock.data(), static_cast<int>(shortBlock.size())));
    EXPECT_EQ(shortBlock, std::vector<unsigned char>(127, 0x11));

    ASSERT_TRUE(crypt.rsaEncrypt(block.data(), static_cast<int>(block.size())));
    // Encryption overwrites the block in place, so the plain input is built anew for the
    // comparison.
    EXPECT_EQ(block, modExp(loginBlock(), key.e, key.n));

    // No private exponent yet.
    EXPECT_FALSE(crypt.rsaDecrypt(block.data(), static_cast<int>(block.size())));

    // A block not below the modulus is refused and stays as it was.
    std::vector<unsigned char> tooLarge(128, 0xFF);
    EXPECT_FALSE(crypt.rsaEncrypt(tooLarge.data(), static_cast<int>(tooLarge.size())));
    EXPECT_EQ(tooLarge, std::vector<unsigned char>(128, 0xFF));
}

TEST(CryptRsaTest, PrivateKeyChecksAndDecrypts)
{
    const TestKey& key = testKey();
    Crypt crypt;
    // d is only taken once the public half is set; the primes alone still succeed.
    EXPECT_TRUE(crypt.rsaSetPrivateKey(key.p, key.q, key.d));
    ASSERT_TRUE(crypt.rsaSetPublicKey(key.n, key.e));
    std::vector<unsigned char> block = loginBlock();
    ASSERT_TRUE(crypt.rsaEncrypt(block.data(), 128));
    EXPECT_FALSE(crypt.rsaDecrypt(block.data(), 128));

    EXPECT_FALSE(crypt.rsaSetPrivateKey("", key.q, key.d));
    ASSERT_TRUE(crypt.rsaSetPrivateKey(key.p, key.q, key.d));
    // Decryption also works in place; the copy keeps the ciphertext for the second decryption
    // after the key check.
    std::vector<unsigned char> copy = block;
    ASSERT_TRUE(crypt.rsaDecrypt(copy.data(), 128));
    EXPECT_EQ(copy, loginBlock());

    // After the check the key also carries its CRT values; the result stays the same.
    embr::test::LogCapture log;
    EXPECT_TRUE(crypt.rsaCheckKey());
    EXPECT_EQ(log.text(), "");
    ASSERT_TRUE(crypt.rsaDecrypt(block.data(), 128));
    EXPECT_EQ(block, loginBlock());
}

TEST(CryptRsaTest, CheckReportsOpenSslsReason)
{
    const TestKey& key = testKey();
    {
        Crypt crypt;
        embr::test::LogCapture log;
        EXPECT_FALSE(crypt.rsaCheckKey());
        ASSERT_TRUE(crypt.rsaSetPublicKey(key.n, key.e));
        EXPECT_FALSE(crypt.rsaCheckKey());
        // Both failures, with no key and with the public half alone, log one line each.
        EXPECT_EQ(log.lines().size(), 2u);
        EXPECT_EQ(log.text().rfind("ERROR: RSA check failed - ", 0), 0u) << log.text();
    }
    {
        Crypt crypt;
        Bn wrong = fromDecimal(key.d);
        // e * (d + 2) is larger than e * d by 2e, so it no longer leaves the remainder 1. The
        // setter still accepts the value; only the check finds the mismatch.
        BN_add_word(wrong.get(), 2);
        ASSERT_TRUE(crypt.rsaSetPublicKey(key.n, key.e));
        ASSERT_TRUE(crypt.rsaSetPrivateKey(key.p, key.q, decimal(wrong.get())));
        embr::test::LogCapture log;
        EXPECT_FALSE(crypt.rsaCheckKey());
        EXPECT_EQ(log.text(), "ERROR: RSA check failed - error:0200007B:rsa routines::d e not congruent to 1\n");
    }
}

TEST(CryptRsaTest, GenerateKeyLogsOnlyThePublicHalf)
{
    Crypt crypt;
    embr::test::LogCapture log;
    crypt.rsaGenerateKey(1024, 65537);
    const std::vector<std::string> lines = log.lines();
    ASSERT_EQ(lines.size(), 3u) << log.text();
    EXPECT_EQ(lines[0], "1024 bits (128 bytes) RSA key generated");
    EXPECT_EQ(lines[1].rfind("n = ", 0), 0u);
    // A 1024-bit number has 308 or 309 decimal digits, so with "n = " the line is at least 312
    // characters long.
    EXPECT_GT(lines[1].size(), 300u);
    EXPECT_EQ(lines[2], "e = 65537");
    for (const char* secret : { "p = ", "q = ", "d = " })
        EXPECT_FALSE(log.contains(secret)) << secret;
    // Generating only logs the key; the object itself still holds none.
    EXPECT_EQ(crypt.rsaGetSize(), 0);

    log.clear();
    // An even exponent shares the factor 2 with p - 1, so no private exponent exists and
    // generation must fail.
    crypt.rsaGenerateKey(1024, 4);
    EXPECT_EQ(log.text().rfind("ERROR: RSA key generation failed - ", 0), 0u) << log.text();
}
