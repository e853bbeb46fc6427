/*
 * Checks the XTEA cipher against known triples of key, plain and cipher text in both directions,
 * and over a long buffer against a second implementation from the test support code. Hex text goes
 * through word() into little-endian blocks and four-word keys before it reaches the cipher. The
 * cipher works in place, so each test keeps a copy or rebuilds the text it compares with.
 */
#include "framework/net/Xtea.h"

#include "support/FramedTestServer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Published vectors give keys and blocks as big-endian hex words; our blocks hold each word
// little-endian.
uint32_t word(const std::string& hex, size_t index) { return static_cast<uint32_t>(std::stoul(hex.substr(index * 8, 8), nullptr, 16)); }

std::string blockOf(const std::string& hex)
{
    // The lowest byte of each word goes first: "41424344" is read as 0x41424344 and stored as 44
    // 43 42 41.
    std::string block;
    for (size_t w = 0; w < 2; ++w)
        for (int i = 0; i < 4; ++i)
            block += static_cast<char>(word(hex, w) >> (8 * i));
    return block;
}

xtea::Key keyOf(const std::string& hex) { return { word(hex, 0), word(hex, 1), word(hex, 2), word(hex, 3) }; }

struct Vector {
    const char* key;
    const char* plain;
    const char* cipher;
};

const Vector kVectors[] = {
    { "000102030405060708090a0b0c0d0e0f", "4142434445464748", "497df3d072612cb5" },
    { "000102030405060708090a0b0c0d0e0f", "4141414141414141", "e78f2d13744341d8" },
    { "000102030405060708090a0b0c0d0e0f", "5a5b6e278948d77f", "4141414141414141" },
    { "00000000000000000000000000000000", "4142434445464748", "a0390589f8b8efa5" },
    { "00000000000000000000000000000000", "4141414141414141", "ed23375a821a8c2d" },
    { "00000000000000000000000000000000", "70e1225d6e4e7655", "4141414141414141" },
};

uint8_t* bytes(std::string& s) { return reinterpret_cast<uint8_t*>(s.data()); }

} // namespace

TEST(Xtea, PublishedVectorsBothWays)
{
    for (const Vector& v : kVectors) {
        std::string block = blockOf(v.plain);
        xtea::encrypt(bytes(block), block.size(), keyOf(v.key));
        EXPECT_EQ(block, blockOf(v.cipher)) << v.plain;
        xtea::decrypt(bytes(block), block.size(), keyOf(v.key));
        EXPECT_EQ(block, blockOf(v.plain)) << v.cipher;
    }
}

TEST(Xtea, ManyBlocksEqualEachBlockOnItsOwn)
{
    // More blocks than one working group, and a trailing partial block that stays as it is.
    const xtea::Key key { 0x01234567, 0x89ABCDEF, 0xFEDCBA98, 0x76543210 };
    std::string data;
    // 8 * 150 + 5 gives 1205 bytes: 150 whole blocks and a tail of 5.
    for (int i = 0; i < 8 * 150 + 5; ++i)
        data += static_cast<char>(i * 31 + 7);
    std::string expected = data;
    embr::test::xteaEncipherBlocks(expected, key);

    std::string enciphered = data;
    xtea::encrypt(bytes(enciphered), enciphered.size(), key);
    EXPECT_EQ(enciphered, expected);
    // Compares the tail with the plain data directly, so this check does not depend on how the
    // reference treats a partial block.
    EXPECT_EQ(enciphered.substr(8 * 150), data.substr(8 * 150));
    xtea::decrypt(bytes(enciphered), enciphered.size(), key);
    EXPECT_EQ(enciphered, data);
}
