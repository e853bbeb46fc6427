/*
 * Checks what a rendered frame of a map view does: the order in which floors and squares are
 * drawn, which draws get the light view, and what happens to lights, fog, pinned widgets and
 * attached effects. Probe things placed on map squares append to one shared log when they are
 * asked to draw, while a recording painter keeps what the view itself paints. A test prepares
 * squares and settings, calls frame() and compares the log, the painter's list or the view's
 * state. Both lists grow from frame to frame, so they are cleared before a frame that is to be
 * judged alone.
 */
#include "framework/luaengine/LuaInterface.h"
#include "framework/luaengine/luabinder/luabinder.h"
#include "framework/luaengine/luavaluecasts.h"
#include "framework/ui/UIWidget.h"

#include "client/objects/Effect.h"
#include "client/objects/LocalPlayer.h"
#include "client/objects/Player.h"
#include "client/map/MapFixture.h"
#include "client/map/MapView.h"

#include "support/ManualClock.h"
#include "support/RecordingPainter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace embr::test;

namespace {

// What a probe saw of one draw: who, where, and whether it was given the light view.
struct ProbeDraw {
    // For a ProbeItem this is the tag the test chose, not the item type, so two items of one type
    // can be told apart. The other probes log their own id here.
    uint32_t id;
    // In frame-buffer pixels, with the border square still included, so it compares directly with
    // fb() and not with a point on the widget.
    Point dest;
    bool lit;
    // Memberwise equality lets a whole log be compared with one expected vector, which checks
    // order, place and lighting together.
    bool operator==(const ProbeDraw&) const = default;
};

// An item that notes each draw the tile asks of it and draws nothing.
class ProbeItem : public Item {
public:
    // The log is borrowed, not owned: it must outlive any frame that can still reach the item. The
    // fixture's m_log meets this, since it lives as long as the test object.
    ProbeItem(uint16_t type, uint32_t tag, std::vector<ProbeDraw>* log)
        : m_tag(tag)
        , m_log(log)
    {
        // The type decides how the tile and the view treat the item, for example as a full ground
        // that covers what lies below. The tag has no part in that.
        setId(type);
    }
    void draw(const Point& dest, float, bool, LightView* lightView) override { m_log->push_back({ m_tag, dest, lightView != nullptr }); }

private:
    uint32_t m_tag;
    std::vector<ProbeDraw>* m_log;
};

// Missiles and effects of a kind the map files by their flags, noting their draws too.
class ProbeThing : public KindThing {
public:
    // The tag goes to the base class as the thing's id, and draw() reads it back through getId().
    ProbeThing(Kind kind, uint32_t tag, std::vector<ProbeDraw>* log)
        : KindThing(kind, tag)
        , m_log(log)
    {
    }
    void draw(const Point& dest, float, bool, LightView* lightView) override { m_log->push_back({ getId(), dest, lightView != nullptr }); }

private:
    std::vector<ProbeDraw>* m_log;
};

// The creature's id doubles as its tag in the log, so a test has to pick one that its items do not
// use, such as 50 beside items 1 and 2.
class ProbeCreature : public TestCreature {
public:
    ProbeCreature(uint32_t id, std::vector<ProbeDraw>* log)
        : TestCreature(id)
        , m_log(log)
    {
    }
    void draw(const Point& dest, float, bool, LightView* lightView) override { m_log->push_back({ getId(), dest, lightView != nullptr }); }

private:
    std::vector<ProbeDraw>* m_log;
};

// Frames of a view on a camera at (100, 100, 7), 23 x 19 squares drawn 1:1 into a widget of
// 736 x 608 at the origin: a square's frame-buffer point less (32, 32) is its screen point. No
// graphics manager: the frame runs through the recording painter without a frame buffer.
class MapViewDrawTest : public MapFixture {
protected:
    // Registering the view with the map is what lets changes made through g_map mark its cache as
    // out of date. The map is handed a bare pointer, so m_view has to keep the view alive until
    // TearDown takes it off the list.
    void SetUp() override
    {
        // A fatal assertion leaves only the function it stands in. Without this wrapper SetUp
        // would carry on after the base set-up had failed.
        ASSERT_NO_FATAL_FAILURE(MapFixture::SetUp());
        g_lua.exposeClass<UIWidget, LuaObject>();
        g_lua.exposeClass<ProbeItem, Item>();
        g_lua.exposeClass<ProbeThing, KindThing>();
        g_lua.exposeClass<ProbeCreature, TestCreature>();
        // Player is exposed before LocalPlayer, which names it as its base class.
        g_lua.exposeClass<Player, Creature>();
        g_lua.exposeClass<LocalPlayer, Player>();
        m_view = MapViewPtr(new MapView);
        m_view->setCameraPosition(m_camera);
        g_map.addMapView(m_view.get());
    }

