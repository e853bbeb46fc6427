/*
 * Checks a store that indexes values of mixed types by a small integer or enumeration key. Its
 * size follows the highest key set, not the number of values held, and removing a value leaves the
 * size alone. Reads name the type they want: an absent key gives that type's default, while a
 * value held as another type stops the process.
 */
#include "framework/stdext/dynamic_storage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Stands for the records' own value types, whose defaults are what an absent key reads as.
struct Light {
    uint8_t intensity = 0;
    uint8_t color = 215;
    bool operator==(const Light&) const = default;
};

TEST(DynamicStorage, IndexedByKey)
{
    stdext::dynamic_storage<uint8_t> storage;
    EXPECT_EQ(storage.size(), 0u);
    EXPECT_EQ(storage.get<int>(3), 0);
    EXPECT_EQ(storage.get<std::string>(3), "");
    EXPECT_EQ(storage.get<bool>(3), false);
    EXPECT_EQ(storage.get<Light>(3), (Light { 0, 215 }));

    storage.set(20, std::string("name"));
    // The size is the highest key plus one, so key 20 alone gives 21.
    EXPECT_EQ(storage.size(), 21u);
    for (uint8_t key = 0; key < 20; ++key)
        EXPECT_FALSE(storage.has(key)) << int(key);
    EXPECT_TRUE(storage.has(20));
    EXPECT_EQ(storage.get<std::string>(20), "name");

    storage.set(2, Light { 7, 9 });
    storage.set(2, Light { 8, 1 });
    // Key 255 is the largest uint8_t, and the size of 256 it leads to no longer fits the key type.
    storage.set(255, uint16_t(513));
    EXPECT_EQ(storage.size(), 256u);
    EXPECT_EQ(storage.get<Light>(2), (Light { 8, 1 }));
    EXPECT_EQ(storage.get<uint16_t>(255), 513);
    EXPECT_EQ(storage.size(), 256u);

    storage.remove(2);
    // Key 100 lies inside the size but was not set; removing it changes nothing.
    storage.remove(100);
    EXPECT_FALSE(storage.has(2));
    EXPECT_EQ(storage.get<Light>(2), Light());
    EXPECT_EQ(storage.size(), 256u);

    stdext::dynamic_storage<uint8_t> copy = storage;
    storage.set(20, std::string("changed"));
    EXPECT_EQ(copy.get<std::string>(20), "name");
}

enum class Attr : uint8_t { Name = 4 };

TEST(DynamicStorage, EnumerationKeys)
{
    stdext::dynamic_storage<Attr> storage;
    storage.set(Attr::Name, 42);
    EXPECT_EQ(storage.size(), 5u);
    EXPECT_EQ(storage.get<int>(Attr::Name), 42);
}

TEST(DynamicStorageDeathTest, ReadingAnotherTypeStops)
{
    stdext::dynamic_storage<uint8_t> storage;
    storage.set(1, uint16_t(5));
    // The expected text is a regular expression, hence the escaped parentheses.
    EXPECT_DEATH((void)storage.get<int>(1), "operand.type\\(\\) == typeid\\(T\\)");
}

} // namespace
