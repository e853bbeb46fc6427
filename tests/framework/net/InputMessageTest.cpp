/*
 * Checks how InputMessage decodes bytes and keeps its reads within the message. A message is
 * filled either by setBuffer(), which takes a body alone, or by setHeaderSize() followed by
 * fillBuffer(), which appends a frame piece by piece from the header on. Reads then advance one
 * shared position, counted from the start of the buffer, so a body starts at 8. A read past the
 * end throws and leaves that position where it was, while skips are only caught by the read after
 * them.
 */
#include "framework/net/InputMessage.h"

#include "framework/stdext/exception.h"
#include "framework/net/NetTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

namespace {

InputMessagePtr messageOf(const std::string& bytes)
{
    InputMessagePtr message = InputMessage::create();
    message->setBuffer(bytes);
    return message;
}

void expectEof(const std::function<void()>& read) { embr::test::expectThrowWith("InputMessage eof reached", read); }

} // namespace

TEST(InputMessage, TypedReadsAreLittleEndianAndAdvance)
{
    // The fields take 1, 1, 2, 2, 4, 4, 8 and 8 bytes, 30 in all. FE FF read low byte first is
    // 0xFFFE, which is -2 as a signed 16-bit value.
    auto m = messageOf(std::string("\x01\xFE\x34\x12\xFE\xFF\x78\x56\x34\x12\xFE\xFF\xFF\xFF"
                                   "\x08\x07\x06\x05\x04\x03\x02\x01\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF",
        30));
    EXPECT_EQ(m->getU8(), 0x01);
    EXPECT_EQ(m->getI8(), -2);
    EXPECT_EQ(m->getU16(), 0x1234);
    EXPECT_EQ(m->getI16(), -2);
    EXPECT_EQ(m->getU32(), 0x12345678u);
    EXPECT_EQ(m->getI32(), -2);
    EXPECT_EQ(m->getU64(), 0x0102030405060708ull);
    EXPECT_EQ(m->getI64(), -1);
    EXPECT_TRUE(m->eof());
    EXPECT_EQ(m->getReadSize(), 30);
    EXPECT_EQ(m->getUnreadSize(), 0);
}

TEST(InputMessage, PeeksReadWithoutAdvancing)
{
    auto m = messageOf(std::string("\x78\x56\x34\x12\x08\x07\x06\x05\x04\x03\x02\x81", 12));
    EXPECT_EQ(m->peekU32(), 0x12345678u);
    EXPECT_EQ(m->getU32(), 0x12345678u);
    // The body starts at 8 and four bytes were read, so the position is 12; the peek before them
    // added nothing.
    EXPECT_EQ(m->getReadPos(), 12u);
    EXPECT_EQ(m->peekI8(), 8);
    EXPECT_EQ(m->peekU16(), 0x0708);
    // The last byte, 0x81, becomes the highest and sets the sign bit, so the value is negative.
    EXPECT_EQ(m->peekI64(), static_cast<int64_t>(0x8102030405060708ull));
    EXPECT_EQ(m->getReadPos(), 12u);
}

TEST(InputMessage, StringsCarryA16BitLength)
{
    // The length is given because the bytes contain zeros, at which a plain C string would end.
    // The literal is split because a, b and c are hex digits and would otherwise be read as part
    // of the \x00 escape.
    auto m = messageOf(std::string("\x00\x00\x03\x00"
                                   "abc",
        7));
    EXPECT_EQ(m->getString(), "");
    EXPECT_EQ(m->getReadPos(), 10u);
    EXPECT_EQ(m->getString(), "abc");
    EXPECT_TRUE(m->eof());

    // A length that runs past the message moves nothing.
    auto cut = messageOf(std::string("\x05\x00"
                                     "ab",
        4));
    expectEof([&] { cut->getString(); });
    // The two length bytes are given back as well: the string claims 5 bytes, only 2 follow, and
    // the read size returns to 0.
    EXPECT_EQ(cut->getReadSize(), 0);
}

TEST(InputMessage, DoublesOffsetFromTheMiddleOfTheRange)
{
    struct Case {
        uint8_t precision;
        uint32_t value;
        double expected;
    };
    // The value is taken minus 0x7FFFFFFF, then divided by ten to the precision: an offset of 1234
    // at precision 2 gives 12.34, and -1500 at precision 3 gives -1.5.
    const Case cases[] = {
        { 0, 0x7FFFFFFF, 0.0 }, { 2, 0x7FFFFFFFu + 1234, 12.34 }, { 3, 0x7FFFFFFFu - 1500, -1.5 }, { 0, 0, -2147483647.0 },
        { 0, 0xFFFFFFFF, -2147483648.0 }, // wraps as signed 32-bit arithmetic does
    };
    for (const Case& c : cases) {
        std::string bytes(1, static_cast<char>(c.precision));
        for (int i = 0; i < 4; ++i)
            bytes += static_cast<char>(c.value >> (8 * i));
        EXPECT_DOUBLE_EQ(messageOf(bytes)->getDouble(), c.expected) << c.value;
    }
}

// Every precision a byte can carry gives exactly the quotient by std::pow, bit for bit.
TEST(InputMessage, DoublesOfEveryPrecisionAreTheQuotientByThePowerOfTen)
{
    for (const uint32_t value : { 0x7FFFFFFFu + 1, 0x7FFFFFFFu + 123456789, 0x7FFFFFFFu - 987654321, 0xFFFFFFFFu, 0u }) {
        for (int precision = 0; precision < 256; ++precision) {
            std::string bytes(1, static_cast<char>(precision));
            for (int i = 0; i < 4; ++i)
                bytes += static_cast<char>(value >> (8 * i));
            // The subtraction is done unsigned, where wrapping is defined, and read as signed
            // afterwards: 0xFFFFFFFF gives 0x80000000, which is -2147483648. Even at precision 255
            // the power of ten still fits a double.
            const double expected = static_cast<int32_t>(value - 0x7FFFFFFFu) / std::pow(10.0, precision);
            // EXPECT_EQ compares doubles exactly, unlike EXPECT_DOUBLE_EQ, which accepts
            // neighbouring values.
            EXPECT_EQ(messageOf(bytes)->getDouble(), expected) << value << " at precision " << precision;
        }
    }
}

