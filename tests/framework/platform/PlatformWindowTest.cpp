/*
 * Feeds a PlatformWindow through its native-side entry points and checks the input events, the
 * resize and close callbacks and the state queries that come out. The fixture's callbacks append
 * to shared lists and a counter, which tests clear between steps so that they compare just what
 * the last step produced. Key repeats and the unmaximized geometry are brought up to date in
 * poll(), so a test of those first advances the manual clock or changes the window, and then
 * polls. The tests outside the fixture cover resetting an input event, fixed enumerator values and
 * the bit planes of a cursor.
 */
#include "framework/platform/PlatformWindow.h"

#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The platform-neutral half of the window, driven the way a native event pump drives it.
class TestWindow : public PlatformWindow {
public:
    void init() override { }
    void terminate() override { }
    void move(const Point&) override { }
    void resize(const Size&) override { }
    void show() override { }
    void showOnTop() override { }
    void hide() override { }
    void maximize() override { }
    void poll() override
    {
        // Both steps are pulled by polling and not pushed by an event, so without a poll() a held
        // key sends no repeats and the unmaximized geometry keeps its old value.
        processKeyRepeat();
        updateUnmaximizedGeometry();
    }
    void swapBuffers() override { }
    void showMouse() override { }
    void hideMouse() override { }
    void setMouseCursor(int) override { }
    void restoreMouseCursor() override { }
    void setTitle(const std::string&) override { }
    void setMinimumSize(const Size&) override { }
    void setFullscreen(bool) override { }
    void setVerticalSync(bool) override { }
    void setIcon(const PixelBuffer&) override { }
    void setClipboardText(const std::string&) override { }
    void setClipboardPng(const std::string&) override { }
    Size getDisplaySize() override { return Size(1920, 1080); }
    std::string getClipboardText() override { return {}; }
    std::string getPlatformType() override { return "test"; }
    int createMouseCursor(const PixelBuffer&, const Point&) override { return -1; }

    using PlatformWindow::processClose;
    using PlatformWindow::processFocus;
    using PlatformWindow::processKeyboardModifiers;
    using PlatformWindow::processKeyText;
    using PlatformWindow::processMouseButton;
    using PlatformWindow::processMouseMove;
    using PlatformWindow::processMouseWheel;
    using PlatformWindow::processMove;
    using PlatformWindow::processNativeKeyDown;
    using PlatformWindow::processSizeChange;
};

class PlatformWindowTest : public ::testing::Test {
protected:
    PlatformWindowTest()
    {
        // The callbacks capture this, so they are valid just as long as the fixture; the window is
        // a member and goes away with it.
        window.setOnInputEvent([this](const InputEvent& event) { events.push_back(event); });
        window.setOnResize([this](const Size& size) { resizes.push_back(size); });
        window.setOnClose([this] { ++closes; });
        // A shown window, as the native side reports it before any input arrives.
        window.processSizeChange(PlatformWindow::SizeChange::Restored, Size(1280, 1024));
        // The Restored report above already reached the resize callback. Dropping it lets the
        // tests count their own resizes from zero.
        resizes.clear();
    }

    // Reduces the recorded events to their types, so that one comparison checks how many came,
    // which kinds and in what order. Tests use ASSERT_EQ on it before indexing into events.
    std::vector<int> types() const
    {
        std::vector<int> result;
        for (const InputEvent& event : events)
            result.push_back(event.type);
        return result;
    }

    // Declared before the window, so it is constructed first and destroyed last; the window never
    // lives without the clock.
    embr::test::ManualClock clock;
    TestWindow window;
    std::vector<InputEvent> events;
    std::vector<Size> resizes;
    int closes = 0;
};

