/*
 * Checks what an item passes on to its thing type when it is drawn, using a painter that records
 * draws instead of making them. SetUp loads two thing types; a test then sets count, clock, colour
 * or effect on an item and compares its recorded draw with one made straight from the type with
 * the expected pattern and phase. Drawing into an image is checked by pixels. The shake test also
 * needs a dispatcher, as the end of the shake is an event.
 */
#include "framework/core/EventDispatcher.h"
#include "framework/graphics/Image.h"

#include "client/things/FrameGroup.h"
#include "client/things/ThingDrawFixture.h"
#include "client/objects/Item.h"

#include "support/DispatcherScope.h"
#include "support/ManualClock.h"
#include "support/RecordingPainter.h"

#include <gtest/gtest.h>

#include <vector>

using namespace embr::test;

namespace {

// Items drawn through their thing types without GL: each draw is compared with the thing type's
// own draw of the patterns and phase the item should have chosen.
class ItemDrawTest : public ThingDrawFixture {
protected:
    // A 4 x 2 stackable whose eight patterns are eight colours, and a three-phase item.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ThingDrawFixture::SetUp());
        Group stack;
        stack.patternX = 4;
        stack.patternY = 2;
        // Sprite i belongs to pattern (i % 4, i / 4) and has red 10 + i, so the eight pictures
        // differ.
        for (int i = 0; i < 8; ++i)
            stack.sprites.push_back(uint32_t(solidSprite(Pixel(uint8_t(10 + i), 0, 0))));
        m_stackable = addItem(recordOf(stack, { ThingDataWriter::flag(Kzn::ThingAttrStackable) }));
        Group animated;
        animated.phases = 3;
        for (int i = 0; i < 3; ++i)
            animated.sprites.push_back(uint32_t(solidSprite(Pixel(0, uint8_t(10 + i), 0))));
        m_animated = addItem(recordOf(animated));
        ASSERT_NO_FATAL_FAILURE(load());
    }

    // Draws into a fresh recorder and returns the one draw expected. The colour check makes sure
    // that a tint is taken back after the draw. If nothing was drawn the expectation fails and an
    // empty Draw is returned, so that draws()[0] is not read from an empty list.
    static RecordingPainter::Draw drawOfItem(const ItemPtr& item, const Point& dest = Point(64, 64))
    {
        RecordingPainter painter;
        item->draw(dest, 1.0f, true, nullptr);
        EXPECT_EQ(painter.draws().size(), 1u);
        EXPECT_EQ(painter.getColor(), Color());
        return painter.draws().empty() ? RecordingPainter::Draw {} : painter.draws()[0];
    }

    static RecordingPainter::Draw drawOfType(int id, int xPattern, int yPattern, int phase, const Point& dest = Point(64, 64))
    {
        RecordingPainter painter;
        item(id)->draw(dest, 1.0f, 0, xPattern, yPattern, 0, phase);
        EXPECT_EQ(painter.draws().size(), 1u);
        return painter.draws().empty() ? RecordingPainter::Draw {} : painter.draws()[0];
    }

    // Leaves the colour out, since the type's own draw knows nothing of the item's tint.
    static void expectSameDraw(const RecordingPainter::Draw& actual, const RecordingPainter::Draw& expected)
    {
        EXPECT_EQ(actual.dest, expected.dest);
        EXPECT_EQ(actual.src, expected.src);
        EXPECT_EQ(actual.texture, expected.texture);
    }

    int m_stackable = 0;
    int m_animated = 0;
};

