/*
 * Drives the client's start and end against the shared map and minimap, reads an aware range back
 * as a Lua table, and follows a tile's hold on its widget. The tests act on global singletons, so
 * what one changes outlives its body unless it is undone. Client::terminate() also ends the thing
 * types, which the fixture's tear-down still needs; a test that calls it therefore starts g_things
 * again as its last step.
 */
#include "framework/luaengine/LuaInterface.h"
#include "framework/luaengine/luabinder/luabinder.h"
#include "framework/luaengine/luavaluecasts.h"
#include "framework/ui/UIWidget.h"

#include "client/objects/luavaluecasts_client.h"
#include "client/map/MapFixture.h"
#include "client/map/Minimap.h"
#include "client/Client.h"

#include <gtest/gtest.h>

#include <string>

using namespace embr::test;

namespace {

class MapClientTest : public MapFixture {
protected:
    void SetUp() override
    {
        // A fatal failure in the base returns only from the base, so this check stops the set-up
        // here too.
        ASSERT_NO_FATAL_FAILURE(MapFixture::SetUp());
        g_lua.exposeClass<UIWidget, LuaObject>();
    }
};

// The start sets the default aware range, drops what lies outside it and turns animations on;
// the end cleans the map and lets go of the minimaps.
TEST_F(MapClientTest, StartAndEndRunTheMapSteps)
{
    g_map.setAwareRange(AwareRange { 30, 30, 30, 30 });
    g_map.setShowAnimations(false);
    // 20 squares east lies inside the 30 set above but beyond the 13 that the start restores, so
    // the creature must lose its tile.
    const auto far = placeCreature(1, Position(100 + 20, 100, 7));
    RecordingMinimap minimap;
    g_map.addMinimap(&minimap);
    g_map.setBaseMinimap(&minimap);

    Client::init();
    EXPECT_EQ(g_map.getAwareRange().top, 10);
    EXPECT_EQ(g_map.getAwareRange().right, 13);
    EXPECT_EQ(g_map.getAwareRange().bottom, 11);
    EXPECT_EQ(g_map.getAwareRange().left, 12);
    EXPECT_FALSE(far->hasTileParent());
    EXPECT_TRUE(g_map.isShowingAnimations());

    placeCreature(2, Position(100, 100, 7));
    Client::terminate();
    // Counted after the end, so updates sent while the map was being cleaned do not matter; only
    // the later one must go unheard.
    const size_t heard = minimap.updates.size();
    EXPECT_TRUE(g_map.getTiles(-1).empty());
    EXPECT_FALSE(g_map.getCreatureById(2));
    EXPECT_EQ(g_map.getBaseMinimap(), nullptr);
    g_map.notifyTileUpdate(Position(100, 100, 7));
    EXPECT_EQ(minimap.updates.size(), heard);
    // The thing types come back for the fixture's own end.
    g_things.init();
}

TEST_F(MapClientTest, AwareRangeReachesScriptsAsATableWithItsSpans)
{
    g_lua.pushValues(AwareRange { 1, 2, 3, 4 });
    g_lua.setGlobal("range");
    // A span counts the centre square too: vertical is 1 + 3 + 1 = 5, horizontal 4 + 2 + 1 = 7.
    run("assert(range.top == 1 and range.right == 2 and range.bottom == 3 and range.left == 4, 'sides') "
        "assert(range.vertical == 5, 'vertical ' .. tostring(range.vertical)) "
        "assert(range.horizontal == 7, 'horizontal ' .. tostring(range.horizontal))");
    g_lua.pushValues(g_map.getAwareRange());
    g_lua.setGlobal("range");
    // By the same sum the defaults give 10 + 11 + 1 = 22 and 12 + 13 + 1 = 26.
    run("assert(range.vertical == 22 and range.horizontal == 26, 'default spans')");
}

TEST_F(MapClientTest, AnAttachedWidgetIsDestroyedWhenRemoved)
{
    const TilePtr tile = g_map.createTile(Position(100, 100, 7));
    const UIWidgetPtr widget(new UIWidget);
    tile->setWidget(widget);
    EXPECT_EQ(tile->getWidget(), widget);
    const UIWidgetPtr other(new UIWidget);
    tile->setWidget(other);
    // Replacing a widget only detaches it; removeWidget() is what destroys.
    EXPECT_FALSE(widget->isDestroyed());
    tile->removeWidget();
    EXPECT_TRUE(other->isDestroyed());
    EXPECT_FALSE(tile->getWidget());
    // A second removal finds no widget and must do nothing.
    tile->removeWidget();
}

TEST_F(MapClientTest, ClientEndCleansTheGlobalMinimap)
{
    // Even a null tile makes the block that holds its square, which gives the end something to
    // clean.
    g_minimap.updateTile(Position(1, 1, 7), nullptr);
    ASSERT_EQ(g_minimap.getBlockCount(7), 1u);
    Client::terminate();
    EXPECT_EQ(g_minimap.getBlockCount(7), 0u);
    // The thing types come back for the fixture's own end.
    g_things.init();
}

} // namespace
