// The local player on a real g_map built by the tests: steps timed by the map's grounds, the
// automatic walk searched around walls over the map's squares and a base minimap filled in code,
// retried while the way is shut, the map's aware range for sight, and the zoom of a real map view.
#include "framework/luaengine/luabinder/luabinder.h"
#include "framework/ui/UIWidget.h"

#include "client/objects/LocalPlayer.h"
#include "client/objects/LocalPlayerFixture.h"
#include "client/map/MapFixture.h"
#include "client/map/MapView.h"
#include "client/map/Minimap.h"

#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace embr::test;

namespace {

class LocalPlayerMapTest : public MapFixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MapFixture::SetUp());
        g_lua.exposeClass<Player, Creature>();
        g_lua.exposeClass<LocalPlayer, Player>();
        g_lua.exposeClass<UIWidget, LuaObject>();
        // A room of ground from (100, 100) to (109, 104) with a wall down x = 103 but for a
        // gap at its foot; the minimap knows the room and shuts everything around it.
        for (int x = 90; x < 120; ++x) {
            for (int y = 90; y < 115; ++y) {
                const Position pos(x, y, 7);
                const bool inRoom = x >= 100 && x < 110 && y >= 100 && y < 105;
                MinimapTile& square = m_minimap.getBlock(pos).getTile(pos);
                square.flags = inRoom ? MinimapTile::FlagSeen : MinimapTile::FlagSeen | MinimapTile::FlagNoTile;
                square.speed = 15;
                if (inRoom)
                    g_map.addThing(item(Ground), pos, -1);
            }
        }
        for (int y = 100; y < 104; ++y)
            g_map.addThing(item(Wall), Position(103, y, 7), -1);
        g_map.setBaseMinimap(&m_minimap);
        m_player = makeSessionPlayer(kStart, m_clocks.monotonic);
    }

    void TearDown() override
    {
        dropSessionPlayer(m_player);
        g_map.setBaseMinimap(nullptr);
        MapFixture::TearDown();
    }

    void passTime(int millis) { m_clocks.pass(millis); }

    // The squares a sent path crosses, from the player's square.
    std::vector<Position> route(size_t sent) const
    {
        const auto& walks = FakeSession::localSide().autoWalks;
        return walks.at(sent).start.translatedToDirections(walks.at(sent).directions);
    }

    static bool crossesWall(const std::vector<Position>& squares)
    {
        for (const Position& pos : squares) {
            const TilePtr& tile = g_map.getTile(pos);
            if (!tile || !tile->isWalkable())
                return true;
        }
        return false;
    }

    const Position kStart { 101, 101, 7 };
    const Position kGoal { 105, 101, 7 };
    PlayerClocks m_clocks;
    Minimap m_minimap;
    LocalPlayerPtr m_player;
};

TEST_F(LocalPlayerMapTest, TheAutomaticWalkGoesAroundTheWall)
{
    ASSERT_TRUE(m_player->autoWalk(kGoal));
    ASSERT_EQ(FakeSession::localSide().autoWalks.size(), 1u);
    const std::vector<Position> squares = route(0);
    EXPECT_EQ(squares.front(), kStart);
    EXPECT_EQ(squares.back(), kGoal);
    EXPECT_FALSE(crossesWall(squares));
    // Down to the gap and back up: the wall is passed at its foot.
    EXPECT_NE(std::find(squares.begin(), squares.end(), Position(103, 104, 7)), squares.end());
    EXPECT_FALSE(m_player->getLastAutoWalkPosition().isValid());
}

