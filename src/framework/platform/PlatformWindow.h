#pragma once

#include "framework/util/PixelBuffer.h"
#include "framework/util/Point.h"
#include "framework/util/Size.h"
#include "framework/core/InputEvent.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

// The one top-level window the game draws into, as the engine sees it. This class keeps the
// geometry, the flags and the keyboard and mouse state, and turns what the native window reports
// into input events (with the engine's own key auto-repeat); a platform class fills in the
// native side. Main thread only.
class PlatformWindow {
public:
    using OnCloseCallback = std::function<void()>;
    using OnResizeCallback = std::function<void(const Size&)>;
    using OnInputEventCallback = std::function<void(const InputEvent&)>;

    PlatformWindow();
    virtual ~PlatformWindow() = default;
    PlatformWindow(const PlatformWindow&) = delete;
    PlatformWindow& operator=(const PlatformWindow&) = delete;

    virtual void init() = 0;
    virtual void terminate() = 0;
    virtual void move(const Point& pos) = 0;
    virtual void resize(const Size& size) = 0;
    virtual void show() = 0;
    virtual void showOnTop() = 0;
    virtual void hide() = 0;
    virtual void maximize() = 0;
    virtual void poll() = 0;
    virtual void swapBuffers() = 0;
    virtual void showMouse() = 0;
    virtual void hideMouse() = 0;
    virtual void displayFatalError(const std::string&) { }
    virtual void setMouseCursor(int cursorId) = 0;
    virtual void restoreMouseCursor() = 0;
    virtual void setTitle(const std::string& title) = 0;
    virtual void setMinimumSize(const Size& minimumSize) = 0;
    virtual void setFullscreen(bool fullscreen) = 0;
    // Asked for by default. Where the driver offers no swap control the request stays, and
    // the swaps are not paced: see isVerticalSyncActive.
    virtual void setVerticalSync(bool enable) = 0;
    // An invalid buffer changes nothing.
    virtual void setIcon(const PixelBuffer& icon) = 0;
    virtual void setClipboardText(const std::string& text) = 0;
    // A PNG file's bytes, offered to other programs as an image; empty bytes change nothing.
    virtual void setClipboardPng(const std::string& png) = 0;
    virtual Size getDisplaySize() = 0;
    virtual std::string getClipboardText() = 0;
    virtual std::string getPlatformType() = 0;
    // -1 for an invalid buffer or before init.
    virtual int createMouseCursor(const PixelBuffer& pixels, const Point& hotSpot) = 0;

    // A modal box with one OK button, also usable before init and without any window of ours
    // ("Client error" of the single-instance check, the crash notice). The text always goes to
    // standard error as well; with no display it goes there only.
    virtual void displayMessageBox(const std::string& title, const std::string& message);

    // The native window class, by which the single-instance check and the platform's process
    // lookup find the client: the application's compact name. Read by init.
    void setWindowClassName(const std::string& name) { m_windowClassName = name; }
    const std::string& getWindowClassName() const { return m_windowClassName; }

    // Whether vertical sync was asked for, and whether swapBuffers then really waits for the
    // display: only when the driver took the swap interval. A loop drawing without that wait
    // has to pace itself.
    bool isVerticalSyncRequested() const { return m_verticalSync; }
    virtual bool isVerticalSyncActive() const { return false; }

    // The key-state machine. Modifier keys only change the modifier bits; a key already held
    // produces nothing, so the native key repeat never reaches the engine.
    void processKeyDown(Fw::Key key);
    void processKeyUp(Fw::Key key);
    void releaseAllKeys();

    void setOnClose(OnCloseCallback onClose) { m_onClose = std::move(onClose); }
    void setOnResize(OnResizeCallback onResize) { m_onResize = std::move(onResize); }
    void setOnInputEvent(OnInputEventCallback onInputEvent) { m_onInputEvent = std::move(onInputEvent); }

    Size getSize() const { return m_size; }
    int getWidth() const { return m_size.width(); }
    int getHeight() const { return m_size.height(); }
    Point getPosition() const { return m_position; }
    int getX() const { return m_position.x; }
    int getY() const { return m_position.y; }
    Size getUnmaximizedSize() const { return m_unmaximizedSize; }
    Point getUnmaximizedPos() const { return m_unmaximizedPos; }
    Size getMinimumSize() const { return m_minimumSize; }
    int getDisplayWidth() { return getDisplaySize().width(); }
    int getDisplayHeight() { return getDisplaySize().height(); }
    Point getMousePosition() const { return m_inputEvent.mousePos; }
    int getKeyboardModifiers() const { return m_inputEvent.keyboardModifiers; }

    bool isKeyPressed(Fw::Key key) const;
    bool isMouseButtonPressed(Fw::MouseButton button) const;
    bool isVisible() const { return m_visible; }
    bool isMaximized() const { return m_maximized; }
    bool isFullscreen() const { return m_fullscreen; }
    bool hasFocus() const { return m_focused; }

    // How the native window changed its size; the kinds decide which flags follow.
    enum class SizeChange { Restored, Minimized, Maximized, Other };

    // Pixel planes of a monochrome cursor, rows top to bottom, each row packed most significant
    // bit first: an opaque white pixel sets its bit in the XOR plane, a fully transparent black
    // one (all 32 bits clear) in the AND plane, and anything else stays black with both clear.
    struct CursorPlanes {
        std::vector<uint8_t> andPlane;
        std::vector<uint8_t> xorPlane;
    };
    static CursorPlanes makeCursorPlanes(const uint8_t* rgbaPixels, const Size& size);

    // Client sizes the window accepts from the native side.
    static constexpr int kMinClientSide = 32;
    static constexpr int kMaxClientWidth = 7680;
    static constexpr int kMaxClientHeight = 4320;

protected:
    // What the native side reports, already decoded. Each call stands for one native message
    // and makes at most the events that message makes.
    void processKeyboardModifiers(int modifiers);
    void processNativeKeyDown(Fw::Key key);
    void processKeyText(uint8_t character);
    void processMouseMove(const Point& clientPos);
    void processMouseButton(Fw::MouseButton button, bool pressed);
    void processMouseWheel(int delta);
    void processMove(const Point& clientPos);
    void processSizeChange(SizeChange kind, const Size& clientSize);
    void processFocus(bool focused);
    void processClose();

    // The engine's auto-repeat, run at the start of every poll.
    void processKeyRepeat();
    // Remembers where to return to, while neither maximised nor full screen.
    void updateUnmaximizedGeometry();

    void fireInputEvent();

    // Native key code to key, filled by the platform class.
    std::unordered_map<uint32_t, Fw::Key> m_keyMap;
    std::map<Fw::Key, bool> m_keysState;
    std::map<Fw::Key, int64_t> m_firstKeysPress;
    std::map<Fw::Key, int64_t> m_lastKeysPress;
    // Paces the auto-repeat scan: engine-clock milliseconds when it last ran.
    int64_t m_keyPressTimerStart = 0;

    Size m_size { 1280, 1024 };
    Size m_minimumSize { 1280, 1024 };
    Point m_position { 0, 0 };
    Size m_unmaximizedSize { -1, -1 };
    Point m_unmaximizedPos { 0, 0 };
    InputEvent m_inputEvent;
    std::array<bool, 6> m_mouseButtonStates {};

    bool m_visible = false;
    bool m_focused = false;
    bool m_fullscreen = false;
    bool m_maximized = false;
    bool m_verticalSync = true;

    OnCloseCallback m_onClose;
    OnResizeCallback m_onResize;
    OnInputEventCallback m_onInputEvent;

    std::string m_windowClassName = "embr";
};

extern PlatformWindow& g_window;
