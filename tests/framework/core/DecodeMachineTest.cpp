/*
 * Checks that data files are enciphered with AES-256-CBC exactly as the openssl tool does it, and
 * that damaged input, short keys and absent machines end in exceptions. The fixture's tests go
 * mostly through the global resource manager, with the keys installed once for the suite. The type
 * of machine follows from the file's extension: .espx and .edpx take type 1, the other names tried
 * here type 0. The type-1 key travels in a sealed message that the type-0 machine opens, so type 0
 * has to be registered first. The remaining tests need no openssl and use a manager of their own
 * where they decide which machines exist.
 */
#include "framework/core/DecodeMachine.h"

#include "framework/core/DataFileKeys.h"
#include "framework/core/FileStream.h"
#include "framework/core/ResourceManager.h"

#include "support/VfsFixture.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace embr::test;

namespace {

// The enciphered data-file layer against the openssl command line: what one writes the other
// reads, with the keys the build was configured with.
class DataFileLayerTest : public VfsFixture {
protected:
    // GoogleTest calls this once before the first test of the suite, so its tests share the same
    // keys.
    static void SetUpTestSuite() { DataFileKeys::install(); }

    void SetUp() override
    {
        VfsFixture::SetUp();
        ASSERT_TRUE(g_resources.setWriteDir(m_dir.path()));
    }

    // openssl enc with the given key and vector; decipher when decrypt is set.
    std::string openssl(const std::string& input, const std::string& key, const std::string& iv, bool decrypt)
    {
        m_dir.write("openssl.in", input);
        // With -K and -iv openssl takes the key and vector as they are: it derives nothing from a
        // password and writes no salt header, so its output can be compared byte for byte.
        int rc = run("openssl enc -aes-256-cbc " + std::string(decrypt ? "-d " : "") + "-K " + toHex(key) + " -iv " + toHex(iv) + " -in '"
            + m_dir.file("openssl.in") + "' -out '" + m_dir.file("openssl.out") + "' 2>/dev/null");
        std::filesystem::remove(m_dir.file("openssl.in"));
        EXPECT_EQ(rc, 0) << "openssl failed";
        std::string output = m_dir.read("openssl.out");
        std::filesystem::remove(m_dir.file("openssl.out"));
        return output;
    }

    // The type-1 key and vector, unsealed by openssl from the configured message.
    std::pair<std::string, std::string> typeOneKey()
    {
        std::string plain = openssl(DataFileKeys::sealedMessage(), DataFileKeys::key(), DataFileKeys::iv(), true);
        // openssl takes off only the AES layer. The plain text is still XORed with the hidden
        // byte, which has to be undone before it can be cut up.
        plain = decodeHiddenString(plain, DataFileKeys::hiddenByte());
        EXPECT_GE(plain.size(), 48u);
        // Bytes 0 to 31 are the key and bytes 32 to 47 the vector, 48 in all; anything after them
        // is ignored.
        return { plain.substr(0, 32), plain.substr(32, 16) };
    }