// While the gap is shut the search fails and is repeated; once it opens, the path goes out.
TEST_F(LocalPlayerMapTest, ACancelledWalkIsRetriedUntilTheWayOpens)
{
    ASSERT_TRUE(m_player->autoWalk(kGoal));
    passTime(300);
    const ItemPtr block = item(Wall);
    g_map.addThing(block, Position(103, 104, 7), -1);
    ASSERT_TRUE(m_player->retryAutoWalk());
    passTime(200);
    EXPECT_EQ(FakeSession::localSide().autoWalks.size(), 1u);
    passTime(300);
    EXPECT_EQ(FakeSession::localSide().autoWalks.size(), 1u);
    EXPECT_TRUE(m_player->isAutoWalking());
    g_map.removeThing(block);
    passTime(300);
    ASSERT_EQ(FakeSession::localSide().autoWalks.size(), 2u);
    EXPECT_EQ(route(1).back(), kGoal);
    EXPECT_FALSE(crossesWall(route(1)));
}

// The first steps of the walk: shown ahead, confirmed by the server, timed by the ground's 150.
TEST_F(LocalPlayerMapTest, APrewalkOnTheMapIsConfirmedAndEndsWithItsStep)
{
    m_player->preWalk(Kzn::South);
    EXPECT_TRUE(m_player->isPreWalking());
    EXPECT_EQ(m_player->getStepDuration(), 537);
    passTime(268);
    EXPECT_EQ(m_player->getWalkOffset(), Point(0, 15));
    const Position next = kStart.translatedToDirection(Kzn::South);
    // Drawn half a square ahead, the player is listed on the square it is stepping onto.
    EXPECT_EQ(m_player->getWalkingTile(), g_map.getTile(next).get());
    m_player->setPosition(next);
    m_player->walk(kStart, next);
    EXPECT_FALSE(m_player->isPreWalking());
    EXPECT_TRUE(m_player->isWalking());
    passTime(269 + 16);
    EXPECT_FALSE(m_player->isWalking());
    EXPECT_EQ(m_player->getWalkingTile(), nullptr);
    EXPECT_FALSE(m_player->isServerWalking());
}

TEST_F(LocalPlayerMapTest, SightFollowsTheMapsAwareRange)
{
    EXPECT_TRUE(m_player->hasSight(Position(kStart.x - 11, kStart.y, 7)));
    g_map.setAwareRange(AwareRange { 5, 5, 5, 5 });
    EXPECT_FALSE(m_player->hasSight(Position(kStart.x - 11, kStart.y, 7)));
    EXPECT_TRUE(m_player->hasSight(Position(kStart.x - 4, kStart.y + 4, 7)));
    EXPECT_FALSE(m_player->hasSight(Position(kStart.x, kStart.y - 5, 7)));
    g_map.resetAwareRange();
}

TEST_F(LocalPlayerMapTest, TheTopThingOfASquareComesFromItsTile)
{
    const ItemPtr top = item(Common);
    g_map.addThing(top, Position(102, 102, 7), -1);
    EXPECT_EQ(g_map.getTopThingAt(Position(102, 102, 7)), ThingPtr(top));
    EXPECT_FALSE(g_map.getTopThingAt(Position(50, 50, 7)));
}

// A view drawn at its full tile size into a widget twice its picture's size doubles the strip.
TEST_F(LocalPlayerMapTest, TheZoomIsTheFirstViewsScaleInItsWidget)
{
    EXPECT_EQ(g_map.getFirstViewZoom(), 1.0f);
    const UIWidgetPtr widget(new UIWidget);
    widget->setRect(Rect(0, 0, 1472, 1216));
    const MapViewPtr view(new MapView);
    view->updateGeometry(Size(23, 19), Size(832, 704));
    ASSERT_EQ(view->getTileSize(), 32);
    g_map.addMapView(view.get());
    EXPECT_EQ(g_map.getFirstViewZoom(), 1.0f) << "a view without its widget";
    view->setOwner(widget.get());
    EXPECT_FLOAT_EQ(g_map.getFirstViewZoom(), 2.0f);
    widget->setRect(Rect(0, 0, 736, 608));
    EXPECT_FLOAT_EQ(g_map.getFirstViewZoom(), 1.0f);
    view->setOwner(nullptr);
    g_map.removeMapView(view.get());
}

} // namespace
