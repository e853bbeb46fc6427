// The window on a real X server (Xvfb with Mesa), driven with real input through XTest.
#include <gtest/gtest.h>
// GoogleTest before everything that brings Xlib along: its macros (None, Bool) break GoogleTest.
#include "framework/platform/Platform.h"
#include "framework/platform/x11/X11Window.h"

#include "support/ManualClock.h"
#include "support/X11TestSession.h"

#include <GL/gl.h>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <memory>
#include <sstream>

using namespace embr::test;

namespace {

// Every test gets a fresh hidden window whose callbacks append to events and resizes or count in
// closes. Nothing is recorded until the window is polled, so a test acts through user, which
// types, points and reads server-side state, then waits with waitFor until the effect shows up in
// the recorders or in the window's getters.
class X11WindowTest : public X11DisplayTest {
protected:
    void SetUp() override
    {
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be checked here before the window touches a display.
        X11DisplayTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The callbacks go in before init, so nothing the window reports from then on is missed.
        window.setOnInputEvent([this](const InputEvent& event) { events.push_back(event); });
        window.setOnResize([this](const Size& size) { resizes.push_back(size); });
        window.setOnClose([this] { ++closes; });
        window.init();
    }

    // GoogleTest runs this even after a skipped or failed SetUp, so terminate must also cope with
    // a window that was never initialised.
    void TearDown() override
    {
        // The window goes before the base class's teardown, and while the vectors its callbacks
        // write to still exist: they are declared after window and therefore destroyed before it.
        window.terminate();
        X11DisplayTest::TearDown();
    }

    // For conditions on the window's own state, which changes only when X events are polled.
    // Conditions on what the server holds use waitUntil directly.
    bool waitFor(const std::function<bool()>& condition)
    {
        return waitUntil(condition, [this] { window.poll(); });
    }

    // Clears what showing and focusing produced, so that a test can index from events[0]. It
    // returns void because ASSERT_TRUE needs that.
    void showFocused()
    {
        window.showOnTop();
        ASSERT_TRUE(waitFor([this] { return window.hasFocus(); }));
        events.clear();
    }

    // A negative keyCode counts events of the type for every key; any other value, zero included,
    // must match exactly.
    size_t count(int type, int keyCode = -1) const
    {
        return static_cast<size_t>(std::count_if(
            events.begin(), events.end(), [&](const InputEvent& e) { return e.type == type && (keyCode < 0 || e.keyCode == keyCode); }));
    }

    // The newest event of the type, or null if there is none, so callers first wait for one to
    // arrive. The pointer goes into events and is invalid after the next clear or a poll that
    // records something.
    const InputEvent* last(int type) const
    {
        for (auto it = events.rbegin(); it != events.rend(); ++it)
            if (it->type == type)
                return &*it;
        return nullptr;
    }

    // Joins the text events in order of arrival and passes over key events, so a key that typed
    // nothing leaves no trace here.
    std::string typedText() const
    {
        std::string text;
        for (const InputEvent& e : events)
            if (e.type == Fw::KeyTextInputEvent)
                text += e.keyText;
        return text;
    }

    // Asked for at each use and not kept, as terminate followed by init gives another native
    // window.
    Window native() const { return window.getNativeWindow(); }

    // What another program gets when it pastes, asking for the target (all it takes, by default).
    ProcessResult paste(const std::string& target = "")
    {
        // In X the owner of the clipboard hands over the data itself on request. The window
        // answers from poll, so it has to be polled while xclip runs, or xclip would wait for a
        // reply that never comes.
        std::vector<std::string> argv { "xclip", "-selection", "clipboard", "-o" };
        if (!target.empty())
            argv.insert(argv.end(), { "-target", target });
        return runProcess(argv, "", [this] { window.poll(); });
    }

    // Another program owning the clipboard with this text, until the result goes.
    std::unique_ptr<BackgroundProcess> copyElsewhere(const std::string& utf8)
    {
        // Without -quiet xclip puts itself in the background, and the process held here would no
        // longer be the one that owns the clipboard.
        auto owner
            = std::make_unique<BackgroundProcess>(std::vector<std::string> { "xclip", "-selection", "clipboard", "-i", "-quiet" }, utf8);
        // Returning before xclip has taken the selection would let a test read the clipboard too
        // early. EXPECT is used because ASSERT cannot stand in a function that returns a value.
        EXPECT_TRUE(waitUntil([this] { return user->clipboardOwned(); }));
        return owner;
    }