// One event object can be reused for event after event: reset() sets the new type and clears what
// belonged to the last event, but modifiers and mouse position are lasting state and must survive.
TEST(InputEventTest, ResetKeepsTheModifiersAndTheMousePosition)
{
    InputEvent event;
    EXPECT_EQ(event.type, Fw::NoInputEvent);
    EXPECT_EQ(event.mousePos, Point(0, 0));

    // Every field gets a value other than its default, so a field that reset() forgets, or clears
    // wrongly, shows up below.
    event.type = Fw::MouseMoveInputEvent;
    event.wheelDirection = Fw::MouseWheelUp;
    event.mouseButton = Fw::MouseLeftButton;
    event.keyCode = Fw::KeyA;
    event.keyText = "a";
    event.keyboardModifiers = Fw::KeyboardCtrlModifier | Fw::KeyboardShiftModifier;
    event.mousePos = Point(10, 20);
    event.mouseMoved = Point(1, 2);
    event.autoRepeatTicks = 40;

    event.reset(Fw::KeyTextInputEvent);
    EXPECT_EQ(event.type, Fw::KeyTextInputEvent);
    EXPECT_EQ(event.wheelDirection, Fw::MouseNoWheel);
    EXPECT_EQ(event.mouseButton, Fw::MouseNoButton);
    EXPECT_EQ(event.keyCode, Fw::KeyUnknown);
    EXPECT_TRUE(event.keyText.empty());
    EXPECT_EQ(event.mouseMoved, Point(0, 0));
    EXPECT_EQ(event.autoRepeatTicks, 0);
    EXPECT_EQ(event.keyboardModifiers, Fw::KeyboardCtrlModifier | Fw::KeyboardShiftModifier);
    EXPECT_EQ(event.mousePos, Point(10, 20));
}

// These numbers are an interface to scripts, so inserting or reordering an enumerator must not
// shift them. The function keys have a gap: F5 is 132 but F6 is 134, so a key code cannot be
// worked out by counting up from F5.
TEST(InputEventTest, ValuesScriptsDependOn)
{
    EXPECT_EQ(Fw::KeyF5, 132);
    EXPECT_EQ(Fw::KeyF6, 134);
    EXPECT_EQ(Fw::KeyF12, 140);
    EXPECT_EQ(Fw::KeyNumpad0, 141);
    EXPECT_EQ(Fw::KeyNumpad9, 150);
    EXPECT_EQ(Fw::KeyNumpadDivide, 156);
    EXPECT_EQ(Fw::KeyZ, 90);
    EXPECT_EQ(Fw::Key9, 57);
    EXPECT_EQ(Fw::MouseWheelInputEvent, 8);
    EXPECT_EQ(Fw::MouseXButton2, 5);
}

TEST_F(PlatformWindowTest, KeyIsPressedOnceThenRepeatedWhileHeld)
{
    // The first report of a key gives two events, down and press. Repeats later send the press
    // alone, so KeyDown marks the start of holding and KeyPress each stroke.
    window.processKeyDown(Fw::KeyA);
    ASSERT_EQ(types(), (std::vector<int> { Fw::KeyDownInputEvent, Fw::KeyPressInputEvent }));
    EXPECT_EQ(events[0].keyCode, Fw::KeyA);
    EXPECT_EQ(events[1].keyCode, Fw::KeyA);
    EXPECT_EQ(events[1].autoRepeatTicks, 0);
    EXPECT_TRUE(window.isKeyPressed(Fw::KeyA));
    events.clear();

    // The native side repeating the key changes nothing.
    window.processKeyDown(Fw::KeyA);
    EXPECT_TRUE(events.empty());

    // Less than 30 ms since the press: no repeat yet.
    clock.advance(20);
    window.poll();
    EXPECT_TRUE(events.empty());

    // 20 + 10 = 30 ms since the press. The limit is inclusive, so the first repeat comes at
    // exactly 30.
    clock.advance(10);
    window.poll();
    ASSERT_EQ(types(), (std::vector<int> { Fw::KeyPressInputEvent }));
    EXPECT_EQ(events[0].autoRepeatTicks, 30);

    // The ticks count from the press and not from the previous repeat: 30 + 35 = 65. One poll
    // gives one repeat for the key, however much time has passed.
    clock.advance(35);
    window.poll();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].autoRepeatTicks, 65);
    events.clear();

    window.processKeyUp(Fw::KeyA);
    ASSERT_EQ(types(), (std::vector<int> { Fw::KeyUpInputEvent }));
    EXPECT_EQ(events[0].keyCode, Fw::KeyA);
    EXPECT_FALSE(window.isKeyPressed(Fw::KeyA));
    events.clear();

    // A second release of a key that is no longer held is dropped without an event, and no repeat
    // follows it either.
    window.processKeyUp(Fw::KeyA);
    clock.advance(100);
    window.poll();
    EXPECT_TRUE(events.empty());
}