    void TearDown() override
    {
        // TearDown also runs when SetUp stopped early, and then there is no view to take off the
        // list.
        if (m_view)
            g_map.removeMapView(m_view.get());
        // The view is released before the base fixture takes down the world the view was drawing.
        m_view = nullptr;
        MapFixture::TearDown();
    }

    ItemPtr probe(uint16_t type, uint32_t tag) { return ItemPtr(new ProbeItem(type, tag, &m_log)); }
    ThingPtr probeThing(KindThing::Kind kind, uint32_t tag) { return ThingPtr(new ProbeThing(kind, tag, &m_log)); }
    // Writes to the tile itself and not through g_map.addThing, the call the tests use when the
    // map should tell the view of a new thing. Use it to lay out squares before the first frame.
    void put(const Position& pos, uint16_t type, uint32_t tag) { g_map.createTile(pos)->addThing(probe(type, tag), -1); }

    void frame() { m_view->draw(m_rect); }
    // Always measures from m_camera, not from the view's current camera. After a test moves the
    // camera, points have to be worked out by hand.
    Point fb(const Position& pos) const { return m_view->transformPositionTo2D(pos, m_camera); }
    std::vector<uint32_t> tags() const
    {
        std::vector<uint32_t> out;
        for (const ProbeDraw& draw : m_log)
            out.push_back(draw.id);
        return out;
    }
    int drawsOf(uint32_t tag) const
    {
        return static_cast<int>(std::count_if(m_log.begin(), m_log.end(), [&](const ProbeDraw& d) { return d.id == tag; }));
    }
    // Makes the player known to the game without placing it on the map. The blinding, arrow and
    // attached-effect tests depend on the game having a local player.
    LocalPlayerPtr localPlayer()
    {
        LocalPlayerPtr player(new LocalPlayer);
        m_game.setLocalPlayer(player);
        return player;
    }
    // Needs setDrawLights(true) first, because without it the view has no light view to ask.
    int globalLight() const { return m_view->getLightView()->getGlobalLight().intensity; }

