// The text edit inside the whole application with its real window: the CLIPBOARD shared with
// another program (xclip) on the test's own X server, an owner that never answers, the "text"
// mouse cursor while hovered, and keys typed through XTest.
#include "framework/core/Clock.h"
#include "framework/core/GraphicalApplication.h"
#include "framework/core/InputEvent.h"
#include "framework/core/ResourceManager.h"
#include "framework/luaengine/LuaInterface.h"
#include "framework/platform/PlatformWindow.h"
#include "framework/platform/x11/X11Window.h"
#include "framework/graphics/PngEncoder.h"
#include "framework/input/Mouse.h"
#include "framework/ui/UIManager.h"
#include "framework/ui/UITextEdit.h"
#include "framework/bindings/FrameworkBindings.h"

#include "support/DispatcherScope.h"
#include "support/TempDir.h"
#include "support/X11TestSession.h"

#include <X11/keysym.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

namespace embr::test {
namespace {

    class UITextEditWindow : public X11DisplayTest {
    protected:
        void SetUp() override
        {
            X11DisplayTest::SetUp();
            if (IsSkipped() || HasFatalFailure())
                return;
            ASSERT_TRUE(programExists("xclip")) << "xclip is not installed: the clipboard's other program is missing";
            app.setScriptApiRegistration(&registerFrameworkBindings);
            app.init({ "ui_window_tests" });
            g_lua.declareClass(UITextEditPtr(new UITextEdit)->getClassName(), "UIWidget");
            g_window.show();
            ASSERT_TRUE(pollUntil([] { return g_window.isVisible(); })) << "the window was never shown";
            edit = UITextEditPtr(new UITextEdit);
            edit->setId("edit");
            g_ui.getRootWidget()->addChild(edit);
            edit->setRect(Rect(10, 10, 200, 20));
            g_ui.getRootWidget()->focusChild(edit, Fw::ActiveFocusReason);
        }

        void TearDown() override
        {
            if (edit) {
                edit->destroy();
                edit = nullptr;
            }
            if (g_lua.isInitialized()) {
                while (g_mouse.isCursorChanged())
                    g_mouse.popCursor("");
                g_window.hide();
                app.deinit();
                app.terminate();
            }
            X11DisplayTest::TearDown();
        }

        bool pollUntil(const std::function<bool()>& done)
        {
            return waitUntil(done, [this] { app.poll(); });
        }

        static void press(int key, int modifiers)
        {
            InputEvent event(Fw::KeyPressInputEvent);
            event.keyCode = static_cast<uint8_t>(key);
            event.keyboardModifiers = modifiers;
            g_ui.inputEvent(event);
        }

        // Another program owning the clipboard with these bytes, until the result goes.
        std::unique_ptr<BackgroundProcess> copyElsewhere(const std::string& bytes)
        {
            auto owner = std::make_unique<BackgroundProcess>(
                std::vector<std::string> { "xclip", "-selection", "clipboard", "-i", "-quiet" }, bytes);
            // Until then the clipboard may still be ours from an earlier copy.
            Display* display = user->display();
            const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
            EXPECT_TRUE(waitUntil([&] {
                const ::Window owner = XGetSelectionOwner(display, clipboard);
                return owner != 0 && owner != nativeWindow();
            })) << "xclip never took the clipboard";
            return owner;
        }

        // What another program pastes.
        std::string pasteElsewhere()
        {
            return runProcess({ "xclip", "-selection", "clipboard", "-o" }, "", [this] { app.poll(); }).output;
        }

        ::Window nativeWindow() const { return static_cast<::Window>(static_cast<X11Window&>(g_window).getNativeWindow()); }

        DispatcherScope dispatcher;
        TempDir writeDir;
        GraphicalApplication app;
        UITextEditPtr edit;
    };

    TEST_F(UITextEditWindow, CopyAndPasteGoThroughTheRealClipboard)
    {
        // Latin-1 in the edit, UTF-8 on the selection.
        edit->setText("caf\xe9 au lait");
        edit->setSelection(0, 4);
        press(Fw::KeyC, Fw::KeyboardCtrlModifier);
        EXPECT_EQ(pasteElsewhere(), "caf\xc3\xa9");

        edit->setText("");
        {
            auto owner = copyElsewhere("one\r\ntwo\tthree");
            press(Fw::KeyV, Fw::KeyboardCtrlModifier);
        }
        EXPECT_EQ(edit->getText(), "one two    three");

        {
            // Pasted accented letters are refused like typed ones.
            auto owner = copyElsewhere("na\xc3\xafve");
            press(Fw::KeyV, Fw::KeyboardCtrlModifier);
        }
        EXPECT_EQ(edit->getText(), "one two    three");

        edit->selectAll();
        press(Fw::KeyX, Fw::KeyboardCtrlModifier);
        EXPECT_EQ(edit->getText(), "");
        EXPECT_EQ(g_window.getClipboardText(), "one two    three");
        EXPECT_EQ(pasteElsewhere(), "one two    three");
    }