TEST_F(PlatformWindowTest, RepeatScanRunsAtMostEveryTenMilliseconds)
{
    // The scan ran at the last poll; a key pressed 4 ms later is 30 ms old 34 ms after that
    // poll, but the scan only looks again when another 10 ms have passed since it last ran.
    window.poll();
    // The clock counted from the first poll: press at 4, scan at 30 with the key 26 ms old, no
    // scan at 35, scan at 40 with the key 36 ms old.
    clock.advance(4);
    window.processKeyDown(Fw::KeyB);
    events.clear();
    clock.advance(26);
    window.poll(); // 30 ms since the last scan, 26 ms since the press: scan runs, no repeat
    EXPECT_TRUE(events.empty());
    clock.advance(5);
    window.poll(); // 31 ms since the press but only 5 ms since the scan
    EXPECT_TRUE(events.empty());
    clock.advance(5);
    // Exactly 10 ms since the scan at 30, which is enough. The event carries the true age of the
    // key, 40 - 4 = 36, not a value rounded to the repeat delay.
    window.poll();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].autoRepeatTicks, 36);
}

// Ctrl, Shift and Alt pass through processKeyDown() and processKeyUp() like other keys, but change
// only the modifier mask and send no events. Other keys then carry the mask as it stood when they
// were pressed.
TEST_F(PlatformWindowTest, ModifierKeysOnlySetTheirBits)
{
    window.processKeyDown(Fw::KeyCtrl);
    window.processKeyDown(Fw::KeyShift);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(window.getKeyboardModifiers(), Fw::KeyboardCtrlModifier | Fw::KeyboardShiftModifier);

    window.processKeyDown(Fw::KeyQ);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].keyboardModifiers, Fw::KeyboardCtrlModifier | Fw::KeyboardShiftModifier);

    window.processKeyUp(Fw::KeyCtrl);
    EXPECT_EQ(window.getKeyboardModifiers(), Fw::KeyboardShiftModifier);
    window.processKeyDown(Fw::KeyAlt);
    EXPECT_EQ(window.getKeyboardModifiers(), Fw::KeyboardShiftModifier | Fw::KeyboardAltModifier);
    // Still the two events of Q: neither the release of Ctrl nor the press of Alt added one.
    EXPECT_EQ(events.size(), 2u);
    EXPECT_FALSE(window.isKeyPressed(Fw::KeyCtrl));

    // Key 0 is "no key".
    window.processKeyDown(Fw::KeyUnknown);
    window.processKeyUp(Fw::KeyUnknown);
    EXPECT_EQ(events.size(), 2u);
}

TEST_F(PlatformWindowTest, ModifiersOfTheNativeStateTravelWithEveryEvent)
{
    // As the native side reports a held Ctrl: no event of its own, but the bit on what follows.
    window.processKeyboardModifiers(Fw::KeyboardCtrlModifier);
    EXPECT_TRUE(events.empty());
    // Text and mouse movement come from different entry points, yet both must be stamped with the
    // same modifier mask.
    window.processKeyText('x');
    window.processMouseMove(Point(5, 5));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].keyText, "x");
    EXPECT_EQ(events[0].keyboardModifiers, Fw::KeyboardCtrlModifier);
    EXPECT_EQ(events[1].type, Fw::MouseMoveInputEvent);
    EXPECT_EQ(events[1].keyboardModifiers, Fw::KeyboardCtrlModifier);
    // The text of the event before must not leak into the mouse event.
    EXPECT_TRUE(events[1].keyText.empty());
}

