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

#include <X11/Xatom.h>
#include <X11/keysym.h>

#include <atomic>
#include <chrono>
#include <poll.h>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace embr::test {
namespace {

    // A clipboard owner of the test's own, on a connection and a thread of its own: it answers
    // every request for text with an incremental transfer and then sends one byte per increment,
    // each half a second after the reader asked for it, so that every answer comes in time and
    // the whole never ends. It gives up after 40 bytes so that a reader without a deadline fails
    // instead of hanging the test.
    class TricklingOwner {
    public:
        // The claim is made on the calling thread, and XSync returns only after the server has
        // processed it, so the clipboard is taken before serve() starts. If the connection fails,
        // m_display stays null, no thread starts and valid() returns false. The connection is
        // never used by two threads at once: the constructor finishes with it before the thread
        // starts, and the destructor touches it only after the join.
        explicit TricklingOwner(const char* displayName)
            : m_display(XOpenDisplay(displayName))
        {
            if (!m_display)
                return;
            m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
            XSetSelectionOwner(m_display, XInternAtom(m_display, "CLIPBOARD", False), m_window, CurrentTime);
            XSync(m_display, False);
            m_thread = std::thread([this] { serve(); });
        }
        // The thread is joined before the window and the connection go, because serve() uses both
        // until it returns. Its 20 ms poll keeps that wait short even when no event arrives.
        ~TricklingOwner()
        {
            m_stop = true;
            if (m_thread.joinable())
                m_thread.join();
            if (m_display) {
                XDestroyWindow(m_display, m_window);
                XCloseDisplay(m_display);
            }
        }
        TricklingOwner(const TricklingOwner&) = delete;
        TricklingOwner& operator=(const TricklingOwner&) = delete;

        bool valid() const { return m_display != nullptr; }
        int bytesSent() const { return m_sent; }

    private:
        // Each request is answered with an INCR announcement. Every time the reader deletes the
        // property, one byte falls due half a second later. An incremental transfer ends with an
        // empty property, which is never written here, so the reader sees no end. The 40 bytes
        // take at least 40 x 0.5 = 20 seconds, far beyond the limit the test allows.
        void serve()
        {
            const Atom incr = XInternAtom(m_display, "INCR", False);
            const Atom utf8 = XInternAtom(m_display, "UTF8_STRING", False);
            ::Window requestor = 0;
            Atom property = 0;
            // The maximum time point means that no byte is scheduled, since the clock never
            // reaches it.
            auto due = std::chrono::steady_clock::time_point::max();
            while (!m_stop && m_sent < 40) {
                pollfd fd { ConnectionNumber(m_display), POLLIN, 0 };
                // The time-out lets the loop look at m_stop and at the due time while the server
                // is silent.
                poll(&fd, 1, 20);
                // The queue is drained whatever poll() returned: Xlib may already have read events
                // from the socket, and poll() would not report those.
                while (XPending(m_display) > 0) {
                    XEvent event;
                    XNextEvent(m_display, &event);
                    if (event.type == SelectionRequest) {
                        const XSelectionRequestEvent& request = event.xselectionrequest;
                        requestor = request.requestor;
                        property = request.property;
                        // The server reports property changes on another client's window only to
                        // clients that select them. This has to come before the announcement, or
                        // the reader's first deletion could be missed and no byte would ever be
                        // sent.
                        XSelectInput(m_display, requestor, PropertyChangeMask);
                        // Xlib takes data of format 32 as an array of long, even where long has 64
                        // bits, so the variable must be a long. The value announces a lower bound
                        // on the size, which this owner never delivers.
                        const long size = 1000;
                        XChangeProperty(
                            m_display, requestor, property, incr, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&size), 1);
                        // The reader learns from this event that the property is ready. Selection,
                        // target and time are copied from the request so that the reader can match
                        // the answer to it. The target is not examined, so each one gets the same
                        // incremental answer.
                        XEvent reply {};
                        reply.xselection.type = SelectionNotify;
                        reply.xselection.requestor = requestor;
                        reply.xselection.selection = request.selection;
                        reply.xselection.target = request.target;
                        reply.xselection.property = property;
                        reply.xselection.time = request.time;
                        XSendEvent(m_display, requestor, False, NoEventMask, &reply);
                        XFlush(m_display);
                    } else if (event.type == PropertyNotify && event.xproperty.window == requestor && event.xproperty.atom == property
                        && event.xproperty.state == PropertyDelete) {
                        // Deleting the property is the reader's way of asking for the next piece;
                        // the first deletion is that of the INCR announcement itself. The owner's
                        // own writes come back as PropertyNewValue and do not pass the condition
                        // above.
                        due = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
                    }
                }
                if (std::chrono::steady_clock::now() >= due) {
                    // Cleared before the write so that one deletion yields exactly one byte; the
                    // next byte waits for the next deletion.
                    due = std::chrono::steady_clock::time_point::max();
                    XChangeProperty(
                        m_display, requestor, property, utf8, 8, PropModeReplace, reinterpret_cast<const unsigned char*>("z"), 1);
                    XFlush(m_display);
                    ++m_sent;
                }
            }
        }

