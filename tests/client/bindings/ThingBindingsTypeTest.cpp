// Thing types and item types called from Lua: every attribute test and value on types read from
// a thing data file, the frame groups, and the cooldown settings scripts store.
#include "client/things/ItemType.h"
#include "client/things/ThingType.h"

#include "ThingBindingsFixture.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

namespace {

using embr::test::kAttributeTests;
using embr::test::ThingBindingsFixture;

// Calls the methods of thing types and item types from Lua and compares each answer with the
// values the fixture's data gives them. SetUp defines two Lua shorthands, t(id) for an item thing
// type and plain for type 135, which carries none of the tested attributes, and the tests build
// their expressions as text around these. Most tests ask the same question of a type that has the
// value and of plain, so both the found and the empty answer are covered. The types are the ones
// g_things holds, not copies, and the cooldown test relies on that.
class ThingBindingsTypeTest : public ThingBindingsFixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ThingBindingsFixture::SetUp());
        // The second argument 0 selects the item category. plain is fetched at once, so the types
        // have to be loaded before this line runs.
        run("function t(id) return g_things.getThingType(id, 0) end\n"
            "plain = t(135)");
    }
};

TEST_F(ThingBindingsTypeTest, EachAttributeTestFindsItsAttributeAlone)
{
    for (const auto& c : kAttributeTests) {
        SCOPED_TRACE(c.name);
        // Attribute 254 has a type of its own, kChargeable, outside the run of types that
        // withAttribute covers.
        const int id = c.attr == 254 ? kChargeable : withAttribute(c.attr);
        const std::string type = "t(" + std::to_string(id) + ")";
        EXPECT_TRUE(eval<bool>(type + ":" + c.name + "()"));
        EXPECT_FALSE(eval<bool>(std::string("plain:") + c.name + "()"));
        // The neighbouring type has the next attribute, not this one.
        EXPECT_FALSE(eval<bool>("t(" + std::to_string(id == kChargeable ? kFirstItem : id + 1) + "):" + c.name + "()"));
        // The question by number must agree with the question by name on the same type.
        EXPECT_TRUE(eval<bool>(type + ":hasAttribute(" + std::to_string(c.attr) + ")"));
        // The number is taken modulo 256.
        EXPECT_TRUE(eval<bool>(type + ":hasAttribute(" + std::to_string(c.attr + 256) + ")"));
        // The plain type is asked by number as well, so hasAttribute cannot pass by answering true
        // to everything.
        EXPECT_FALSE(eval<bool>("plain:hasAttribute(" + std::to_string(c.attr) + ")"));
    }
    EXPECT_EQ(eval<bool>("t(133):hasAttribute(33)"), eval<bool>("t(133):isMarketable()"));
}

TEST_F(ThingBindingsTypeTest, AttributeValuesAreReadWhereTheyAreAndEmptyWhereNot)
{
    // Each row gives the answer of a type that has the value and then the answer of plain. The
    // empty answer is not zero throughout: a type without light reports colour 215 with intensity
    // 0, and missing market data has an empty name.
    const struct {
        const char* code;
        const char* withIt;
        const char* plain;
    } cases[] = {
        { "%s:getGroundSpeed()", "150", "0" },
        { "%s:getMinimapColor()", "300", "0" },
        { "%s:getLensHelp()", "1112", "0" },
        { "%s:getClothSlot()", "5", "0" },
        { "ThingType.getClothSlot(%s)", "5", "0" },
        { "%s:getElevation()", "12", "0" },
        { "%s:getDisplacementX()", "8", "0" },
        { "%s:getDisplacementY()", "16", "0" },
        { "(function(p) return p.x .. ' ' .. p.y end)(%s:getDisplacement())", "8 16", "0 0" },
        { "(function(l) return l.color .. ' ' .. l.intensity end)(%s:getLight())", "180 7", "215 0" },
        { "(function(m) return table.concat({ m.category, '[' .. m.name .. ']', m.requiredLevel, m.restrictVocation, m.showAs, "
          "m.tradeAs }, ' ') end)(%s:getMarketData())",
            "3 [gold coin] 20 4 2002 2001", "0 [] 0 0 0 0" },
    };
    // Entry i is the type that holds the value asked for in row i, for example t(100) for the
    // ground speed and t(133) for the market data. A new row needs its owner at the same place.
    const char* owners[] = { "t(100)", "t(128)", "t(129)", "t(132)", "t(132)", "t(125)", "t(124)", "t(124)", "t(124)", "t(121)", "t(133)" };
    // This catches a missing or extra owner when compiling, but not two owners in the wrong order.
    static_assert(std::size(owners) == std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].code);
        EXPECT_EQ(shown(stdext::format(cases[i].code, owners[i])), cases[i].withIt);
        EXPECT_EQ(shown(stdext::format(cases[i].code, "plain")), cases[i].plain);
    }
}