TEST_F(PlatformWindowTest, ReleasingNumLockReleasesTheHeldKeypadKeys)
{
    window.processKeyDown(Fw::KeyNumLock);
    window.processKeyDown(Fw::KeyNumpad8);
    window.processKeyDown(Fw::KeyNumpad2);
    // KeyUp is the arrow key here, not the release of a key. It is held as a control that must
    // stay pressed when the keypad keys are let go.
    window.processKeyDown(Fw::KeyUp);
    events.clear();

    window.processKeyUp(Fw::KeyNumLock);
    // The keypad keys are released before NumLock itself, and in key code order: Numpad2 comes
    // first although Numpad8 was pressed first.
    ASSERT_EQ(types(), (std::vector<int> { Fw::KeyUpInputEvent, Fw::KeyUpInputEvent, Fw::KeyUpInputEvent }));
    EXPECT_EQ(events[0].keyCode, Fw::KeyNumpad2);
    EXPECT_EQ(events[1].keyCode, Fw::KeyNumpad8);
    EXPECT_EQ(events[2].keyCode, Fw::KeyNumLock);
    EXPECT_TRUE(window.isKeyPressed(Fw::KeyUp));
    EXPECT_FALSE(window.isKeyPressed(Fw::KeyNumpad8));
}

TEST_F(PlatformWindowTest, LosingFocusReleasesEverythingButTheExtraButtons)
{
    window.processFocus(true);
    EXPECT_TRUE(window.hasFocus());
    window.processKeyboardModifiers(Fw::KeyboardAltModifier);
    window.processKeyDown(Fw::KeyW);
    window.processKeyDown(Fw::KeyD);
    window.processMouseButton(Fw::MouseLeftButton, true);
    window.processMouseButton(Fw::MouseMidButton, true);
    // The extra button is pressed to show the exception: losing focus clears the left and middle
    // buttons but leaves this one as it was.
    window.processMouseButton(Fw::MouseXButton1, true);
    events.clear();

    window.processFocus(false);
    EXPECT_FALSE(window.hasFocus());
    // Only keys send release events. The mouse buttons are cleared silently, so a listener that
    // tracks buttons through events alone hears nothing of it.
    ASSERT_EQ(types(), (std::vector<int> { Fw::KeyUpInputEvent, Fw::KeyUpInputEvent }));
    // In key order, whatever the order of pressing.
    EXPECT_EQ(events[0].keyCode, Fw::KeyD);
    EXPECT_EQ(events[1].keyCode, Fw::KeyW);
    EXPECT_FALSE(window.isKeyPressed(Fw::KeyW));
    EXPECT_FALSE(window.isMouseButtonPressed(Fw::MouseLeftButton));
    EXPECT_FALSE(window.isMouseButtonPressed(Fw::MouseMidButton));
    EXPECT_TRUE(window.isMouseButtonPressed(Fw::MouseXButton1));
    EXPECT_EQ(window.getKeyboardModifiers(), Fw::KeyboardNoModifier);

    // No repeats of released keys.
    events.clear();
    // 100 ms is well past the 30 ms repeat delay, so a key still in the pressed state would send a
    // KeyPress here.
    clock.advance(100);
    window.poll();
    EXPECT_TRUE(events.empty());
}

