/*
 * Exercises the special effects of items and the info map of loot items. A shake gives its effect
 * an offset function and leaves an event on the dispatcher that takes it away again, so the tests
 * move the manual clock, poll the dispatcher and then ask the effect for its offset. The effect is
 * a counted object shared by an item, its clones and the pending event, which is why it can
 * outlive the items.
 */
#include "client/objects/ItemEffect.h"

#include "framework/core/EventDispatcher.h"

#include "client/objects/Item.h"
#include "client/objects/LootItem.h"
#include "client/objects/ObjectFixture.h"

#include "support/DispatcherScope.h"
#include "support/LogCapture.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

using namespace embr::test;

namespace {

class ItemEffectTest : public ObjectFixture {
protected:
    // A shake moves by 1 to 4 on both axes, 16 offsets in all and none of them (0, 0), so a
    // running shake can be told from a still item.
    static void expectShakeOffset(const Point& offset)
    {
        EXPECT_GE(offset.x, 1);
        EXPECT_LE(offset.x, 4);
        EXPECT_GE(offset.y, 1);
        EXPECT_LE(offset.y, 4);
    }

    // Must be there before a shake is set, as its end is scheduled on the dispatcher.
    DispatcherScope m_dispatcher;
    ManualClock m_clock;
};

TEST_F(ItemEffectTest, TypesOutsideZeroToFiveAreRefusedAndLeaveNoEffect)
{
    // The last value is the smallest int, written as a subtraction because 2147483648 does not fit
    // an int.
    for (int type : { 6, -1, 1000, -2147483647 - 1 }) {
        SCOPED_TRACE(type);
        LogCapture log;
        // A new item for each type, so that a null effect cannot be hidden by an earlier one.
        const ItemPtr item = Item::create(0);
        item->setSpecialEffect(type, 0);
        EXPECT_EQ(item->getSpecialEffect(), nullptr);
        EXPECT_EQ(item->getSpecialEffectType(), -1);
        EXPECT_TRUE(log.contains("unknow item special effect type " + std::to_string(type)));
        EXPECT_TRUE(log.contains("Item::setSpecialEffect"));
    }
}

TEST_F(ItemEffectTest, TypesWithoutAShakeAreOnlyStored)
{
    const ItemPtr item = Item::create(0);
    // The same item takes the types one after another, so the type read back also shows that the
    // newer effect took the place of the older. The 1000 starts nothing here.
    for (int type : { 0, 1, 2, 3 }) {
        item->setSpecialEffect(type, 1000);
        ASSERT_NE(item->getSpecialEffect(), nullptr);
        EXPECT_EQ(item->getSpecialEffectType(), type);
        EXPECT_FALSE(item->getSpecialEffect()->hasOffsetFunction());
        EXPECT_EQ(item->getSpecialEffect()->getOffset(), Point(0, 0));
    }
}

TEST_F(ItemEffectTest, AShakeMovesAtMostEvery40MillisecondsUntilItsEnd)
{
    const ItemPtr item = Item::create(0);
    item->setSpecialEffect(Kzn::SpecialEffectShake, 1000);
    const SpecialEffectPtr effect = item->getSpecialEffect();
    ASSERT_NE(effect, nullptr);

    std::set<std::pair<int, int>> seen;
    for (int elapsed = 0; elapsed < 1000; elapsed += 10) {
        SCOPED_TRACE(elapsed);
        const Point offset = effect->getOffset();
        expectShakeOffset(offset);
        seen.insert({ offset.x, offset.y });
        // Within one 40 ms window the offset holds.
        m_clock.advance(10);
        g_dispatcher.poll();
        // At elapsed 30, 70 and so on the step of 10 ms reaches the next multiple of 40, where a
        // new offset may be drawn, so nothing is compared there.
        if (elapsed % 40 != 30 && elapsed + 10 < 1000) {
            EXPECT_EQ(effect->getOffset(), offset);
        }
    }
    // 25 draws of 16 possible offsets: a shake that never changed would show one.
    EXPECT_GT(seen.size(), 1u);

    // The loop has brought the clock to 1000 ms, the length of the shake. Its end removes the
    // movement but keeps the effect and its type.
    m_clock.advance(1);
    g_dispatcher.poll();
    EXPECT_FALSE(effect->hasOffsetFunction());
    EXPECT_EQ(effect->getOffset(), Point(0, 0));
    EXPECT_EQ(item->getSpecialEffectType(), Kzn::SpecialEffectShake);
}

TEST_F(ItemEffectTest, TypeFiveStopsTheShakeAtOnce)
{
    const ItemPtr item = Item::create(0);
    item->setSpecialEffect(Kzn::SpecialEffectShake, 1000);
    expectShakeOffset(item->getSpecialEffect()->getOffset());
    item->setSpecialEffect(Kzn::SpecialEffectStopShake, 0);
    // No time passes and nothing is polled: setting the type is enough to bring the offset to
    // zero.
    EXPECT_EQ(item->getSpecialEffect()->getOffset(), Point(0, 0));
    EXPECT_EQ(item->getSpecialEffectType(), Kzn::SpecialEffectStopShake);
}

TEST_F(ItemEffectTest, ASecondShakeEndsWhenTheFirstOneDoes)
{
    const ItemPtr item = Item::create(0);
    item->setSpecialEffect(Kzn::SpecialEffectShake, 500);
    m_clock.advance(300);
    // Set at 300 ms for 1000 ms, this shake alone would last until 1300 ms, but the end event of
    // the first one still comes at 500 ms.
    item->setSpecialEffect(Kzn::SpecialEffectShake, 1000);
    m_clock.advance(200);
    g_dispatcher.poll();
    EXPECT_FALSE(item->getSpecialEffect()->hasOffsetFunction());
}

TEST_F(ItemEffectTest, ClonesShareTheShakeAndItEndsAfterTheItemsAreGone)
{
    ItemPtr item = Item::create(0);
    item->setSpecialEffect(Kzn::SpecialEffectShake, 100);
    ItemPtr copy = item->clone();
    EXPECT_EQ(copy->getSpecialEffect()->getOffset(), item->getSpecialEffect()->getOffset());
    expectShakeOffset(copy->getSpecialEffect()->getOffset());

    // A raw pointer, so that the test adds no reference of its own to the count. It stays valid
    // after the resets because the end event holds the effect.
    const SpecialEffect* effect = item->getSpecialEffect().get();
    const int refsWithItems = effect->ref_count();
    item.reset();
    copy.reset();
    // The end event still holds the effect; running it lets it go.
    EXPECT_EQ(effect->ref_count(), refsWithItems - 2);
    m_clock.advance(100);
    // After this poll the effect pointer must not be used again.
    g_dispatcher.poll();
}

TEST_F(ItemEffectTest, LootItemsKeepTheirOwnCopyOfTheInfoMap)
{
    const std::map<std::string, std::string> info = { { "rarity", "rare" }, { "tier", "2" } };
    const LootItemPtr loot = LootItem::create(0);
    EXPECT_TRUE(loot->getInfoMap().empty());
    loot->setInfoMap(info);
    std::map<std::string, std::string> copy = loot->getInfoMap();
    EXPECT_EQ(copy, info);
    // The map was returned into a separate object, so this edit must not reach the loot item.
    copy["tier"] = "3";
    EXPECT_EQ(loot->getInfoMap(), info);

    // Cloned through an ItemPtr, yet the result is still a loot item with its own info.
    const ItemPtr cloned = loot->clone();
    EXPECT_TRUE(cloned->isLootItem());
    EXPECT_EQ(cloned->getInfoMap(), info);

    const ItemPtr plain = Item::create(0);
    // A plain item accepts the call but keeps nothing.
    plain->setInfoMap(info);
    EXPECT_TRUE(plain->getInfoMap().empty());
}

} // namespace