    // Frozen, so the engine's own repeats come only when a test moves the clock.
    ManualClock clock;
    // Declared after clock, so it is constructed once the clock exists and destroyed before it.
    X11Window window;
    std::vector<InputEvent> events;
    std::vector<Size> resizes;
    // Requests to close are only counted and end nothing, so a test can go on using the window
    // afterwards.
    int closes = 0;
};

TEST_F(X11WindowTest, InitMakesAHiddenWindowWithAContextAndTheClassName)
{
    EXPECT_TRUE(window.isInitialized());
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.getDisplaySize(), Size(1600, 1200));
    // Centred on the screen.
    EXPECT_EQ(window.getPosition(), Point(160, 88));
    // (1600 - 1280) / 2 = 160 and (1200 - 1024) / 2 = 88. The geometry to return to starts out
    // equal to the actual one.
    EXPECT_EQ(window.getUnmaximizedPos(), Point(160, 88));
    EXPECT_EQ(window.getUnmaximizedSize(), Size(1280, 1024));

    XClassHint hint {};
    // Xlib allocates both strings, and the caller has to free them with XFree.
    ASSERT_TRUE(XGetClassHint(user->display(), native(), &hint));
    EXPECT_STREQ(hint.res_class, "embr");
    EXPECT_STREQ(hint.res_name, "embr");
    XFree(hint.res_class);
    XFree(hint.res_name);
    EXPECT_EQ(user->cardinalProperty(native(), "_NET_WM_PID"), std::vector<long> { getpid() });
    // What the single-instance check and the process lookup find.
    EXPECT_TRUE(g_platform.isProcessRunning("embr"));

    // glGetString returns null when no context is current, so this shows that init has made one
    // current on this thread.
    EXPECT_NE(glGetString(GL_VERSION), nullptr);
    GLint alphaBits = 0;
    glGetIntegerv(GL_ALPHA_BITS, &alphaBits);
    EXPECT_EQ(alphaBits, 8);

    // Terminating must take away what isProcessRunning finds, and the same object must be able to
    // start again.
    window.terminate();
    EXPECT_FALSE(window.isInitialized());
    EXPECT_FALSE(g_platform.isProcessRunning("embr"));
    window.init();
    EXPECT_TRUE(window.isInitialized());
}

TEST_F(X11WindowTest, DrawsIntoTheBackBufferAndSwaps)
{
    window.show();
    window.setVerticalSync(false);
    glViewport(0, 0, 1280, 1024);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    uint8_t pixel[4] = {};
    // Read before swapBuffers, because the back buffer's contents are undefined after a swap.
    glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[1], 0);
    EXPECT_EQ(pixel[3], 255);
    window.swapBuffers();
    // GL keeps an error flag until it is read, so this one check covers the calls above as well.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(X11WindowTest, ShowHideMoveAndResize)
{
    window.show();
    EXPECT_TRUE(window.isVisible());
    // Exactly one report by the time show returns, without a poll in between.
    ASSERT_EQ(resizes, std::vector<Size> { Size(1280, 1024) });

    window.resize(Size(1400, 1100));
    // The new size is known only once the server's notification has been polled.
    ASSERT_TRUE(waitFor([this] { return window.getSize() == Size(1400, 1100); }));
    EXPECT_EQ(resizes.back(), Size(1400, 1100));

    // Below the minimum size: refused.
    window.resize(Size(1000, 1100));
    // A refused resize gives nothing to wait for, so a move follows it. Once the move has arrived,
    // an earlier resize would have arrived too, and the size can be checked. The width of 1000 is
    // what falls below the minimum of 1280.
    window.move(Point(10, 20));
    ASSERT_TRUE(waitFor([this] { return window.getPosition() == Point(10, 20); }));
    EXPECT_EQ(window.getSize(), Size(1400, 1100));

    // Lowers the limit so that 800x600, which 1280x1024 ruled out, is accepted further down.
    window.setMinimumSize(Size(640, 480));
    XSizeHints hints {};
    long supplied = 0;
    // The hints are read back from the server through the user's connection, which may see them a
    // little later than the call that set them.
    ASSERT_TRUE(waitUntil([&] { return XGetWMNormalHints(user->display(), native(), &hints, &supplied) && hints.min_width == 640; }));
    EXPECT_TRUE(hints.flags & PMinSize);
    EXPECT_EQ(hints.min_width, 640);
    EXPECT_EQ(hints.min_height, 480);
    window.resize(Size(800, 600));
    ASSERT_TRUE(waitFor([this] { return window.getSize() == Size(800, 600); }));
    window.poll();
    // While the window is not maximized, the remembered geometry follows its moves and resizes.
    EXPECT_EQ(window.getUnmaximizedSize(), Size(800, 600));
    EXPECT_EQ(window.getUnmaximizedPos(), Point(10, 20));

    window.hide();
    EXPECT_FALSE(window.isVisible());
    // The server is asked without any waiting: the window must already be unmapped when hide
    // returns.
    XWindowAttributes attributes {};
    XGetWindowAttributes(user->display(), native(), &attributes);
    EXPECT_EQ(attributes.map_state, IsUnmapped);

    window.show();
    EXPECT_TRUE(window.isVisible());
}