TEST_F(PlatformWindowTest, AltF4AsksToCloseAndOtherAltKeysAreKeys)
{
    window.processKeyboardModifiers(Fw::KeyboardAltModifier);
    // The modifier has to be set first, since the close shortcut is recognised by the Alt bit in
    // the mask together with F4.
    window.processNativeKeyDown(Fw::KeyF4);
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(events.empty());
    // F4 is swallowed before it reaches the key state, so it cannot start repeating.
    EXPECT_FALSE(window.isKeyPressed(Fw::KeyF4));

    window.processNativeKeyDown(Fw::KeyF5);
    EXPECT_EQ(closes, 1);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].keyCode, Fw::KeyF5);
    EXPECT_EQ(events[0].keyboardModifiers, Fw::KeyboardAltModifier);

    window.processKeyboardModifiers(Fw::KeyboardNoModifier);
    // Without the Alt bit, F4 is an ordinary key and the close count stays at 1.
    window.processNativeKeyDown(Fw::KeyF4);
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(window.isKeyPressed(Fw::KeyF4));

    window.processClose();
    EXPECT_EQ(closes, 2);
}

TEST_F(PlatformWindowTest, KeyTextIsOneLatin1Byte)
{
    window.processKeyText(0x1B); // a control character is no text
    window.processKeyText(' ');
    // 0xE9 must come out as that single byte. As UTF-8 the same character would take two bytes,
    // 0xC3 0xA9, and the comparison would fail.
    window.processKeyText(0xE9);
    ASSERT_EQ(types(), (std::vector<int> { Fw::KeyTextInputEvent, Fw::KeyTextInputEvent }));
    EXPECT_EQ(events[0].keyText, " ");
    EXPECT_EQ(events[1].keyText, "\xE9");
    // Text events carry no key code; which key was struck is reported separately through
    // processKeyDown().
    EXPECT_EQ(events[1].keyCode, Fw::KeyUnknown);
}

TEST_F(PlatformWindowTest, MouseMovesStayInsideTheClientArea)
{
    struct Case {
        Point native;
        Point reported;
    };
    // The client area is the 1280 x 1024 set by the fixture, and both far edges count as inside,
    // so x may be 1280 and y 1024. A native 40000 ends at 0 and not at the far edge, as a negative
    // coordinate does; read as a signed 16-bit number, 40000 is -25536.
    const Case cases[] = {
        { { 100, 200 }, { 100, 200 } },
        { { -5, 10 }, { 0, 10 } },
        { { 10, -1 }, { 10, 0 } },
        { { 1400, 50 }, { 1280, 50 } },
        { { 50, 2000 }, { 50, 1024 } },
        { { 40000, 40000 }, { 0, 0 } },
        { { 1280, 1024 }, { 1280, 1024 } },
    };
    // Movement is measured between reported positions, not native ones. From (10, 0), a native
    // (1400, 50) is reported as (1280, 50), so the movement is (1270, 50). The cases therefore
    // depend on their order.
    Point previous(0, 0);
    for (const Case& c : cases) {
        events.clear();
        window.processMouseMove(c.native);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].type, Fw::MouseMoveInputEvent);
        EXPECT_EQ(events[0].mousePos, c.reported) << c.native.x << "," << c.native.y;
        EXPECT_EQ(events[0].mouseMoved, c.reported - previous);
        EXPECT_EQ(window.getMousePosition(), c.reported);
        previous = c.reported;
    }
}