    RecordingPainter m_painter;
    std::vector<ProbeDraw> m_log;
    const Position m_camera { 100, 100, 7 };
    // 23 * 32 = 736 and 19 * 32 = 608, so one widget pixel is one frame-buffer pixel and no
    // scaling enters the expected points.
    const Rect m_rect { 0, 0, 736, 608 };
    MapViewPtr m_view;
};

// A floor up shifts a square one to the west and north on screen, a floor down one to the east and
// south. So (101, 101, 6) lands on column 12 + 1 - 1 = 12, the camera's own column, and (99, 99,
// 8) would land there too.
TEST_F(MapViewDrawTest, AFrameClearsTheBufferAndDrawsTheFloorsFromTheLowestUp)
{
    put(Position(101, 101, 6), Common, 6);
    put(m_camera, Common, 7);
    put(Position(99, 99, 8), Common, 8);
    frame();
    ASSERT_FALSE(m_painter.draws().empty());
    const RecordingPainter::Draw& clear = m_painter.draws().front();
    EXPECT_EQ(clear.kind, RecordingPainter::Kind::FilledRect);
    // The buffer holds three squares more each way than the 23 x 19 visible ones, which makes 832
    // x 704 pixels.
    EXPECT_EQ(clear.dest, Rect(0, 0, 26 * 32, 22 * 32));
    EXPECT_EQ(clear.color, Color(0.0f, 0.0f, 0.0f, 1.0f));
    // Floor 8 is not visible from the ground floor; 7 comes before 6, each at the camera's square.
    EXPECT_EQ(m_log, std::vector<ProbeDraw>({ { 7, fb(m_camera), false }, { 6, fb(m_camera), false } }));
    EXPECT_FALSE(m_view->mustDrawVisibleTilesCache());
    // The black clear must not leak into later drawing, so the painter has to be back at white and
    // full opacity when the frame ends.
    EXPECT_EQ(m_painter.getColor(), Color(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_FLOAT_EQ(m_painter.getOpacity(), 1.0f);
}

TEST_F(MapViewDrawTest, TheCacheIsGatheredOnceAndAgainAfterTheMapChanges)
{
    put(m_camera, Common, 1);
    frame();
    frame();
    // The log was not cleared between the two frames: one draw for each, although the second frame
    // had nothing new to gather.
    EXPECT_EQ(drawsOf(1), 2);
    EXPECT_FALSE(m_view->mustUpdateVisibleTilesCache());
    // Added through g_map, so the registered view hears of it and its cache becomes out of date at
    // once, before the next frame is drawn.
    g_map.addThing(probe(Common, 2), Position(101, 100, 7), -1);
    EXPECT_TRUE(m_view->mustUpdateVisibleTilesCache());
    m_log.clear();
    frame();
    EXPECT_EQ(tags(), std::vector<uint32_t>({ 1, 2 }));
}

// In huge mode gathering is split over frames. Each frame draws just the part it gathered, so the
// buffer may be cleared for the first part only; clearing it again would wipe the squares already
// painted.
TEST_F(MapViewDrawTest, AStoppedHugeBuildGoesOnNextFrameOverTheKeptPicture)
{
    // 131 x 60 squares of the spiral's reach, more than one huge-mode frame gathers.
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 131; ++x)
            put(Position(m_camera.x - 65 + x, m_camera.y - 30 + y, 7), Common, 1);
    // 129 squares at 8 pixels are 1032 wide, the smallest size that exceeds 900. The 16641 squares
    // then put the automatic mode into HugeView.
    m_view->updateGeometry(Size(129, 129), Size(900, 900));
    ASSERT_EQ(m_view->getViewMode(), MapView::HugeView);
    const Rect rect(0, 0, 1032, 1032);
    m_view->draw(rect);
    // The first frame stops one square past the limit, so the second is left with 131 * 60 = 7860
    // squares less that number.
    EXPECT_EQ(m_log.size(), MapView::kMaxTilesPerHugeBuild + 1);
    ASSERT_FALSE(m_painter.draws().empty());
    EXPECT_EQ(m_painter.draws().front().color, Color(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_TRUE(m_view->isCacheBuildPending());

    m_log.clear();
    m_painter.clearDraws();
    m_view->draw(rect);
    EXPECT_EQ(m_log.size(), 131u * 60u - (MapView::kMaxTilesPerHugeBuild + 1));
    EXPECT_FALSE(m_view->mustCleanFramebuffer());
    // The probes paint nothing, so the painter's list may well be empty here. If it is not, it
    // must not start with the black fill that marks a cleared buffer.
    EXPECT_TRUE(m_painter.draws().empty() || m_painter.draws().front().color != Color(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_FALSE(m_view->isCacheBuildPending());

    // Nothing left to gather: the last part is drawn again over the kept picture.
    m_log.clear();
    m_painter.clearDraws();
    m_view->draw(rect);
    EXPECT_EQ(m_log.size(), 131u * 60u - (MapView::kMaxTilesPerHugeBuild + 1));
    EXPECT_TRUE(m_painter.draws().empty() || m_painter.draws().front().color != Color(0.0f, 0.0f, 0.0f, 1.0f));
}

TEST_F(MapViewDrawTest, AnInvalidCameraDrawsOnlyTheClearedBuffer)
{
    put(m_camera, Common, 1);
    // This view is given no camera and is not registered with the map, while the square with item
    // 1 stays in place to show that nothing of the map is drawn.
    const MapViewPtr blind(new MapView);
    blind->draw(m_rect);
    EXPECT_TRUE(m_log.empty());
    ASSERT_EQ(m_painter.draws().size(), 1u);
    EXPECT_EQ(m_painter.draws()[0].color, Color(0.0f, 0.0f, 0.0f, 1.0f));
}

// One scene is drawn in three modes. Creature, missile and effect stand on separate squares, so
// the log shows both which kinds a mode leaves out and where the near mode fits them in.
TEST_F(MapViewDrawTest, TheNearModeDrawsCreaturesMissilesAndEffectsTheOtherModesDoNot)
{
    const Position creatureAt(101, 100, 7), missileAt(103, 100, 7), effectAt(105, 100, 7);
    put(creatureAt, Ground, 1);
    // The creature is first made known to the map under its id and then placed on its square,
    // fetched again by that id.
    g_map.addCreature(CreaturePtr(new ProbeCreature(50, &m_log)));
    g_map.addThing(g_map.getCreatureById(50), creatureAt, -1);
    g_map.addThing(probeThing(KindThing::Kind::Missile, 60), missileAt, -1);
    put(effectAt, Ground, 2);
    g_map.getTile(effectAt)->addThing(probeThing(KindThing::Kind::Effect, 70), -1);

    struct Case {
        MapView::ViewMode mode;
        std::vector<uint32_t> tags;
    };
    const Case cases[] = {
        // Near: the ground, the creature, the effect square's ground, the missile, then the
        // effect alone in the second pass of its square.
        { MapView::NearView, { 1, 50, 2, 60, 70 } },
        { MapView::MidView, { 1, 2 } },
        { MapView::FarView, { 1, 2 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // With the automatic mode on, the view would fit the mode to its geometry, and the mode
        // set on the next line might not last.
        m_view->setAutoViewMode(false);
        m_view->setViewMode(c.mode);
        m_log.clear();
        frame();
        EXPECT_EQ(tags(), c.tags);
    }
    m_view->setViewMode(MapView::NearView);
    m_log.clear();
    frame();
    ASSERT_EQ(m_log.size(), 5u);
    EXPECT_EQ(m_log[3], (ProbeDraw { 60, fb(missileAt), false }));
    EXPECT_EQ(m_log[4], (ProbeDraw { 70, fb(effectAt), false }));
}

// (106, 106, 6) is drawn over (105, 105, 7), which makes the lower square covered. Its corpse and
// its second-pass effect are still drawn, only without a light view, while the camera's square and
// the ground above keep theirs.
TEST_F(MapViewDrawTest, CoveredSquaresAreDrawnWithoutTheLightView)
{
    m_view->setDrawLights(true);
    // A wide corpse under a single ground of the floor above: covered, but not completely.
    const Position covered(105, 105, 7);
    put(covered, Corpse, 1);
    put(Position(106, 106, 6), Ground, 2);
    put(m_camera, Common, 3);
    g_map.getTile(covered)->addThing(probeThing(KindThing::Kind::Effect, 4), -1);
    frame();
    EXPECT_EQ(m_log,
        std::vector<ProbeDraw>(
            { { 3, fb(m_camera), true }, { 1, fb(covered), false }, { 4, fb(covered), false }, { 2, fb(Position(106, 106, 6)), true } }));
}

// The view keeps each square's covered answer between frames; squares edited directly, without
// the map telling the view, and items changing their type still change the next frame.
TEST_F(MapViewDrawTest, CoveredAnswersFollowSquaresEditedDirectly)
{
    m_view->setDrawLights(true);
    const Position below(105, 105, 7), above(106, 106, 6);
    put(below, Corpse, 1);
    put(above, Common, 2);
    const TilePtr& upper = g_map.getTile(above);
    const ItemPtr ground = probe(Ground, 3);
    // The steps run in this order on the same two squares, and each starts from what the one
    // before it left. Moving or dropping a step changes what the later ones mean.
    struct Step {
        const char* name;
        std::function<void()> edit;
        bool covered;
    };
    const std::vector<Step> steps = {
        { "nothing above", [] {}, false },
        { "a full ground put above", [&] { upper->addThing(ground, -1); }, true },
        { "the ground turned open", [&] { ground->setId(OpenGround); }, false },
        { "the ground full again", [&] { ground->setId(Ground); }, true },
        { "the ground taken", [&] { upper->removeThing(ground); }, false },
        { "an open ground put below the item",
            [&] {
                // Position 0 puts the ground under the Common item already there, so the covering
                // answer cannot depend on the ground having been added last.
                ground->setId(OpenGround);
                upper->addThing(ground, 0);
            },
            false },
        { "swapped for a full ground",
            [&] {
                upper->removeThing(ground);
                upper->addThing(probe(Ground, 4), 0);
            },
            true },
        { "the square above dropped from the map", [&] { g_map.createTile(above)->addThing(probe(Common, 2), -1); }, false },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.edit();
        m_log.clear();
        frame();
        const auto drawn = std::find_if(m_log.begin(), m_log.end(), [](const ProbeDraw& d) { return d.id == 1; });
        ASSERT_NE(drawn, m_log.end());
        // The covered answer is read through the corpse's draw: a covered square gets no light
        // view. The corpse must be found first, or the iterator would point past the log.
        EXPECT_EQ(drawn->lit, !step.covered);
    }
    EXPECT_FALSE(m_view->mustUpdateVisibleTilesCache());
}

// On floor 7 the global light is the world's 150. On floor 8 the world light no longer counts and
// the minimum takes over: 0.5 * 255 = 127.5, cut to 127. Back on floor 7 the stronger 150 stays.
TEST_F(MapViewDrawTest, TheLightViewTakesTheWorldLightAboveGroundAndTheMinimumBelow)
{
    g_map.setLight(Light { 150, 215 });
    m_view->setDrawLights(true);
    frame();
    EXPECT_EQ(globalLight(), 150);
    EXPECT_EQ(m_view->getLightView()->getBlendEquation(), Painter::BlendEquation::Add);

    m_view->setCameraPosition(Position(100, 100, 8));
    frame();
    EXPECT_EQ(globalLight(), 0);
    m_view->setMinimumAmbientLight(0.5f);
    frame();
    EXPECT_EQ(globalLight(), 127);
    // The minimum only raises.
    m_view->setCameraPosition(m_camera);
    frame();
    EXPECT_EQ(globalLight(), 150);
    // The light belongs to the global map and not to the view, so it is put back to the default
    // for the tests that follow.
    g_map.setLight(Light());
}

// The light moves one step with each frame drawn, so an additional frame() anywhere would shift
// the expected lists. From 60 the floor of 40 is reached in the fourth frame.
TEST_F(MapViewDrawTest, ABlindedPlayerDarkensTheWorldBy5PerFrameDownTo40AndRecoversBy5)
{
    g_map.setLight(Light { 60, 215 });
    m_view->setDrawLights(true);
    const LocalPlayerPtr player = localPlayer();
    frame();
    EXPECT_EQ(globalLight(), 60);
    player->setBlinded(true);
    std::vector<int> seen;
    for (int i = 0; i < 6; ++i) {
        frame();
        seen.push_back(globalLight());
    }
    EXPECT_EQ(seen, std::vector<int>({ 55, 50, 45, 40, 40, 40 }));

    player->setBlinded(false);
    // setBlinded(false) leaves a mark that the view needs for brightening in steps. Once the
    // world's 60 is reached again the mark is gone, as the last check shows.
    ASSERT_TRUE(player->wasUnblinded());
    seen.clear();
    for (int i = 0; i < 6; ++i) {
        frame();
        seen.push_back(globalLight());
    }
    EXPECT_EQ(seen, std::vector<int>({ 45, 50, 55, 60, 60, 60 }));
    EXPECT_FALSE(player->wasUnblinded());
    g_map.setLight(Light());
}

TEST_F(MapViewDrawTest, ABlindedPlayerWithLightsOffCostsNoLightWork)
{
    const LocalPlayerPtr player = localPlayer();
    player->setBlinded(true);
    put(m_camera, Common, 1);
    frame();
    // Blinding acts on the light view, so with lights off none may be created for it, and the
    // square is drawn as usual.
    EXPECT_FALSE(m_view->getLightView());
    EXPECT_EQ(m_log, std::vector<ProbeDraw>({ { 1, fb(m_camera), false } }));
}

TEST_F(MapViewDrawTest, TheFogFadesInOverSixSecondsAndAFogEndFadesItOutAndClearsIt)
{
    ManualClock clock;
    struct Step {
        int64_t advance;
        float opacity;
        bool named;
    };
    // Opacity falls from 1 to 0.5 in the first 6000 ms and climbs back in the next 6000. At 3000
    // it is 1 - 0.5 * 3000 / 6000 = 0.75; at 11900 it is 0.5 + 0.5 * 5900 / 6000 = 0.99167. At
    // 12000 the shader name is cleared.
    const Step fogEnd[] = {
        { 0, 1.0f, true },
        { 3000, 0.75f, true },
        { 3000, 0.5f, true },
        { 3000, 0.75f, true },
        { 2900, 0.9916667f, true },
        // The end: the name goes, and the fog is not drawn.
        { 100, 0.5f, false },
    };
    g_map.setShaderName("OrvathFogEnd");
    for (const Step& step : fogEnd) {
        clock.advance(step.advance);
        frame();
        EXPECT_NEAR(m_view->getFogOpacity(), step.opacity, 1e-4) << clock.micros();
        EXPECT_EQ(!g_map.getShaderName().empty(), step.named) << clock.micros();
    }
    EXPECT_FALSE(m_view->isFogRunning());

    // A fog without an end stays at half once it has faded in.
    g_map.setShaderName("OrvathFog");
    // This frame starts the new fog's time before the clock moves on, so the 6000 ms that follow
    // cover its whole fade-in.
    frame();
    EXPECT_TRUE(m_view->isFogRunning());
    clock.advance(6000);
    frame();
    EXPECT_NEAR(m_view->getFogOpacity(), 0.5f, 1e-4);
    clock.advance(60000);
    frame();
    EXPECT_NEAR(m_view->getFogOpacity(), 0.5f, 1e-4);
    EXPECT_EQ(g_map.getShaderName(), "OrvathFog");
    g_map.setShaderName("");
}

TEST_F(MapViewDrawTest, PinnedWidgetsStandOverTheirSquaresAndExpireWithoutBeingHidden)
{
    int64_t now = 1000;
    // Expiry is read from this clock, which the test moves by hand. A widget added now with a
    // duration of 5 expires at 1005, and 1006 lies past that.
    m_view->setWallClock([&] { return now; });
    auto pinned = [] { return UIWidgetPtr(new UIWidget); };
    const UIWidgetPtr here = pinned(), above = pinned(), covered = pinned(), expiring = pinned(), destroyed = pinned();
    m_view->addWidget("here", here, Position(101, 100, 7), 0, Point(3, 4), false);
    m_view->addWidget("above", above, Position(101, 100, 6), 0, Point(), false);
    put(Position(106, 106, 6), Ground, 1);
    m_view->addWidget("covered", covered, Position(105, 105, 7), 0, Point(), false);
    m_view->addWidget("expiring", expiring, Position(102, 100, 7), 5, Point(), false);
    m_view->addWidget("destroyed", destroyed, Position(102, 100, 7), 0, Point(), false);
    // Destroying a widget from outside does not take its record off the view: it still counts
    // among the five and is found after both frames.
    destroyed->destroy();

    frame();
    // Square (101, 100, 7) sits at (416, 320) in the buffer. Less the border square and plus the
    // widget's own offset, that gives (387, 292).
    EXPECT_EQ(here->getRect().topLeft(), fb(Position(101, 100, 7)) - Point(32, 32) + Point(3, 4));
    EXPECT_TRUE(here->isVisible());
    EXPECT_FALSE(above->isVisible());
    EXPECT_FALSE(covered->isVisible());
    EXPECT_EQ(expiring->getRect().topLeft(), fb(Position(102, 100, 7)) - Point(32, 32));
    EXPECT_EQ(m_view->getWidgets().size(), 5u);

    now = 1006;
    frame();
    EXPECT_FALSE(m_view->getWidgetById("expiring"));
    // Expiry only ends the view's hold on the widget. It stays where it was, visible and alive,
    // for whoever else holds it.
    EXPECT_TRUE(expiring->isVisible());
    EXPECT_FALSE(expiring->isDestroyed());
    EXPECT_TRUE(m_view->getWidgetById("destroyed"));

    // A hidden widget shows again once its square is seen.
    m_view->setCameraPosition(Position(101, 101, 6));
    frame();
    EXPECT_TRUE(above->isVisible());
    // Written out because fb() measures from m_camera. The widget is one square north of the new
    // camera, so it stands at column 12 and row 9 of the buffer, or (352, 256) on screen.
    EXPECT_EQ(above->getRect().topLeft(), Point(13 * 32 - 32 - 32, 10 * 32 - 32 - 32));
    m_view->setCameraPosition(m_camera);
}

TEST_F(MapViewDrawTest, TextsMarkersAndWidgetsWaitForTheNearModeWithTextsOn)
{
    const UIWidgetPtr pinned(new UIWidget);
    // A place no frame would compute, so an unchanged (-5, -5) proves that the frame did not move
    // the widget.
    pinned->move(-5, -5);
    m_view->addWidget("p", pinned, Position(101, 100, 7), 0, Point(), false);
    const UIWidgetPtr attached(new UIWidget);
    attached->move(-5, -5);
    put(m_camera, Common, 1);
    g_map.getTile(m_camera)->setWidget(attached);

    m_view->setDrawTexts(false);
    frame();
    EXPECT_EQ(pinned->getRect().topLeft(), Point(-5, -5));
    EXPECT_EQ(attached->getRect().topLeft(), Point(-5, -5));

    m_view->setDrawTexts(true);
    m_view->setAutoViewMode(false);
    m_view->setViewMode(MapView::MidView);
    frame();
    EXPECT_EQ(pinned->getRect().topLeft(), Point(-5, -5));

    m_view->setViewMode(MapView::NearView);
    frame();
    EXPECT_EQ(pinned->getRect().topLeft(), fb(Position(101, 100, 7)) - Point(32, 32));
    EXPECT_EQ(attached->getRect().topLeft(), fb(m_camera) - Point(32, 32));
    g_map.getTile(m_camera)->removeWidget();
}

TEST_F(MapViewDrawTest, DirectionArrowsAreDrawnOnTheLocalPlayersFloorWhenItShowsThem)
{
    const LocalPlayerPtr player = localPlayer();
    // Sets the player's own position only. The view's camera stands at m_camera, so the same floor
    // goes on being drawn when the player is later put on floor 6.
    player->setPosition(m_camera);
    const auto bat = placeCreature(50, Position(101, 100, 7));
    const TexturePtr arrow(new Texture);
    bat->setArrow(arrow, 90, Rect(400, 300, 20, 20));
    auto arrowDraws = [&] {
        int count = 0;
        // Counts a draw only if texture, place and colour all fit, which keeps other draws of the
        // frame out of the result.
        for (const RecordingPainter::Draw& draw : m_painter.draws())
            count += draw.texture == arrow && draw.dest == Rect(400, 300, 20, 20) && draw.color == Color(1.0f, 1.0f, 1.0f, 1.0f) ? 1 : 0;
        return count;
    };
    frame();
    EXPECT_EQ(arrowDraws(), 0);
    player->setShowDirectionArrow(true);
    m_painter.clearDraws();
    frame();
    EXPECT_EQ(arrowDraws(), 1);
    // The player on another floor: its arrows are not this floor's.
    player->setPosition(Position(100, 100, 6));
    m_painter.clearDraws();
    frame();
    EXPECT_EQ(arrowDraws(), 0);
    // Nor without a local player at all.
    player->setPosition(m_camera);
    m_game.setLocalPlayer(nullptr);
    m_painter.clearDraws();
    frame();
    EXPECT_EQ(arrowDraws(), 0);
}

// Effect thing types up to id 1035, for effects that follow a creature.
class MapViewAttachedEffectTest : public MapViewDrawTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MapViewDrawTest::SetUp());
        g_lua.exposeClass<Effect, Thing>();
        ThingDataWriter writer;
        // The records have to follow in the order of the counts: the single item record for
        // Ground, then one creature and 1035 effects without attributes.
        writer.setCounts(Ground, 1, 1035, 0);
        writer.addRecord(
            withAttributes({ ThingDataWriter::withU16(Kzn::ThingAttrGround, 150), ThingDataWriter::flag(Kzn::ThingAttrFullGround) }));
        for (int i = 0; i < 1 + 1035; ++i)
            writer.addRecord(withAttributes({}));
        write("/things.edpx", writer.bytes());
        m_game.setClientVersion(kThingDataVersion);
        const bool loaded = g_things.loadDat("/things");
        // Put back before the result is asserted, so a failed load does not leave the wrong client
        // version behind.
        m_game.setClientVersion(kClientVersion);
        ASSERT_TRUE(loaded);
        g_map.clean();
    }

    // Both ids are set before the map receives the effect, so the map already sees which creature
    // it follows. It is added at the camera's square wherever the creature stands.
    EffectPtr attach(uint32_t id, uint32_t creatureId)
    {
        EffectPtr effect(new Effect);
        effect->setId(id);
        effect->setAttachedId(creatureId);
        g_map.addThing(effect, m_camera, -1);
        return effect;
    }
};

// Each turn starts from the id the frame before left behind: the aura goes 95, 93, 96, 95 and the
// pair 1004, 1005, 1004, 1004. Turning works on the effect itself, not on a copy made for drawing.
TEST_F(MapViewAttachedEffectTest, AnEffectOnACreatureTakesThePictureOfTheWayItFaces)
{
    localPlayer();
    const auto bat = placeCreature(50, m_camera);
    bat->setDirection(Kzn::South);
    const EffectPtr aura = attach(95, 50);
    const EffectPtr pair = attach(1004, 50);
    ASSERT_EQ(g_map.getAttachedEffects().size(), 2u);
    frame();
    EXPECT_EQ(aura->getId(), 93u);
    EXPECT_EQ(aura->getPixelDisplacement(), Point(80, 144));
    EXPECT_EQ(pair->getId(), 1005u);
    bat->setDirection(Kzn::West);
    frame();
    EXPECT_EQ(aura->getId(), 96u);
    EXPECT_EQ(aura->getPixelDisplacement(), Point(0, 80));
    EXPECT_EQ(pair->getId(), 1004u);
    // A diagonal facing leaves the pair as it is.
    bat->setDirection(Kzn::NorthEast);
    frame();
    EXPECT_EQ(aura->getId(), 95u);
    EXPECT_EQ(pair->getId(), 1004u);
}

// The creature faces south, which would turn effect 95 into 93 and displace it. An id of 95 with
// no displacement therefore shows that the frame did not touch it.
TEST_F(MapViewAttachedEffectTest, AnEffectIsLeftAloneWhereItsCreatureCannotBeDrawn)
{
    struct Case {
        const char* name;
        bool localPlayer;
        bool knownCreature;
        Position creatureAt;
        bool roof;
    };
    const Case cases[] = {
        { "no local player", false, true, Position(100, 100, 7), false },
        { "a creature the map does not know", true, false, Position(100, 100, 7), false },
        { "a creature under a roof", true, true, Position(105, 105, 7), true },
        { "a creature on a floor not drawn", true, true, Position(99, 99, 8), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_map.clean();
        m_game.setLocalPlayer(c.localPlayer ? LocalPlayerPtr(new LocalPlayer) : nullptr);
        if (c.roof)
            tileWith(Position(c.creatureAt.x + 1, c.creatureAt.y + 1, uint8_t(c.creatureAt.z - 1)), { item(Ground) });
        const auto bat = placeCreature(50, c.creatureAt);
        bat->setDirection(Kzn::South);
        // The creature with id 50 is placed in each case; the unknown one is made by letting the
        // effect name 51 instead.
        const EffectPtr aura = attach(95, c.knownCreature ? 50 : 51);
        frame();
        EXPECT_EQ(aura->getId(), 95u);
        EXPECT_EQ(aura->getPixelDisplacement(), Point(0, 0));
        EXPECT_EQ(g_map.getAttachedEffects().size(), 1u);
    }
}

TEST_F(MapViewDrawTest, EffectsOnCreaturesTurnWithTheirCreature)
{
    struct Case {
        uint32_t id;
        Kzn::Direction direction;
        std::optional<uint32_t> turned;
        Point displacement;
    };
    // Ids 93 to 96 stand for south, north, east and west, with diagonals counted as east or west.
    // The pairs 1004/1005, 1030/1031 and 1034/1035 have one picture for north and south and one
    // for east and west, and no answer for a diagonal. 92 and 97 lie just outside the first group.
    const Case cases[] = {
        { 95, Kzn::South, 93, Point(80, 144) },
        { 93, Kzn::North, 94, Point(80, 0) },
        { 94, Kzn::East, 95, Point(144, 80) },
        { 94, Kzn::NorthEast, 95, Point(144, 80) },
        { 94, Kzn::SouthEast, 95, Point(144, 80) },
        { 93, Kzn::West, 96, Point(0, 80) },
        { 93, Kzn::SouthWest, 96, Point(0, 80) },
        { 93, Kzn::NorthWest, 96, Point(0, 80) },
        { 1004, Kzn::North, 1005, Point() },
        { 1005, Kzn::West, 1004, Point() },
        { 1004, Kzn::NorthEast, std::nullopt, Point() },
        { 1031, Kzn::South, 1030, Point() },
        { 1030, Kzn::East, 1031, Point() },
        { 1035, Kzn::North, 1034, Point() },
        { 1034, Kzn::West, 1035, Point() },
        { 1034, Kzn::SouthWest, std::nullopt, Point() },
        { 92, Kzn::South, std::nullopt, Point() },
        { 97, Kzn::South, std::nullopt, Point() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " facing " << int(c.direction));
        const auto turned = MapView::turnedEffect(c.id, c.direction);
        ASSERT_EQ(turned.has_value(), c.turned.has_value());
        if (!turned)
            continue;
        EXPECT_EQ(turned->id, *c.turned);
        // Only the group of four shifts its picture; the pairs change their id and keep a zero
        // displacement.
        EXPECT_EQ(turned->moves, c.id <= 96);
        EXPECT_EQ(turned->displacement, c.displacement);
    }
}

} // namespace
