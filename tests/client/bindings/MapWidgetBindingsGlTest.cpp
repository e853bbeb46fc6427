// The map widget and its view set up and drawn through the script API on a real GL context (Mesa
// under Xvfb) over grounds put on g_map here, the pixels read back: drawSelf's frame in the
// foreground pane and the map in the background one, and the view's pinned widgets placed, hidden
// and dropped as the map is drawn.
#include "framework/graphics/PainterShaderProgram.h"

#include "client/things/ShaderManager.h"
#include "client/objects/Creature.h"
#include "client/objects/Item.h"
#include "client/map/Map.h"
#include "client/map/MapView.h"
#include "client/widgets/UIMap.h"

#include "WidgetBindingsGlFixture.h"

#include <gtest/gtest.h>

using namespace embr::test;

namespace {

using Fixture = WidgetBindingsFixture;

const Rgba kBlack = rgba(0, 0, 0);
const Rgba kGreen = rgba(0, 255, 0);
const Rgba kClear = rgba(0, 0, 0, 0);

class MapWidgetBindingsGlTest : public WidgetBindingsGlTest {
protected:
    void SetUp() override
    {
        WidgetBindingsGlTest::SetUp();
        // Without a Lua state the rest of the set-up cannot run; TearDown makes the same check
        // before it undoes anything.
        if (!m_lua || HasFatalFailure())
            return;
        ::Creature::setMapAccess(&g_map);
        // g_map is shared by the whole process, so squares left by another test are removed before
        // the new ones are laid.
        g_map.clean();
        g_map.setCentralPosition(kCamera);
        g_map.setLight(Light { 255, 215 });
        // Lays 29 by 29 squares of one ground around the camera, so every point of the map
        // rectangle that is read back shows the same colour.
        for (int dy = -14; dy <= 14; ++dy)
            for (int dx = -14; dx <= 14; ++dx)
                g_map.addThing(Item::create(Fixture::Ground), Position(kCamera.x + dx, kCamera.y + dy, kCamera.z), -1);
        // 760 x 640 with a padding of 10 and a green background: the map rectangle is (11, 11) to
        // (748, 628), its frame one pixel around that.
        run("w = keep(UIMap.create()) w:setBackgroundColor({r = 0, g = 255, b = 0, a = 255}) w:setPadding(10) "
            "w:setRect({x = 0, y = 0, width = 760, height = 640}) settle() w:setCameraPosition({x = 100, y = 100, z = 7})");
    }

    void TearDown() override
    {
        if (m_lua) {
            g_map.clean();
            g_map.setCentralPosition(Position());
            g_map.setLight(Light());
            // Clears the access only if it still points to this map, so a different one set in the
            // meantime is left alone.
            if (::Creature::getMapAccess() == &g_map)
                ::Creature::setMapAccess(nullptr);
        }
        WidgetBindingsGlTest::TearDown();
    }

    // The map's picture replaces the alpha under it with the frame buffer's.
    static Rgba colourAt(int x, int y)
    {
        // Sets the alpha to 255 so that a pixel can be compared with an opaque colour by its red,
        // green and blue alone.
        Rgba p = pixel(x, y);
        p.a = 255;
        return p;
    }

