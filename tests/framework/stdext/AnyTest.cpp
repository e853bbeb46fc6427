/*
 * Pins the type and ownership rules of two holders for values of varying type. stdext::any checks
 * the exact type on reading; packed_any keeps small unsigned integers inline, without their type,
 * and other values in a holder. Copying either clones the value and moving hands it over, which
 * the tests follow through the count of live Tracked objects.
 */
#include "framework/stdext/any.h"

#include "framework/stdext/packed_any.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Counts live copies, so a leaked or doubly destroyed holder shows.
struct Tracked {
    // Shared by the tests, which compare absolute counts, so each has to bring it back to 0.
    static inline int live = 0;
    explicit Tracked(int v)
        : value(v)
    {
        ++live;
    }
    // Declaring this copy constructor suppresses the implicit move constructor, so a moved Tracked
    // is copied and counted too.
    Tracked(const Tracked& o)
        : value(o.value)
    {
        ++live;
    }
    ~Tracked() { --live; }
    int value;
};

TEST(Any, HoldsCopiesOfOneValue)
{
    {
        stdext::any empty;
        EXPECT_TRUE(empty.empty());
        EXPECT_EQ(empty.type(), typeid(void));

        stdext::any a(Tracked(5));
        // The temporary is gone by now; the one left is the copy inside a.
        EXPECT_EQ(Tracked::live, 1);
        stdext::any b = a;
        EXPECT_EQ(Tracked::live, 2);
        EXPECT_EQ(stdext::any_cast<Tracked>(b).value, 5);
        b = stdext::any(std::string("text"));
        EXPECT_EQ(Tracked::live, 1);
        EXPECT_EQ(stdext::any_cast<std::string>(b), "text");
        // The value changes hands without a copy: the count stays at 1 and a is left empty.
        stdext::any moved = std::move(a);
        EXPECT_TRUE(a.empty());
        EXPECT_EQ(Tracked::live, 1);
        moved.reset();
        EXPECT_EQ(Tracked::live, 0);
        // Left in place on purpose, so that the destructor at the closing brace has something to
        // free.
        moved = stdext::any(Tracked(1));
    }
    EXPECT_EQ(Tracked::live, 0);
}

TEST(Any, CharacterPointersAreKeptAsTexts)
{
    stdext::any a("literal");
    // The pointer's type is not kept: reading the value back as a std::string is what works.
    EXPECT_EQ(a.type(), typeid(std::string));
    EXPECT_EQ(stdext::any_cast<std::string>(a), "literal");
}

TEST(AnyDeathTest, WrongTypeStops)
{
    stdext::any a(int16_t(3));
    // No conversion takes place, not even the harmless widening from int16_t to int. The
    // parentheses are escaped because the expected message is a regular expression.
    EXPECT_DEATH((void)stdext::any_cast<int>(a), "operand.type\\(\\) == typeid\\(T\\)");
}

TEST(PackedAny, SmallIntegersAreInlineAndEverythingElseInAHolder)
{
    EXPECT_EQ(sizeof(stdext::packed_any), 9u);
    stdext::packed_any none;
    EXPECT_TRUE(none.empty());
    EXPECT_FALSE(none.scalar());

    stdext::packed_any u8(uint8_t(200));
    stdext::packed_any u16(uint16_t(60000));
    stdext::packed_any u32(uint32_t(4000000000u));
    EXPECT_TRUE(u8.scalar() && u16.scalar() && u32.scalar());
    EXPECT_EQ(stdext::packed_any_cast<uint8_t>(u8), 200);
    EXPECT_EQ(stdext::packed_any_cast<uint16_t>(u16), 60000);
    EXPECT_EQ(stdext::packed_any_cast<uint32_t>(u32), 4000000000u);
    // Inline bytes keep no type: a narrower read gives the low bytes.
    EXPECT_EQ(stdext::packed_any_cast<uint8_t>(u16), 60000 & 0xff);

    stdext::packed_any wide(uint64_t(1) << 40);
    EXPECT_FALSE(wide.scalar());
    EXPECT_EQ(stdext::packed_any_cast<uint64_t>(wide), uint64_t(1) << 40);

    stdext::packed_any text(std::string("abc"));
    EXPECT_FALSE(text.scalar());
    EXPECT_EQ(text.type(), typeid(std::string));
    stdext::packed_any copy = text;
    text = stdext::packed_any(uint8_t(1));
    EXPECT_EQ(stdext::packed_any_cast<std::string>(copy), "abc");
}

TEST(PackedAny, HoldersAreClonedAndFreed)
{
    {
        stdext::packed_any a(Tracked(3));
        stdext::packed_any b(a);
        EXPECT_EQ(Tracked::live, 2);
        stdext::packed_any c(std::move(a));
        EXPECT_TRUE(a.empty());
        EXPECT_EQ(Tracked::live, 2);
        // The Tracked held by b is freed and the one in c cloned, so the count stays at 2.
        b = c;
        EXPECT_EQ(Tracked::live, 2);
        b = stdext::packed_any(uint16_t(1));
        EXPECT_EQ(Tracked::live, 1);
        EXPECT_EQ(stdext::packed_any_cast<Tracked>(c).value, 3);
    }
    EXPECT_EQ(Tracked::live, 0);
}

TEST(PackedAnyDeathTest, MismatchesStop)
{
    stdext::packed_any text(std::string("abc"));
    // Each direction has its own check: an integer read needs an inline value, any other read
    // needs a holder of the exact type.
    EXPECT_DEATH((void)stdext::packed_any_cast<uint16_t>(text), "operand.scalar");
    stdext::packed_any number(uint16_t(1));
    EXPECT_DEATH((void)stdext::packed_any_cast<std::string>(number), "operand.type\\(\\) == typeid\\(T\\)");
}

} // namespace