// The write-once length wins over the writable one.
TEST_F(ThingBindingsTypeTest, TheMaximumTextLengthPrefersTheWriteOnceLength)
{
    // Alone, attribute 8 gives 100 and attribute 9 gives 40. The type with both gives 40, so the
    // result is neither the larger length nor the sum, and a type with neither gives 0.
    const struct {
        int id;
        int length;
    } cases[] = { { kBothWritable, 40 }, { withAttribute(8), 100 }, { withAttribute(9), 40 }, { kPlain, 0 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(eval<int>("t(" + std::to_string(c.id) + "):getMaxTextLength()"), c.length);
    }
}

TEST_F(ThingBindingsTypeTest, FrameGroupQuestionsAnswerTheGroupOrZeroWithoutIt)
{
    // The sprite count is the product of the other answers: 2 wide * 2 high * 2 layers * 2 * 3 * 1
    // patterns * 2 phases = 96. The last row reads the final entry, since the Lua list runs from 1
    // to 96.
    const struct {
        const char* code;
        const char* idle;
    } cases[] = {
        { "(function(s) return s.width .. 'x' .. s.height end)(plain:getSize(%d))", "2x2" },
        { "plain:getWidth(%d)", "2" },
        { "plain:getHeight(%d)", "2" },
        { "plain:getRealSize(%d)", "64" },
        { "plain:getLayers(%d)", "2" },
        { "plain:getNumPatternX(%d)", "2" },
        { "plain:getNumPatternY(%d)", "3" },
        { "plain:getNumPatternZ(%d)", "1" },
        { "plain:getAnimationPhases(%d)", "2" },
        { "#plain:getSprites(%d)", "96" },
        { "plain:getSprites(%d)[96]", "96" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // The %d becomes group 0, the one group that the plain type has.
        EXPECT_EQ(shown(stdext::format(c.code, 0)), c.idle);
    }
    // No moving group: zeros, a 0 by 0 size and no sprites.
    const char* moving[] = { "(function(s) return s.width .. 'x' .. s.height end)(plain:getSize(1))", "plain:getWidth(1)",
        "plain:getHeight(1)", "plain:getRealSize(1)", "plain:getLayers(1)", "plain:getNumPatternX(1)", "plain:getNumPatternY(1)",
        "plain:getNumPatternZ(1)", "plain:getAnimationPhases(1)", "#plain:getSprites(1)", "plain:getExactSize(0, 0, 0, 0, 0, 1)" };
    for (const char* code : moving) {
        SCOPED_TRACE(code);
        const std::string answer = shown(code);
        // A size is shown as "0x0" and the other answers as "0", so either form counts as empty.
        EXPECT_TRUE(answer == "0" || answer == "0x0") << answer;
    }
    // A layer beyond the group's is no frame.
    EXPECT_EQ(eval<int>("plain:getExactSize(5, 0, 0, 0, 0, 0)"), 0);
    // The list is a copy: changing it leaves the type's sprites.
    run("plain:getSprites(0)[1] = 1000");
    // The first entry is still sprite 1, because the 1000 was written to a separate list.
    EXPECT_EQ(eval<int>("plain:getSprites(0)[1]"), 1);
}

TEST_F(ThingBindingsTypeTest, IdsAndCategoriesAreTheTypesOwn)
{
    EXPECT_EQ(eval<int>("plain:getId()"), kPlain);
    EXPECT_EQ(eval<int>("plain:getCategory()"), Kzn::ThingCategoryItem);
    // The second argument picks the category, and here 1 gives a creature type. Its id is the one
    // it was asked for by, just as with items.
    EXPECT_EQ(eval<int>("g_things.getThingType(1, 1):getCategory()"), Kzn::ThingCategoryCreature);
    EXPECT_EQ(eval<int>("g_things.getThingType(1, 1):getId()"), 1);
}

// The cooldown values are only stored; every thing of the type sees them at once.
TEST_F(ThingBindingsTypeTest, CooldownSettingsAreStoredOnTheType)
{
    // The results are read from the C++ type, while the script works on plain, fetched back in
    // SetUp. They match only because both refer to one object.
    const ThingTypePtr& type = g_things.getThingType(kPlain, Kzn::ThingCategoryItem);
    run("plain:setCooldownDuration(1500) plain:setCooldownGroup('potions') plain:setDrawCooldownBg(true)");
    EXPECT_EQ(type->getCooldownDuration(), 1500);
    EXPECT_EQ(type->getCooldownGroup(), "potions");
    EXPECT_TRUE(type->getDrawCooldownBg());
    // The string given to setCooldownEnd ends up as the group: "potions" becomes "runes", and the
    // end time still reads 0.
    run("plain:setCooldownEnd('runes')");
    EXPECT_EQ(type->getCooldownGroup(), "runes");
    EXPECT_EQ(type->getCooldownEndTime(), 0);
    run("plain:setDrawCooldownBg(false)");
    EXPECT_FALSE(type->getDrawCooldownBg());
}

TEST_F(ThingBindingsTypeTest, AnItemTypeAnswersWhatTheItemFileGaveIt)
{
    // The answers are server id, client id, name, writable and category, joined by spaces. Type
    // 102 keeps client id 9000 as listed, although an item created from it answers 0. In the last
    // row the double space is the empty name.
    const struct {
        int serverId;
        const char* answers;
    } cases[] = {
        { 100, "100 135 crate false 3" },
        { 101, "101 105 gold coin true 0" },
        { 102, "102 9000 ghost false 0" },
        // The null item type.
        { 0, "0 0  false 0" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.serverId);
        // table.concat accepts only strings and numbers, so the boolean has to go through tostring
        // first.
        EXPECT_EQ(eval<std::string>(stdext::format("(function(i) return table.concat({ i:getServerId(), i:getClientId(), i:getName(), "
                                                   "tostring(i:isWritable()), i:getCategory() }, ' ') end)(g_things.getItemType(%d))",
                      c.serverId)),
            c.answers);
    }
}

} // namespace