    static inline const Position kCamera { 100, 100, 7 };
};

TEST_F(MapWidgetBindingsGlTest, DrawSelfFramesTheMapInTheForegroundAndDrawsItInTheBackground)
{
    const UIMapPtr w = global<UIMap>("w");
    // The pixel positions below rest on this rectangle. Its corners are inclusive: 10 of padding
    // and 1 of frame give 11, and 760 - 1 - 10 - 1 gives 748, just as 640 gives 628.
    ASSERT_EQ(w->getMapRect(), Rect(Point(11, 11), Point(748, 628)));
    frame(w, Fw::ForegroundPane, "w:drawSelf(1)");
    EXPECT_EQ(pixel(5, 5), kGreen) << "the widget's own background";
    // Two opposite corners and a point on the top and left sides, all on the one-pixel ring just
    // outside the map rectangle.
    for (const Point& edge : { Point(10, 10), Point(749, 629), Point(300, 10), Point(10, 300) })
        EXPECT_EQ(pixel(edge.x, edge.y), kBlack) << edge;
    EXPECT_EQ(pixel(380, 320), kClear) << "the map's hole: no map in this pane";

    frame(w, Fw::BackgroundPane, "w:drawSelf(2)");
    // The first and last pixels of the rectangle and one near its middle, so a map drawn too small
    // or shifted is noticed.
    for (const Point& inside : { Point(11, 11), Point(380, 320), Point(748, 628) })
        EXPECT_EQ(colourAt(inside.x, inside.y), rgbaOf(Fixture::itemColour(Fixture::Ground))) << inside;
    EXPECT_EQ(pixel(5, 5), rgba(0, 0, 255)) << "no background in this pane";

    // 3 combines the values 1 and 2 used above, so the frame and the map are drawn in one pass.
    frame(w, Fw::BothPanes, "w:drawSelf(3)");
    EXPECT_EQ(pixel(10, 10), kBlack);
    EXPECT_EQ(colourAt(380, 320), rgbaOf(Fixture::itemColour(Fixture::Ground))) << "no hole when both panes draw at once";
}

TEST_F(MapWidgetBindingsGlTest, PinnedWidgetsFollowTheirSquaresAsTheMapIsDrawn)
{
    // All four widgets start hidden at the same place, so any that is visible or moved later was
    // changed by the drawing. Only the square, the lifetime and the offset differ between them.
    run("v = w:getMapView() "
        "here = keep(UIWidget.create()) east = keep(UIWidget.create()) above = keep(UIWidget.create()) brief = keep(UIWidget.create()) "
        "for _, p in ipairs({here, east, above, brief}) do g_ui.getRootWidget():addChild(p) "
        "p:setRect({x = 0, y = 0, width = 4, height = 4}) p:setVisible(false) end "
        "v:addWidget('here', here, {x = 100, y = 100, z = 7}, 0, {x = 0, y = 0}, false) "
        "v:addWidget('east', east, {x = 101, y = 100, z = 7}, 0, {x = 0, y = 0}, false) "
        "v:addWidget('above', above, {x = 100, y = 100, z = 6}, 0, {x = 0, y = 0}, false) "
        "v:addWidget('brief', brief, {x = 100, y = 100, z = 7}, 10, {x = 0, y = 3}, false) settle()");
    const MapViewPtr view = global<UIMap>("w")->getMapView();
    frame(global<UIMap>("w"), Fw::BackgroundPane, "w:drawSelf(2)");
    // The widget on floor 6 stays hidden because the camera is on floor 7.
    EXPECT_EQ(m_lua->result("return here:isVisible(), east:isVisible(), above:isVisible(), brief:isVisible()"), "true true false true");
    const Rect here = global<UIWidget>("here")->getRect();
    const Rect east = global<UIWidget>("east")->getRect();
    // Only a lower limit of 16 pixels is asked for, so the test does not depend on the exact size
    // of a drawn square.
    EXPECT_GT(east.left(), here.left() + 16) << "a square to the east";
    EXPECT_EQ(east.top(), here.top());
    EXPECT_GT(global<UIWidget>("brief")->getRect().top(), here.top()) << "moved by its offset";
    EXPECT_TRUE(Rect(Point(11, 11), Point(748, 628)).intersects(here)) << "over the map rectangle";

    // Past its lifetime an entry goes at the next draw; a lifetime of 0 stays.
    view->setWallClock([] { return kEpochMs / 1000 + 3600; });
    // The clock now stands 3600 seconds on, far past the lifetime of 10. The view drops its entry
    // for `brief`, but the widget itself is not destroyed and still belongs to its parent.
    frame(global<UIMap>("w"), Fw::BackgroundPane, "w:drawSelf(2)");
    EXPECT_EQ(m_lua->result("return v:getWidgetById('brief'), v:getWidgetById('here'):isVisible(), brief:isDestroyed()"), "nil true false");
}

TEST_F(MapWidgetBindingsGlTest, TheMapShaderIsTheOneShownWhileAnotherWaitsForItsFade)
{
    // A local object, so its destructor also cleans up when an ASSERT leaves the test early.
    struct Shaders {
        Shaders() { g_shaders.init(); }
        ~Shaders()
        {
            // The painter lets go of its program before the manager that made it is shut down.
            g_painter->setShaderProgram(nullptr);
            g_shaders.terminate();
        }
    } shaders;
    // The item shader merely serves as a second program that can be told apart from the first.
    run("first = g_shaders.getDefaultMapShader() second = g_shaders.getDefaultItemShader()");
    const PainterShaderProgramPtr first = m_lua->eval<PainterShaderProgramPtr>("first");
    const PainterShaderProgramPtr second = m_lua->eval<PainterShaderProgramPtr>("second");
    ASSERT_TRUE(first && second) << "the shader manager made no programs on this context";
    auto shown = [&] { return m_lua->eval<PainterShaderProgramPtr>("w:getMapShader()"); };

    run("w:setMapShader(first, 0, 0)");
    EXPECT_EQ(shown(), first) << "no fade: at once";
    // No time passes between this call and the check, so the 0.5 fade-out cannot have finished and
    // the first shader is still shown.
    run("w:setMapShader(second, 0.5, 0.5)");
    EXPECT_EQ(shown(), first) << "a fade-out with a shader shown queues the new one";
    // Clearing without a fade takes effect at once, and the shader that was waiting does not step
    // in.
    run("w:setMapShader(nil, 0, 0)");
    EXPECT_EQ(shown(), nullptr);
    // The same fade-out of 0.5 as before, but with no shader on show there is nothing to fade, so
    // the new one appears immediately.
    run("w:setMapShader(second, 0.5, 0)");
    EXPECT_EQ(shown(), second) << "nothing shown: no fade to wait for";
    EXPECT_EQ(m_lua->result("return w:getMapShader():getClassName()"), "PainterShaderProgram");
}

} // namespace