TEST_F(X11WindowTest, MaximizeWhileHiddenTakesEffectAtShow)
{
    // On a hidden window this is only a wish for later. It must be reported at once, yet must not
    // map the window.
    window.maximize();
    EXPECT_TRUE(window.isMaximized());
    EXPECT_FALSE(window.isVisible());
    XWindowAttributes attributes {};
    XGetWindowAttributes(user->display(), native(), &attributes);
    EXPECT_EQ(attributes.map_state, IsUnmapped);

    window.show();
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.isMaximized());
    const std::vector<Atom> state = user->atomProperty(native(), "_NET_WM_STATE");
    // The window manager specification has no single maximized state; it takes the vertical and
    // the horizontal atom together.
    EXPECT_NE(std::find(state.begin(), state.end(), XInternAtom(user->display(), "_NET_WM_STATE_MAXIMIZED_VERT", False)), state.end());
    EXPECT_NE(std::find(state.begin(), state.end(), XInternAtom(user->display(), "_NET_WM_STATE_MAXIMIZED_HORZ", False)), state.end());

    // Maximised geometry is not remembered as the one to return to.
    window.move(Point(5, 5));
    ASSERT_TRUE(waitFor([this] { return window.getPosition() == Point(5, 5); }));
    // The window really is at (5, 5) now, but the position to return to is still the centred one
    // from init.
    EXPECT_EQ(window.getUnmaximizedPos(), Point(160, 88));

    window.setFullscreen(true);
    EXPECT_TRUE(window.isFullscreen());
    // The second call must leave the window fullscreen: it sets a state and does not toggle it.
    window.setFullscreen(true);
    EXPECT_TRUE(window.isFullscreen());
}

TEST_F(X11WindowTest, TitleIsLatin1InWmNameAndUtf8InNetWmName)
{
    // The title is given in Latin-1, one byte per character. In UTF-8 the byte E9 becomes the two
    // bytes C3 A9, so the two properties differ in length. The letter t is no hex digit and ends
    // the escape before it.
    window.setTitle("Emberfall \xE9t\xE9");
    ASSERT_TRUE(waitUntil([this] { return !user->textProperty(native(), "_NET_WM_NAME").empty(); }));
    EXPECT_EQ(user->textProperty(native(), "WM_NAME"), "Emberfall \xE9t\xE9");
    EXPECT_EQ(user->textProperty(native(), "_NET_WM_NAME"), "Emberfall \xC3\xA9t\xC3\xA9");
}