TEST_F(PlatformWindowTest, MouseButtonsAndTheWheel)
{
    // Gives the window a known position and a movement other than zero, so that the press below
    // can show that it keeps the first and clears the second.
    window.processMouseMove(Point(30, 40));
    events.clear();
    window.processMouseButton(Fw::MouseRightButton, true);
    EXPECT_TRUE(window.isMouseButtonPressed(Fw::MouseRightButton));
    window.processMouseButton(Fw::MouseRightButton, false);
    EXPECT_FALSE(window.isMouseButtonPressed(Fw::MouseRightButton));
    window.processMouseWheel(120);
    window.processMouseWheel(-120);
    // A delta of zero still sends an event, and its direction is down: only a positive delta
    // counts as up.
    window.processMouseWheel(0);

    ASSERT_EQ(types(),
        (std::vector<int> { Fw::MousePressInputEvent, Fw::MouseReleaseInputEvent, Fw::MouseWheelInputEvent, Fw::MouseWheelInputEvent,
            Fw::MouseWheelInputEvent }));
    EXPECT_EQ(events[0].mouseButton, Fw::MouseRightButton);
    EXPECT_EQ(events[0].mousePos, Point(30, 40));
    EXPECT_EQ(events[0].mouseMoved, Point(0, 0));
    // Wheel events name the middle button even though it was not pressed.
    for (int i = 2; i < 5; ++i)
        EXPECT_EQ(events[i].mouseButton, Fw::MouseMidButton);
    EXPECT_EQ(events[2].wheelDirection, Fw::MouseWheelUp);
    EXPECT_EQ(events[3].wheelDirection, Fw::MouseWheelDown);
    EXPECT_EQ(events[4].wheelDirection, Fw::MouseWheelDown);

    // The highest button is 5, so 6 is one past the end. Values outside the range answer false,
    // below zero as well.
    EXPECT_FALSE(window.isMouseButtonPressed(static_cast<Fw::MouseButton>(6)));
    EXPECT_FALSE(window.isMouseButtonPressed(static_cast<Fw::MouseButton>(-1)));
}

TEST_F(PlatformWindowTest, SizeChangesAreClampedAndReported)
{
    using Change = PlatformWindow::SizeChange;
    // Width and height are limited separately, to 7680 and 4320, and the callback gets the limited
    // size.
    window.processSizeChange(Change::Restored, Size(10000, 10000));
    ASSERT_EQ(resizes, (std::vector<Size> { Size(7680, 4320) }));
    EXPECT_EQ(window.getSize(), Size(7680, 4320));

    // Restoring reports even an unchanged size; another kind only reports a change.
    window.processSizeChange(Change::Restored, Size(10000, 10000));
    EXPECT_EQ(resizes.size(), 2u);
    // The comparison is made after limiting: 10000 x 10000 becomes 7680 x 4320 again, equal to the
    // current size, so nothing is reported.
    window.processSizeChange(Change::Other, Size(10000, 10000));
    EXPECT_EQ(resizes.size(), 2u);
    // The lower limit is 32 in each direction.
    window.processSizeChange(Change::Other, Size(1, 1));
    ASSERT_EQ(resizes.size(), 3u);
    EXPECT_EQ(resizes.back(), Size(32, 32));

    window.processSizeChange(Change::Maximized, Size(1920, 1080));
    EXPECT_TRUE(window.isMaximized());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(resizes.back(), Size(1920, 1080));

    // Minimised: not visible, and the size stays the last visible one.
    window.processSizeChange(Change::Minimized, Size(0, 0));
    EXPECT_FALSE(window.isVisible());
    // Minimising keeps the maximized flag, so the two states are independent of each other.
    EXPECT_TRUE(window.isMaximized());
    EXPECT_EQ(resizes.size(), 4u);
    EXPECT_EQ(window.getSize(), Size(1920, 1080));
    // While minimised, a new size of another kind is not reported; the count stays at 4.
    window.processSizeChange(Change::Other, Size(800, 600));
    EXPECT_EQ(resizes.size(), 4u);

    // Restored ends both states at once: the window is visible again and no longer maximized.
    window.processSizeChange(Change::Restored, Size(1300, 1100));
    EXPECT_FALSE(window.isMaximized());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(resizes.back(), Size(1300, 1100));
}

