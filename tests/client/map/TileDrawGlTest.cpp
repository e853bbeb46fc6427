/*
 * Draws squares with the default painter and checks single pixels read back from the screen. SetUp
 * registers the item types, keeps their ids in members and loads them before an item is created.
 * The tests stack items with square(), draw the tile at m_dest with the pass flags under test, and
 * probe pixels just inside and outside the expected edges. The map is global, so SetUp and
 * TearDown both empty it.
 */
#include "framework/luaengine/LuaInterface.h"
#include "framework/luaengine/luabinder/luabinder.h"
#include "framework/luaengine/luavaluecasts.h"
#include "framework/graphics/GlTest.h"

#include "client/things/ThingDrawGlFixture.h"
#include "client/objects/Item.h"
#include "client/map/Map.h"
#include "client/map/Tile.h"

#include <gtest/gtest.h>

#include <memory>

using namespace embr::test;

namespace {

using Pixel = SpriteRun::Pixel;

// One square on screen per draw pass, with things of generated sprites: a red ground, a raised
// green item, a blue dot item, a yellow dot on top and a white ground for the zone tint, the
// pixels read back from the default painter engine.
class TileDrawGlTest : public ThingDrawGlFixture<GlTest> {
protected:
    void SetUp() override
    {
        ThingDrawGlFixture::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it is checked
        // again here before m_things is dereferenced.
        if (!m_things || HasFatalFailure())
            return;
        g_lua.exposeClass<Thing, LuaObject>();
        g_lua.exposeClass<Item, Thing>();
        Things& t = *m_things;
        auto solid = [&](const Pixel& pixel, std::vector<ThingDataWriter::Attribute> attributes) {
            ThingDrawFixture::Group group;
            group.sprites = { uint32_t(t.solidSprite(pixel)) };
            return t.addItem(ThingDrawFixture::recordOf(group, std::move(attributes)));
        };
        auto dot = [&](const Pixel& pixel, std::vector<ThingDataWriter::Attribute> attributes) {
            ThingDrawFixture::Group group;
            group.sprites = { uint32_t(t.dotSprite(0, 0, pixel)) };
            return t.addItem(ThingDrawFixture::recordOf(group, std::move(attributes)));
        };
        m_ground = solid(Pixel(255, 0, 0), { ThingDataWriter::withU16(Kzn::ThingAttrGround, 100) });
        m_raised = solid(Pixel(0, 255, 0), { ThingDataWriter::withU16(Kzn::ThingAttrElevation, 8) });
        m_dot = dot(Pixel(0, 0, 255), {});
        m_onTop = dot(Pixel(255, 255, 0), { ThingDataWriter::flag(Kzn::ThingAttrOnTop) });
        m_white = solid(Pixel(255, 255, 255), { ThingDataWriter::withU16(Kzn::ThingAttrGround, 100) });
        ASSERT_NO_FATAL_FAILURE(t.load());
        g_map.clean();
    }

    void TearDown() override
    {
        g_map.clean();
        // Zone display is state of the global map and would tint squares drawn by later tests.
        g_map.setShowZones(false);
        ThingDrawGlFixture::TearDown();
    }

    // Position -2 appends, so the ids are listed bottom first. The tile created here starts empty,
    // which lets one test call this twice for the same position.
    TilePtr square(const std::vector<int>& ids)
    {
        const TilePtr& tile = g_map.createTile(Position(100, 100, 7));
        for (int id : ids)
            tile->addThing(Item::create(id), -2);
        return tile;
    }

    int m_ground = 0;
    int m_raised = 0;
    int m_dot = 0;
    int m_onTop = 0;
    int m_white = 0;
    const Point m_dest { 100, 100 };
};

TEST_F(TileDrawGlTest, BottomPassDrawsTheGroundOnItsSquare)
{
    // At scale 1 the square covers pixels 100 to 131, so 131 is still red while 99 and 132 keep
    // the background.
    square({ m_ground })->draw(m_dest, 1.0f, Kzn::DrawGround);
    EXPECT_EQ(pixel(100, 100), rgba(255, 0, 0));
    EXPECT_EQ(pixel(131, 131), rgba(255, 0, 0));
    EXPECT_EQ(pixel(132, 110), rgba(0, 0, 0));
    EXPECT_EQ(pixel(99, 110), rgba(0, 0, 0));
}

TEST_F(TileDrawGlTest, ItemPassRaisesWhatLiesAboveAnElevatedItem)
{
    square({ m_ground, m_raised, m_dot })->draw(m_dest, 1.0f, Kzn::DrawGround | Kzn::DrawItems);
    // The dot is drawn first, then the raised item over the ground: the dot lies at dest then.
    EXPECT_EQ(pixel(110, 110), rgba(0, 255, 0));
    // Without this the pixels of the first stack could satisfy the checks on the second.
    clearScreen();
    // Items are drawn from the top of the stack down. The raised item comes first, at 100, and
    // adds 8, so the dot lands at 100 - 8 = 92, outside the green square.
    square({ m_ground, m_dot, m_raised })->draw(m_dest, 1.0f, Kzn::DrawGround | Kzn::DrawItems);
    EXPECT_EQ(pixel(110, 110), rgba(0, 255, 0));
    EXPECT_EQ(pixel(92, 92), rgba(0, 0, 255));
    EXPECT_EQ(pixel(100, 100), rgba(0, 255, 0));
}

TEST_F(TileDrawGlTest, OnTopPassDrawsAtTheSquareItselfWhateverTheElevation)
{
    // The raised item has set the elevation to 8 by the time the top thing is drawn, yet the dot
    // stays at 100. It covers one pixel, so 101 shows the green below.
    square({ m_ground, m_onTop, m_raised })->draw(m_dest, 1.0f, Kzn::DrawGround | Kzn::DrawItems | Kzn::DrawOnTop);
    EXPECT_EQ(pixel(100, 100), rgba(255, 255, 0));
    EXPECT_EQ(pixel(101, 101), rgba(0, 255, 0));
}

TEST_F(TileDrawGlTest, ZoneHighlightTintsTheGroundOnly)
{
    g_map.setShowZones(true);
    g_map.setZoneColor(0x40, Color(0.0f, 0.0f, 1.0f, 1.0f));
    g_map.setZoneOpacity(1.0f);
    const TilePtr tile = square({ m_white });
    tile->setFlag(0x40);
    // Scale 2 makes the square 64 pixels wide, 100 to 163. A white ground under a blue tint at
    // full opacity reads as pure blue.
    tile->draw(m_dest, 2.0f, Kzn::DrawGround);
    EXPECT_EQ(pixel(110, 110), rgba(0, 0, 255));
    EXPECT_EQ(pixel(163, 163), rgba(0, 0, 255));
    // The painter is white again: the next square is drawn as it is.
    g_map.createTile(Position(101, 100, 7))->addThing(Item::create(m_white), -1);
    // This square has no zone flag and lies clear of the first one, so a tint left in the painter
    // would show here.
    g_map.getTile(Position(101, 100, 7))->draw(Point(200, 100), 1.0f, Kzn::DrawGround);
    EXPECT_EQ(pixel(210, 110), rgba(255, 255, 255));
}

} // namespace