TEST_F(X11WindowTest, TypingALetter)
{
    showFocused();
    user->key(XK_a, true);
    ASSERT_TRUE(waitFor([this] { return count(Fw::KeyTextInputEvent) == 1; }));
    // Stops here if there are fewer events, as the lines below index the first three: down, press,
    // then text.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[0].type, Fw::KeyDownInputEvent);
    EXPECT_EQ(events[0].keyCode, Fw::KeyA);
    EXPECT_EQ(events[1].type, Fw::KeyPressInputEvent);
    EXPECT_EQ(events[1].keyCode, Fw::KeyA);
    EXPECT_EQ(events[2].keyText, "a");
    EXPECT_TRUE(window.isKeyPressed(Fw::KeyA));

    user->key(XK_a, false);
    ASSERT_TRUE(waitFor([this] { return count(Fw::KeyUpInputEvent, Fw::KeyA) == 1; }));
    EXPECT_FALSE(window.isKeyPressed(Fw::KeyA));
    // Down, press, text and up: four events in all, with nothing extra from the release.
    EXPECT_EQ(events.size(), 4u);

    // With Shift the key is the same and the text upper case; Shift itself makes no event.
    events.clear();
    user->key(XK_Shift_L, true);
    user->tap(XK_a);
    user->key(XK_Shift_L, false);
    // As Shift makes no event, the one key-up can only be the letter's.
    ASSERT_TRUE(waitFor([this] { return count(Fw::KeyUpInputEvent) == 1; }));
    EXPECT_EQ(typedText(), "A");
    EXPECT_EQ(events[0].type, Fw::KeyDownInputEvent);
    EXPECT_EQ(events[0].keyCode, Fw::KeyA);
    EXPECT_EQ(events[0].keyboardModifiers, Fw::KeyboardShiftModifier);
    // A second key-down here would be Shift's own.
    EXPECT_EQ(count(Fw::KeyDownInputEvent), 1u);
}

TEST_F(X11WindowTest, CtrlAloneOnlySetsTheModifier)
{
    showFocused();
    user->key(XK_Control_L, true);
    ASSERT_TRUE(waitFor([this] { return window.getKeyboardModifiers() == Fw::KeyboardCtrlModifier; }));
    // The modifier state changes, but neither a key-down nor a press is reported for Ctrl itself.
    EXPECT_TRUE(events.empty());

    // The pointer is moved in screen coordinates, so the window's position is added to land inside
    // it.
    user->movePointer(window.getX() + 50, window.getY() + 60);
    ASSERT_TRUE(waitFor([this] { return count(Fw::MouseMoveInputEvent) > 0; }));
    EXPECT_EQ(last(Fw::MouseMoveInputEvent)->keyboardModifiers, Fw::KeyboardCtrlModifier);

    // Ctrl+letter is a key, but no text.
    user->tap(XK_c);
    ASSERT_TRUE(waitFor([this] { return count(Fw::KeyUpInputEvent, Fw::KeyC) == 1; }));
    EXPECT_EQ(last(Fw::KeyDownInputEvent)->keyboardModifiers, Fw::KeyboardCtrlModifier);
    // Xlib turns Ctrl+C into the control character 3, which must not reach text fields.
    EXPECT_EQ(count(Fw::KeyTextInputEvent), 0u);

    user->key(XK_Control_L, false);
    ASSERT_TRUE(waitFor([this] { return window.getKeyboardModifiers() == 0; }));
    // Still only the letter's key-up; letting go of Ctrl adds none.
    EXPECT_EQ(count(Fw::KeyUpInputEvent), 1u);
}

