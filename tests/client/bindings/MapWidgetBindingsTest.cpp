// The map widget, the minimap widget, the progress rectangle and the map view through the script
// API, on the real registrars and session over a g_map built here: a table of snippets per class
// with their values and errors, receivers of unrelated classes and receivers that are no object,
// the create functions' defaults, the state the snippets leave read natively, the view's pinned
// widgets, and a markup file making a map widget by its class name.
#include "framework/core/EventDispatcher.h"
#include "framework/core/ResourceManager.h"
#include "framework/ui/UIManager.h"

#include "client/objects/Item.h"
#include "client/objects/LightView.h"
#include "client/objects/luavaluecasts_client.h"
#include "client/map/Map.h"
#include "client/map/MapView.h"
#include "client/map/Tile.h"
#include "client/widgets/UIMap.h"
#include "client/widgets/UIMinimap.h"
#include "client/widgets/UIProgressRect.h"

#include "WidgetBindingsFixture.h"
#include "support/LogCapture.h"
#include "support/ManualClock.h"
#include "support/RecordingPainter.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace embr::test;

namespace {

// The leading "!" marks a row that expects an error instead of values. The tables below expect
// this message for a nil receiver, for a call with a dot and no receiver, and for an object of an
// unrelated class. A string or a number as receiver fails earlier, with a cast error.
const char* const kNilObject = "!failed to call a member function because the passed object is nil";

// A map widget of a class the scripts know only as derived from UIMap, whose own drawing counts
// the panes it is asked for.
class TestWorldMap : public UIMap {
public:
    // Records the pane and does not call the base class, so nothing of the map is drawn. A
    // recorded number is therefore proof that this override was reached.
    void drawSelf(Fw::DrawPane pane) override { panes.push_back(int(pane)); }
    // Kept in call order, because the test compares the whole list.
    std::vector<int> panes;
};

// Gives each test an emptied g_map, a clock of its own and a captured log. Widgets are mostly made
// from script strings and then read natively, so both sides of the binding are checked against the
// same object.
class MapWidgetBindingsTest : public WidgetBindingsFixture {
protected:
    void SetUp() override
    {
        // A fatal failure inside the base SetUp returns from that function alone. The macro makes
        // this one stop too, so the steps below don't run on a half-built session.
        ASSERT_NO_FATAL_FAILURE(WidgetBindingsFixture::SetUp());
        // g_map is global and outlives a single test. Tiles left at (100,100,7), for one, would
        // break the later expectation that this square has no tile yet.
        g_map.clean();
        // A minimap widget reads the file shipped with the client, which is not here: it says so.
        m_quiet.emplace();
    }
    void TearDown() override
    {
        // The base goes down first, while the log is still captured, so whatever is logged during
        // the teardown stays out of the test output. Resetting the capture first would let it
        // through.
        WidgetBindingsFixture::TearDown();
        m_quiet.reset();
    }

    // Makes a tile at pos with a ground item on it and returns the pointer by value, so the caller
    // holds a reference of its own and can compare it with what the scripts get back.
    static TilePtr groundAt(const Position& pos)
    {
        const TilePtr& tile = g_map.createTile(pos);
        // The ground goes in at stack position 0, so the tile is not an empty one when a test asks
        // for it by a screen point.
        tile->addThing(Item::create(Ground), 0);
        return tile;
    }

