/*
 * Loads a small generated thing table, applies property files to it with loadKsml, and checks what
 * reaches the ThingType objects. SetUp starts the global g_things and loads the same table before
 * each test, and TearDown terminates it, so no property carries over from one test to the next.
 * The tests then cover three outcomes: a load that applies its properties, a load that stops at a
 * bad value with one logged reason, and a load that passes over ids without a type.
 */
#include "client/things/ThingType.h"
#include "client/things/ThingTypeManager.h"

#include "support/FakeSession.h"
#include "support/LogCapture.h"
#include "support/LuaVfsFixture.h"
#include "support/ThingDataWriter.h"

#include <gtest/gtest.h>

#include <string>

using namespace embr::test;

namespace {

class ThingTypeKsmlTest : public LuaVfsFixture {
protected:
    void SetUp() override
    {
        // A fatal assertion leaves only the function it stands in, so this wrapper is what makes
        // SetUp stop too when the base fixture fails.
        ASSERT_NO_FATAL_FAILURE(LuaVfsFixture::SetUp());
        g_things.init();
        // Items 100 and 101 (101 a full ground), creatures 1 and 2 with two groups each, one effect,
        // one missile.
        FakeSession game(1010, { Kzn::GameIdleAnimations });
        ThingDataWriter writer;
        // The first argument is the last item id, not a count. Items start at 100, so records 0
        // and 1 are items 100 and 101, and records 2 and 3 are creatures 1 and 2.
        writer.fillSimple(101, 2, 1, 1);
        writer.record(1).attributes = { ThingDataWriter::flag(31) };
        for (size_t creature : { 2, 3 }) {
            ThingDataWriter::Record& record = writer.record(creature);
            record.groupCount = 2;
            record.groups = { ThingDataWriter::Group {}, ThingDataWriter::Group {} };
            // Only the second group is given a type here; the first keeps its default and is the
            // one found later as FrameGroupIdle.
            record.groups[1].type = Kzn::FrameGroupMoving;
        }
        write("/things.edpx", writer.bytes());
        ASSERT_TRUE(g_things.loadDat("/things"));
        // A premise of the tests: 101 must start as a full ground, or turning that off later would
        // prove nothing.
        ASSERT_TRUE(item(101)->isFullGround());
    }

    void TearDown() override
    {
        g_things.terminate();
        LuaVfsFixture::TearDown();
    }

