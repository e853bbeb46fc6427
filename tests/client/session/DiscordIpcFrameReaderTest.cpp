// The framing of the presence service's socket: frames out of bytes however they are cut, the
// byte layout of the header, and the bound on a payload's length checked at the header.
#include "client/session/DiscordIpcFrameReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace embr::test {
namespace {

    using Reader = DiscordIpcFrameReader;

    std::string header(uint32_t opcode, uint32_t length)
    {
        std::string bytes;
        for (const uint32_t value : { opcode, length })
            for (int shift = 0; shift < 32; shift += 8)
                bytes.push_back(static_cast<char>(value >> shift & 0xFF));
        return bytes;
    }

    // Every frame taken after each feed of pieces of the given size (0: all at once).
    std::vector<Reader::Frame> readAll(Reader& reader, const std::string& bytes, size_t piece)
    {
        std::vector<Reader::Frame> frames;
        for (size_t at = 0; at < bytes.size();) {
            const size_t size = piece == 0 ? bytes.size() : std::min(piece, bytes.size() - at);
            reader.feed(bytes.data() + at, size);
            at += size;
            while (auto frame = reader.next())
                frames.push_back(*frame);
        }
        return frames;
    }

    TEST(DiscordIpcFrameReaderTest, HeaderIsTwoLittleEndianWords)
    {
        EXPECT_EQ(Reader::encode(3, "{}"), std::string("\x03\x00\x00\x00\x02\x00\x00\x00{}", 10));
        EXPECT_EQ(Reader::encode(0x01020304, ""), std::string("\x04\x03\x02\x01\x00\x00\x00\x00", 8));
        const std::string big(0x10203, 'x');
        EXPECT_EQ(Reader::encode(1, big).substr(0, 8), std::string("\x01\x00\x00\x00\x03\x02\x01\x00", 8));
    }

    // The same stream gives the same frames whether it comes whole, byte by byte or in odd cuts.
    TEST(DiscordIpcFrameReaderTest, FramesComeOutHoweverTheBytesAreCut)
    {
        const std::string largest(Reader::kMaxPayloadBytes, 'L');
        const std::string stream = Reader::encode(1, R"({"evt":"READY"})") + Reader::encode(4, "") + Reader::encode(3, R"({"n":1})")
            + Reader::encode(1, largest) + Reader::encode(2, R"({"code":1000})");
        for (const size_t piece : { size_t(0), size_t(1), size_t(3), size_t(7), size_t(8), size_t(9), size_t(4096) }) {
            SCOPED_TRACE(piece);
            Reader reader;
            const auto frames = readAll(reader, stream, piece);
            ASSERT_EQ(frames.size(), 5u);
            EXPECT_EQ(frames[0].opcode, 1u);
            EXPECT_EQ(frames[0].payload, R"({"evt":"READY"})");
            EXPECT_EQ(frames[1].opcode, 4u);
            EXPECT_EQ(frames[1].payload, "");
            EXPECT_EQ(frames[2].payload, R"({"n":1})");
            EXPECT_EQ(frames[3].payload.size(), largest.size()) << "a payload of the whole bound is read";
            EXPECT_EQ(frames[4].opcode, 2u);
            EXPECT_FALSE(reader.broken());
            EXPECT_FALSE(reader.next());
        }
    }

    // A length past the bound breaks the stream as soon as its header is in, before any of the
    // payload, and also when it sits behind frames not yet taken; nothing comes out after it.
    TEST(DiscordIpcFrameReaderTest, LengthPastTheBoundBreaksTheStreamAtItsHeader)
    {
        struct Row {
            const char* what;
            std::string bytes;
        };
        const Row rows[] = {
            { "one past the bound", header(1, Reader::kMaxPayloadBytes + 1) },
            { "the largest u32", header(1, 0xFFFFFFFF) },
            { "behind a whole frame", Reader::encode(1, "{}") + header(3, 0x80000000) },
            { "with bytes of its payload", header(1, 0x7FFFFFFF) + std::string(100, 'x') },
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(row.what);
            Reader reader;
            reader.feed(row.bytes.data(), row.bytes.size());
            EXPECT_TRUE(reader.broken());
            EXPECT_FALSE(reader.next());
            const std::string more = Reader::encode(1, "{}");
            reader.feed(more.data(), more.size());
            EXPECT_FALSE(reader.next()) << "a broken stream stays broken";

            reader.reset();
            EXPECT_FALSE(reader.broken());
            reader.feed(more.data(), more.size());
            const auto frame = reader.next();
            ASSERT_TRUE(frame) << "a reset starts a new stream";
            EXPECT_EQ(frame->payload, "{}");
        }
    }

} // namespace
} // namespace embr::test
