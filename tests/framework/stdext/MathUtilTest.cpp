/*
 * Checks the checksum, rounding and random number helpers. Checksums are compared with a known
 * value and with zlib, and rounding with a table of halves and near halves. The random helpers
 * can't be compared with fixed results, so they are drawn from repeatedly and tested for their
 * bounds and, in several cases, for reaching different parts of the range.
 */
#include "framework/stdext/math_util.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <climits>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

TEST(Adler32, KnownValues)
{
    // The low sum starts at 1 and the high one at 0, so no input gives 1.
    EXPECT_EQ(stdext::adler32(nullptr, 0), 1u);
    const std::string wiki = "Wikipedia";
    EXPECT_EQ(stdext::adler32(reinterpret_cast<const uint8_t*>(wiki.data()), wiki.size()), 0x11E60398u);
}

// All-0xFF input makes the sums grow fastest, so lengths around the 5552-byte reduction block
// are where a late reduction would overflow. zlib is the reference.
TEST(Adler32, MatchesZlibAcrossReductionBlocks)
{
    for (uint8_t fill : { uint8_t(0xFF), uint8_t(0x5A) }) {
        // 5552 * 3 + 7 is 16663 bytes: three full blocks and a partial one of 7.
        std::vector<uint8_t> data(5552 * 3 + 7, fill);
        for (size_t size : { size_t(1), size_t(5551), size_t(5552), size_t(5553), size_t(11104), data.size() }) {
            uLong expected = ::adler32(::adler32(0L, Z_NULL, 0), data.data(), static_cast<uInt>(size));
            EXPECT_EQ(stdext::adler32(data.data(), size), expected) << size;
        }
    }
}

TEST(Round, HalvesAwayFromZero)
{
    // 1e9 + 0.5 is exact in a double, so that case is a true half as well.
    const std::pair<double, double> cases[] = {
        { 2.5, 3 },
        { -2.5, -3 },
        { 0, 0 },
        { 2.4, 2 },
        { -2.4, -2 },
        { 0.5, 1 },
        { -0.5, -1 },
        { 1e9 + 0.5, 1e9 + 1 },
    };
    for (auto [in, out] : cases)
        EXPECT_EQ(stdext::round(in), out) << in;
}

TEST(RandomRange, StaysInsideTheBounds)
{
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(stdext::random_range(5, 5), 5);
    std::set<int> seen;
    // Stops as soon as both bounds have come up; the 1000 draws are just a limit.
    for (int i = 0; i < 1000 && seen.size() < 2; ++i)
        seen.insert(stdext::random_range(0, 1));
    EXPECT_EQ(seen, (std::set<int> { 0, 1 }));
    for (int i = 0; i < 1000; ++i) {
        int v = stdext::random_range(-3, 3);
        EXPECT_GE(v, -3);
        EXPECT_LE(v, 3);
    }
}

TEST(RandomRange, WideAndReversedRanges)
{
    // The full range of int has 2^32 values; its size does not fit an int.
    bool negative = false;
    bool positive = false;
    for (int i = 0; i < 200; ++i) {
        int v = stdext::random_range(INT_MIN, INT_MAX);
        // One draw can show one sign at most, so the flags gather over all draws.
        negative |= v < 0;
        positive |= v > 0;
    }
    EXPECT_TRUE(negative && positive);
    for (int i = 0; i < 200; ++i) {
        int v = stdext::random_range(INT_MAX - 1, INT_MAX);
        EXPECT_GE(v, INT_MAX - 1);
    }
    EXPECT_EQ(stdext::random_range(10, 3), 10) << "min above max gives min";
    uint8_t small = stdext::random_range<uint8_t>(250, 255);
    EXPECT_GE(small, 250);
    uint64_t big = stdext::random_range<uint64_t>(UINT64_MAX - 1, UINT64_MAX);
    EXPECT_GE(big, UINT64_MAX - 1);
}

TEST(RandomRange, Floats)
{
    // The starting values are at the wrong ends on purpose: a draw in [0, 1) is below 1 and not
    // below 0, so the first one replaces lowest, and highest rises from 0.
    float lowest = 1;
    float highest = 0;
    for (int i = 0; i < 2000; ++i) {
        float v = stdext::random_range(0.0f, 1.0f);
        ASSERT_GE(v, 0.0f);
        ASSERT_LT(v, 1.0f);
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
    }
    EXPECT_LT(lowest, 0.1f);
    EXPECT_GT(highest, 0.9f);
    // Integer ranges include the upper bound and floating ones leave it out, yet equal bounds
    // still give that one value.
    EXPECT_EQ(stdext::random_range(2.0f, 2.0f), 2.0f);
    double d = stdext::random_range(-4.0, -2.0);
    EXPECT_GE(d, -4.0);
    EXPECT_LT(d, -2.0);
}

} // namespace
