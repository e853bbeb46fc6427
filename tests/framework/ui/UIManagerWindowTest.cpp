// g_ui inside the whole application, with its real window on the test program's own X server:
// pointer and keys sent with XTest, the tree drawn and read back.
#include "framework/util/Color.h"
#include "framework/platform/x11/X11Window.h"
#include "framework/graphics/Painter.h"
#include "framework/ui/UIManager.h"
#include "framework/ui/UIWidget.h"

#include "support/ApplicationWindowTest.h"

#include <GL/glew.h>

#include <X11/keysym.h>

#include <string>

namespace embr::test {
namespace {

    // Input and resizes pass through the X server and arrive some time later. Tests therefore wait
    // with pollUntil() before they check a result.
    class UIManagerWindow : public ApplicationWindowTest {
    protected:
        UIManagerWindow()
            : ApplicationWindowTest("ui_window_tests")
        {
        }

        // The resize callback joins all its arguments with blanks: old width, old height, new
        // width, new height. Since resize notes may come before a test's own, the tests search the
        // notes for a part instead of comparing the whole.
        void setUpApplication() override
        {
            run("events = {} function note(text) events[#events + 1] = text end\n"
                "g_ui.onWindowResize = function(...) note('resize ' .. table.concat({ ... }, ' ')) end\n");
        }

        static std::string notes() { return eval<std::string>("table.concat(events, ',')"); }

        ::Window nativeWindow() const { return static_cast<::Window>(static_cast<X11Window&>(g_window).getNativeWindow()); }

        // Moves the real pointer to a point of the window's client area.
        void pointAt(const Point& pos)
        {
            int x = 0;
            int y = 0;
            ::Window child;
            // The pointer is moved in coordinates of the root window, so the client point is
            // shifted by the window's place on the screen. With the client area at (100, 50), the
            // point (25, 25) becomes (125, 75).
            XTranslateCoordinates(user->display(), nativeWindow(), DefaultRootWindow(user->display()), pos.x, pos.y, &x, &y, &child);
            user->movePointer(x, y);
        }

        // A panel with a button in it, each a Lua global of its id.
        UIWidgetPtr makeTree()
        {
            // The button's rect is in window coordinates like the panel's. The panel spans 10 to
            // 69 and the button 20 to 39, so (12, 12) shows the panel alone and (30, 30) the
            // button.
            const UIWidgetPtr panel(new UIWidget);
            panel->setId("panel");
            panel->setRect(Rect(10, 10, 60, 60));
            panel->setBackgroundColor(Color(1.0f, 0.0f, 0.0f, 1.0f));
            const UIWidgetPtr button(new UIWidget);
            button->setId("button");
            button->setRect(Rect(20, 20, 20, 20));
            button->setBackgroundColor(Color(0.0f, 0.0f, 1.0f, 1.0f));
            g_ui.getRootWidget()->addChild(panel);
            panel->addChild(button);
            // The globals let a test's Lua code attach callbacks by name, so makeTree() has to run
            // before such code.
            for (const UIWidgetPtr& w : { panel, button }) {
                g_lua.pushLuaObject(w);
                g_lua.setGlobal(w->getId());
            }
            return panel;
        }
    };

    TEST_F(UIManagerWindow, RealPointerAndKeysReachTheWidgetsLuaCallbacks)
    {
        makeTree();
        run("button.onClick = function(self, p) note('click ' .. p.x .. ':' .. p.y) return true end\n"
            "button.onHoverChange = function(self, h) note('hover ' .. tostring(h)) end\n"
            "");
        pointAt(Point(25, 25));
        // A click carries no target and lands wherever the pointer is. Clicking before the hover
        // has arrived could miss the button, so the test stops here if it never does.
        ASSERT_TRUE(pollUntil([] { return g_ui.getHoveredWidget() && g_ui.getHoveredWidget()->getId() == "button"; }))
            << "the pointer never reached the button";
        user->click(1);
        ASSERT_TRUE(pollUntil([] { return notes().find("click") != std::string::npos; })) << notes();
        // Showing the window may have resized it first.
        EXPECT_NE(notes().find("hover true,click 25:25"), std::string::npos) << notes();
        EXPECT_FALSE(app.isOnInputEvent());

        const UIWidgetPtr button = g_ui.getRootWidget()->recursiveGetChildById("button");
        // Key text goes to the keyboard receiver, which is the root until a widget grabs it.
        // Without the grab the button would not hear the tap.
        button->grabKeyboard();
        run("button.onKeyText = function(self, t) note('text ' .. t) return true end");
        user->tap(XK_a);
        EXPECT_TRUE(pollUntil([] { return notes().find("text a") != std::string::npos; })) << notes();
    }

    TEST_F(UIManagerWindow, AResizeResizesTheRootAndTellsTheScripts)
    {
        // The old size is taken first because the callback reports both. From 640 x 480 the
        // expected note would be "resize 640 480 700 500".
        const Size before = g_window.getSize();
        EXPECT_EQ(g_ui.getRootWidget()->getSize(), before);
        // A scale left by the scripts: the resize puts the root back at its natural scale.
        g_ui.getRootWidget()->applyPreciseScale(TSize<float>(50.0f, 50.0f), false);
        XResizeWindow(user->display(), nativeWindow(), 700, 500);
        // XResizeWindow() only queues the request in this connection's buffer. Without the flush
        // it could stay there while pollUntil() waits for its effect.
        XFlush(user->display());
        const std::string expected = "resize " + std::to_string(before.width()) + " " + std::to_string(before.height()) + " 700 500";
        EXPECT_TRUE(pollUntil([&] { return notes().find(expected) != std::string::npos; })) << notes();
        // The root is checked only after the note has arrived, since before that the resize may
        // not have been handled.
        EXPECT_EQ(g_ui.getRootWidget()->getSize(), Size(700, 500));
        EXPECT_EQ(g_ui.getRootWidget()->getPreciseScale(), TSize<float>(100.0f, 100.0f));
    }

    // The same tree is drawn over black for two panes. With both panes the colours show; with the
    // background pane alone all three points stay black, so the tree adds nothing there.
    TEST_F(UIManagerWindow, RenderDrawsTheTreeInTheForegroundPaneOnly)
    {
        makeTree();
        const Size size = g_window.getSize();
        const auto pixelAt = [&](int x, int y) {
            uint8_t pixel[4] = {};
            // OpenGL counts rows from the bottom, the widgets from the top. In a window 480 high,
            // y = 12 is read from row 467.
            glReadPixels(x, size.height() - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
            // Packs the bytes as 0xRRGGBB and leaves alpha out, so opaque red gives 0xff0000. Each
            // byte is widened before it is shifted.
            return (static_cast<uint32_t>(pixel[0]) << 16) | (static_cast<uint32_t>(pixel[1]) << 8) | pixel[2];
        };
        for (const auto& [pane, panel, button] :
            { std::tuple { Fw::BothPanes, 0xff0000u, 0x0000ffu }, std::tuple { Fw::BackgroundPane, 0u, 0u } }) {
            g_painter->beginRender();
            g_painter->clear(Color(0.0f, 0.0f, 0.0f, 1.0f));
            g_ui.render(pane);
            g_painter->endRender();
            g_painter->flush();
            EXPECT_EQ(pixelAt(12, 12), panel) << pane;
            EXPECT_EQ(pixelAt(30, 30), button) << pane;
            // This point lies outside the panel and must keep the clear colour in both rounds.
            EXPECT_EQ(pixelAt(100, 100), 0u) << pane;
        }
    }

} // namespace
} // namespace embr::test