TEST(InputMessage, ReadsStopAtTheMessageEvenWithRoomInTheBuffer)
{
    auto m = messageOf("ab");
    m->getU16();
    expectEof([&] { m->getU8(); });
    expectEof([&] { m->peekU8(); });
    // Two bytes were read from position 8; neither the failed read nor the failed peek moved it
    // further.
    EXPECT_EQ(m->getReadPos(), 10u);
}

TEST(InputMessage, SkipsAreUncheckedUntilTheNextRead)
{
    auto m = messageOf("abcd");
    m->skipBytes(6);
    // Six skipped out of four leaves -2, so the unread size is signed and eof() must also hold
    // below zero.
    EXPECT_EQ(m->getUnreadSize(), -2);
    EXPECT_TRUE(m->eof());
    expectEof([&] { m->getU8(); });
    // Sums of skips cannot wrap back inside the buffer.
    for (int i = 0; i < 100000; ++i)
        m->skipBytes(0xFFFFFFFF);
    expectEof([&] { m->getU8(); });
}

TEST(InputMessage, TheLastByteOfTheBufferReadsOnceAndNothingWraps)
{
    // A whole-buffer frame with an 8-byte header: the message ends exactly at the buffer end.
    InputMessagePtr m = InputMessage::create();
    m->setHeaderSize(8);
    // With an 8-byte header the frame starts at position 0 and fills the buffer up to its last
    // byte, at 0xFFFF.
    std::string frame(kNetworkMessageMaxSize, 'x');
    frame.back() = 'z';
    m->fillBuffer(reinterpret_cast<const uint8_t*>(frame.data()), static_cast<uint32_t>(frame.size()));
    EXPECT_EQ(m->getMessageSize(), kNetworkMessageMaxSize);
    m->setReadPos(0xFFFF);
    EXPECT_EQ(m->getU8(), 'z');
    // The position is now 65536, one more than 16 bits can hold. Kept in 16 bits it would be 0,
    // and the next read would start again at the front.
    EXPECT_EQ(m->getReadPos(), kNetworkMessageMaxSize);
    expectEof([&] { m->getU8(); });
    EXPECT_EQ(m->getBuffer().size(), kNetworkMessageMaxSize);
}

TEST(InputMessage, BuffersAreBoundedByTheCapacity)
{
    InputMessagePtr m = InputMessage::create();
    std::string largest(kNetworkMessageMaxSize - MAX_HEADER_SIZE, 'a');
    m->setBuffer(largest);
    EXPECT_EQ(m->getMessageSize(), largest.size());
    // The body begins behind the header area, so 65528 bytes are the most that fit; one more is
    // refused.
    embr::test::expectThrowWith("InputMessage max buffer size reached", [&] { m->setBuffer(largest + "a"); });

    m->setHeaderSize(2);
    // The header sits directly before the body at 8, so a 2-byte header starts at 6. Setting its
    // size also drops the earlier content.
    EXPECT_EQ(m->getHeaderPos(), 6u);
    EXPECT_EQ(m->getMessageSize(), 0u);
    // From position 6 there is room for 65530 bytes, so this is one too many, and the failed fill
    // must not count any of them.
    std::string tooMuch(kNetworkMessageMaxSize - 6 + 1, 'b');
    EXPECT_THROW(m->fillBuffer(reinterpret_cast<const uint8_t*>(tooMuch.data()), static_cast<uint32_t>(tooMuch.size())), stdext::exception);
    EXPECT_EQ(m->getMessageSize(), 0u);
}

TEST(InputMessage, GetBufferGivesTheWholeFrameFromTheHeader)
{
    InputMessagePtr m = InputMessage::create();
    m->setHeaderSize(2);
    m->fillBuffer(reinterpret_cast<const uint8_t*>("\x03\x00"), 2);
    // The 2-byte header is read before the body has arrived, as when a frame's length tells how
    // much to fetch next. The second fill then appends behind it, and the read position is already
    // at the body.
    EXPECT_EQ(m->getU16(), 3);
    m->fillBuffer(reinterpret_cast<const uint8_t*>("xyz"), 3);
    EXPECT_EQ(m->getReadPos(), MAX_HEADER_SIZE);
    EXPECT_EQ(m->getBuffer(), std::string("\x03\x00xyz", 5));
    EXPECT_EQ(m->getU8(), 'x');
    // Reading a byte does not shorten the result: it starts at the header, not at the read
    // position.
    EXPECT_EQ(m->getBuffer().size(), 5u);
}

TEST(InputMessage, RsaBlockOfTheWrongSizeIsNotReportedAsDeciphered)
{
    // Whatever key is loaded, 3 bytes are never a whole RSA block: the first byte being 0 must
    // not make it pass.
    auto m = messageOf(std::string("\x00\x01\x02", 3));
    EXPECT_FALSE(m->decryptRsa(3));
    EXPECT_EQ(m->getReadSize(), 0);
    // Asking for more bytes than are left is a read past the end and throws, whereas a wrong block
    // size within the message only returns false.
    expectEof([&] { m->decryptRsa(4); });
}