TEST_F(ItemDrawTest, ACountDrawsThePatternOfItsPile)
{
    struct Case {
        int count;
        int x;
        int y;
    };
    // Count 5 is the first to use the second row, 24 is the last before the step at 25, and 100
    // lies far beyond the last step at 50.
    const Case cases[] = { { 1, 0, 0 }, { 3, 2, 0 }, { 5, 0, 1 }, { 24, 1, 1 }, { 100, 3, 1 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        const ItemPtr item = Item::create(m_stackable);
        item->setCount(c.count);
        expectSameDraw(drawOfItem(item), drawOfType(m_stackable, c.x, c.y, 0));
    }
}

TEST_F(ItemDrawTest, PhasesFollowTheClock)
{
    ManualClock clock(1'100'000);
    const ItemPtr item = Item::create(m_animated);
    // The clock is in microseconds: 1100 ms into a cycle of 3 x 500 ms is phase 2. At 1600 ms the
    // cycle has begun again, 100 ms in, which is phase 0.
    expectSameDraw(drawOfItem(item), drawOfType(m_animated, 0, 0, 2));
    clock.set(1'600'000);
    expectSameDraw(drawOfItem(item), drawOfType(m_animated, 0, 0, 0));
    // Guards the two comparisons above: if the phases shared a texture, a wrong phase could pass.
    EXPECT_NE(drawOfType(m_animated, 0, 0, 0).texture, drawOfType(m_animated, 0, 0, 2).texture);
}

TEST_F(ItemDrawTest, AColouredItemDrawsTintedAndLeavesThePainterWhite)
{
    const ItemPtr item = Item::create(m_stackable);
    EXPECT_EQ(drawOfItem(item).color, Color());
    item->setColor(Color(1.0f, 0.5f, 0.25f, 0.75f));
    EXPECT_EQ(drawOfItem(item).color, Color(1.0f, 0.5f, 0.25f, 0.75f));
    // Only what shows as bytes counts as a tint.
    item->setColor(Color(1.001f, 1.0f, 1.0f, 1.0f));
    // 1.001 and 1.0 are the same byte, 255, so this colour is drawn as white.
    EXPECT_EQ(drawOfItem(item).color, Color());
}

TEST_F(ItemDrawTest, AShakingItemIsDrawnShiftedTowardsTheTopLeft)
{
    DispatcherScope dispatcher;
    ManualClock clock;
    const ItemPtr item = Item::create(m_stackable);
    // The clock stands still between the two draws, so the shift comes from the effect alone.
    const RecordingPainter::Draw still = drawOfItem(item);
    item->setSpecialEffect(Kzn::SpecialEffectShake, 200);
    const RecordingPainter::Draw shaken = drawOfItem(item);
    // Still minus shaken: positive values mean that the shaken item lies further up and left.
    const Point shift = still.dest.topLeft() - shaken.dest.topLeft();
    EXPECT_GE(shift.x, 1);
    EXPECT_LE(shift.x, 4);
    EXPECT_GE(shift.y, 1);
    EXPECT_LE(shift.y, 4);
    EXPECT_EQ(shaken.src, still.src);

    // The end is an event, so the time must have come and the dispatcher must be polled before the
    // item stands still again.
    clock.advance(200);
    g_dispatcher.poll();
    EXPECT_EQ(drawOfItem(item).dest, still.dest);
}

TEST_F(ItemDrawTest, PaintsItsPatternIntoAnImageAndMeasuresIt)
{
    const ItemPtr item = Item::create(m_stackable);
    item->setCount(7); // pattern (0, 1): the fifth sprite, red 14
    ImagePtr image(new Image(Size(64, 64)));
    // The sprite fills 32 to 63 both ways: (40, 40) lies in it and (10, 10) stays clear.
    item->drawToImage(Point(32, 32), image);
    EXPECT_EQ(at(image, 40, 40), rgba(14, 0, 0));
    EXPECT_EQ(at(image, 10, 10), clear());
    // The pattern and phase passed in are the caller's; the result is compared with the type's
    // size for (0, 1) in phase 0, which is what count 7 chooses.
    EXPECT_EQ(item->getExactSize(0, 3, 1, 0, 2), ThingDrawFixture::item(m_stackable)->getExactSize(0, 0, 1, 0, 0));
    EXPECT_EQ(item->getExactSize(0, 0, 0, 0, 0), 32);

    ImagePtr untouched(new Image(Size(64, 64)));
    Item::create(0)->drawToImage(Point(32, 32), untouched);
    EXPECT_EQ(at(untouched, 40, 40), clear());
}

TEST_F(ItemDrawTest, NoItemDrawsNothing)
{
    RecordingPainter painter;
    Item::create(0)->draw(Point(64, 64), 1.0f, true, nullptr);
    EXPECT_TRUE(painter.draws().empty());
}

} // namespace