TEST_F(X11WindowTest, KeypadFollowsNumLock)
{
    showFocused();
    // Num Lock off: the keypad's 5 is a key of its own and types nothing.
    user->tap(XK_KP_Begin);
    ASSERT_TRUE(waitFor([this] { return count(Fw::KeyUpInputEvent) == 1; }));
    EXPECT_EQ(events[0].keyCode, Fw::KeyNumpad5);
    EXPECT_EQ(count(Fw::KeyTextInputEvent), 0u);

    // Holding the keypad's 8 while Num Lock goes on: releasing Num Lock releases it.
    events.clear();
    // With Num Lock on, this key no longer translates to KeyNumpad8, so its later release could
    // not be matched to the key-down. The window has to release it when the lock changes, or it
    // would count as held.
    user->key(XK_KP_Up, true);
    user->tap(XK_Num_Lock);
    ASSERT_TRUE(waitFor([this] { return count(Fw::KeyUpInputEvent, Fw::KeyNumLock) == 1; }));
    ASSERT_EQ(count(Fw::KeyUpInputEvent), 2u);
    EXPECT_EQ(last(Fw::KeyDownInputEvent)->keyCode, Fw::KeyNumLock);
    // The first key-up must be the keypad's 8, ahead of Num Lock's own, which is the second of the
    // two.
    const auto up = std::find_if(events.begin(), events.end(), [](const InputEvent& e) { return e.type == Fw::KeyUpInputEvent; });
    EXPECT_EQ(up->keyCode, Fw::KeyNumpad8);
    user->key(XK_KP_Up, false);

    // Num Lock on: the digit arrives as text only.
    events.clear();
    // The same physical key as at the start, which with Num Lock on gives the digit 5.
    user->tap(XK_KP_Begin);
    ASSERT_TRUE(waitFor([this] { return count(Fw::KeyTextInputEvent) == 1; }));
    // Escape marks the end: it is typed after the digit, so once its key-up is in, any key event
    // of the digit would be in as well. The single key-down counted below is therefore Escape's.
    user->tap(XK_Escape);
    ASSERT_TRUE(waitFor([this] { return count(Fw::KeyUpInputEvent, Fw::KeyEscape) == 1; }));
    EXPECT_EQ(typedText(), "5");
    EXPECT_EQ(count(Fw::KeyDownInputEvent), 1u);
    // The cursor block's arrows stay arrows.
    user->tap(XK_Up);
    ASSERT_TRUE(waitFor([this] { return count(Fw::KeyUpInputEvent, Fw::KeyUp) == 1; }));
    // Turns Num Lock off again, as it was when the test began.
    user->tap(XK_Num_Lock);
    ASSERT_TRUE(waitFor([this] { return count(Fw::KeyUpInputEvent, Fw::KeyNumLock) == 1; }));
}

TEST_F(X11WindowTest, OnlyTheEngineRepeatsKeys)
{
    // A fast server repeat, so that X's own repeats come quickly.
    ASSERT_TRUE(XkbSetAutoRepeatRate(user->display(), XkbUseCoreKbd, 50, 20));
    // Makes sure the server has taken the new rate, a delay of 50 ms and then a repeat every 20
    // ms, before the key goes down.
    XSync(user->display(), False);
    showFocused();

    user->key(XK_x, true);
    // X repeats the typed text, as the desktop does for text fields...
    ASSERT_TRUE(waitFor([this] { return count(Fw::KeyTextInputEvent) >= 4; }));
    // ...but the key went down and was pressed once, and was never released.
    EXPECT_EQ(count(Fw::KeyDownInputEvent), 1u);
    EXPECT_EQ(count(Fw::KeyPressInputEvent), 1u);
    // X normally sends each repeat as a release followed by a press. Passed on as they come, these
    // would show up here as key-ups.
    EXPECT_EQ(count(Fw::KeyUpInputEvent), 0u);

    // The engine repeats on its clock.
    clock.advance(40);
    // Moving the clock does nothing by itself; the repeat is made by the next poll, which finds 40
    // ms gone and reports them as autoRepeatTicks.
    window.poll();
    ASSERT_EQ(count(Fw::KeyPressInputEvent), 2u);
    EXPECT_EQ(last(Fw::KeyPressInputEvent)->autoRepeatTicks, 40);

    user->key(XK_x, false);
    ASSERT_TRUE(waitFor([this] { return count(Fw::KeyUpInputEvent) == 1; }));
    EXPECT_EQ(count(Fw::KeyDownInputEvent), 1u);
}

TEST_F(X11WindowTest, LosingFocusReleasesHeldKeys)
{
    showFocused();
    user->key(XK_w, true);
    user->key(XK_d, true);
    ASSERT_TRUE(waitFor([this] { return count(Fw::KeyDownInputEvent) == 2; }));

    // With the focus set to None the server discards keyboard input, so the window will not see
    // the real releases of the two keys.
    XSetInputFocus(user->display(), None, RevertToNone, CurrentTime);
    XFlush(user->display());
    ASSERT_TRUE(waitFor([this] { return !window.hasFocus(); }));
    // Both keys are still physically down. The window makes up the key-ups, since otherwise they
    // would stay pressed for good.
    EXPECT_EQ(count(Fw::KeyUpInputEvent), 2u);
    EXPECT_FALSE(window.isKeyPressed(Fw::KeyW));
    EXPECT_FALSE(window.isKeyPressed(Fw::KeyD));

    user->key(XK_w, false);
    user->key(XK_d, false);
    // Waits until the server has handled the real releases, so that the poll would pick up a stray
    // event. The count must stay at two, one key-up for each key.
    XSync(user->display(), False);
    window.poll();
    EXPECT_EQ(count(Fw::KeyUpInputEvent), 2u);
}

