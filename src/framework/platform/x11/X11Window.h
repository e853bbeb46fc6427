#pragma once

#include "framework/platform/PlatformWindow.h"

#include <memory>

union _XEvent;

// The game window on X11: an Xlib top-level window with a GLX context (RGBA8, double buffered),
// whose WM_CLASS is the window class name. The X types live in the implementation, so this
// header does not bring Xlib's macros along.
class X11Window : public PlatformWindow {
public:
    X11Window();
    ~X11Window() override;

    void init() override;
    void terminate() override;
    void move(const Point& pos) override;
    void resize(const Size& size) override;
    void show() override;
    void showOnTop() override;
    void hide() override;
    void maximize() override;
    void poll() override;
    void swapBuffers() override;
    void showMouse() override;
    void hideMouse() override;
    void displayFatalError(const std::string& message) override;
    void setMouseCursor(int cursorId) override;
    void restoreMouseCursor() override;
    void setTitle(const std::string& title) override;
    void setMinimumSize(const Size& minimumSize) override;
    void setFullscreen(bool fullscreen) override;
    void setVerticalSync(bool enable) override;
    void setIcon(const PixelBuffer& icon) override;
    void setClipboardText(const std::string& text) override;
    void setClipboardPng(const std::string& png) override;
    Size getDisplaySize() override;
    std::string getClipboardText() override;
    std::string getPlatformType() override;
    int createMouseCursor(const PixelBuffer& pixels, const Point& hotSpot) override;
    void displayMessageBox(const std::string& title, const std::string& message) override;
    bool isVerticalSyncActive() const override;

    bool isInitialized() const;
    // The native window, 0 before init.
    unsigned long getNativeWindow() const;

    // The key of a KeySym: the key's first (unshifted) symbol, so Shift+1 is still Key1. Keypad
    // digits never give a key (with Num Lock they arrive as key text); the keypad's navigation
    // keys give the keypad codes only while Num Lock is off. Modifier keys give no key either:
    // their state comes with every event instead.
    Fw::Key translateKeySym(unsigned long keySym, bool numLock) const;
    // The modifier bits for an event made with the given X state, which tells what was held
    // before the event; a modifier key's own press or release is added or removed here.
    static int translateModifiers(unsigned int state, unsigned long keySym, bool pressed);
    // Whether a byte that XLookupString produced is typed text.
    static bool isKeyText(unsigned char character);

private:
    struct Impl;

    void handleEvent(_XEvent* event);
    void handleConfigure(const Point& rootPos, const Size& size);
    // Reads the window manager's _NET_WM_STATE into the maximised and full-screen flags.
    void readWindowState();
    // Hands the vertical sync request to the driver's swap control, when it has one.
    void applySwapInterval();

    std::unique_ptr<Impl> m_impl;
};