    TEST_F(UITextEditWindow, HiddenTextNeverReachesTheClipboard)
    {
        {
            auto owner = copyElsewhere("before");
            edit->setText("secret");
            edit->setTextHidden(true);
            edit->selectAll();
            press(Fw::KeyC, Fw::KeyboardCtrlModifier);
            press(Fw::KeyX, Fw::KeyboardCtrlModifier);
            EXPECT_EQ(pasteElsewhere(), "before");
        }
        EXPECT_EQ(edit->getText(), "secret");
    }

    TEST_F(UITextEditWindow, PastedTextFromAnyProgramEndsInTheRulesOfAppendText)
    {
        struct Case {
            std::string clipboard;
            std::string result;
        };
        const Case cases[] = {
            { std::string("a\x01\x00z", 4), "az" }, // the clipboard's conversion drops the control bytes
            { "\xff\xfe broken", "" },
            { "line\r\n", "line " },
        };
        for (const Case& c : cases) {
            edit->setText("");
            auto owner = copyElsewhere(c.clipboard);
            press(Fw::KeyV, Fw::KeyboardCtrlModifier);
            if (!c.result.empty())
                EXPECT_TRUE(edit->getText() == c.result)
                    << "pasted from '" << c.clipboard << "': " << ::testing::PrintToString(edit->getText());
            for (const char byte : edit->getText())
                EXPECT_LT(static_cast<uint8_t>(byte), 128u) << "pasted from '" << c.clipboard << "'";
        }

        // A megabyte over a limit is refused whole; without a limit it goes in.
        const std::string large(1 << 20, 'm');
        auto owner = copyElsewhere(large);
        edit->setText("");
        edit->setMaxLength(100);
        press(Fw::KeyV, Fw::KeyboardCtrlModifier);
        EXPECT_EQ(edit->getText(), "");
        edit->setMaxLength(0);
        press(Fw::KeyV, Fw::KeyboardCtrlModifier);
        EXPECT_EQ(edit->getText().size(), large.size());
    }

    TEST_F(UITextEditWindow, AnOwnerThatNeverAnswersDoesNotStallThePaste)
    {
        // The user's connection takes the clipboard and never answers a request for it.
        Display* display = user->display();
        const ::Window silent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False), silent, CurrentTime);
        XSync(display, False);
        ASSERT_TRUE(user->clipboardOwned());

        edit->setText("kept");
        const auto start = std::chrono::steady_clock::now();
        press(Fw::KeyV, Fw::KeyboardCtrlModifier);
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(edit->getText(), "kept");
        EXPECT_LT(waited, std::chrono::seconds(5)) << "the request must time out";
        XDestroyWindow(display, silent);
        XSync(display, False);
    }

    TEST_F(UITextEditWindow, TheTextCursorShowsWhileHovered)
    {
        std::vector<uint8_t> pixels(32 * 32 * 4, 255);
        std::ostringstream png;
        ASSERT_TRUE(savePng(png, 32, 32, pixels.data()));
        ASSERT_TRUE(g_resources.setWriteDir(writeDir.path()));
        ASSERT_TRUE(g_resources.addSearchPath(writeDir.path()));
        ASSERT_TRUE(g_resources.writeEncodedFileContents("/text.efx", png.str()));
        g_mouse.addCursor("text", "/text.efx", Point(3, 3));
        g_mouse.addCursor("busy", "/text.efx", Point(5, 5));

        edit->onHoverChange(true);
        EXPECT_TRUE(g_mouse.isCursorChanged());
        edit->onHoverChange(false);
        EXPECT_FALSE(g_mouse.isCursorChanged()) << "popped on leave";

        // Another pushed cursor wins; leaving pops only "text", which is not there.
        ASSERT_TRUE(g_mouse.pushCursor("busy"));
        edit->onHoverChange(true);
        edit->onHoverChange(false);
        EXPECT_TRUE(g_mouse.isCursorChanged());
        g_mouse.popCursor("busy");
        EXPECT_FALSE(g_mouse.isCursorChanged());

        edit->setChangeCursorImage(false);
        edit->onHoverChange(true);
        EXPECT_FALSE(g_mouse.isCursorChanged());
    }

    TEST_F(UITextEditWindow, KeysTypedThroughTheWindowReachTheEdit)
    {
        edit->setText("x");
        edit->setCursorPos(-1);
        // Without a window manager the keyboard follows the pointer: into the window with it.
        int x = 0;
        int y = 0;
        ::Window child;
        XTranslateCoordinates(user->display(), nativeWindow(), DefaultRootWindow(user->display()), 20, 15, &x, &y, &child);
        user->movePointer(x, y);
        ASSERT_TRUE(pollUntil([this] { return g_ui.getHoveredWidget() == edit; })) << "the pointer never reached the edit";
        user->tap(XK_a);
        user->tap(XK_BackSpace);
        user->tap(XK_b);
        EXPECT_TRUE(pollUntil([this] { return edit->getText() == "xb"; })) << edit->getText();
    }

} // namespace
} // namespace embr::test
