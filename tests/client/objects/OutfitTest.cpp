/*
 * Pins down the colour table of Outfit, its defaults and setters, and its conversion to and from
 * Lua tables. The colour and setter tests work on plain values and need no set-up. The script
 * tests run on ObjectFixture, which supplies the Lua state and the session m_game; the features
 * switched on there decide whether addons and mount cross between the two sides.
 */
#include "client/objects/Outfit.h"

#include "framework/luaengine/LuaException.h"
#include "framework/luaengine/LuaInterface.h"
#include "framework/luaengine/luavaluecasts.h"

#include "client/objects/ObjectFixture.h"
#include "client/objects/luavaluecasts_client.h"

#include <gtest/gtest.h>

#include <string>

using namespace embr::test;

namespace {

struct Rgb {
    int r;
    int g;
    int b;
};

Rgb rgbOf(const Color& color) { return { color.r8(), color.g8(), color.b8() }; }

// Compares in channels of 0 to 255, so that the tables below can hold whole numbers, and requires
// full opacity for any index. The trace names the index when a row of a loop fails.
void expectColor(int index, Rgb expected)
{
    SCOPED_TRACE(index);
    const Color color = Outfit::getColor(index);
    const Rgb rgb = rgbOf(color);
    EXPECT_EQ(rgb.r, expected.r);
    EXPECT_EQ(rgb.g, expected.g);
    EXPECT_EQ(rgb.b, expected.b);
    EXPECT_EQ(color.a(), 1.0f);
}

TEST(OutfitColorTest, TheGreyColumnDarkensRowByRow)
{
    // The table has 7 rows of 19 columns, indices 0 to 132, and column 0 of each row is grey. Row
    // 6 starts at 6 x 19 = 114 with the darkest, 36.
    const int greys[] = { 255, 218, 182, 145, 109, 72, 36 };
    for (int row = 0; row < 7; ++row)
        expectColor(row * 19, { greys[row], greys[row], greys[row] });
}

TEST(OutfitColorTest, HueColumnsFollowTheirRowsSaturationAndIntensity)
{
    struct Case {
        int index;
        Rgb rgb;
    };
    // An index is row x 19 + column. 18, 56, 94 and 132 are all column 18, in rows 0, 2, 4 and 6,
    // so they show one hue under four settings of saturation and intensity.
    const Case cases[] = {
        { 1, { 255, 212, 191 } },
        { 3, { 255, 255, 191 } },
        { 9, { 191, 255, 255 } },
        { 15, { 255, 191, 255 } },
        { 18, { 255, 191, 191 } },
        { 56, { 191, 95, 95 } },
        { 94, { 255, 0, 0 } },
        { 132, { 127, 0, 0 } },
    };
    for (const Case& c : cases)
        expectColor(c.index, c.rgb);
}

TEST(OutfitColorTest, IndicesOutsideTheTableAreWhite)
{
    // 133 is the first index past the table. -19 would fall on column 0 if only the remainder were
    // looked at. The lowest int is written as a subtraction because 2147483648 doesn't fit an int
    // before the minus is applied.
    for (int index : { 133, 500, -1, -19, -2147483647 - 1, 2147483647 })
        expectColor(index, { 255, 255, 255 });
}

TEST(OutfitTest, DefaultIsLookType128OfTheCreatureCategoryInWhite)
{
    const Outfit outfit;
    EXPECT_EQ(outfit.getId(), 128);
    EXPECT_EQ(outfit.getCategory(), Kzn::ThingCategoryCreature);
    EXPECT_EQ(outfit.getAuxId(), 0);
    for (const Color& color : { outfit.getHeadColor(), outfit.getBodyColor(), outfit.getLegsColor(), outfit.getFeetColor() })
        EXPECT_EQ(color, Color(1.0f, 1.0f, 1.0f, 1.0f));
}

TEST(OutfitTest, SettersStoreTheIndexWithItsColourAndResetKeepsTheAddons)
{
    Outfit outfit;
    outfit.setHead(94);
    outfit.setBody(132);
    // The index is kept as given even when it is outside the table; only the colour falls back to
    // white, which is also the colour of index 0.
    outfit.setLegs(-5);
    outfit.setFeet(19);
    outfit.setAddons(3);
    outfit.setMount(368);
    EXPECT_EQ(outfit.getHead(), 94);
    EXPECT_EQ(outfit.getHeadColor(), Outfit::getColor(94));
    EXPECT_EQ(outfit.getBodyColor(), Outfit::getColor(132));
    EXPECT_EQ(outfit.getLegs(), -5);
    EXPECT_EQ(outfit.getLegsColor(), Outfit::getColor(0));
    EXPECT_EQ(outfit.getFeetColor(), Outfit::getColor(19));

    // The mount is cleared along with the four colours, while the addons stay.
    outfit.resetClothes();
    EXPECT_EQ(outfit.getHead() + outfit.getBody() + outfit.getLegs() + outfit.getFeet(), 0);
    EXPECT_EQ(outfit.getHeadColor(), Outfit::getColor(0));
    EXPECT_EQ(outfit.getBodyColor(), Outfit::getColor(0));
    EXPECT_EQ(outfit.getMount(), 0);
    EXPECT_EQ(outfit.getAddons(), 3);
}

class OutfitScriptTest : public ObjectFixture {
protected:
    // Hands the outfit to Lua and returns the fields of the table as sorted "key=value" pairs. The
    // sorting is needed because pairs() visits keys in no fixed order. A key that was not pushed
    // is simply missing from the text.
    std::string pushAndDescribe(const Outfit& outfit)
    {
        g_lua.pushValues(outfit);
        g_lua.setGlobal("o");
        run("local keys = {} for k in pairs(o) do keys[#keys + 1] = k end table.sort(keys) "
            "local parts = {} for _, k in ipairs(keys) do parts[#parts + 1] = k .. '=' .. o[k] end result = table.concat(parts, ' ')");
        g_lua.getGlobal("result");
        return g_lua.popAs<std::string>();
    }
};

TEST_F(OutfitScriptTest, PushesTheAddonsAndTheMountOnlyWithTheirFeatures)
{
    Outfit outfit;
    outfit.setId(136);
    outfit.setAuxId(7);
    outfit.setHead(1);
    outfit.setBody(2);
    outfit.setLegs(3);
    outfit.setFeet(4);
    outfit.setAddons(3);
    outfit.setMount(368);

    // Addons and mount are set on the outfit, yet with both features off neither key appears, not
    // even as 0.
    EXPECT_EQ(pushAndDescribe(outfit), "auxType=7 body=2 category=1 feet=4 head=1 legs=3 type=136");
    m_game.setFeature(Kzn::GamePlayerAddons, true);
    EXPECT_EQ(pushAndDescribe(outfit), "addons=3 auxType=7 body=2 category=1 feet=4 head=1 legs=3 type=136");
    m_game.setFeature(Kzn::GamePlayerMounts, true);
    EXPECT_EQ(pushAndDescribe(outfit), "addons=3 auxType=7 body=2 category=1 feet=4 head=1 legs=3 mount=368 type=136");
}

TEST_F(OutfitScriptTest, ReadsATableWithTheFeatureKeysOnlyWhileTheirFeaturesAreOn)
{
    // Mixes awkward values on purpose: a category that isn't accepted, a body index past the
    // colour table and feet given as a string, which is converted to a number.
    run("o = { type = 136, auxType = 7, category = 4, addons = 3, head = 94, body = 500, legs = 3, feet = '4', mount = 368 }");
    g_lua.getGlobal("o");
    Outfit off = g_lua.popAs<Outfit>();
    EXPECT_EQ(off.getId(), 136);
    EXPECT_EQ(off.getAuxId(), 7);
    // The invalid category reads as a creature.
    EXPECT_EQ(off.getCategory(), Kzn::ThingCategoryCreature);
    EXPECT_EQ(off.getAddons(), 0);
    EXPECT_EQ(off.getMount(), 0);
    EXPECT_EQ(off.getHeadColor(), Outfit::getColor(94));
    EXPECT_EQ(off.getBody(), 500);
    EXPECT_EQ(off.getBodyColor(), Outfit::getColor(0));
    EXPECT_EQ(off.getFeet(), 4);

    m_game.setFeature(Kzn::GamePlayerAddons, true);
    m_game.setFeature(Kzn::GamePlayerMounts, true);
    // popAs took the table off the stack, so the global is fetched again. The same table now
    // yields both feature fields.
    g_lua.getGlobal("o");
    const Outfit on = g_lua.popAs<Outfit>();
    EXPECT_EQ(on.getAddons(), 3);
    EXPECT_EQ(on.getMount(), 368);

    // Category 0 is a valid one, so it isn't replaced by the creature category. A missing type
    // reads as 0 and not as the 128 of a default outfit.
    run("o = { category = 0 }");
    g_lua.getGlobal("o");
    const Outfit item = g_lua.popAs<Outfit>();
    EXPECT_EQ(item.getCategory(), Kzn::ThingCategoryItem);
    EXPECT_EQ(item.getId(), 0);

    for (const char* script : { "v = nil", "v = 136", "v = 'outfit'" }) {
        SCOPED_TRACE(script);
        run(script);
        g_lua.getGlobal("v");
        EXPECT_THROW(g_lua.popAs<Outfit>(), LuaBadValueCastException);
        // Empties the stack so that whatever a failed cast leaves there can't reach the next
        // round.
        g_lua.clearStack();
    }
}

} // namespace
