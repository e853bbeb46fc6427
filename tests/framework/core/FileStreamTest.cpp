/*
 * Pins down how FileStream reads, writes, seeks and fails over three kinds of backing: a string in
 * memory, an open file, and a file pulled into memory by cache(). The memory cases need no file
 * system and compare exact error texts through errorOf. The file cases go through g_resources and
 * use m_dir to prepare a file or inspect the bytes that reached it. Position matters throughout,
 * since reads, overwrites and the switch to the cache all continue from tell().
 */
#include "framework/core/FileStream.h"

#include "framework/core/BinaryTree.h"
#include "framework/core/ResourceManager.h"

#include "support/VfsFixture.h"

#include <gtest/gtest.h>

#include <functional>

using namespace embr::test;

namespace {

// Names each stream "mem", which is the name the expected error texts carry. Streams are read-only
// unless asked otherwise.
FileStreamPtr memory(const std::string& content, bool writeable = false)
{
    return FileStreamPtr(new FileStream("mem", content, writeable));
}

TEST(FileStreamMemory, ReadsLittleEndianValuesUntilTheEnd)
{
    FileStreamPtr s = memory(bytes({ 1, 2, 3, 4, 5 }));
    // The lowest byte comes first: 1 + 2*256 + 3*65536 + 4*16777216 = 67305985.
    EXPECT_EQ(s->getU32(), 67305985u);
    EXPECT_EQ(s->getU8(), 5u);
    EXPECT_EQ(errorOf([&] { s->getU8(); }), "in file 'mem': read failed");
    EXPECT_EQ(s->tell(), 5u);

    s = memory(bytes({ 0x34, 0x12, 0x01 }));
    EXPECT_EQ(s->getU16(), 0x1234u);
    // A failed read leaves the position where it was.
    EXPECT_EQ(errorOf([&] { s->getU16(); }), "in file 'mem': read failed");
    EXPECT_EQ(s->tell(), 2u);
    EXPECT_EQ(errorOf([&] { s->getU32(); }), "in file 'mem': read failed");
    EXPECT_EQ(s->getU8(), 1u);
}

TEST(FileStreamMemory, StringsAreBoundedAt8191Bytes)
{
    EXPECT_EQ(memory(bytes({ 0, 0 }))->getString(), "");
    EXPECT_EQ(memory(bytes({ 3, 0, 'a', 'b', 'c' }))->getString(), "abc");
    // The length prefix is a little-endian 16-bit value, so FF 1F is 8191, the longest string
    // accepted. The next case, 00 20, is 8192 and is refused for its size although all its bytes
    // are present.
    EXPECT_EQ(memory(bytes({ 0xFF, 0x1F }) + std::string(8191, 's'))->getString(), std::string(8191, 's'));
    EXPECT_EQ(errorOf([] {
        memory(bytes({ 0x00, 0x20 }) + std::string(8192, 's'))->getString();
    }),
        "in file 'mem': read failed because string is too big");
    // A length that fits the limit but not the content.
    EXPECT_EQ(errorOf([] { memory(bytes({ 0xFF, 0x1F, 'a' }))->getString(); }), "in file 'mem': read failed");
    // One byte cannot even hold the two-byte length, so the prefix read is what fails.
    EXPECT_EQ(errorOf([] { memory(bytes({ 5 }))->getString(); }), "in file 'mem': read failed");
}

TEST(FileStreamMemory, SeeksWithinTheContent)
{
    FileStreamPtr s = memory(std::string(10, 'x'));
    // The position just past the last byte is valid; only going beyond it fails.
    s->seek(10);
    EXPECT_EQ(s->tell(), 10u);
    EXPECT_EQ(errorOf([&] { s->seek(11); }), "in file 'mem': seek failed");
    s->seek(4);
    s->skip(6);
    EXPECT_EQ(s->tell(), 10u);
    EXPECT_EQ(errorOf([&] { s->skip(1); }), "in file 'mem': seek failed");
    // From position 10 this sum wraps to 9 in 32 bits, which would look like a valid position, so
    // the bounds check must not rely on the wrapped value.
    EXPECT_EQ(errorOf([&] { s->skip(0xFFFFFFFF); }), "in file 'mem': seek failed");
}

TEST(FileStreamMemory, ReadsWholeItemsOnly)
{
    FileStreamPtr s = memory(std::string(10, 'x'));
    s->seek(5);
    char buffer[6] = {};
    // Five bytes remain, enough for two whole items of two bytes. The position moves by 4 to 9 and
    // the odd byte stays unread.
    EXPECT_EQ(s->read(buffer, 2, 3), 2u);
    EXPECT_EQ(s->tell(), 9u);
    EXPECT_EQ(s->read(buffer, 0, 3), 0u);
    // The product is 2^32, which is 0 in 32 bits. The call must report no items and leave the
    // six-byte buffer alone.
    EXPECT_EQ(s->read(buffer, 0x10000, 0x10000), 0u);
}

TEST(FileStreamMemory, WritesOverwriteButBytesAppend)
{
    FileStreamPtr s = memory("", true);
    s->addU32(1);
    s->seek(0);
    s->addU16(0xFFFF);
    EXPECT_EQ(contentOf(s), bytes({ 0xFF, 0xFF, 0, 0 }));
    s->seek(2);
    // Unlike addU16 above, addU8 puts its byte at the end of the content whatever the position is,
    // yet the position still advances by one, from 2 to 3.
    s->addU8(7);
    EXPECT_EQ(s->tell(), 3u);
    EXPECT_EQ(contentOf(s), bytes({ 0xFF, 0xFF, 0, 0, 7 }));

    s = memory("", true);
    s->addString("abc");
    s->addU32(0x11223344);
    EXPECT_EQ(contentOf(s), bytes({ 3, 0, 'a', 'b', 'c', 0x44, 0x33, 0x22, 0x11 }));
    // Writing allows any length a 16-bit prefix can hold, up to 65535, which is far more than the
    // 8191 bytes getString accepts back.
    EXPECT_EQ(errorOf([&] { s->addString(std::string(65536, 'l')); }), "too long string");
    EXPECT_NO_THROW(s->addString(std::string(65535, 'l')));
}

TEST(FileStreamMemory, ReadsSixtyFourBitValues)
{
    const struct {
        std::string bytes;
        int64_t signedValue;
        uint64_t unsignedValue;
    } cases[] = {
        { bytes({ 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF }), -1, 0xFFFFFFFFFFFFFFFFull },
        { bytes({ 0x00, 0x80, 0, 0, 0, 0, 0, 0 }), 32768, 32768 },
        { bytes({ 1, 2, 3, 4, 5, 6, 7, 8 }), 0x0807060504030201LL, 0x0807060504030201ull },
        { bytes({ 0, 0, 0, 0, 0, 0, 0, 0x80 }), INT64_MIN, 0x8000000000000000ull },
    };
    // Only the top byte carries the sign: 0x80 in the second byte gives 32768, while in the eighth
    // it gives INT64_MIN.
    for (const auto& c : cases) {
        const auto* p = reinterpret_cast<const uint8_t*>(c.bytes.data());
        EXPECT_EQ(stdext::readSLE64(p), c.signedValue);
        EXPECT_EQ(stdext::readULE64(p), c.unsignedValue);
    }
}

TEST(FileStreamMemory, NodeTreesStartAtTheNodeStartByte)
{
    EXPECT_EQ(errorOf([] { memory(bytes({ 0x00 }))->getBinaryTree(); }), "failed to read node start (getBinaryTree): 0");
    EXPECT_EQ(errorOf([] { memory(bytes({ 0xFD }))->getBinaryTree(); }), "failed to read node start (getBinaryTree): 253");
    EXPECT_TRUE(memory(bytes({ 0xFE, 1, 0xFF }))->getBinaryTree());
}

class FileStreamFileTest : public VfsFixture {
protected:
    void SetUp() override
    {
        VfsFixture::SetUp();
        // Files made by createFile land in the fixture's directory, where m_dir.read can check
        // them.
        ASSERT_TRUE(g_resources.setWriteDir(m_dir.path()));
    }
};

TEST_F(FileStreamFileTest, ReadsThroughTheHandleAndAfterCaching)
{
    // Laid out as a 16-bit 1, a 32-bit 2, the string "ok" behind its length, and a final byte 9: 2
    // + 4 + 4 + 1 = 11 bytes.
    m_dir.write("f.bin", bytes({ 1, 0, 2, 0, 0, 0, 2, 0, 'o', 'k', 9 }));
    FileStreamPtr s = g_resources.openFile("/f.bin");
    EXPECT_EQ(s->size(), 11u);
    EXPECT_EQ(s->getU16(), 1u);
    EXPECT_EQ(s->getU32(), 2u);
    EXPECT_EQ(s->tell(), 6u);
    // Caching in mid-stream must keep position 6, because the string's length prefix starts there.
    s->cache();
    EXPECT_EQ(s->tell(), 6u);
    EXPECT_EQ(s->getString(), "ok");
    EXPECT_EQ(s->getU8(), 9u);
    EXPECT_EQ(errorOf([&] { s->getU8(); }), "in file '/f.bin': read failed");

    s = g_resources.openFile("/f.bin");
    s->seek(10);
    EXPECT_EQ(s->getU8(), 9u);
    // Past the end of a handle the PhysicsFS reason follows.
    const std::string error = errorOf([&] { s->getU8(); });
    // Searching backwards from index 0 can match only at the very start, so this tests the prefix
    // and leaves the reason's wording open.
    EXPECT_EQ(error.rfind("in file '/f.bin': read failed: ", 0), 0u) << error;
    EXPECT_EQ(errorOf([&] { s->getString(); }).rfind("in file '/f.bin': read failed: ", 0), 0u);
}

TEST_F(FileStreamFileTest, ReadOnlyStreamsRefuseToFlush)
{
    m_dir.write("r.bin", "r");
    FileStreamPtr s = g_resources.openFile("/r.bin");
    EXPECT_EQ(errorOf([&] { s->flush(); }), "in file '/r.bin': filestream is not writeable");
    EXPECT_EQ(errorOf([] { memory("m")->flush(); }), "in file 'mem': filestream is not writeable");
}

TEST_F(FileStreamFileTest, WritesThroughTheHandle)
{
    FileStreamPtr s = g_resources.createFile("/w.bin");
    s->addU8(0xAB);
    s->addU16(0x0102);
    s->addU32(0x03040506);
    s->addString("xy");
    s->flush();
    s->close();
    EXPECT_EQ(m_dir.read("w.bin"), bytes({ 0xAB, 2, 1, 6, 5, 4, 3, 2, 0, 'x', 'y' }));
    // A closed stream has nothing left to read or write.
    EXPECT_EQ(errorOf([&] { s->getU8(); }), "in file '/w.bin': read failed");
    EXPECT_EQ(errorOf([&] { s->addU8(1); }), "in file '/w.bin': write failed");
}

TEST_F(FileStreamFileTest, CachedWritesReachTheFileOnFlush)
{
    FileStreamPtr s = g_resources.createFile("/c.bin");
    s->cache();
    s->addU32(1);
    s->seek(0);
    s->addU16(0xFFFF);
    s->addU8(7);
    // Until flush() the cached bytes exist only in memory, so the file is still empty here.
    EXPECT_EQ(m_dir.read("c.bin"), "");
    s->flush();
    s->close();
    EXPECT_EQ(m_dir.read("c.bin"), bytes({ 0xFF, 0xFF, 0, 0, 7 }));
}

} // namespace
