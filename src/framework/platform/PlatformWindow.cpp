/*
 * Turns decoded native window reports into input events and resize or close callbacks, and keeps
 * the state that the getters read. The input functions update that state, fill the one shared
 * m_inputEvent and hand it to the registered handler through fireInputEvent. The same object also
 * carries the mouse position and modifier bits from one event to the next. Held keys live in
 * m_keysState: processKeyDown marks them, processKeyRepeat walks them at intervals, and
 * processKeyUp and releaseAllKeys clear them.
 */
#include "framework/platform/PlatformWindow.h"

#include "framework/core/Clock.h"

#include <algorithm>
#include <cstring>
#include <iostream>

namespace {
// The auto-repeat scan runs at most this often...
constexpr int64_t kKeyRepeatScanMs = 10;
// ...and repeats a held key once this long has passed since its last press event.
constexpr int64_t kKeyRepeatIntervalMs = 30;

// The result 0 doubles as "not a modifier", so callers test and store it in a single if.
int modifierBit(Fw::Key key)
{
    switch (key) {
    case Fw::KeyCtrl:
        return Fw::KeyboardCtrlModifier;
    case Fw::KeyShift:
        return Fw::KeyboardShiftModifier;
    case Fw::KeyAlt:
        return Fw::KeyboardAltModifier;
    default:
        return 0;
    }
}
} // namespace

PlatformWindow::PlatformWindow() = default;

void PlatformWindow::displayMessageBox(const std::string& title, const std::string& message)
{
    // std::endl flushes, so the text is out even if the process ends right afterwards.
    std::cerr << title << ": " << message << std::endl;
}

PlatformWindow::CursorPlanes PlatformWindow::makeCursorPlanes(const uint8_t* rgbaPixels, const Size& size)
{
    const int width = size.width();
    const int height = size.height();
    // Rows are padded to whole bytes. A cursor 10 pixels wide takes 2 bytes a row, so its pixel at
    // x 9, y 1 lands in byte 1 * 2 + 9 / 8 = 3, with bit 0x80 >> 1 = 0x40.
    const size_t rowBytes = (static_cast<size_t>(width) + 7) / 8;
    CursorPlanes planes;
    planes.andPlane.assign(rowBytes * height, 0);
    planes.xorPlane.assign(rowBytes * height, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint32_t pixel;
            // memcpy works whatever the buffer's alignment, and comparing only with all ones and
            // all zeros makes the result independent of byte order.
            std::memcpy(&pixel, rgbaPixels + (static_cast<size_t>(y) * width + x) * 4, 4);
            const size_t byte = y * rowBytes + x / 8;
            const uint8_t bit = static_cast<uint8_t>(0x80 >> (x % 8));
            if (pixel == 0xFFFFFFFFu)
                planes.xorPlane[byte] |= bit;
            else if (pixel == 0)
                planes.andPlane[byte] |= bit;
        }
    }
    return planes;
}

void PlatformWindow::processKeyDown(Fw::Key key)
{
    if (key == Fw::KeyUnknown)
        return;
    if (int bit = modifierBit(key)) {
        m_inputEvent.keyboardModifiers |= bit;
        return;
    }
    if (isKeyPressed(key))
        return;

    // Marked as held before the events go out, so a handler that calls isKeyPressed already sees
    // the key down.
    m_keysState[key] = true;
    m_lastKeysPress[key] = -1;

    m_inputEvent.reset(Fw::KeyDownInputEvent);
    m_inputEvent.keyCode = key;
    fireInputEvent();

    const int64_t now = g_clock.millis();
    // Both times start at this press; m_firstKeysPress then stays put to measure the hold, while
    // m_lastKeysPress moves on with each repeat.
    m_firstKeysPress[key] = now;
    m_lastKeysPress[key] = now;
    m_inputEvent.reset(Fw::KeyPressInputEvent);
    m_inputEvent.keyCode = key;
    fireInputEvent();
}

