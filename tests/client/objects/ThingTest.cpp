/*
 * Checks the rules that things share: which kind questions they answer, what a thing without a
 * type draws with, how attributes decide the stack priority, and how a position leads to a stack
 * place or a parent container. A probe subclass stands for a bare thing or a creature, while real
 * items and loot items come from their factories. Item types are loaded by a test before it
 * creates items that depend on them, and containers are looked up in the game session of the
 * fixture. Positions with x 65535 name slots instead of map squares, and several expectations turn
 * on that encoding.
 */
#include "client/objects/Thing.h"

#include "client/objects/Container.h"
#include "client/objects/Item.h"
#include "client/objects/LootItem.h"
#include "client/objects/ObjectFixture.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace embr::test;

namespace {

// A thing of no particular kind that counts its position changes; creature answers what a
// creature would, for the rules that differ for creatures.
class ProbeThing : public Thing {
public:
    explicit ProbeThing(bool creature = false)
        : m_creature(creature)
    {
    }
    bool isCreature() const override { return m_creature; }
    // Each entry holds the new position first and the old one second, so a test can check both the
    // number of calls and their arguments.
    void onPositionChange(const Position& newPos, const Position& oldPos) override { changes.push_back({ newPos, oldPos }); }

    std::vector<std::pair<Position, Position>> changes;

private:
    bool m_creature;
};

// The answers of the ten kind questions, in this order: item, effect, missile, creature, npc,
// monster, player, local player, animated text, static text.
std::vector<bool> kindsOf(const Thing& thing)
{
    // The expected lists below are compared with this vector by index, so a change of order here
    // must be made in them too.
    return { thing.isItem(), thing.isEffect(), thing.isMissile(), thing.isCreature(), thing.isNpc(), thing.isMonster(), thing.isPlayer(),
        thing.isLocalPlayer(), thing.isAnimatedText(), thing.isStaticText() };
}

class ThingTest : public ObjectFixture { };

TEST_F(ThingTest, EachKindAnswersOnlyItsOwnQuestions)
{
    // The factories run inside the loop, not while the table is built, so each thing is created
    // under its own trace name.
    struct Case {
        const char* name;
        std::function<ThingPtr()> make;
        std::vector<bool> kinds;
    };
    const Case cases[] = {
        { "Thing", [] { return ThingPtr(new ProbeThing); }, { false, false, false, false, false, false, false, false, false, false } },
        { "Item", [] { return ThingPtr(Item::create(0)); }, { true, false, false, false, false, false, false, false, false, false } },
        { "LootItem", [] { return ThingPtr(LootItem::create(0)); },
            { true, false, false, false, false, false, false, false, false, false } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ThingPtr thing = c.make();
        EXPECT_EQ(kindsOf(*thing), c.kinds);
    }
    // A loot item gives the same ten answers as an item, so only this extra question tells the two
    // apart.
    EXPECT_FALSE(Item::create(0)->isLootItem());
    EXPECT_TRUE(LootItem::create(0)->isLootItem());
}

TEST_F(ThingTest, ABareThingDrawsWithTheNullThingTypeAndHasNoId)
{
    ProbeThing thing;
    EXPECT_EQ(thing.getId(), 0u);
    // The bare thing ignores the id it is given: getId still answers 0 afterwards.
    thing.setId(42);
    EXPECT_EQ(thing.getId(), 0u);
    EXPECT_EQ(thing.getThingType(), g_things.getNullThingType());
    EXPECT_EQ(thing.getRawThingType(), g_things.getNullThingType().get());
    EXPECT_EQ(thing.getDisplacement(), Point(0, 0));
    EXPECT_EQ(thing.getAnimationPhases(), 0);
    EXPECT_EQ(thing.getExactSize(0, 0, 0, 0, 0), 0);
    EXPECT_FALSE(thing.hasTileParent());
    EXPECT_FALSE(thing.getPosition().isValid());
}

TEST_F(ThingTest, StackPriorityTriesGroundBorderBottomAndTopInThatOrder)
{
    // The ground attribute carries the ground speed.
    ThingDataWriter::Record ground = withFlags({ Kzn::ThingAttrOnTop });
    // The ground attribute goes ahead of the on-top one already in the record, so this type
    // carries both.
    ground.attributes.insert(ground.attributes.begin(), ThingDataWriter::withU16(Kzn::ThingAttrGround, 150));
    loadItems({
        ground,
        withFlags({ Kzn::ThingAttrGroundBorder, Kzn::ThingAttrOnBottom }),
        withFlags({ Kzn::ThingAttrOnBottom, Kzn::ThingAttrOnTop }),
        withFlags({ Kzn::ThingAttrOnTop }),
        withFlags({}),
    });
    // The first three types also carry an attribute that is tried later, so the result shows which
    // one wins: ground with on-top still gives GroundPriority, and bottom with on-top gives
    // OnBottomPriority.
    const int expected[]
        = { Thing::GroundPriority, Thing::GroundBorderPriority, Thing::OnBottomPriority, Thing::OnTopPriority, Thing::CommonPriority };
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Item::create(kFirstItemId + i)->getStackPriority(), expected[i]);
    }
    // A thing without any of the four attributes: creatures come below the common things.
    EXPECT_EQ(ProbeThing(true).getStackPriority(), Thing::CreaturePriority);
    EXPECT_EQ(ProbeThing(false).getStackPriority(), Thing::CommonPriority);
}

