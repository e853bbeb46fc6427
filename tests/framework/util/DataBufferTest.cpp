/*
 * Checks a growable array whose size and capacity are counted separately. Adding and reserving
 * move the capacity through powers of two, while resizing grows to the exact size asked for and
 * clears what comes into use. The remaining tests cover the size limit, copies and moves.
 */
#include "framework/util/DataBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(DataBuffer, AddDoublesTheCapacity)
{
    DataBuffer<uint32_t> buffer;
    EXPECT_EQ(buffer.capacity(), 0u);
    std::vector<uint32_t> capacities;
    for (uint32_t i = 0; i < 9; ++i) {
        buffer.add(i * 10);
        capacities.push_back(buffer.capacity());
    }
    // Storage grows when an add finds it full, here at the 1st, 2nd, 3rd, 5th and 9th element.
    EXPECT_EQ(capacities, (std::vector<uint32_t> { 1, 2, 4, 4, 8, 8, 8, 8, 16 }));
    ASSERT_EQ(buffer.size(), 9u);
    for (uint32_t i = 0; i < 9; ++i)
        EXPECT_EQ(buffer[i], i * 10);
}

TEST(DataBuffer, AddingAnOwnElementWhileGrowing)
{
    DataBuffer<uint64_t> buffer;
    buffer.add(7);
    buffer.add(buffer[0]); // the buffer moves while the element is read
    // Capacity goes from 1 to 2 at the second add and from 2 to 4 at this one, so both read an
    // element of the storage being replaced.
    buffer.add(buffer[1]);
    EXPECT_EQ(buffer.size(), 3u);
    EXPECT_EQ(buffer[2], 7u);
}

TEST(DataBuffer, ReserveNeverShrinks)
{
    DataBuffer<uint8_t> buffer;
    buffer.reserve(5);
    // A request is rounded up to a power of two: 5 gives 8 and 9 gives 16.
    EXPECT_EQ(buffer.capacity(), 8u);
    buffer.reserve(3);
    EXPECT_EQ(buffer.capacity(), 8u);
    buffer.reserve(8);
    EXPECT_EQ(buffer.capacity(), 8u);
    buffer.reserve(9);
    EXPECT_EQ(buffer.capacity(), 16u);
    EXPECT_EQ(buffer.size(), 0u);
}

TEST(DataBuffer, ByteSizesStayWithin32Bits)
{
    // 4294967295 / 4 is cut to 1073741823, the largest count of four-byte elements whose size in
    // bytes fits 32 bits.
    EXPECT_EQ(DataBuffer<uint32_t>::max_size, 1073741823u);
    EXPECT_EQ(DataBuffer<uint8_t>::max_size, 4294967295u);
}

TEST(DataBuffer, ResizeZeroesTheNewElements)
{
    DataBuffer<int16_t> buffer;
    for (int16_t v : { 1, 2, 3 })
        buffer.add(v);
    EXPECT_EQ(buffer.capacity(), 4u);
    buffer.resize(5);
    EXPECT_EQ(buffer.capacity(), 5u) << "grown to exactly the new size";
    ASSERT_EQ(buffer.size(), 5u);
    EXPECT_EQ(std::vector<int16_t>(buffer.data(), buffer.data() + 5), (std::vector<int16_t> { 1, 2, 3, 0, 0 }));

    buffer.resize(1);
    EXPECT_EQ(buffer.size(), 1u);
    EXPECT_EQ(buffer.capacity(), 5u);
    // Elements that come back into use after shrinking are zero as well, not stale.
    buffer.resize(3);
    EXPECT_EQ(buffer[1], 0);
    EXPECT_EQ(buffer[2], 0);
}

TEST(DataBuffer, CopiesAreIndependent)
{
    DataBuffer<int> a;
    a.add(1);
    a.add(2);
    DataBuffer<int> b = a;
    b[0] = 9;
    EXPECT_EQ(a[0], 1);
    DataBuffer<int> c = std::move(a);
    // A moved-from buffer is empty and can be assigned to again, as happens below.
    EXPECT_EQ(a.size(), 0u);
    EXPECT_EQ(c.size(), 2u);
    a = c;
    EXPECT_EQ(a[1], 2);
}

} // namespace