TEST_F(X11WindowTest, AltF4ClosesAndOtherAltKeysAreDelivered)
{
    showFocused();
    user->key(XK_Alt_L, true);
    user->tap(XK_F4);
    ASSERT_TRUE(waitFor([this] { return closes == 1; }));
    // The shortcut is swallowed: F4 must not also arrive as a key.
    EXPECT_EQ(count(Fw::KeyDownInputEvent, Fw::KeyF4), 0u);

    user->tap(XK_F5);
    ASSERT_TRUE(waitFor([this] { return count(Fw::KeyUpInputEvent, Fw::KeyF5) == 1; }));
    EXPECT_EQ(last(Fw::KeyDownInputEvent)->keyboardModifiers, Fw::KeyboardAltModifier);
    // Alt+letter is a shortcut: a key without text.
    user->tap(XK_e);
    ASSERT_TRUE(waitFor([this] { return count(Fw::KeyUpInputEvent, Fw::KeyE) == 1; }));
    EXPECT_EQ(count(Fw::KeyTextInputEvent), 0u);
    user->key(XK_Alt_L, false);
    // The other keys typed with Alt held, and Alt's release, ask for no further close.
    EXPECT_EQ(closes, 1);
}

TEST_F(X11WindowTest, TheWindowManagersCloseButtonAsksToClose)
{
    window.show();
    // The request comes as a WM_DELETE_WINDOW message and not as input, so unlike Alt+F4 it needs
    // no focus.
    user->sendDeleteWindow(native());
    EXPECT_TRUE(waitFor([this] { return closes == 1; }));
}

TEST_F(X11WindowTest, MouseMovesButtonsAndWheel)
{
    showFocused();
    user->movePointer(window.getX() + 100, window.getY() + 200);
    // The window reports the pointer relative to its own top left corner.
    ASSERT_TRUE(waitFor([this] { return window.getMousePosition() == Point(100, 200); }));

    struct Case {
        unsigned int xButton;
        Fw::MouseButton button;
    };
    // X numbers the buttons left, middle, right as 1, 2, 3, so the right button is 3 and the
    // middle one 2.
    for (const Case c : { Case { 1, Fw::MouseLeftButton }, Case { 3, Fw::MouseRightButton }, Case { 2, Fw::MouseMidButton } }) {
        // Cleared in each round, as the waits below look for a count of exactly one.
        events.clear();
        user->button(c.xButton, true);
        ASSERT_TRUE(waitFor([this] { return count(Fw::MousePressInputEvent) == 1; }));
        EXPECT_EQ(events.back().mouseButton, c.button);
        EXPECT_EQ(events.back().mousePos, Point(100, 200));
        EXPECT_TRUE(window.isMouseButtonPressed(c.button));
        user->button(c.xButton, false);
        ASSERT_TRUE(waitFor([this] { return count(Fw::MouseReleaseInputEvent) == 1; }));
        EXPECT_EQ(events.back().mouseButton, c.button);
        EXPECT_FALSE(window.isMouseButtonPressed(c.button));
    }

    events.clear();
    // X has no wheel events: a step up is a click of button 4, a step down one of button 5.
    user->click(4);
    user->click(5);
    ASSERT_TRUE(waitFor([this] { return count(Fw::MouseWheelInputEvent) == 2; }));
    // Each click is a press and a release, but only one wheel event may come of it.
    EXPECT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].wheelDirection, Fw::MouseWheelUp);
    EXPECT_EQ(events[1].wheelDirection, Fw::MouseWheelDown);
    EXPECT_EQ(events[0].mouseButton, Fw::MouseMidButton);

    // Dragged out of the window, the position stays at the edge.
    events.clear();
    // While a button is held, X keeps sending motion to the window where it was pressed, even once
    // the pointer has left it.
    user->button(1, true);
    user->movePointer(window.getX() - 30, window.getY() + 2000);
    ASSERT_TRUE(waitFor([this] { return count(Fw::MouseMoveInputEvent) > 0; }));
    // 30 to the left of the window becomes 0. Far below it becomes 1024, the full height and not
    // the last row, 1023.
    EXPECT_EQ(window.getMousePosition(), Point(0, 1024));
    user->button(1, false);
    ASSERT_TRUE(waitFor([this] { return count(Fw::MouseReleaseInputEvent) == 1; }));
}