TEST_F(PlatformWindowTest, UnmaximizedGeometryFollowsOnlyTheNormalState)
{
    using Change = PlatformWindow::SizeChange;
    // The fixture has set a size but has not polled, so the unmaximized size still has its
    // starting value.
    EXPECT_EQ(window.getUnmaximizedSize(), Size(-1, -1));
    window.processMove(Point(100, 50));
    window.poll();
    EXPECT_EQ(window.getUnmaximizedPos(), Point(100, 50));
    EXPECT_EQ(window.getUnmaximizedSize(), Size(1280, 1024));

    window.processSizeChange(Change::Maximized, Size(1920, 1080));
    window.processMove(Point(0, 0));
    // Without this poll the checks below would pass for the wrong reason, since the saved geometry
    // changes only in poll().
    window.poll();
    EXPECT_EQ(window.getPosition(), Point(0, 0));
    EXPECT_EQ(window.getUnmaximizedPos(), Point(100, 50));
    EXPECT_EQ(window.getUnmaximizedSize(), Size(1280, 1024));
}

TEST_F(PlatformWindowTest, NoCallbackMeansNoEventsButTheStateStillChanges)
{
    // Takes away the fixture's callback, so events cannot grow. What counts is that the key down,
    // the repeat due after 50 ms and the key up all run without a callback while the key state
    // still follows.
    window.setOnInputEvent(nullptr);
    window.processKeyDown(Fw::KeyE);
    EXPECT_TRUE(window.isKeyPressed(Fw::KeyE));
    clock.advance(50);
    window.poll();
    window.processKeyUp(Fw::KeyE);
    EXPECT_FALSE(window.isKeyPressed(Fw::KeyE));
    EXPECT_TRUE(events.empty());
}

TEST(CursorPlanesTest, WhiteTransparentAndEverythingElse)
{
    // One row of 10 pixels: bytes 0 and 1 of each plane, the second padded.
    const uint32_t white = 0xFFFFFFFF;
    const uint32_t clear = 0;
    const uint32_t black = 0xFF000000;
    const uint32_t halfWhite = 0x80FFFFFF;
    // The leftmost pixel is the highest bit. White sets the XOR bit: pixels 0, 4 and 5 give
    // 10001100. Fully transparent sets the AND bit: pixels 1, 6 and 7 give 01000011. Black and
    // half-transparent white set neither.
    const uint32_t row[10] = { white, clear, black, halfWhite, white, white, clear, clear, white, clear };
    const auto planes = PlatformWindow::makeCursorPlanes(reinterpret_cast<const uint8_t*>(row), Size(10, 1));
    ASSERT_EQ(planes.xorPlane.size(), 2u);
    ASSERT_EQ(planes.andPlane.size(), 2u);
    EXPECT_EQ(planes.xorPlane[0], 0b10001100);
    // Pixels 8 and 9 fill the top two bits; the six padding bits stay 0 in both planes.
    EXPECT_EQ(planes.xorPlane[1], 0b10000000);
    EXPECT_EQ(planes.andPlane[0], 0b01000011);
    EXPECT_EQ(planes.andPlane[1], 0b01000000);
}

TEST(CursorPlanesTest, ThirtyTwoSquareGivesTwoPlanesOf128Bytes)
{
    // 32 pixels make 4 bytes a row, and 32 rows make 128 bytes. Index 33 is row 1, column 1, so
    // its bit is 0x40 in byte 4.
    std::vector<uint32_t> pixels(32 * 32, 0);
    pixels[33] = 0xFFFFFFFF; // (1, 1)
    const auto planes = PlatformWindow::makeCursorPlanes(reinterpret_cast<const uint8_t*>(pixels.data()), Size(32, 32));
    ASSERT_EQ(planes.xorPlane.size(), 128u);
    ASSERT_EQ(planes.andPlane.size(), 128u);
    EXPECT_EQ(planes.xorPlane[4], 0x40);
    // The other seven pixels of this byte are transparent and keep their AND bits: 0xFF without
    // 0x40 is 0xBF.
    EXPECT_EQ(planes.andPlane[4], 0xBF);
    EXPECT_EQ(planes.andPlane[0], 0xFF);
}

} // namespace