void PlatformWindow::processKeyUp(Fw::Key key)
{
    if (key == Fw::KeyUnknown)
        return;

    // Keypad keys change their meaning with Num Lock; once it goes, the native side would report
    // their release under another code, so they are released now.
    if (key == Fw::KeyNumLock) {
        // The nested calls get keypad digits, never KeyNumLock, so the recursion is one level
        // deep. Num Lock's own release then continues below.
        for (int k = Fw::KeyNumpad0; k <= Fw::KeyNumpad9; ++k) {
            if (isKeyPressed(static_cast<Fw::Key>(k)))
                processKeyUp(static_cast<Fw::Key>(k));
        }
    }

    if (int bit = modifierBit(key)) {
        m_inputEvent.keyboardModifiers &= ~bit;
        return;
    }
    // A release without a recorded press makes no event, for instance when releaseAllKeys let the
    // key go before the native release came.
    if (!isKeyPressed(key))
        return;

    m_keysState[key] = false;
    m_inputEvent.reset(Fw::KeyUpInputEvent);
    m_inputEvent.keyCode = key;
    fireInputEvent();
}

void PlatformWindow::releaseAllKeys()
{
    // A snapshot is walked because processKeyUp changes m_keysState and runs the handler. A key
    // released in the meantime, such as a keypad digit let go by Num Lock, is dropped by the check
    // in processKeyUp.
    const std::map<Fw::Key, bool> held = m_keysState;
    for (const auto& [key, pressed] : held) {
        if (pressed)
            processKeyUp(key);
    }
    // The extra buttons keep their state: their release still arrives from the native side.
    for (int button = Fw::MouseNoButton; button <= Fw::MouseMidButton; ++button)
        m_mouseButtonStates[button] = false;
    // Modifiers never enter m_keysState, so the loop above cannot clear them.
    m_inputEvent.keyboardModifiers = Fw::KeyboardNoModifier;
}

bool PlatformWindow::isKeyPressed(Fw::Key key) const
{
    auto it = m_keysState.find(key);
    return it != m_keysState.end() && it->second;
}

bool PlatformWindow::isMouseButtonPressed(Fw::MouseButton button) const
{
    if (button < Fw::MouseNoButton || button > Fw::MouseXButton2)
        return false;
    return m_mouseButtonStates[button];
}

void PlatformWindow::processKeyRepeat()
{
    const int64_t now = g_clock.millis();
    if (now - m_keyPressTimerStart < kKeyRepeatScanMs)
        return;
    m_keyPressTimerStart = now;

    for (const auto& [key, pressed] : m_keysState) {
        if (!pressed)
            continue;
        int64_t& last = m_lastKeysPress[key];
        // With a poll every 16 ms, a key pressed at 1000 is skipped at 1016, repeats at 1032 with
        // autoRepeatTicks 32 and again at 1064 with 64. Counting from the actual repeat means a
        // long stall yields one event, not a burst.
        if (now - last < kKeyRepeatIntervalMs)
            continue;
        m_inputEvent.reset(Fw::KeyPressInputEvent);
        m_inputEvent.keyCode = key;
        m_inputEvent.autoRepeatTicks = static_cast<int32_t>(now - m_firstKeysPress[key]);
        last = now;
        fireInputEvent();
    }
}

// Replaces all the bits at once, where processKeyDown and processKeyUp change a single one.
void PlatformWindow::processKeyboardModifiers(int modifiers) { m_inputEvent.keyboardModifiers = modifiers; }

void PlatformWindow::processNativeKeyDown(Fw::Key key)
{
    // Alt+F4 asks to close, as the desktop's own shortcut does; it is not a game key.
    if (key == Fw::KeyF4 && (m_inputEvent.keyboardModifiers & Fw::KeyboardAltModifier)) {
        // F4 is not marked as held on this path, so its later release passes through processKeyUp
        // without an event.
        processClose();
        return;
    }
    processKeyDown(key);
}

void PlatformWindow::processKeyText(uint8_t character)
{
    // Codes below 32 are control characters, such as 8 for backspace and 13 for Enter, not text.
    if (character < 32)
        return;
    m_inputEvent.reset(Fw::KeyTextInputEvent);
    m_inputEvent.keyText = std::string(1, static_cast<char>(character));
    fireInputEvent();
}