// xclip plays the other program: the one that pastes what we copied, or copies what we paste.
class X11ClipboardTest : public X11WindowTest {
protected:
    void SetUp() override
    {
        X11WindowTest::SetUp();
        // Checked again because a failure inside X11WindowTest::SetUp returns only from there.
        if (IsSkipped() || HasFatalFailure())
            return;
        // A missing xclip fails these tests; it does not skip them.
        ASSERT_TRUE(programExists("xclip")) << "xclip is not installed: the clipboard tests need it as the other program";
        window.show();
    }
};

TEST_F(X11ClipboardTest, TextGoesOutAsUtf8)
{
    window.setClipboardText("caf\xE9 cr\xE8me");

    EXPECT_EQ(paste("UTF8_STRING").output, "caf\xC3\xA9 cr\xC3\xA8me");
    // The STRING target is Latin-1 by convention, so here the bytes go out as they were set.
    EXPECT_EQ(paste("STRING").output, "caf\xE9 cr\xE8me");
    const std::string targets = paste("TARGETS").output;
    EXPECT_NE(targets.find("UTF8_STRING"), std::string::npos) << targets;
    EXPECT_EQ(targets.find("image/png"), std::string::npos) << targets;
    // Our own text comes back without asking the server.
    EXPECT_EQ(window.getClipboardText(), "caf\xE9 cr\xE8me");

    // Large texts go in increments.
    std::string large(1 << 20, 'x');
    // Every 997th character is changed, for example the one at 997 to 'j' (997 % 26 = 9). In a
    // text of nothing but x, swapped or repeated pieces would go unnoticed.
    for (size_t i = 0; i < large.size(); i += 997)
        large[i] = static_cast<char>('a' + i % 26);
    window.setClipboardText(large);
    const std::string pasted = paste().output;
    EXPECT_EQ(pasted.size(), large.size());
    // Compared inside EXPECT_TRUE so that a failure does not print a megabyte of text.
    EXPECT_TRUE(pasted == large);
}

TEST_F(X11ClipboardTest, TextComesInAsLatin1)
{
    EXPECT_EQ(window.getClipboardText(), "");
    {
        // The check mark has no Latin-1 form and is dropped.
        auto owner = copyElsewhere("na\xC3\xAFve \xE2\x9C\x93 ok");
        // Only the check mark goes; the spaces on either side of it stay, hence two in a row.
        EXPECT_EQ(window.getClipboardText(), "na\xEFve  ok");
    }
    {
        // Big enough for xclip to send it in increments.
        std::string large(6 << 20, 'y');
        large[12345] = 'z';
        auto owner = copyElsewhere(large);
        // No test code polls during this call, so it must itself wait until the last increment is
        // in.
        const std::string text = window.getClipboardText();
        EXPECT_EQ(text.size(), large.size());
        EXPECT_TRUE(text == large);
    }
}

TEST_F(X11ClipboardTest, PngBytesGoOutAsTheyAre)
{
    // The window does not read what it serves: any bytes go out unchanged, a NUL included.
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string("\0body\xff", 6) + std::string(300000, 'p');
    // The explicit lengths 8 and 6 keep the NUL, at which a conversion from a plain literal would
    // stop. The whole is 300014 bytes.
    window.setClipboardPng(png);

    const std::string targets = paste("TARGETS").output;
    EXPECT_NE(targets.find("image/png"), std::string::npos) << targets;
    EXPECT_EQ(targets.find("UTF8_STRING"), std::string::npos) << targets;
    // The window owns the clipboard but holds no text, so the answer is empty.
    EXPECT_EQ(window.getClipboardText(), "");
    const std::string pasted = paste("image/png").output;
    EXPECT_EQ(pasted.size(), png.size());
    EXPECT_TRUE(pasted == png);

    // No bytes change nothing.
    window.setClipboardPng("");
    EXPECT_TRUE(paste("image/png").output == png);

    // Text replaces the image.
    window.setClipboardText("after");
    // xclip exits with an error when the owner does not offer the target it asks for.
    EXPECT_NE(paste("image/png").status, 0);
}

