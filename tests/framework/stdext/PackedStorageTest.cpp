/*
 * Checks a compact list of key and value entries that is walked in the order the keys were first
 * set. Integers are stored directly in the entry as scalars, while texts go through a holder that
 * copies, moves and reallocations must carry along correctly. The tests take keys through setting,
 * replacing and removing, then fill the list to its limit of 255 entries.
 */
#include "framework/stdext/packed_storage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Its defaults differ from zero, so a read of an absent key shows whether the value was really
// default constructed.
struct Position {
    int x = 65535;
    int y = 65535;
    uint8_t z = 255;
    bool operator==(const Position&) const = default;
};

using Storage = stdext::packed_storage<uint8_t>;

std::vector<int> keysOf(const Storage& storage)
{
    std::vector<int> keys;
    for (const auto& e : storage)
        keys.push_back(e.key);
    return keys;
}

// Padding after the one-byte key would raise this size.
TEST(PackedStorage, EntriesAreTenBytesWithoutGaps) { EXPECT_EQ(sizeof(Storage::entry), 10u); }

TEST(PackedStorage, AbsentKeysGiveDefaults)
{
    Storage storage;
    EXPECT_EQ(storage.get<uint8_t>(1), 0);
    EXPECT_EQ(storage.get<uint32_t>(1), 0u);
    EXPECT_EQ(storage.get<std::string>(1), "");
    EXPECT_EQ(storage.get<Position>(1), Position());
    EXPECT_FALSE(storage.has(1));
}

TEST(PackedStorage, KeysKeepTheOrderTheyWereFirstSet)
{
    Storage storage;
    storage.set(7, uint8_t(1));
    storage.set(4, std::string("four"));
    storage.set(14, uint32_t(70000));
    // Replacing changes the value and its type but not the place: key 7 stays in front of 4 and
    // 14.
    storage.set(7, uint16_t(700));
    EXPECT_EQ(keysOf(storage), (std::vector<int> { 7, 4, 14 }));
    EXPECT_EQ(storage.get<uint16_t>(7), 700);
    EXPECT_EQ(storage.get<std::string>(4), "four");
    EXPECT_EQ(storage.get<uint32_t>(14), 70000u);
    storage.set(9, Position { 1, 2, 3 });
    EXPECT_EQ(storage.get<Position>(9), (Position { 1, 2, 3 }));
    EXPECT_EQ(storage.get<std::string>(4), "four") << "held values survive the reallocation";

    // Removing from the middle closes the gap and keeps the order of the rest; key 99 is absent
    // and changes nothing.
    storage.remove(4);
    storage.remove(99);
    EXPECT_EQ(keysOf(storage), (std::vector<int> { 7, 14, 9 }));
    EXPECT_EQ(storage.get<Position>(9), (Position { 1, 2, 3 }));
    storage.remove(7);
    storage.remove(14);
    storage.remove(9);
    EXPECT_TRUE(storage.empty());
    // A list emptied by removals must accept keys again.
    storage.set(1, uint8_t(2));
    EXPECT_EQ(storage.get<uint8_t>(1), 2);
}

TEST(PackedStorage, ReplacingAnIntegerByATextUsesAHolder)
{
    Storage storage;
    storage.set(3, uint16_t(12));
    EXPECT_TRUE(storage.begin()->value.scalar());
    storage.set(3, std::string("now text"));
    EXPECT_FALSE(storage.begin()->value.scalar());
    EXPECT_EQ(storage.get<std::string>(3), "now text");
    // Going back to an integer must also drop the holder, not just the text in it.
    storage.set(3, uint8_t(5));
    EXPECT_TRUE(storage.begin()->value.scalar());
}

TEST(PackedStorage, CopiesAreIndependent)
{
    Storage storage;
    storage.set(1, std::string("one"));
    storage.set(2, uint32_t(2));
    Storage copy = storage;
    storage.set(1, std::string("changed"));
    EXPECT_EQ(copy.get<std::string>(1), "one");
    Storage moved = std::move(storage);
    EXPECT_TRUE(storage.empty());
    EXPECT_EQ(moved.get<std::string>(1), "changed");
    // The target already holds a text of its own, so this covers assignment over existing entries
    // and not just construction.
    copy = moved;
    EXPECT_EQ(copy.get<std::string>(1), "changed");
}

TEST(PackedStorage, AtMost255Keys)
{
    Storage storage;
    // Keys 0 to 254 make 255 entries and leave 255 as the one uint8_t value not yet used.
    for (int key = 0; key < 255; ++key)
        storage.set(static_cast<uint8_t>(key), uint8_t(key));
    EXPECT_EQ(storage.size(), 255u);
    EXPECT_THROW(storage.set(255, uint8_t(1)), stdext::exception);
    // The failed set must leave the list as it was: same size, and no entry for the new key.
    EXPECT_EQ(storage.size(), 255u);
    EXPECT_FALSE(storage.has(255));
    storage.set(254, uint8_t(9)); // replacing still works when full
    EXPECT_EQ(storage.get<uint8_t>(254), 9);
    EXPECT_EQ(storage.get<uint8_t>(100), 100);
}

TEST(PackedStorageDeathTest, ReadingATextAsAnIntegerStops)
{
    Storage storage;
    storage.set(3, uint16_t(12));
    // The same key held an integer before, so the check has to go by what is stored now.
    storage.set(3, std::string("text"));
    EXPECT_DEATH((void)storage.get<uint16_t>(3), "operand.scalar");
}

} // namespace
