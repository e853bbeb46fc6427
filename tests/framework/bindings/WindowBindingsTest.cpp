// g_window, g_graphics, g_mouse and g_ui inside the whole application, with its real window and
// GL context on the test program's own X server.
#include "framework/platform/PlatformWindow.h"
#include "framework/graphics/Graphics.h"
#include "framework/ui/UIManager.h"
#include "framework/ui/UIWidget.h"

#include "support/ApplicationWindowTest.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace embr::test {
namespace {

    // GoogleTest builds a new fixture object for each test, so the name given to the base class
    // here is the same for all the tests below.
    class WindowBindingsTest : public ApplicationWindowTest {
    protected:
        WindowBindingsTest()
            : ApplicationWindowTest("bindings_window_tests")
        {
        }
    };

    TEST_F(WindowBindingsTest, TheWindowsStateReachesScriptsAsTheWindowKeepsIt)
    {
        // These checks set the value that travelled through Lua beside the one C++ reads directly.
        // A binding tied to the wrong getter, or a Size converter that swaps width and height,
        // shows up as a difference.
        EXPECT_EQ(eval<std::string>("g_window.getPlatformType()"), "X11-GLX");
        EXPECT_TRUE(eval<bool>("g_window.isVisible()"));
        EXPECT_EQ(eval<Size>("g_window.getSize()"), g_window.getSize());
        EXPECT_EQ(eval<int>("g_window.getWidth()"), g_window.getWidth());
        EXPECT_EQ(eval<Point>("g_window.getPosition()"), g_window.getPosition());
        EXPECT_EQ(eval<Size>("g_window.getDisplaySize()"), g_window.getDisplaySize());
        EXPECT_EQ(eval<int>("g_window.getDisplayWidth()"), g_window.getDisplaySize().width());
        EXPECT_GT(eval<int>("g_window.getDisplayHeight()"), 0);
        // Keys and buttons the window never recorded, or that are none, read as not pressed.
        EXPECT_FALSE(eval<bool>("g_window.isKeyPressed(65)"));
        EXPECT_FALSE(eval<bool>("g_window.isMouseButtonPressed(99)"));
        EXPECT_FALSE(eval<bool>("g_mouse.isPressed(1)"));
    }

    TEST_F(WindowBindingsTest, AResizeFromAScriptRunsTheWindowsOwnOperation)
    {
        // The window refuses a size below its minimum, which the script lowers first.
        run("g_window.setMinimumSize({ width = 600, height = 400 }) g_window.resize({ width = 700, height = 500 })");
        // An X server answers a resize request with a later event, so the new size is awaited
        // instead of read once. The assertion ends the test on failure, because the root widget
        // checks below rest on the 700 reached here. The streamed size is evaluated only when the
        // wait fails.
        ASSERT_TRUE(pollUntil([] { return eval<int>("g_window.getWidth()") == 700 && eval<int>("g_window.getHeight()") == 500; }))
            << eval<std::string>("sizetostring(g_window.getSize())");
        // The widget tree has to follow the window, and it gets a wait of its own, so the two need
        // not change in the same poll.
        EXPECT_TRUE(pollUntil([] { return g_ui.getRootWidget()->getWidth() == 700; }));
        EXPECT_EQ(eval<int>("g_ui.getRootWidget():getWidth()"), 700);
        run("g_window.setTitle('Scripted title')");
        run("g_window.setClipboardText('copied text')");
        EXPECT_EQ(eval<std::string>("g_window.getClipboardText()"), "copied text");
    }

    TEST_F(WindowBindingsTest, TheGraphicsContextAnswersScripts)
    {
        EXPECT_EQ(eval<std::string>("g_graphics.getVendor()"), g_graphics.getVendor());
        EXPECT_EQ(eval<std::string>("g_graphics.getRenderer()"), g_graphics.getRenderer());
        EXPECT_FALSE(eval<std::string>("g_graphics.getVersion()").empty());
        EXPECT_EQ(eval<Size>("g_graphics.getViewportSize()"), g_graphics.getViewportSize());
        EXPECT_EQ(eval<int>("g_graphics.getPainterEngine()"), g_graphics.getPainterEngine());
        // The engine number goes out to the script and back in as an argument, so the engine in
        // use must also be reported as available.
        EXPECT_TRUE(eval<bool>("g_graphics.isPainterEngineAvailable(g_graphics.getPainterEngine())"));
        // The viewport size is the window's, whatever part of it is drawn into.
        run("g_graphics.setViewportRect(0, 0, 100, 50)");
        EXPECT_EQ(eval<Size>("g_graphics.getViewportSize()"), g_window.getSize());
        // Both values are set and read back, so a getter that gave a constant would fail one of
        // the two checks.
        run("g_graphics.setShouldUseShaders(false)");
        EXPECT_FALSE(eval<bool>("g_graphics.shouldUseShaders()"));
        run("g_graphics.setShouldUseShaders(true)");
        EXPECT_TRUE(eval<bool>("g_graphics.shouldUseShaders()"));
    }

    TEST_F(WindowBindingsTest, PreloadingAMissingTextureLogsTheLoadersErrorAndReturnsNothing)
    {
        // The capture has to exist before the preload, or the loader's message would be written
        // before anything collects it.
        LogCapture out;
        // In Lua, select('#', ...) counts its arguments. It gives 0 for a call that returns
        // nothing but 1 for a call that returns nil, which a plain comparison with nil could not
        // tell apart.
        EXPECT_EQ(eval<int>("select('#', g_textures.preload('/absent.png'))"), 0);
        EXPECT_TRUE(out.contains("absent.png")) << out.text();
    }

    TEST_F(WindowBindingsTest, TheRootWidgetIsTheManagersOwn)
    {
        // Lua compares objects by identity unless an __eq metamethod says otherwise, so two
        // separate calls must yield values that a script can compare.
        EXPECT_TRUE(eval<bool>("g_ui.getRootWidget() == g_ui.getRootWidget()"));
        EXPECT_EQ(eval<UIWidgetPtr>("g_ui.getRootWidget()"), g_ui.getRootWidget());
        EXPECT_FALSE(eval<bool>("g_ui.isMouseGrabbed()"));
        EXPECT_FALSE(eval<bool>("g_ui.isKeyboardGrabbed()"));
        // Here the state travels the other way: the script sets it and C++ reads it.
        run("g_ui.setDebugBoxesDrawing(true)");
        EXPECT_TRUE(g_ui.isDrawingDebugBoxes());
    }

} // namespace
} // namespace embr::test