namespace {
    // RGBA pixels, transparent but for an opaque white diagonal. Pixel i of the diagonal starts at
    // byte (i * side + i) * 4, which for side 32 and i = 1 is 132.
    std::vector<uint8_t> diagonal(int side)
    {
        std::vector<uint8_t> pixels(static_cast<size_t>(side) * side * 4, 0);
        for (int i = 0; i < side; ++i)
            std::fill_n(&pixels[(static_cast<size_t>(i) * side + i) * 4], 4, 255);
        return pixels;
    }
} // namespace

TEST_F(X11WindowTest, CursorsMadeFromPixels)
{
    window.show();
    const PixelBuffer arrow(Size(32, 32), diagonal(32));
    EXPECT_EQ(window.createMouseCursor(arrow, Point(0, 0)), 0);
    // A hot spot outside the 32x32 picture is still accepted, and ids count up from 0.
    EXPECT_EQ(window.createMouseCursor(arrow, Point(40, 40)), 1);
    // Bytes that do not fill the size are no cursor.
    EXPECT_EQ(window.createMouseCursor(PixelBuffer(Size(32, 32), std::vector<uint8_t>(32 * 32 * 3)), Point(0, 0)), -1);
    // Neither refusal uses up an id, so 1 remains the last valid one.
    EXPECT_EQ(window.createMouseCursor(PixelBuffer(), Point(0, 0)), -1);

    window.setMouseCursor(1);
    window.setMouseCursor(2); // one past the last: ignored
    // This is what a failed createMouseCursor returns, so a caller may well pass it on.
    window.setMouseCursor(-1);
    window.hideMouse();
    window.showMouse();
    window.restoreMouseCursor();
    window.restoreMouseCursor();
    XSync(user->display(), False);
    window.poll();
    // No cursor is read back; the check is that the whole sequence, the surplus restore included,
    // leaves the window working.
    EXPECT_TRUE(window.isInitialized());
}

TEST_F(X11WindowTest, IconGoesToNetWmIconAsArgb)
{
    // The blue byte is the pixel's index, so pixels in the wrong order would show. Pixel 5 is R
    // 11, G 22, B 05, A 80 and must arrive as 0x80112205.
    std::vector<uint8_t> rgba;
    for (int i = 0; i < 12; ++i)
        rgba.insert(rgba.end(), { 0x11, 0x22, static_cast<uint8_t>(i), 0x80 });
    window.setIcon(PixelBuffer(Size(4, 3), rgba));
    ASSERT_TRUE(waitUntil([this] { return !user->cardinalProperty(native(), "_NET_WM_ICON").empty(); }));
    const std::vector<long> icon = user->cardinalProperty(native(), "_NET_WM_ICON");
    // Width and height come first, then one item for each of the 4 * 3 pixels.
    ASSERT_EQ(icon.size(), 2u + 12u);
    EXPECT_EQ(icon[0], 4);
    EXPECT_EQ(icon[1], 3);
    // Xlib hands 32-bit items back as sign-extended longs.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(static_cast<unsigned long>(icon[2 + i]) & 0xFFFFFFFFul, 0x80112200ul | static_cast<unsigned long>(i)) << i;

    // A buffer that is no picture leaves the icon alone.
    window.setIcon(PixelBuffer(Size(4, 3), std::vector<uint8_t>(5)));
    XSync(user->display(), False);
    EXPECT_EQ(user->cardinalProperty(native(), "_NET_WM_ICON"), icon);
}

// Xvfb's GLX has no swap control, so a request for vertical sync is remembered but nothing
// waits for the display: the application paces itself then.
TEST_F(X11WindowTest, VerticalSyncIsAskedForButOnlyActiveWithSwapControl)
{
    EXPECT_TRUE(window.isVerticalSyncRequested());
    EXPECT_FALSE(window.isVerticalSyncActive());
    window.setVerticalSync(false);
    EXPECT_FALSE(window.isVerticalSyncRequested());
    EXPECT_FALSE(window.isVerticalSyncActive());
    // The request outlives the native window and holds for the next one.
    window.terminate();
    // Called between terminate and init, when there is no context to apply it to, so it can only
    // be noted for later.
    window.setVerticalSync(true);
    window.init();
    EXPECT_TRUE(window.isVerticalSyncRequested());
    EXPECT_FALSE(window.isVerticalSyncActive());
}

} // namespace