    // A member, so it exists before SetUp makes the session and any widget. The timer test moves
    // it by hand and needs no real waiting.
    ManualClock m_clock;
    // Optional, so the capture can begin after the base SetUp and end after the base TearDown
    // instead of lasting as long as the fixture object. Tests that look at log text open a second,
    // narrower capture of their own.
    std::optional<LogCapture> m_quiet;
};

// ---- UIMap ---------------------------------------------------------------------------------

TEST_F(MapWidgetBindingsTest, MapWidgetMembers)
{
    // Rows rely on starting from a new widget: the row that locks a floor still expects zoom 19
    // after earlier rows have set others. Limits clamp a zoom, as 1000 gives 513 and -4 gives 3,
    // and zoomIn or zoomOut answers false once nothing changes. In movePixels(70, -40), 70 is two
    // squares and 6 left, -40 is one square back and -8 left, so the camera goes from (100,100) to
    // (102,99). Draw flags are unsigned 32-bit, hence -1 reads back as 4294967295.
    expectCases("local w = keep(UIMap.create())",
        {
            { "return w:getClassName(), w:getParent(), w:getMapView(), w:getFollowingCreature(), w:getMapShader()",
                "UIMap nil MapView nil nil" },
            { "return w:getZoom(), w:getMaxZoomIn(), w:getMaxZoomOut(), w:getVisibleDimension()", "19 3 513 {height=19,width=23}" },
            { "return w:isKeepAspectRatioEnabled(), w:isLimitVisibleRangeEnabled()", "false true" },
            // setZoom answers false whatever it did; beyond a limit it takes the limit.
            { "return w:setZoom(11), w:getZoom(), w:getVisibleDimension()", "false 11 {height=11,width=13}" },
            { "return w:setZoom(1000), w:getZoom()", "false 513" },
            { "return w:setZoom(-4), w:getZoom()", "false 3" },
            { "w:setZoom(5) w:setMaxZoomOut(6) return w:zoomOut(), w:getZoom(), w:zoomOut(), w:getZoom()", "true 6 false 6" },
            { "w:setMaxZoomIn(4) w:setZoom(5) return w:zoomIn(), w:getZoom(), w:zoomIn(), w:getZoom()", "true 4 false 4" },
            { "w:setZoom(19) return w:zoomIn(), w:getZoom(), w:zoomOut(), w:getZoom()", "true 17 true 19" },
            // A new limit leaves the zoom until the next zoom call.
            { "w:setZoom(11) w:setMaxZoomIn(20) local before = w:getZoom() w:setZoom(11) return before, w:getZoom(), w:getMaxZoomIn()",
                "11 20 20" },
            { "w:setZoom(11) w:setMaxZoomOut(5) return w:getZoom(), w:getMaxZoomOut()", "11 5" },
            { "w:setMoveOffset({x = 5, y = -6}) return w:getMoveOffset()", "{x=5,y=-6}" },
            // Whole squares of 32 pixels move the camera, toward zero; the rest stays.
            { "w:setCameraPosition({x = 100, y = 100, z = 7}) w:movePixels(70, -40) return w:getMoveOffset(), w:getCameraPosition()",
                "{x=6,y=-8} {x=102,y=99,z=7}" },
            { "w:setCameraPosition({x = 100, y = 100, z = 7}) return w:getCameraPosition(), w:getMapView():getCustomCameraPosition()",
                "{x=100,y=100,z=7} {x=100,y=100,z=7}" },
            { "local c = keep(UICreature.create()) c:setOutfitId(1) w:followCreature(c:getCreature()) "
              "w:setCameraPosition({x = 1, y = 2, z = 3}) return w:getFollowingCreature(), w:getCameraPosition()",
                "Creature {x=1,y=2,z=3}" },
            { "w:setVisibleDimension({width = 15, height = 11}) return w:getVisibleDimension()", "{height=11,width=15}" },
            // The view refuses an even or empty dimension, and the widget keeps its ratio.
            { "w:setVisibleDimension({width = 4, height = 0}) w:setVisibleDimension() return w:getVisibleDimension()",
                "{height=19,width=23}" },
            { "w:setMultifloor(false) w:setDrawTexts(false) w:setDrawNames(false) w:setDrawHealthBars(false) w:setAnimated(false) "
              "return w:isMultifloor(), w:isDrawingTexts(), w:isDrawingNames(), w:isDrawingHealthBars(), w:isAnimating()",
                "false false false false false" },
            { "w:setMultifloor(true) w:setDrawTexts(true) w:setDrawNames(1) w:setDrawHealthBars('yes') w:setAnimated(true) "
              "return w:isMultifloor(), w:isDrawingTexts(), w:isDrawingNames(), w:isDrawingHealthBars(), w:isAnimating()",
                "true true true true true" },
            { "w:setAutoViewMode(true) return w:isAutoViewModeEnabled()", "true" },
            { "w:setAutoViewMode(false) return w:isAutoViewModeEnabled()", "false" },
            { "w:setKeepAspectRatio(true) w:setLimitVisibleRange(false) return w:isKeepAspectRatioEnabled(), "
              "w:isLimitVisibleRangeEnabled()",
                "true false" },
            { "w:setDrawLights(true) local on = w:isDrawingLights() w:setDrawLights(false) return on, w:isDrawingLights()", "true false" },
            // Without a light view there is nothing to blend: no error.
            { "w:setDrawLights(false) w:setAddLightMethod(false) return w:isDrawingLights()", "false" },
            { "w:setViewMode(2) return w:getViewMode()", "2" },
            { "w:setViewMode(3) return w:getViewMode()", "3" },
            { "w:setViewMode(2) w:setViewMode(9) return w:getViewMode()", "0" },
            { "w:setDrawFlags(5) return w:getDrawFlags()", "5" },
            { "w:setDrawFlags(-1) return w:getDrawFlags()", "4294967295" },
            { "w:setMinimumAmbientLight(0.25) return w:getMinimumAmbientLight()", "0.25" },
            { "w:setMapShader(nil, 0, 0) return w:getMapShader()", "nil" },
            { "return w:getPosition({x = -500, y = -500}), w:getTile({x = -500, y = -500})", "nil nil" },
            { "w:setCameraPosition({x = 100, y = 100, z = 7}) return w:isInRange({x = 100, y = 100, z = 7}), "
              "w:isInRange({x = 100, y = 100, z = 6})",
                "true false" },
            { "w:lockVisibleFloor(5) w:unlockVisibleFloor() return w:getZoom()", "19" },
            { "w:setId('world') return w:getId()", "world" },
            { "return UIMap.getZoom(nil)", kNilObject },
            { "return w.getZoom()", kNilObject },
            { "return UIMap.getZoom(keep(UIMinimap.create()))", kNilObject },
            { "return UIMap.getMapView(keep(UIWidget.create()))", kNilObject },
            { "return UIMap.getZoom('map')", "!attempt to cast a 'string' lua value to" },
            { "w:setCameraPosition(5)", "!attempt to cast a 'number' lua value to 'Position'" },
            { "w:setCameraPosition()", "!attempt to cast a 'nil' lua value to 'Position'" },
            { "w:setVisibleDimension(true)", "!attempt to cast a 'boolean' lua value to" },
            { "w:setViewMode({})", "!attempt to cast a 'table' lua value to 'MapView::ViewMode'" },
            { "w:setDrawFlags({})", "!attempt to cast a 'table' lua value to 'Kzn::DrawFlags'" },
            { "w:drawSelf({})", "!attempt to cast a 'table' lua value to 'Fw::DrawPane'" },
            { "w:followCreature(5)", "!attempt to cast a 'number' lua value to" },
        });
}

// Compares the script getters with the native view instead of with fixed values, so a changed
// default in the view does not break this test while a getter wired to the wrong switch does,
// wherever the two switches differ.
TEST_F(MapWidgetBindingsTest, TheMapWidgetsStartingSwitchesAreItsViews)
{
    // Kept in a script global, not a local, because global<UIMap> below has to find it and later
    // snippets use it again.
    run("w = keep(UIMap.create())");
    const UIMapPtr w = global<UIMap>("w");
    ASSERT_TRUE(w);
    const MapViewPtr& view = w->getMapView();
    // The expected side is itself built as a snippet of literals and run through result(), so both
    // sides get the same formatting. An ambient light of 0.25, for instance, becomes the text
    // 0.250000 and is read back by Lua as 0.25.
    EXPECT_EQ(result("return w:isMultifloor(), w:isAutoViewModeEnabled(), w:isDrawingTexts(), w:isDrawingNames(), "
                     "w:isDrawingHealthBars(), w:isDrawingLights(), w:isAnimating(), w:getViewMode(), w:getMinimumAmbientLight()"),
        result(std::string("return ") + (view->isMultifloor() ? "true" : "false") + ", " + (view->isAutoViewMode() ? "true" : "false")
            + ", " + (view->isDrawingTexts() ? "true" : "false") + ", " + (view->isDrawingNames() ? "true" : "false") + ", "
            + (view->isDrawingHealthBars() ? "true" : "false") + ", " + (view->isDrawingLights() ? "true" : "false") + ", "
            + (view->isAnimated() ? "true" : "false") + ", " + std::to_string(int(view->getViewMode())) + ", "
            + std::to_string(view->getMinimumAmbientLight())));
    EXPECT_EQ(eval<Rect>("w:getMapRect()"), w->getMapRect());
    EXPECT_EQ(eval<MapViewPtr>("w:getMapView()"), view);
    // This holds only while no earlier view is registered in g_map, so no other map widget may be
    // made before this point in the test.
    EXPECT_EQ(g_map.getFirstMapView(), view.get()) << "the view made by create is the map's";

    run("w:lockVisibleFloor(5)");
    // The locked floor comes back as the number given, and -1 stands for no lock, as the check
    // after the unlock shows.
    EXPECT_EQ(view->getLockedFirstVisibleFloor(), 5);
    run("w:unlockVisibleFloor()");
    EXPECT_EQ(view->getLockedFirstVisibleFloor(), -1);
}

// The blend switch has an effect only while a light view exists, and setDrawLights(true) is what
// makes one. The order of the script calls is therefore the point of this test.
TEST_F(MapWidgetBindingsTest, TheLightBlendFollowsTheSwitchWhileTheLightsAreDrawn)
{
    // Asks for the switch before any light view exists. The request is dropped, not remembered for
    // later.
    run("w = keep(UIMap.create()) w:setAddLightMethod(false)");
    const UIMapPtr w = global<UIMap>("w");
    EXPECT_FALSE(w->getMapView()->getLightView());
    EXPECT_TRUE(w->getMapView()->isAddLightMethod()) << "no light view: the switch stays";
    // The lights go on first and the switch is given again. In the reverse order the second call
    // would find no light view and change nothing.
    run("w:setDrawLights(true) w:setAddLightMethod(false)");
    // Fatal, because the checks after it dereference the light view.
    ASSERT_TRUE(w->getMapView()->getLightView());
    EXPECT_FALSE(w->getMapView()->isAddLightMethod());
    // Switch off blends by Max and switch on by Add. The equation is read from the light view
    // itself, since the flag alone would not show that it was passed on.
    EXPECT_EQ(w->getMapView()->getLightView()->getBlendEquation(), Painter::BlendEquation::Max);
    run("w:setAddLightMethod(true)");
    EXPECT_EQ(w->getMapView()->getLightView()->getBlendEquation(), Painter::BlendEquation::Add);
}

TEST_F(MapWidgetBindingsTest, ScreenPointsGivePositionsAndTheTopmostClickableTile)
{
    // The default view is 23 by 19 squares, at 32 pixels each 736 by 608. The widget is two pixels
    // larger both ways, which leaves a border of one pixel and puts the map at (1,1) without
    // scaling. Locking floor 5 as the first visible one keeps floor 6, used further down, in view.
    run("w = keep(UIMap.create()) w:setRect({x = 0, y = 0, width = 738, height = 610}) settle() "
        "w:setCameraPosition({x = 100, y = 100, z = 7}) w:lockVisibleFloor(5)");
    const UIMapPtr w = global<UIMap>("w");
    // The cache is brought up to date by hand after the camera and the locked floor are set, since
    // no frame is drawn here to do it.
    w->getMapView()->updateVisibleTilesCache(0);
    EXPECT_EQ(result("return w:getMapRect()"), "{height=608,width=736,x=1,y=1}");
    // The middle of column 11 and row 9, counted from 0, which is the central square of 23 by 19:
    // x = 1 + 352 + 16 = 369 and y = 1 + 288 + 16 = 305.
    run("middle = {x = 1 + 11 * 32 + 16, y = 1 + 9 * 32 + 16}");
    // The middle gives the camera's own position. Point (1,1) is column 0, row 0, so 100 - 11 = 89
    // and 100 - 9 = 91. Point (0,0) lies on the border, outside the map rectangle, and gives nil.
    EXPECT_EQ(result("return w:getPosition(middle), w:getPosition({x = 1, y = 1}), w:getPosition({x = 0, y = 0})"),
        "{x=100,y=100,z=7} {x=89,y=91,z=7} nil");
    // A point inside the map gives a position whether or not a tile is there, but a tile only
    // where one exists.
    EXPECT_EQ(result("return w:getTile(middle)"), "nil") << "no tile yet";

    const TilePtr ground = groundAt(Position(100, 100, 7));
    EXPECT_EQ(eval<TilePtr>("w:getTile(middle)"), ground);
    // Floor 6 over the camera's square lies one step up the diagonal; it wins.
    const TilePtr upper = groundAt(Position(101, 101, 6));
    // A floor higher is drawn one square further left and up. For (101,101,6) that is 101 - 100 -
    // 1 = 0 squares from the centre on both axes, so both tiles lie under the same point and the
    // upper one is found first.
    EXPECT_EQ(eval<TilePtr>("w:getTile(middle)"), upper);
    // The second point is left of the widget, so the lookup ends in nil without an error.
    EXPECT_EQ(result("return w:getTile(middle):getClassName(), w:getTile({x = -1, y = 5})"), "Tile nil");
}

// An offset from the camera at (100,100,7) and whether that position counts as in range.
struct RangeCase {
    int dx;
    int dy;
    int dz;
    bool inRange;
};

// Checks both sides of each horizontal edge, the last position inside and the first one outside,
// so an edge moved by one square fails.
TEST_F(MapWidgetBindingsTest, TheRangeIsTheViewsAwareRangeOnTheCamerasFloor)
{
    run("w = keep(UIMap.create()) w:setCameraPosition({x = 100, y = 100, z = 7})");
    // The pointer from global() is a temporary. The script global w keeps the widget and its view
    // alive, so the range stays readable through the loop.
    const AwareRange& range = global<UIMap>("w")->getMapView()->getAwareRange();
    // The edges are not symmetric: to the left and up the range ends at left - 1 and top - 1, to
    // the right and down at right - 2 and bottom - 2. If left and right were both 9, dx from -8 to
    // 7 would be inside. A floor above or below is outside even straight over or under the camera.
    const RangeCase cases[] = {
        { 0, 0, 0, true },
        { -(range.left - 1), 0, 0, true },
        { -range.left, 0, 0, false },
        { range.right - 2, 0, 0, true },
        { range.right - 1, 0, 0, false },
        { 0, -(range.top - 1), 0, true },
        { 0, -range.top, 0, false },
        { 0, range.bottom - 2, 0, true },
        { 0, range.bottom - 1, 0, false },
        { 0, 0, -1, false },
        { 0, 0, 1, false },
    };
    for (const RangeCase& c : cases) {
        // Builds the position as a Lua table literal. The case with dz = -1 becomes {x = 100, y =
        // 100, z = 6}.
        const std::string pos
            = "{x = " + std::to_string(100 + c.dx) + ", y = " + std::to_string(100 + c.dy) + ", z = " + std::to_string(7 + c.dz) + "}";
        EXPECT_EQ(eval<bool>("w:isInRange(" + pos + ")"), c.inRange) << pos;
    }
}

// A number that is no pane draws nothing; the panes themselves are drawn under GL.
TEST_F(MapWidgetBindingsTest, APaneOfNoneDrawsNothing)
{
    // The widget gets a real rectangle and a settled layout, so an empty drawing below comes from
    // the pane value and not from a widget without an area.
    run("w = keep(UIMap.create()) w:setRect({x = 0, y = 0, width = 100, height = 80}) settle()");
    for (const char* pane : { "0", "4", "-1", "nil" }) {
        // A new painter for each value, so something drawn for one is not blamed on the next.
        RecordingPainter painter;
        run(std::string("w:drawSelf(") + pane + ")");
        EXPECT_TRUE(painter.draws().empty()) << pane;
    }
}

TEST_F(MapWidgetBindingsTest, AMapWidgetOfADerivedClassTakesTheMapMembersAndDrawsItsOwnWay)
{
    // The class must be registered with UIMap as its base before the object is pushed. Scripts
    // find setZoom and getMapView on it through that base.
    g_lua.exposeClass<TestWorldMap, UIMap>();
    // Made natively, not through a script create function, so this pointer shares ownership with
    // the scripts and the recorded panes stay readable.
    const stdext::shared_object_ptr<TestWorldMap> map(new TestWorldMap);
    // The push leaves the object on top of the Lua stack, and setGlobal takes it from there, which
    // leaves the stack balanced.
    g_lua.pushLuaObject(map);
    g_lua.setGlobal("world");
    // Calls members both ways, through the object and through the UIMap table with the object as
    // receiver. Both accept a derived class, unlike the unrelated classes in the table above.
    EXPECT_EQ(
        result("world:setZoom(11) return world:getClassName(), world:getZoom(), UIMap.getVisibleDimension(world), world:getMapView()"),
        "TestWorldMap 11 {height=11,width=13} MapView");
    // drawSelf is the widget's virtual one: the derived class's drawing runs.
    run("world:drawSelf(1) UIMap.drawSelf(world, 2)");
    // One entry came from the method call and one from the call through the UIMap table, so even
    // the base table's function ends in the override.
    EXPECT_EQ(map->panes, (std::vector<int> { 1, 2 }));
    // The scripts' reference goes first, then the widget is destroyed by hand, since it was not
    // passed to keep().
    run("world = nil");
    map->destroy();
}

// A style of the scripts' own derived from the class: the widget it makes is the class's.
TEST_F(MapWidgetBindingsTest, AStyleDerivedFromUIMapMakesAMapWidget)
{
    // The style is written as a file so that it takes the normal import path. The switch
    // draw-texts is set to false, against the view's usual drawing, to have a visible effect to
    // read back.
    write("/styles/world.eux",
        "GameMap < UIMap\n"
        "  id: gameMap\n"
        "  draw-texts: false\n");
    // The path is given without the .eux ending, which the import adds. Fatal, because no widget
    // can be made from a style that did not load.
    ASSERT_TRUE(eval<bool>("g_ui.importStyle('/styles/world')"));
    // getStyleClass follows GameMap back to the class it rests on. The id and the text switch show
    // that the style's own properties were applied to the widget as well.
    EXPECT_EQ(result("local m = keep(g_ui.createWidget('GameMap', g_ui.getRootWidget())) "
                     "return g_ui.getStyleClass('GameMap'), m:getClassName(), m:getId(), m:isDrawingTexts(), m:getMapView()"),
        "UIMap UIMap gameMap false MapView");
}

// ---- UIMinimap -----------------------------------------------------------------------------

TEST_F(MapWidgetBindingsTest, MinimapWidgetMembers)
{
    // The list of events is made anew in the setup, so notes from one row don't reach the next.
    // Scale is two to the power of zoom: 2 gives 4 and -2 gives 0.25, while setScale(3) leaves the
    // zoom at 0. Setting the zoom already in force answers true but raises no event. A zoom past
    // the limits is refused here, not clamped as in UIMap. The first camera change reports nil as
    // the old position, and floors stop at 0 and 15.
    expectCases("events = {} local w = keep(UIMinimap.create())",
        {
            { "return w:getClassName(), w:getParent(), w:getZoom(), w:getMinZoom(), w:getMaxZoom(), w:getScale(), w:getUseSepia()",
                "UIMinimap nil 0 -5 5 1 false" },
            { "return w:getLayout():getClassName()", "UIMapAnchorLayout" },
            { "w.onZoomChange = function(self, zoom, old) note(zoom .. ',' .. old) end "
              "return w:setZoom(0), table.concat(events, ';')",
                "true " },
            { "w.onZoomChange = function(self, zoom, old) note(zoom .. ',' .. old) end "
              "return w:setZoom(2), w:getZoom(), w:getScale(), table.concat(events, ';')",
                "true 2 4 2,0" },
            { "return w:setZoom(-2), w:getScale()", "true 0.25" },
            { "return w:setZoom(6), w:getZoom(), w:setZoom(-6), w:getZoom()", "false 0 false 0" },
            { "return w:zoomIn(), w:getZoom(), w:zoomOut(), w:zoomOut(), w:getZoom()", "true 1 true true -1" },
            { "w:setMixZoom(-1) w:setMaxZoom(1) return w:getMinZoom(), w:getMaxZoom(), w:zoomOut(), w:zoomOut(), w:getZoom()",
                "-1 1 true false -1" },
            { "w:setZoom(4) w:setMaxZoom(1) return w:getZoom()", "4" },
            { "w.onCameraPositionChange = function(self, pos, old) note(show(pos, old)) end "
              "w:setCameraPosition({x = 100, y = 200, z = 7}) w:setCameraPosition({x = 101, y = 200, z = 7}) "
              "return w:getCameraPosition(), table.concat(events, ';')",
                "{x=101,y=200,z=7} {x=100,y=200,z=7} nil;{x=101,y=200,z=7} {x=100,y=200,z=7}" },
            { "w:setCameraPosition({x = 100, y = 100, z = 0}) return w:floorUp(), w:getCameraPosition().z", "false 0" },
            { "w:setCameraPosition({x = 100, y = 100, z = 7}) return w:floorUp(), w:getCameraPosition().z", "true 6" },
            { "w:setCameraPosition({x = 100, y = 100, z = 14}) return w:floorDown(), w:getCameraPosition().z", "true 15" },
            { "w:setCameraPosition({x = 100, y = 100, z = 15}) return w:floorDown(), w:getCameraPosition().z", "false 15" },
            // Without a rectangle nothing shows anywhere.
            { "w:setCameraPosition({x = 100, y = 100, z = 7}) local p = {x = 100, y = 100, z = 7} "
              "return w:getTilePoint(p), w:getTileRect(p), w:getTilePosition({x = 0, y = 0})",
                "{x=-1,y=-1} {height=0,width=0,x=0,y=0} nil" },
            { "w:setUseSepia(true) w:setScale(3) return w:getUseSepia(), w:getScale(), w:getZoom()", "true 3 0" },
            { "w:setUseSepia(false) return w:getUseSepia()", "false" },
            // Scales a minimap cannot show are refused, whether asked for or reached by a zoom.
            { "w:setScale(0 / 0) w:setScale(-1) w:setScale(1e9) return w:getScale()", "1" },
            { "w:setMaxZoom(100) return w:setZoom(100), w:getZoom(), w:getScale()", "false 0 1" },
            { "w:setIgnoredColor(12) return w:getZoom()", "0" },
            { "w:saveKsmm('/nothing', false) w:clean(false) return w:getZoom()", "0" },
            { "return UIMinimap.getZoom(keep(UIMap.create()))", kNilObject },
            { "return UIMinimap.floorUp(nil)", kNilObject },
            { "return UIMinimap.floorUp(7)", "!attempt to cast a 'number' lua value to" },
            { "w:setCameraPosition('here')", "!attempt to cast a 'string' lua value to 'Position'" },
            { "w:anchorPosition(5, 1, {x = 1, y = 1, z = 7}, 1)", "!attempt to cast a 'number' lua value to" },
            { "w:setIgnoredColor({})", "!attempt to cast a 'table' lua value to 'unsigned char'" },
            // A text parameter takes what is no text as the empty text, a flag any value by its truth.
            { "return w:loadKsmm({}, {})", "false" },
        });
}

// Compares the script results with the native ones for the same input, then pins a few known
// values, so that the two sides can't agree on something wrong unnoticed.
TEST_F(MapWidgetBindingsTest, TheMinimapsTileGeometryIsTheWidgetsOwn)
{
    // The rectangle starts away from (0,0), so a result that forgets the widget's own offset would
    // show in the comparisons and lookups below.
    run("w = keep(UIMinimap.create()) w:setRect({x = 10, y = 20, width = 200, height = 160}) settle() "
        "w:setCameraPosition({x = 100, y = 100, z = 7}) w:setZoom(2)");
    const UIMinimapPtr w = global<UIMinimap>("w");
    // The camera's square, one close by, one further off, and one on another floor, which the
    // minimap does not show.
    for (const Position& pos : { Position(100, 100, 7), Position(103, 98, 7), Position(90, 110, 7), Position(100, 100, 6) }) {
        const std::string p = "{x = " + std::to_string(pos.x) + ", y = " + std::to_string(pos.y) + ", z = " + std::to_string(pos.z) + "}";
        EXPECT_EQ(eval<Point>("w:getTilePoint(" + p + ")"), w->getTilePoint(pos)) << p;
        EXPECT_EQ(eval<Rect>("w:getTileRect(" + p + ")"), w->getTileRect(pos)) << p;
    }
    EXPECT_EQ(eval<Point>("w:getTilePoint({x = 100, y = 100, z = 6})"), Point(-1, -1)) << "another floor";
    EXPECT_EQ(eval<Rect>("w:getTileRect({x = 100, y = 100, z = 7})").width(), 4 * 32) << "32 pixels a square at zoom 2, scale 4";
    // The centre of the widget, its first pixel and its last one: 10 + 200 - 1 = 209 and 20 + 160
    // - 1 = 179.
    for (const Point& point : { Point(110, 100), Point(10, 20), Point(209, 179) }) {
        const std::string p = "{x = " + std::to_string(point.x) + ", y = " + std::to_string(point.y) + "}";
        // The value is left on the Lua stack, read from the top and then popped. Without the pop
        // each turn of the loop would leave one entry behind.
        g_lua.evalExpression("w:getTilePosition(" + p + ")");
        Position fromLua;
        g_lua.readAs(-1, fromLua);
        g_lua.pop(1);
        EXPECT_EQ(fromLua, w->getTilePosition(point)) << p;
    }
}

TEST_F(MapWidgetBindingsTest, MinimapFilesAndTheMapsBaseMinimap)
{
    run("w = keep(UIMinimap.create())");
    const UIMinimapPtr w = global<UIMinimap>("w");
    // A minimap widget starts with a base minimap but without a discoverable one. The flag of
    // saveKsmm, loadKsmm and clean picks between them: true for the base, false for the
    // discoverable.
    EXPECT_FALSE(w->getDiscoverableMinimap());
    run("w:saveKsmm('/discovered', false) w:clean(false)");
    EXPECT_FALSE(w->getDiscoverableMinimap()) << "nothing to save or clean";

    run("w:createDiscoverable()");
    // Holds its own reference, so the comparison after the second call is against a living object
    // and not against an address that could have been used again.
    const MinimapPtr discoverable = w->getDiscoverableMinimap();
    ASSERT_TRUE(discoverable);
    run("w:createDiscoverable()");
    EXPECT_EQ(w->getDiscoverableMinimap(), discoverable) << "made once";

    // Saves the base minimap, which gives the loads below a file to read.
    run("w:saveKsmm('/base', true)");
    // The file does not record which minimap it came from: one saved from the base loads into
    // either.
    EXPECT_EQ(
        result("local other = keep(UIMinimap.create()) return other:loadKsmm('/base', true), other:loadKsmm('/base', false)"), "true true");
    {
        // Takes up what the failed load logs, so that the line stays within this block.
        LogCapture log;
        EXPECT_EQ(result("return w:loadKsmm('/missing', true)"), "false");
    }
    // Unlike the widget above, this one goes straight to the discoverable load, with no base load
    // or createDiscoverable before it.
    EXPECT_EQ(result("local fresh = keep(UIMinimap.create()) local loaded = fresh:loadKsmm('/base', false) "
                     "return loaded"),
        "true");

    // Making a widget does not hand its minimap to the map. That takes the explicit call on the
    // next line, and the last widget to make it is the one the map reads.
    EXPECT_NE(g_map.getBaseMinimap(), w->getBaseMinimap().get());
    run("w:updateBaseMinimap()");
    EXPECT_EQ(g_map.getBaseMinimap(), w->getBaseMinimap().get());

    run("w:setIgnoredColor(12)");
    // One script call has to reach two places, the widget's own setting and its base minimap, so
    // both are read.
    EXPECT_EQ(w->getIgnoredColor(), 12);
    EXPECT_EQ(w->getBaseMinimap()->getIgnoredColor(), 12);
}

TEST_F(MapWidgetBindingsTest, ADestroyedMinimapLeavesTheMapNoBaseMinimapOfIts)
{
    // Made without keep(), so the global w is the one reference this script holds and the widget
    // can really go away below.
    run("w = UIMinimap.create() w:updateBaseMinimap()");
    ASSERT_NE(g_map.getBaseMinimap(), nullptr);
    // The native object is released by a Lua finalizer, so dropping the global is not enough. The
    // first collection runs the finalizers and the second takes what they set free.
    run("w:destroy() w = nil collectgarbage() collectgarbage()");
    EXPECT_EQ(g_map.getBaseMinimap(), nullptr) << "the map would read a freed minimap";
}

TEST_F(MapWidgetBindingsTest, PositionAnchorsGoThroughTheMapAnchorLayoutOnly)
{
    // The child is added to the minimap first, since a position anchor is set by a parent's layout
    // for one of its children.
    run("w = keep(UIMinimap.create()) child = keep(UIWidget.create()) w:addChild(child)");
    const UIMinimapPtr w = global<UIMinimap>("w");
    {
        LogCapture log;
        // With the minimap's own layout in place the calls raise no complaint about the layout,
        // and that includes the last one, which passes nil as the widget.
        run("w:centerInPosition(child, {x = 100, y = 100, z = 7}) w:fillPosition(child, {x = 100, y = 100, z = 7}) "
            "w:anchorPosition(child, 1, {x = 100, y = 100, z = 7}, 1) w:anchorPosition(nil, 1, {x = 1, y = 1, z = 7}, 1)");
        EXPECT_FALSE(log.contains("map anchor layout")) << log.text();
    }
    {
        LogCapture log;
        // The minimap is passed as its own child here. That is refused with a message instead of
        // an anchor that would make its place depend on itself.
        run("w:fillPosition(w, {x = 100, y = 100, z = 7})");
        EXPECT_TRUE(log.contains("cannot be anchored to its own positions")) << log.text();
    }
    {
        LogCapture log;
        // Replacing the layout takes away what position anchors need. The three calls that follow
        // must each log one line and leave it at that, which is why the count is exactly 3.
        run("w:setLayout(UIVerticalLayout.create(w)) w:fillPosition(child, {x = 100, y = 100, z = 7}) "
            "w:centerInPosition(child, {x = 100, y = 100, z = 7}) w:anchorPosition(child, 1, {x = 1, y = 1, z = 7}, 1)");
        EXPECT_EQ(embr::test::count(log.text(), "is not its map anchor layout"), 3) << log.text();
    }
}

// ---- UIProgressRect ------------------------------------------------------------------------

TEST_F(MapWidgetBindingsTest, ProgressRectMembers)
{
    // There are two separate numbers: setPercent changes getPercentLeft, and setDrawPercent
    // changes getPercent. Both are held between 0 and 100, so 150 becomes 100 and -3 becomes 0.
    // The timeout is an unsigned 32-bit number, so -1 wraps to 4294967295.
    expectCases("local w = keep(UIProgressRect.create())",
        {
            { "return w:getClassName(), w:getParent(), w:getPercent(), w:getPercentLeft(), w:getTimeout()", "UIProgressRect nil 100 0 0" },
            { "w:setPercent(150) return w:getPercentLeft(), w:getPercent()", "100 100" },
            { "w:setPercent(-3) return w:getPercentLeft()", "0" },
            { "w:setPercent(37.5) return w:getPercentLeft()", "37.5" },
            { "w:setDrawPercent(-5) return w:getPercent()", "0" },
            { "w:setDrawPercent(42.5) return w:getPercent(), w:getPercentLeft()", "42.5 0" },
            { "w:setDrawPercent(101) return w:getPercent()", "100" },
            { "w:setTimeout(4294967295) return w:getTimeout()", "4294967295" },
            { "w:setTimeout(-1) return w:getTimeout()", "4294967295" },
            { "w:setTimeout(2500) return w:getTimeout()", "2500" },
            { "w:stopTimer() return w:getPercent()", "0" },
            { "w:hideText() return w:getText()", "" },
            { "return UIProgressRect.getPercent(keep(UIItem.create()))", kNilObject },
            { "return UIProgressRect.getTimeout()", kNilObject },
            { "return UIProgressRect.getTimeout(true)", "!attempt to cast a 'boolean' lua value to" },
            { "w:setPercent({})", "!attempt to cast a 'table' lua value to 'float'" },
            { "w:setTimeout({})", "!attempt to cast a 'table' lua value to 'unsigned int'" },
        });
}

// Runs two equal widgets side by side, one with its text hidden, so the difference in text after
// drawing comes from hideText and nothing else.
TEST_F(MapWidgetBindingsTest, TheTimerRunsFromCreateAndTheTextCanBeHidden)
{
    // Both get an area and the same timeout of 10000, long enough for the timer to be still
    // running when they are drawn.
    run("shown = keep(UIProgressRect.create()) hidden = keep(UIProgressRect.create()) "
        "for _, w in ipairs({shown, hidden}) do w:setRect({x = 0, y = 0, width = 32, height = 32}) w:setTimeout(10000) end "
        "hidden:hideText() settle()");
    const UIProgressRectPtr shown = global<UIProgressRect>("shown");
    const UIProgressRectPtr hidden = global<UIProgressRect>("hidden");
    EXPECT_FALSE(shown->isStopped()) << "running from construction";
    // A fifth of the timeout: time has passed, but the end is not reached.
    m_clock.advance(2000);
    {
        // drawSelf needs a painter to draw into, and this one stands in for GL. Both widgets are
        // drawn at the same moment of the clock, before their texts are read.
        RecordingPainter painter;
        shown->drawSelf(Fw::ForegroundPane);
        hidden->drawSelf(Fw::ForegroundPane);
    }
    EXPECT_FALSE(shown->getText().empty());
    EXPECT_EQ(hidden->getText(), "");

    // Stopping sets the percentage to 0 as well, and startTimer afterwards sets the same widget
    // running again.
    run("shown:stopTimer()");
    EXPECT_TRUE(shown->isStopped());
    EXPECT_EQ(eval<float>("shown:getPercent()"), 0.0f);
    run("shown:startTimer()");
    EXPECT_FALSE(shown->isStopped());
}

// ---- MapView -------------------------------------------------------------------------------

TEST_F(MapWidgetBindingsTest, MapViewMembers)
{
    // The widgets a and b carry ids, so a row can tell which of them an entry holds.
    // removeWidgetById forgets the entry but leaves the widget alive, while destroyWidgets ends
    // the widgets too. select('#', ...) counts the returned values and tells a function that
    // returns nothing from one that returns nil. Adding nil makes no entry.
    expectCases("local w = keep(UIMap.create()) local v = w:getMapView() "
                "local a = keep(UIWidget.create()) a:setId('a') local b = keep(UIWidget.create()) b:setId('b')",
        {
            { "return v:getClassName(), v:getCustomCameraPosition()", "MapView nil" },
            { "w:setCameraPosition({x = 100, y = 100, z = 7}) return v:getCustomCameraPosition()", "{x=100,y=100,z=7}" },
            // The first widget of an id stays.
            { "v:addWidget('mark', a, {x = 100, y = 100, z = 7}, 0, {x = 0, y = 0}, false) "
              "v:addWidget('mark', b, {x = 1, y = 1, z = 7}, 5, {x = 1, y = 1}, true) "
              "return v:getWidgetById('mark'):getId(), v:getWidgetById('none')",
                "a nil" },
            { "v:addWidget('mark', a, {x = 100, y = 100, z = 7}, 0, {x = 0, y = 0}, false) "
              "return select('#', v:removeWidgetById('mark')), v:getWidgetById('mark'), a:isDestroyed()",
                "0 nil false" },
            { "return select('#', v:removeWidgetById('none'))", "0" },
            { "v:addWidget('a', a, {x = 100, y = 100, z = 7}, 0, {x = 0, y = 0}, false) "
              "v:addWidget('b', b, {x = 100, y = 100, z = 7}, 0, {x = 0, y = 0}, false) "
              "v:destroyWidgets() return v:getWidgetById('a'), v:getWidgetById('b'), a:isDestroyed(), b:isDestroyed()",
                "nil nil true true" },
            { "v:addWidget('none', nil, {x = 100, y = 100, z = 7}, 0, {x = 0, y = 0}, false) return v:getWidgetById('none')", "nil" },
            { "return v:transformPositionTo2D({x = 100, y = 100, z = 7}, {x = 100, y = 100, z = 7}).x % 32", "0" },
            { "return MapView.getWidgetById(w, 'mark')", kNilObject },
            { "return MapView.destroyWidgets(nil)", kNilObject },
            { "return MapView.destroyWidgets('view')", "!attempt to cast a 'string' lua value to" },
            { "v:addWidget('x', 5, {x = 1, y = 1, z = 7}, 0, {x = 0, y = 0}, false)", "!attempt to cast a 'number' lua value to" },
            { "v:addWidget('x', a, nil, 0, {x = 0, y = 0}, false)", "!attempt to cast a 'nil' lua value to 'Position'" },
            { "return v:transformPositionTo2D({x = 1, y = 1, z = 7})", "!attempt to cast a 'nil' lua value to 'Position'" },
        });
}

// Checks the arguments of addWidget and transformPositionTo2D one by one in the native view, since
// a mixed-up order of arguments could pass the table above.
TEST_F(MapWidgetBindingsTest, TheViewsPixelsAndPinnedEntriesAreTheOnesScriptsGave)
{
    run("w = keep(UIMap.create()) v = w:getMapView() a = keep(UIWidget.create())");
    const MapViewPtr view = global<UIMap>("w")->getMapView();
    // Each pair is a position and the position it is seen from: one square aside, on another
    // floor, and the same square.
    for (const auto& [p, r] : { std::pair { Position(101, 100, 7), Position(100, 100, 7) },
             std::pair { Position(95, 103, 6), Position(100, 100, 7) }, std::pair { Position(100, 100, 7), Position(100, 100, 7) } }) {
        const auto table = [](const Position& pos) {
            return "{x = " + std::to_string(pos.x) + ", y = " + std::to_string(pos.y) + ", z = " + std::to_string(pos.z) + "}";
        };
        EXPECT_EQ(eval<Point>("v:transformPositionTo2D(" + table(p) + ", " + table(r) + ")"), view->transformPositionTo2D(p, r));
    }
    const Point centre = view->getVirtualCenterOffset();
    // Worked by hand: x is 102 - 100 = 2 squares right and one back for the floor above, y is 99 -
    // 100 = -1 and one more up. The result is 32 * (centre.x + 1) and 32 * (centre.y - 2).
    EXPECT_EQ(eval<Point>("v:transformPositionTo2D({x = 102, y = 99, z = 6}, {x = 100, y = 100, z = 7})"),
        Point(32 * (centre.x + 2 - 1), 32 * (centre.y - 1 - 1)));

    // The clock is fixed before the widgets are added, because the end of a lifetime is worked out
    // from the time of adding.
    view->setWallClock([] { return int64_t(5000); });
    // The same widget is pinned under two ids, which gives two separate records, each with its own
    // position, lifetime, offset and flag.
    run("v:addWidget('forever', a, {x = 100, y = 100, z = 7}, 0, {x = 3, y = -4}, true) "
        "v:addWidget('brief', a, {x = 101, y = 100, z = 7}, 30, {x = 0, y = 0}, false)");
    const MapView::WidgetRecord& forever = view->getWidgets().at("forever");
    EXPECT_EQ(forever.expiry, 0) << "a lifetime of 0 never ends";
    EXPECT_EQ(forever.offset, Point(3, -4));
    EXPECT_TRUE(forever.flag);
    EXPECT_EQ(forever.position, Position(100, 100, 7));
    // The time of adding plus the lifetime: 5000 + 30.
    EXPECT_EQ(view->getWidgets().at("brief").expiry, 5030);
    EXPECT_FALSE(view->getWidgets().at("brief").flag);
}

// ---- Markup --------------------------------------------------------------------------------

TEST_F(MapWidgetBindingsTest, MarkupMakesTheMapWidgetsThroughTheirCreate)
{
    // The three widgets are named by class alone, with no style in between. Fatal, because the
    // checks below look up the children by id.
    ASSERT_TRUE(loadMarkup("world",
        "UIWidget\n"
        "  id: world\n"
        "  UIMap\n"
        "    id: map\n"
        "  UIMinimap\n"
        "    id: minimap\n"
        "  UIProgressRect\n"
        "    id: progress\n"));
    // A map view and the right parent show that the widget was both fully made and placed into the
    // tree.
    EXPECT_EQ(result("local m = world:getChildById('map') return m:getClassName(), m:getMapView(), m:getParent():getId()"),
        "UIMap MapView world");
    EXPECT_EQ(result("return world:getChildById('minimap'):getClassName(), world:getChildById('progress'):getPercent()"), "UIMinimap 100");
    // The view of a map widget made from markup is registered with the map just like one made by a
    // script's create call.
    EXPECT_EQ(g_map.getFirstMapView(), global<UIMap>("world:getChildById('map')")->getMapView().get());
}

} // namespace
