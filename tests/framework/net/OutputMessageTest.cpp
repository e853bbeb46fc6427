/*
 * Checks how OutputMessage builds a message in a fixed buffer of 65536 bytes. The body grows
 * forwards from position 8, while checksum and size are written backwards into the 8 bytes before
 * it, so they are added once the body is complete and the outermost field comes last. A write that
 * does not fit throws and leaves the message as it was. bytesAt() looks at the buffer by absolute
 * position, independent of where the header currently starts.
 */
#include "framework/net/OutputMessage.h"

#include "framework/stdext/exception.h"
#include "framework/net/NetTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string bytesAt(OutputMessage& m, uint32_t from, uint32_t count)
{
    // The header pointer minus the header position is the start of the buffer, so from counts from
    // there: 8 is the first body byte. The range is not checked, so the caller must stay inside
    // the buffer.
    return std::string(reinterpret_cast<const char*>(m.getHeaderBuffer()) - m.getHeaderPos() + from, count);
}

void expectFull(const std::function<void()>& write) { embr::test::expectThrowWith("OutputMessage max buffer size reached", write); }

} // namespace

TEST(OutputMessage, WritesAreLittleEndianAfterTheHeaderArea)
{
    OutputMessagePtr m = OutputMessage::create();
    EXPECT_EQ(m->getWritePos(), 8u);
    EXPECT_EQ(m->getMessageSize(), 0u);
    m->addU16(0x1234);
    EXPECT_EQ(bytesAt(*m, 8, 2), "\x34\x12");
    EXPECT_EQ(m->getMessageSize(), 2u);
    m->addU8(0xAB);
    m->addU32(0x01020304);
    m->addU64(0x1122334455667788ull);
    m->addString("hi");
    m->addPaddingBytes(3, 0x33);
    // A negative count adds nothing; no 0x44 shows up in the bytes below.
    m->addPaddingBytes(-1, 0x44);
    EXPECT_EQ(m->getBuffer(), std::string("\x34\x12\xAB\x04\x03\x02\x01\x88\x77\x66\x55\x44\x33\x22\x11\x02\x00hi\x33\x33\x33", 22));
    // The fields add up to 2 + 1 + 4 + 8 + 4 + 3 = 22 bytes, the string being two length bytes
    // plus "hi", and 8 + 22 gives 30.
    EXPECT_EQ(m->getWritePos(), 30u);
}

TEST(OutputMessage, FramingFieldsGoBackwardsIntoTheHeader)
{
    OutputMessagePtr m = OutputMessage::create();
    m->addU8(7);
    m->writeChecksum(0xDDCCBBAA);
    // The size counts what is there when it is written: 4 checksum bytes and 1 body byte give 5.
    // Written before the checksum it would be 1. The header position goes from 8 to 4 to 2.
    m->writeMessageSize();
    EXPECT_EQ(m->getHeaderPos(), 2u);
    EXPECT_EQ(m->getBuffer(), std::string("\x05\x00\xAA\xBB\xCC\xDD\x07", 7));
    // Uses up the last two header bytes, which brings the position to 0.
    m->writeMessageSize();
    // The header has no room for a fourth field: an error, never a write in front of the buffer.
    EXPECT_THROW(m->writeMessageSize(), stdext::exception);
    EXPECT_THROW(m->writeChecksum(0), stdext::exception);
    EXPECT_EQ(m->getHeaderPos(), 0u);
    m->reset();
    EXPECT_EQ(m->getHeaderPos(), 8u);
    EXPECT_EQ(m->getWritePos(), 8u);
    EXPECT_EQ(m->getMessageSize(), 0u);
}

TEST(OutputMessage, AWriteEndingAtTheBufferEndLeavesNoRoomAndDoesNotWrap)
{
    OutputMessagePtr m = OutputMessage::create();
    // Fills up to position 65534, so the two bytes added next end exactly at 65536, a value that
    // would be 0 in 16 bits.
    m->addPaddingBytes(static_cast<int>(kNetworkMessageMaxSize - MAX_HEADER_SIZE - 2), 'x');
    m->addU16(0xBEEF);
    EXPECT_EQ(m->getWritePos(), kNetworkMessageMaxSize);
    expectFull([&] { m->addU8(1); });
    EXPECT_EQ(m->getWritePos(), kNetworkMessageMaxSize);
    // Nothing came round to overwrite the start of the body.
    EXPECT_EQ(bytesAt(*m, 8, 1), "x");
}

TEST(OutputMessage, FailedWritesChangeNothing)
{
    OutputMessagePtr m = OutputMessage::create();
    // Leaves three bytes free. The writes below each need at least four, "ab" because of its two
    // length bytes, while "a" needs exactly three and still fits at the end.
    m->addPaddingBytes(static_cast<int>(kNetworkMessageMaxSize - MAX_HEADER_SIZE - 3), 0);
    const uint32_t size = m->getMessageSize();
    expectFull([&] { m->addU32(1); });
    expectFull([&] { m->addU64(1); });
    expectFull([&] { m->addString("ab"); });
    expectFull([&] { m->addPaddingBytes(4, 0); });
    // The string write must test its length prefix and text together; otherwise the prefix would
    // stay behind when the text does not fit.
    EXPECT_EQ(m->getMessageSize(), size);
    m->addString("a");
    EXPECT_EQ(m->getWritePos(), kNetworkMessageMaxSize);
}

TEST(OutputMessage, StringLengthLimits)
{
    OutputMessagePtr m = OutputMessage::create();
    // One character over the limit is refused by the length test, with its own message, before the
    // room in the buffer matters.
    embr::test::expectThrowWith("string length > 65536", [&] { m->addString(std::string(kNetworkMessageMaxSize + 1, 'a')); });
    // 65536 passes the length test and then does not fit.
    expectFull([&] { m->addString(std::string(kNetworkMessageMaxSize, 'a')); });
    EXPECT_EQ(m->getMessageSize(), 0u);
}

TEST(OutputMessage, GetBufferStaysInsideTheBufferWhateverTheSizeSays)
{
    OutputMessagePtr m = OutputMessage::create();
    m->setMessageSize(0xFFFFFFFF);
    // The result is cut at the end of the buffer: 65536 - 8 = 65528 bytes from the header
    // position.
    EXPECT_EQ(m->getBuffer().size(), kNetworkMessageMaxSize - MAX_HEADER_SIZE);
}

TEST(OutputMessage, RsaNeedsAWholeBlock)
{
    OutputMessagePtr m = OutputMessage::create();
    // A single byte is less than a block, so encryptRsa() throws.
    m->addU8(0);
    embr::test::expectThrowWith("insufficient bytes in buffer to encrypt", [&] { m->encryptRsa(); });
}