TEST_F(ThingTest, SetPositionTellsOfAChangeOnlyWhenThereIsOne)
{
    ProbeThing thing;
    thing.setPosition(Position(100, 100, 7));
    thing.setPosition(Position(100, 100, 7));
    thing.setPosition(Position(101, 100, 7));
    // Three calls make two changes, because the second call repeats the position already held.
    ASSERT_EQ(thing.changes.size(), 2u);
    EXPECT_EQ(thing.changes[0].first, Position(100, 100, 7));
    // The first change reports an invalid old position, since a new thing has not been placed
    // anywhere.
    EXPECT_FALSE(thing.changes[0].second.isValid());
    EXPECT_EQ(thing.changes[1].first, Position(101, 100, 7));
    EXPECT_EQ(thing.changes[1].second, Position(100, 100, 7));
    EXPECT_EQ(thing.getPosition(), Position(101, 100, 7));
}

TEST_F(ThingTest, AnItemOutsideTheMapAnswersItsSlotAndAnythingElseAsksTheMap)
{
    LogCapture log;
    const ItemPtr item = Item::create(0);
    // With x 65535 and the 0x40 bit in y, z is the slot in the container, so the stack place is 5
    // and the map is not asked.
    item->setPosition(Position(65535, 0x40 | 3, 5));
    EXPECT_EQ(item->getStackPos(), 5);
    EXPECT_FALSE(log.contains("invalid stackpos"));

    // The same position on something that is not an item goes to the map, where this probe was
    // never added, hence -1 and the logged error.
    ProbeThing creature(true);
    creature.setPosition(Position(65535, 0x40 | 3, 5));
    EXPECT_EQ(creature.getStackPos(), -1);
    EXPECT_TRUE(log.contains("got a thing with invalid stackpos"));
    EXPECT_TRUE(log.contains("Thing::getStackPos"));

    // Without clearing, the message left by the creature would satisfy the last check even if the
    // item logged nothing.
    log.clear();
    item->setPosition(Position(100, 100, 7));
    EXPECT_EQ(item->getStackPos(), -1);
    EXPECT_TRUE(log.contains("got a thing with invalid stackpos"));
}

TEST_F(ThingTest, TheParentContainerIsTheOpenContainerTheSlotPositionNames)
{
    const ContainerPtr bag(new Container(3, 8, "bag", nullptr, false, true, false, 0, 0));
    m_game.setContainer(3, bag);
    struct Case {
        Position position;
        bool inBag;
    };
    // The container id is y without the 0x40 bit: 0x40 | 3 names container 3, while a plain 3
    // names an inventory slot. Both x 65535 and the bit are needed for a match.
    const Case cases[] = {
        { Position(65535, 0x40 | 3, 5), true }, { Position(65535, 3, 5), false }, // an inventory slot
        { Position(65535, 0x40 | 4, 0), false }, // no such container open
        { Position(100, 0x40 | 3, 7), false }, // a square of the map
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position.toString());
        const ItemPtr item = Item::create(0);
        item->setPosition(c.position);
        EXPECT_EQ(item->getParentContainer(), c.inBag ? bag : nullptr);
    }
}

} // namespace
