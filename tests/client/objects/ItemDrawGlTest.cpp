/*
 * Draws stackable items on a real GL screen and reads single pixels back, with both painter
 * engines. SetUp registers a thing type of eight solid pictures and loads it. The tests then
 * create items of that type, set count and colour, and draw them. The colour found on screen tells
 * which pattern the item chose and how it was tinted.
 */
#include "framework/graphics/GlTest.h"
#include "framework/graphics/Painter.h"

#include "client/things/ThingDrawGlFixture.h"
#include "client/objects/Item.h"

#include <gtest/gtest.h>

#include <memory>

using namespace embr::test;

namespace {

using Pixel = SpriteRun::Pixel;

// Items of generated thing types drawn on screen with both painter engines: the pictures their
// sprites make for the pattern the item chooses, in the item's colour.
class ItemDrawGlTest : public ThingDrawGlFixture<EngineGlTest> {
protected:
    void SetUp() override
    {
        ThingDrawGlFixture::SetUp();
        // A fatal failure in the base SetUp just returns from there, so it is checked before
        // m_things is used.
        if (!m_things || HasFatalFailure())
            return;
        // A 4 x 2 stackable: pattern (x, y) is a solid sprite of red 40 x (x + 1), green 100 x y.
        ThingDrawFixture::Group group;
        group.patternX = 4;
        group.patternY = 2;
        // Sprites go in row by row, x fastest: pattern (x, y) is sprite y * 4 + x.
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 4; ++x)
                group.sprites.push_back(uint32_t(m_things->solidSprite(Pixel(uint8_t(40 * (x + 1)), uint8_t(100 * y), 0))));
        }
        m_stackable = m_things->addItem(ThingDrawFixture::recordOf(group, { ThingDataWriter::flag(Kzn::ThingAttrStackable) }));
        ASSERT_NO_FATAL_FAILURE(m_things->load());
    }

    int m_stackable = 0;
};

INSTANTIATE_TEST_SUITE_P(Engines, ItemDrawGlTest, ::testing::Values(Engine::OpenGL1, Engine::OpenGL2), engineName);

TEST_P(ItemDrawGlTest, DrawsThePictureOfItsCountWhereItStands)
{
    struct Case {
        int count;
        Rgba picture;
    };
    // Count 3 shows pattern (2, 0), red 40 x 3 = 120; count 60 shows (3, 1), red 160 and green
    // 100.
    const Case cases[] = { { 1, rgba(40, 0, 0) }, { 3, rgba(120, 0, 0) }, { 7, rgba(40, 100, 0) }, { 60, rgba(160, 100, 0) } };
    for (const Case& c : cases) {
        clearScreen();
        const ItemPtr item = Item::create(m_stackable);
        item->setCount(c.count);
        item->draw(Point(64, 64), 1.0f, true, nullptr);
        EXPECT_EQ(pixel(64, 64), c.picture) << c.count;
        EXPECT_EQ(pixel(95, 95), c.picture) << c.count;
        // The sprite covers 64 to 95 both ways, so 63 and 96 keep the cleared black.
        EXPECT_EQ(pixel(63, 64), rgba(0, 0, 0)) << c.count;
        EXPECT_EQ(pixel(96, 96), rgba(0, 0, 0)) << c.count;
    }
}

TEST_P(ItemDrawGlTest, DrawsTintedByItsColourAndLeavesThePainterWhite)
{
    clearScreen();
    const ItemPtr item = Item::create(m_stackable);
    item->setCount(60);
    item->setColor(Color(0.5f, 1.0f, 0.0f, 1.0f));
    item->draw(Point(0, 0), 1.0f, true, nullptr);
    // Half of red 160 is 80 and green 100 stays; the 2 allows for rounding.
    EXPECT_TRUE(near(pixel(10, 10), rgba(80, 100, 0), 2));
    EXPECT_EQ(g_painter->getColor(), Color());

    item->setColor(Color());
    // One sprite further right, clear of the tinted picture.
    item->draw(Point(32, 0), 1.0f, true, nullptr);
    EXPECT_EQ(pixel(42, 10), rgba(160, 100, 0));
}

} // namespace