        Display* m_display;
        ::Window m_window = 0;
        std::thread m_thread;
        // The flag and the counter are the two values that cross threads while serve() runs, hence
        // atomics.
        std::atomic<bool> m_stop { false };
        std::atomic<int> m_sent { 0 };
    };

    // Runs the application with its window on the test's X server, while the base class's user
    // connection plays another client. Keys sent with press() skip the server and act at once;
    // whatever comes through the window needs pollUntil() to be processed.
    class UITextEditWindow : public X11DisplayTest {
    protected:
        void SetUp() override
        {
            X11DisplayTest::SetUp();
            // GoogleTest calls TearDown even after a skipped or failed SetUp, so TearDown checks
            // edit and g_lua before it uses them.
            if (IsSkipped() || HasFatalFailure())
                return;
            ASSERT_TRUE(programExists("xclip")) << "xclip is not installed: the clipboard's other program is missing";
            app.setScriptApiRegistration(&registerFrameworkBindings);
            app.init({ "ui_window_tests" });
            // The temporary edit exists only to supply the class name.
            g_lua.declareClass(UITextEditPtr(new UITextEdit)->getClassName(), "UIWidget");
            g_window.show();
            // Showing a window is asynchronous in X, so the application has to process events
            // until the window reports itself visible.
            ASSERT_TRUE(pollUntil([] { return g_window.isVisible(); })) << "the window was never shown";
            edit = UITextEditPtr(new UITextEdit);
            edit->setId("edit");
            g_ui.getRootWidget()->addChild(edit);
            // The edit covers x 10 to 209 and y 10 to 29; the test that types through the window
            // aims its pointer at a point inside this area.
            edit->setRect(Rect(10, 10, 200, 20));
            // Keys passed to g_ui are meant for the focused widget, so without this press() would
            // not reach the edit.
            g_ui.getRootWidget()->focusChild(edit, Fw::ActiveFocusReason);
        }

        // Goes from the inside out: the edit first, then cursors and window, then the application,
        // and last the base class with the X session that the window lives on.
        void TearDown() override
        {
            if (edit) {
                edit->destroy();
                edit = nullptr;
            }
            if (g_lua.isInitialized()) {
                // g_mouse is global, so a cursor still pushed when an assertion ended a test early
                // is popped here before the application shuts down.
                while (g_mouse.isCursorChanged())
                    g_mouse.popCursor("");
                g_window.hide();
                app.deinit();
                app.terminate();
            }
            X11DisplayTest::TearDown();
        }

        // Runs the application between checks. Conditions that depend on it handling events need
        // this one; plain waitUntil() without a second argument suits conditions that only the X
        // server or another client brings about.
        bool pollUntil(const std::function<bool()>& done)
        {
            return waitUntil(done, [this] { app.poll(); });
        }

        // Hands the key straight to the toolkit on the calling thread. A copy or paste is
        // therefore over when this returns, and the tests can check the text or measure the time
        // right after it.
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
            // With -quiet xclip stays in the foreground instead of forking away, so the process
            // held here is the one that owns the clipboard.
            auto owner = std::make_unique<BackgroundProcess>(
                std::vector<std::string> { "xclip", "-selection", "clipboard", "-i", "-quiet" }, bytes);
            // Until then the clipboard may still be ours from an earlier copy.
            Display* display = user->display();
            const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
            // Any foreign window satisfies this check, so it cannot tell one xclip from the next.
            // An earlier owner has to be gone before another is started, which the tests ensure by
            // scoping each one. EXPECT is used because ASSERT cannot return from a function that
            // has a result.
            EXPECT_TRUE(waitUntil([&] {
                const ::Window owner = XGetSelectionOwner(display, clipboard);
                return owner != 0 && owner != nativeWindow();
            })) << "xclip never took the clipboard";
            return owner;
        }

        // What another program pastes.
        std::string pasteElsewhere()
        {
            // When the application owns the clipboard, xclip's request is answered by the
            // application's own event handling. Polling while xclip runs is what lets that answer
            // go out.
            return runProcess({ "xclip", "-selection", "clipboard", "-o" }, "", [this] { app.poll(); }).output;
        }

        ::Window nativeWindow() const { return static_cast<::Window>(static_cast<X11Window&>(g_window).getNativeWindow()); }

        // Members are destroyed in reverse order, so the edit goes before the application, and
        // both go before the directory and the dispatcher.
        DispatcherScope dispatcher;
        TempDir writeDir;
        GraphicalApplication app;
        UITextEditPtr edit;
    };

    TEST_F(UITextEditWindow, CopyAndPasteGoThroughTheRealClipboard)
    {
        // Latin-1 in the edit, UTF-8 on the selection.
        edit->setText("caf\xe9 au lait");
        // Selects the four bytes "caf\xe9"; on the selection they become five, because the
        // accented letter takes two bytes in UTF-8.
        edit->setSelection(0, 4);
        press(Fw::KeyC, Fw::KeyboardCtrlModifier);
        EXPECT_EQ(pasteElsewhere(), "caf\xc3\xa9");

        edit->setText("");
        {
            // The owner must live until the paste is over, hence the block. The line break of two
            // bytes turns into one space and the tab into four.
            auto owner = copyElsewhere("one\r\ntwo\tthree");
            press(Fw::KeyV, Fw::KeyboardCtrlModifier);
        }
        EXPECT_EQ(edit->getText(), "one two    three");

        {
            // Pasted accented letters are refused like typed ones.
            auto owner = copyElsewhere("na\xc3\xafve");
            press(Fw::KeyV, Fw::KeyboardCtrlModifier);
        }
        // The whole paste is refused, not just the accented letter; otherwise "nave" would have
        // been added.
        EXPECT_EQ(edit->getText(), "one two    three");

        edit->selectAll();
        press(Fw::KeyX, Fw::KeyboardCtrlModifier);
        EXPECT_EQ(edit->getText(), "");
        // Read back both through the application's own window and by another program, since the
        // two take different routes.
        EXPECT_EQ(g_window.getClipboardText(), "one two    three");
        EXPECT_EQ(pasteElsewhere(), "one two    three");
    }

    // The foreign owner stays alive throughout. Still reading "before" from it shows that neither
    // the copy nor the cut took the clipboard, and the unchanged text shows that the cut deleted
    // nothing either.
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
        // The first case gives its length because the zero byte would otherwise end the string
        // after two bytes. An empty result means that the exact text is left open and only the
        // ASCII check below applies.
        const Case cases[] = {
            { std::string("a\x01\x00z", 4), "az" }, // the clipboard's conversion drops the control bytes
            { "\xff\xfe broken", "" },
            { "line\r\n", "line " },
        };
        for (const Case& c : cases) {
            edit->setText("");
            auto owner = copyElsewhere(c.clipboard);
            press(Fw::KeyV, Fw::KeyboardCtrlModifier);
            if (!c.result.empty()) {
                EXPECT_TRUE(edit->getText() == c.result)
                    << "pasted from '" << c.clipboard << "': " << ::testing::PrintToString(edit->getText());
            }
            // The cast matters: where char is signed, a byte such as 0xe9 is negative and would
            // pass the comparison.
            for (const char byte : edit->getText())
                EXPECT_LT(static_cast<uint8_t>(byte), 128u) << "pasted from '" << c.clipboard << "'";
        }

        // A megabyte over a limit is refused whole; without a limit it goes in.
        const std::string large(1 << 20, 'm');
        // This owner serves both pastes below. Over the limit of 100 the edit stays empty rather
        // than keeping the first 100 bytes, and a limit of 0 means none.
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
        // Requests on different connections have no fixed order, so the claim must have reached
        // the server before the application asks for the clipboard on its own connection.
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

    TEST_F(UITextEditWindow, AnOwnerThatTricklesItsTextForeverDoesNotStallThePaste)
    {
        // Opens a further connection to the same server by name, so that the owner's thread does
        // not share the user's connection.
        TricklingOwner owner(DisplayString(user->display()));
        ASSERT_TRUE(owner.valid()) << "the owner's connection to the test's X server failed";
        ASSERT_TRUE(waitUntil([this] {
            Display* display = user->display();
            const ::Window current = XGetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False));
            return current != 0 && current != nativeWindow();
        })) << "the owner never took the clipboard";

        edit->setText("kept");
        const auto start = std::chrono::steady_clock::now();
        press(Fw::KeyV, Fw::KeyboardCtrlModifier);
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(edit->getText(), "kept") << "an unfinished transfer pastes nothing";
        // Five bytes at half a second each mean that the read lasted at least 2.5 seconds.
        // Together with the upper bound this shows that a deadline for the whole read ended it,
        // not a single late answer.
        EXPECT_GE(owner.bytesSent(), 5) << "every increment came within the reply time-out";
        EXPECT_LT(waited, std::chrono::seconds(8)) << "the whole read has a deadline";
    }

    TEST_F(UITextEditWindow, TheTextCursorShowsWhileHovered)
    {
        std::vector<uint8_t> pixels(32 * 32 * 4, 255);
        std::ostringstream png;
        ASSERT_TRUE(savePng(png, 32, 32, pixels.data()));
        // The same directory is written to and searched, so that the cursor image stored here can
        // be found by addCursor.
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
        // One pop is enough to restore the pointer, which shows that the hover left no "text"
        // cursor behind.
        g_mouse.popCursor("busy");
        EXPECT_FALSE(g_mouse.isCursorChanged());

        edit->setChangeCursorImage(false);
        edit->onHoverChange(true);
        EXPECT_FALSE(g_mouse.isCursorChanged());
    }

    TEST_F(UITextEditWindow, KeysTypedThroughTheWindowReachTheEdit)
    {
        edit->setText("x");
        // Puts the cursor behind the "x". The keys add "a", remove it and add "b", giving "xb";
        // from the start of the text they would give "bx".
        edit->setCursorPos(-1);
        // Without a window manager the keyboard follows the pointer: into the window with it.
        int x = 0;
        int y = 0;
        ::Window child;
        // The point (20, 15) of the window lies inside the edit; it is translated to root
        // coordinates for moving the pointer.
        XTranslateCoordinates(user->display(), nativeWindow(), DefaultRootWindow(user->display()), 20, 15, &x, &y, &child);
        user->movePointer(x, y);
        ASSERT_TRUE(pollUntil([this] { return g_ui.getHoveredWidget() == edit; })) << "the pointer never reached the edit";
        user->tap(XK_a);
        user->tap(XK_BackSpace);
        user->tap(XK_b);
        // These keys travel through the server and arrive some time later, unlike those of
        // press(), so the text is polled for.
        EXPECT_TRUE(pollUntil([this] { return edit->getText() == "xb"; })) << edit->getText();
    }

} // namespace
} // namespace embr::test