void PlatformWindow::processMouseMove(const Point& clientPos)
{
    // Coordinates outside the client area (the pointer dragged beyond it) are pulled back in:
    // negative ones and absurdly large ones give 0, the others stop at the far edge.
    auto clamp = [](int value, int limit) {
        if (value < 0 || value >= 32767)
            return 0;
        return std::min(value, limit);
    };
    const Point pos(clamp(clientPos.x, m_size.width()), clamp(clientPos.y, m_size.height()));
    m_inputEvent.reset(Fw::MouseMoveInputEvent);
    // Must come before mousePos is overwritten, or the movement would be zero. It is measured
    // between clamped positions: from x 1270 to a reported 1500 in a window 1280 wide, it is 10.
    m_inputEvent.mouseMoved = pos - m_inputEvent.mousePos;
    m_inputEvent.mousePos = pos;
    fireInputEvent();
}

void PlatformWindow::processMouseButton(Fw::MouseButton button, bool pressed)
{
    // The button indexes m_mouseButtonStates below, so values outside the range must stop here.
    if (button < Fw::MouseNoButton || button > Fw::MouseXButton2)
        return;
    m_inputEvent.reset(pressed ? Fw::MousePressInputEvent : Fw::MouseReleaseInputEvent);
    m_inputEvent.mouseButton = button;
    m_mouseButtonStates[button] = pressed;
    fireInputEvent();
}

void PlatformWindow::processMouseWheel(int delta)
{
    m_inputEvent.reset(Fw::MouseWheelInputEvent);
    m_inputEvent.mouseButton = Fw::MouseMidButton;
    // Only the sign of delta counts; its size is not passed on.
    m_inputEvent.wheelDirection = delta > 0 ? Fw::MouseWheelUp : Fw::MouseWheelDown;
    fireInputEvent();
}

void PlatformWindow::processMove(const Point& clientPos) { m_position = clientPos; }

void PlatformWindow::processSizeChange(SizeChange kind, const Size& clientSize)
{
    switch (kind) {
    case SizeChange::Restored:
        m_maximized = false;
        m_visible = true;
        break;
    case SizeChange::Minimized:
        m_visible = false;
        break;
    case SizeChange::Maximized:
        m_maximized = true;
        m_visible = true;
        break;
    case SizeChange::Other:
        break;
    }

    // While minimised, m_size keeps its last value, whatever size the native side reports.
    if (!m_visible)
        return;

    // A report of 10 x 5000 becomes 32 x 4320, and it is this clamped size that is compared with
    // m_size.
    const Size size(
        std::clamp(clientSize.width(), kMinClientSide, kMaxClientWidth), std::clamp(clientSize.height(), kMinClientSide, kMaxClientHeight));
    // Restoring and maximising always report, so the application re-reads the size even when
    // it happens to be the old one.
    if (kind == SizeChange::Restored || kind == SizeChange::Maximized || size != m_size) {
        // Stored before the callback runs, so getSize agrees with the size passed to it.
        m_size = size;
        if (m_onResize)
            m_onResize(m_size);
    }
}

void PlatformWindow::processFocus(bool focused)
{
    m_focused = focused;
    // Runs on gain as well as loss: a key let go while another window had the focus may never be
    // reported here and would otherwise go on repeating.
    releaseAllKeys();
}

void PlatformWindow::processClose()
{
    // Only passes the request on; the window stays as it is unless the callback acts.
    if (m_onClose)
        m_onClose();
}

void PlatformWindow::updateUnmaximizedGeometry()
{
    // Without this check, the maximised or full-screen geometry would overwrite the one to return
    // to.
    if (!m_maximized && !m_fullscreen) {
        m_unmaximizedPos = m_position;
        m_unmaximizedSize = m_size;
    }
}

void PlatformWindow::fireInputEvent()
{
    // The handler gets a reference to the shared event, which the next report overwrites, so it
    // has to copy what it wants to keep.
    if (m_onInputEvent)
        m_onInputEvent(m_inputEvent);
}