    // Holds multi-byte characters, control bytes and 0xff, so a step that treated the data as
    // plain ASCII text would show.
    static std::string sampleText() { return "window { size: 200 100 }\nrésumé \x01\x02\xff\n"; }
};

TEST_F(DataFileLayerTest, ReadsFilesEncipheredByOpenssl)
{
    const auto [key1, iv1] = typeOneKey();
    struct Case {
        std::string name;
        bool typeOne;
    };
    // The machine follows the last extension alone.
    const Case cases[] = {
        { "settings.ekx", false },
        { "mod.espx.bak", false },
        { "noextension", false },
        { "a.espxx", false },
        { "sprites.espx", true },
        { "things.edpx", true },
    };
    for (const Case& c : cases) {
        const std::string key = c.typeOne ? key1 : DataFileKeys::key();
        const std::string iv = c.typeOne ? iv1 : DataFileKeys::iv();
        // The name is added to the text so that each file has its own content and a read of the
        // wrong file would be noticed.
        m_dir.write(c.name, openssl(sampleText() + c.name, key, iv, false));
        EXPECT_EQ(g_resources.readDecodedFileContents("/" + c.name), sampleText() + c.name) << c.name;
    }
}

TEST_F(DataFileLayerTest, WritesFilesOpensslDeciphers)
{
    const auto [key1, iv1] = typeOneKey();
    ASSERT_TRUE(g_resources.writeEncodedFileContents("/config.ekx", sampleText()));
    EXPECT_EQ(openssl(m_dir.read("config.ekx"), DataFileKeys::key(), DataFileKeys::iv(), true), sampleText());
    // Writing picks its machine by extension just as reading does, so this file has to open with
    // the type-1 key.
    ASSERT_TRUE(g_resources.writeEncodedFileContents("/minimap.espx", sampleText()));
    EXPECT_EQ(openssl(m_dir.read("minimap.espx"), key1, iv1, true), sampleText());
}

TEST_F(DataFileLayerTest, PaddingAlwaysAddsUpToABlock)
{
    // Padding adds 1 to 16 bytes, so n bytes become (n / 16 + 1) * 16 in whole-number division: 15
    // gives 16, 16 gives 32, and 1000 gives 63 * 16 = 1008.
    const std::pair<size_t, size_t> sizes[] = { { 0, 16 }, { 1, 16 }, { 15, 16 }, { 16, 32 }, { 17, 32 }, { 1000, 1008 } };
    for (auto [plain, cipher] : sizes) {
        ASSERT_TRUE(g_resources.writeEncodedFileContents("/p.bin", std::string(plain, 'p')));
        EXPECT_EQ(m_dir.read("p.bin").size(), cipher) << plain;
        EXPECT_EQ(g_resources.readDecodedFileContents("/p.bin"), std::string(plain, 'p'));
    }
}

TEST_F(DataFileLayerTest, LargeFilesMatchOpensslByteForByte)
{
    std::string data(3 * 1024 * 1024 + 5, '\0');
    // i * 131 alone repeats every 256 bytes, and swapped chunks could go unseen. The term i >> 9
    // shifts the pattern by one every 512 bytes, so it repeats only after 128 KiB.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 131 + (i >> 9));
    DecodeMachine machine(DataFileKeys::key(), DataFileKeys::iv(), 0);
    const std::string cipher = machine.encrypt(data);
    EXPECT_EQ(cipher, openssl(data, DataFileKeys::key(), DataFileKeys::iv(), false));
    EXPECT_EQ(machine.decrypt(cipher), data);
}

TEST_F(DataFileLayerTest, DamagedFilesFailWithTheLayersError)
{
    const std::string good = DecodeMachine(DataFileKeys::key(), DataFileKeys::iv(), 0).encrypt(sampleText());
    const std::string otherKey(32, 'k');
    const std::string damaged[] = {
        good.substr(0, good.size() - 1), // not whole blocks
        good.substr(0, 15), // less than a block
        DecodeMachine(otherKey, DataFileKeys::iv(), 0).encrypt(sampleText()), // wrong key
        std::string(32, '\0'), // no valid padding
    };
    for (const std::string& content : damaged) {
        m_dir.write("bad.ekx", content);
        // Two ends are accepted: the layer's exception with exactly this text, or a read without
        // error if the content is whole blocks. The first two samples are not, so they have to
        // throw.
        try {
            g_resources.readDecodedFileContents("/bad.ekx");
            // A wrong key can by chance give valid padding; it then reads as garbage.
            EXPECT_EQ(content.size() % 16, 0u);
        } catch (const stdext::exception& e) {
            EXPECT_STREQ(e.what(), "unable to decrypt cipher text");
        }
    }
    // 20 bytes are one whole block and four bytes of the next.
    m_dir.write("bad.ekx", good.substr(0, 20));
    EXPECT_THROW(g_resources.readDecodedFileContents("/bad.ekx"), stdext::exception);
}

TEST_F(DataFileLayerTest, OpensDecodedFilesAsMemoryStreams)
{
    // The bytes are little-endian numbers: 01 00 is a 16-bit 1, and 02 00 00 00 is a 32-bit 2. The
    // size seen by the stream is these 6 bytes, not the 16 of the enciphered file, and a read past
    // them throws.
    ASSERT_TRUE(g_resources.writeEncodedFileContents("/stream.ekx", bytes({ 1, 0, 2, 0, 0, 0 })));
    FileStreamPtr stream = g_resources.openDecodedFile("stream.ekx");
    EXPECT_EQ(stream->name(), "/stream.ekx");
    EXPECT_EQ(stream->tell(), 0u);
    EXPECT_EQ(stream->size(), 6u);
    EXPECT_EQ(stream->getU16(), 1u);
    EXPECT_EQ(stream->getU32(), 2u);
    EXPECT_THROW(stream->getU8(), stdext::exception);
}

TEST_F(DataFileLayerTest, ALaterSealedMessageChangesNothing)
{
    const auto [key1, iv1] = typeOneKey();
    // A message sealing another type-1 key: the one registered at start-up stays.
    const std::string other = decodeHiddenString(std::string(48, 'z'), DataFileKeys::hiddenByte());
    g_resources.addMachineFromMsg(DecodeMachine(DataFileKeys::key(), DataFileKeys::iv(), 0).encrypt(other));
    m_dir.write("s.espx", openssl("still the first key", key1, iv1, false));
    EXPECT_EQ(g_resources.readDecodedFileContents("/s.espx"), "still the first key");
}

TEST(DataFileMachines, ChoosingNeedsARegisteredMachine)
{
    ResourceManager resources;
    TempDir dir;
    g_resources.terminate();
    resources.init(nullptr);
    ASSERT_TRUE(resources.addSearchPath(dir.path(), true));
    dir.write("empty.ekx", "");
    // Both files are exactly one block long, so the missing machine is what stops the read and not
    // their size.
    dir.write("data.ekx", std::string(16, 'x'));
    dir.write("data.espx", std::string(16, 'x'));

    // An empty file needs no machine at all.
    EXPECT_EQ(resources.readDecodedFileContents("/empty.ekx"), "");
    try {
        resources.readDecodedFileContents("/data.ekx");
        FAIL();
    } catch (const stdext::exception& e) {
        EXPECT_STREQ(e.what(), "unable to get machine by type '0'");
    }
    // Without a type-0 machine a sealed message has nothing to open it with.
    resources.addMachineFromMsg(DataFileKeys::sealedMessage());
    // The message is not kept for later: adding the type-0 machine now does not bring type 1 into
    // being, so the order of these two calls matters.
    resources.addMachine(DataFileKeys::key(), DataFileKeys::iv(), 0);
    try {
        resources.readDecodedFileContents("/data.espx");
        FAIL();
    } catch (const stdext::exception& e) {
        EXPECT_STREQ(e.what(), "unable to get machine by type '1'");
    }
    EXPECT_THROW(resources.writeEncodedFileContents("/out.espx", "x"), stdext::exception);

    // A message too short to hold a key and a vector is refused.
    const DecodeMachine sealer(DataFileKeys::key(), DataFileKeys::iv(), 0);
    // 47 bytes are one short of the 32 for the key and 16 for the vector.
    EXPECT_THROW(resources.addMachineFromMsg(sealer.encrypt(std::string(47, 'a'))), stdext::exception);
    // This text is a single block of 16 bytes. Even if its padding came out valid, at most 15
    // bytes of plain text would remain, too few for a key and a vector.
    EXPECT_THROW(resources.addMachineFromMsg("not whole blocks"), stdext::exception);
    resources.terminate();
}

TEST(DataFileMachines, KeysMustHaveTheirFullLength)
{
    // The key must have 32 bytes and the vector 16. The constructor itself refuses other lengths,
    // so no machine with a short key comes into being.
    EXPECT_THROW(DecodeMachine(std::string(31, 'k'), std::string(16, 'v'), 0), stdext::exception);
    EXPECT_THROW(DecodeMachine(std::string(32, 'k'), std::string(8, 'v'), 0), stdext::exception);
    ResourceManager resources;
    EXPECT_THROW(resources.addMachine("short", "short", 0), stdext::exception);
}

TEST(DataFileMachines, HiddenStringsAreTheirOwnInverse)
{
    // Each byte is XORed with 0x40: 0x00 becomes 0x40, 0xff becomes 0xbf and 0x40 becomes 0x00.
    // The zero byte is data and must not end the string.
    EXPECT_EQ(decodeHiddenString(bytes({ 0x00, 0xff, 0x40 }), 0x40), bytes({ 0x40, 0xbf, 0x00 }));
    EXPECT_EQ(decodeHiddenString(decodeHiddenString("abc", 0x5a), 0x5a), "abc");
    EXPECT_EQ(decodeHiddenString("", 7), "");
}

} // namespace
