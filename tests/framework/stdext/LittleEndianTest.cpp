/*
 * Checks reading and writing of integers and strings with the lowest byte first. The plain
 * functions work on a caller's buffer, while the put functions hand their bytes to a callable;
 * Recorder plays that part and keeps each call apart. Strings go out as two calls, a 16-bit length
 * and then the text.
 */
#include "framework/stdext/little_endian.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Collects what the typed writers hand out, one call per entry, so a test sees both the bytes and
// how they were cut.
struct Recorder {
    std::vector<Bytes> calls;
    void operator()(const uint8_t* data, size_t size) { calls.emplace_back(data, data + size); }
};

TEST(LittleEndian, ValuesAndBytes)
{
    const struct {
        uint32_t value;
        Bytes bytes;
    } cases[] = {
        { 0, { 0, 0, 0, 0 } },
        { 1, { 1, 0, 0, 0 } },
        { 0x11223344, { 0x44, 0x33, 0x22, 0x11 } },
        { 0x80000000, { 0, 0, 0, 0x80 } },
        { 0xFFFFFFFF, { 0xFF, 0xFF, 0xFF, 0xFF } },
    };
    for (const auto& c : cases) {
        uint8_t out[4] = {};
        stdext::writeULE32(out, c.value);
        EXPECT_EQ(Bytes(out, out + 4), c.bytes) << c.value;
        EXPECT_EQ(stdext::readULE32(c.bytes.data()), c.value);
        // The 16-bit read takes the first two bytes, which are the low half: 0x11223344 reads as
        // 0x3344.
        EXPECT_EQ(stdext::readULE16(c.bytes.data()), c.value & 0xFFFF);
    }
    uint8_t out[2] = {};
    stdext::writeULE16(out, 0xFEFF);
    EXPECT_EQ(Bytes(out, out + 2), (Bytes { 0xFF, 0xFE }));
}

TEST(LittleEndian, TypedWritersHandOutOneRunPerValue)
{
    Recorder r;
    stdext::put_le(r, uint8_t(0xAB));
    stdext::put_le(r, uint16_t(0x0102));
    stdext::put_le(r, uint32_t(0x03040506));
    stdext::put_le(r, uint64_t(0x0708090A0B0C0D0E));
    EXPECT_EQ(r.calls,
        (std::vector<Bytes> { { 0xAB }, { 0x02, 0x01 }, { 0x06, 0x05, 0x04, 0x03 }, { 0x0E, 0x0D, 0x0C, 0x0B, 0x0A, 0x09, 0x08, 0x07 } }));
}

TEST(LittleEndian, StringsCarryASixteenBitLength)
{
    Recorder r;
    stdext::put_string16(r, "abc");
    stdext::put_string16(r, "");
    // An empty string still makes its second call, with size zero, which the recorder keeps as an
    // empty entry.
    EXPECT_EQ(r.calls, (std::vector<Bytes> { { 3, 0 }, { 'a', 'b', 'c' }, { 0, 0 }, {} }));

    r.calls.clear();
    // 0xFFFF is the longest length two bytes can hold; the next test value is one more.
    stdext::put_string16(r, std::string(0xFFFF, 'x'));
    ASSERT_EQ(r.calls.size(), 2u);
    EXPECT_EQ(r.calls[0], (Bytes { 0xFF, 0xFF }));
    EXPECT_EQ(r.calls[1].size(), 0xFFFFu);

    // Emptied so that the check after the catch sees just the calls of the failing write.
    r.calls.clear();
    try {
        stdext::put_string16(r, std::string(0x10000, 'x'));
        FAIL() << "no exception";
    } catch (const stdext::exception& e) {
        EXPECT_STREQ(e.what(), "too long string");
    }
    EXPECT_TRUE(r.calls.empty()) << "nothing is written before the length is checked";
}

} // namespace