    // An id without a type yields the shared null type, not an empty pointer, so the result can be
    // dereferenced after init.
    const ThingTypePtr& item(uint16_t id) { return g_things.getThingType(id, Kzn::ThingCategoryItem); }
    const ThingTypePtr& creature(uint16_t id) { return g_things.getThingType(id, Kzn::ThingCategoryCreature); }
};

TEST_F(ThingTypeKsmlTest, EveryPropertyReachesItsThingType)
{
    // Creature 1 uses the hpbar and name spellings and creature 2 the healthbar and nick ones;
    // both must reach the same getters.
    write("/things.ekx",
        "items\n"
        "  100\n"
        "    opacity: 0.5\n"
        "    notprewalkable: false\n"
        "    full-ground: true\n"
        "    unknown-key: 9\n"
        "  101\n"
        "    full-ground: false\n"
        "creatures\n"
        "  1\n"
        "    image: /images/creature.png\n"
        "    hpbar-offset: 1 2\n"
        "    name-offset: 3 4\n"
        "    badge-hpbar-offset: 5 6\n"
        "    badge-name-offset: 7 8\n"
        "  2\n"
        "    healthbar-offset: -1 -2\n"
        "    nick-offset: -3 -4\n"
        "    badge-healthbar-offset: -5 -6\n"
        "effects\n"
        "  1\n"
        "    clipped-effect\n"
        "      North: 4\n"
        "      West: -7\n"
        "      offset: 1 2\n"
        "      Up: 3\n"
        "missiles\n"
        "  1\n"
        "    notprewalkable: true\n");
    LogCapture log;
    ASSERT_TRUE(g_things.loadKsml("/things"));
    // The load also met unknown-key and the direction Up, so an empty log shows that unknown names
    // are passed over silently and don't fail the load.
    EXPECT_EQ(log.text(), "");

    EXPECT_FLOAT_EQ(item(100)->getOpacity(), 0.5f);
    // Stored with its value, so the attribute is present even when false.
    EXPECT_TRUE(item(100)->hasAttribute(Kzn::ThingAttrNotPreWalkable));
    EXPECT_TRUE(item(100)->isFullGround());
    // The value works both ways: true gives item 100 a property its data lacked, and false takes
    // away the one item 101 got from the data file.
    EXPECT_FALSE(item(101)->isFullGround());
    EXPECT_FLOAT_EQ(item(101)->getOpacity(), 1.0f);

    const ThingTypePtr& first = creature(1);
    EXPECT_EQ(first->getImage(), "/images/creature.png");
    // The image is handed on to the type's frame groups as well, the moving one included, while
    // creature 2, which names no image, keeps none.
    for (const auto& [type, group] : first->getFrameGroups())
        EXPECT_EQ(group->getImage(), "/images/creature.png") << int(type);
    EXPECT_EQ(creature(2)->getFrameGroup(Kzn::FrameGroupIdle)->getImage(), "");
    EXPECT_EQ(first->getHealthBarOffset(), Point(1, 2));
    EXPECT_EQ(first->getNameOffset(), Point(3, 4));
    EXPECT_EQ(first->getBadgeHealthBarOffset(), Point(5, 6));
    EXPECT_EQ(first->getBadgeNameOffset(), Point(7, 8));
    EXPECT_EQ(creature(2)->getHealthBarOffset(), Point(-1, -2));
    EXPECT_EQ(creature(2)->getNameOffset(), Point(-3, -4));
    EXPECT_EQ(creature(2)->getBadgeHealthBarOffset(), Point(-5, -6));

    const ThingTypePtr& effect = g_things.getThingType(1, Kzn::ThingCategoryEffect);
    // The offset key under clipped-effect shares the node with the directions but is stored apart,
    // so the map holds just the two known directions.
    const std::map<Kzn::Direction, int16_t> clipped = { { Kzn::North, 4 }, { Kzn::West, -7 } };
    EXPECT_EQ(effect->getClippedEffects(), clipped);
    EXPECT_EQ(effect->getClippedEffectOffset(), Point(1, 2));
    EXPECT_TRUE(g_things.getThingType(1, Kzn::ThingCategoryMissile)->isNotPreWalkable());
}

TEST_F(ThingTypeKsmlTest, FullGroundFalseOnAShortTableChangesNothing)
{
    write("/things.ekx", "missiles\n  1\n    full-ground: false\n");
    // The name is given with its extension here and without it in other tests; both forms find the
    // file.
    ASSERT_TRUE(g_things.loadKsml("/things.ekx"));
    EXPECT_FALSE(g_things.getThingType(1, Kzn::ThingCategoryMissile)->isFullGround());
}

struct FailureCase {
    const char* name;
    const char* text;
    // A part of the expected log text, searched for within the captured output.
    const char* logged;
};

// Each failure ends the load through its one line (which ends in a stray quote); properties
// applied before it stay.
TEST_F(ThingTypeKsmlTest, FailuresEndTheLoadAndKeepWhatWasApplied)
{
    // Every text sets item 100 to 0.25 before its bad node, which gives the check on kept
    // properties something to find.
    const FailureCase cases[] = {
        { "category", "items\n  100\n    opacity: 0.25\noutfits\n  1\n    opacity: 0.5\n", "not a valid thing category'" },
        { "float", "items\n  100\n    opacity: 0.25\n  101\n    opacity: half\n", "failed to cast node value 'half' to type 'float'" },
        { "bool", "items\n  100\n    opacity: 0.25\n    notprewalkable: yes\n", "failed to cast node value 'yes' to type 'bool'" },
        { "point", "items\n  100\n    opacity: 0.25\n    name-offset: 1\n", "failed to cast node value '1'" },
        { "int16", "items\n  100\n    opacity: 0.25\n    clipped-effect\n      East: far\n", "failed to cast node value 'far'" },
        { "id", "items\n  100\n    opacity: 0.25\n  first\n    opacity: 0.5\n", "failed to cast value of type" },
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        write("/bad.ekx", c.text);
        LogCapture log;
        EXPECT_FALSE(g_things.loadKsml("/bad"));
        // The message carries the resolved name with its extension, though the caller passed only
        // /bad.
        EXPECT_TRUE(log.contains("Failed to read dat ksml '/bad.ekx': ")) << log.text();
        EXPECT_TRUE(log.contains(c.logged)) << log.text();
        EXPECT_FLOAT_EQ(item(100)->getOpacity(), 0.25f);
    }
}

TEST_F(ThingTypeKsmlTest, AnIdWithoutATypeIsSkippedAfterItsErrorLine)
{
    // Id 999 lies past the item table and 50 lies inside it below the first item. Item 100 comes
    // last to show that the load continues after both.
    write("/things.ekx",
        "items\n"
        "  999\n"
        "    opacity: 0.1\n"
        "    image: /images/stray.png\n"
        "  50\n"
        "    opacity: 0.2\n"
        "  100\n"
        "    opacity: 0.3\n");
    LogCapture log;
    ASSERT_TRUE(g_things.loadKsml("/things"));
    EXPECT_TRUE(log.contains("invalid thing type client id 999 in category 0")) << log.text();
    // The null type is one object shared by all ids without a type, so a property written to it
    // would show up in each of them.
    const ThingTypePtr& nullType = g_things.getNullThingType();
    EXPECT_FLOAT_EQ(nullType->getOpacity(), 1.0f);
    EXPECT_EQ(nullType->getImage(), "");
    EXPECT_FLOAT_EQ(item(100)->getOpacity(), 0.3f);
    // Ids below the first item id hold the null type too, and are skipped silently.
    EXPECT_EQ(item(50), nullType);
}

TEST_F(ThingTypeKsmlTest, AMissingFileFailsWithItsResolvedName)
{
    // A file that can't be opened is reported through the same log line and a false result, and no
    // exception reaches the caller.
    LogCapture log;
    EXPECT_FALSE(g_things.loadKsml("/absent"));
    EXPECT_TRUE(log.contains("Failed to read dat ksml '/absent.ekx': ")) << log.text();
}

} // namespace
