/*
 * Drives one top-level X window with its GLX context, cursors and clipboard over a single display
 * connection held in Impl. init builds all of it and terminate releases it; in between, poll
 * drains the event queue and handleEvent turns the events into calls of the process methods.
 * Moves, resizes and window state changes are only requests: the real geometry and mapping are
 * taken from the events that answer them. Title, minimum size, fullscreen, maximised state and
 * vertical sync may be set before init, which applies them itself or leaves them to show.
 */
#include "framework/platform/x11/X11Window.h"

#include "framework/stdext/text.h"
#include "framework/core/Logger.h"
#include "framework/platform/x11/X11Clipboard.h"
#include "framework/platform/x11/X11ErrorTrap.h"
#include "framework/platform/x11/X11EventWait.h"
#include "framework/platform/x11/X11MessageBox.h"

#include <GL/glx.h>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <unistd.h>

namespace {

// How long show and hide wait for the server to confirm the change.
constexpr int kMapTimeoutMs = 1000;

struct KeySymEntry {
    KeySym keySym;
    Fw::Key key;
};

// Keypad keys are missing here on purpose: their meaning depends on Num Lock, see translateKeySym.
constexpr KeySymEntry kKeySymTable[] = {
    { XK_Escape, Fw::KeyEscape },
    { XK_Tab, Fw::KeyTab },
    { XK_ISO_Left_Tab, Fw::KeyTab },
    { XK_BackSpace, Fw::KeyBackspace },
    { XK_Return, Fw::KeyEnter },
    { XK_KP_Enter, Fw::KeyEnter },
    { XK_Insert, Fw::KeyInsert },
    { XK_Delete, Fw::KeyDelete },
    { XK_Pause, Fw::KeyPause },
    { XK_Break, Fw::KeyPause },
    { XK_Print, Fw::KeyPrintScreen },
    { XK_Sys_Req, Fw::KeyPrintScreen },
    { XK_Home, Fw::KeyHome },
    { XK_End, Fw::KeyEnd },
    { XK_Prior, Fw::KeyPageUp },
    { XK_Next, Fw::KeyPageDown },
    { XK_Up, Fw::KeyUp },
    { XK_Down, Fw::KeyDown },
    { XK_Left, Fw::KeyLeft },
    { XK_Right, Fw::KeyRight },
    { XK_Num_Lock, Fw::KeyNumLock },
    { XK_Scroll_Lock, Fw::KeyScrollLock },
    { XK_Caps_Lock, Fw::KeyCapsLock },
    { XK_Control_L, Fw::KeyCtrl },
    { XK_Control_R, Fw::KeyCtrl },
    { XK_Shift_L, Fw::KeyShift },
    { XK_Shift_R, Fw::KeyShift },
    { XK_Alt_L, Fw::KeyAlt },
    { XK_Alt_R, Fw::KeyAlt },
    { XK_Meta_L, Fw::KeyAlt },
    { XK_Meta_R, Fw::KeyAlt },
    { XK_ISO_Level3_Shift, Fw::KeyAlt },
    { XK_Super_L, Fw::KeyMeta },
    { XK_Super_R, Fw::KeyMeta },
    { XK_Menu, Fw::KeyMenu },
    { XK_space, Fw::KeySpace },
    { XK_apostrophe, Fw::KeyApostrophe },
    { XK_comma, Fw::KeyComma },
    { XK_minus, Fw::KeyMinus },
    { XK_period, Fw::KeyPeriod },
    { XK_slash, Fw::KeySlash },
    { XK_semicolon, Fw::KeySemicolon },
    { XK_equal, Fw::KeyEqual },
    { XK_bracketleft, Fw::KeyLeftBracket },
    { XK_backslash, Fw::KeyBackslash },
    { XK_bracketright, Fw::KeyRightBracket },
    { XK_grave, Fw::KeyGrave },
    { XK_KP_Multiply, Fw::KeyNumpadMultiply },
    { XK_KP_Add, Fw::KeyNumpadPlus },
    { XK_KP_Subtract, Fw::KeyNumpadMinus },
    { XK_KP_Divide, Fw::KeyNumpadDivide },
};

// Keypad navigation symbols (Num Lock off) and the keypad code each gives.
constexpr KeySymEntry kKeypadTable[] = {
    { XK_KP_Insert, Fw::KeyNumpad0 },
    { XK_KP_End, Fw::KeyNumpad1 },
    { XK_KP_Down, Fw::KeyNumpad2 },
    { XK_KP_Next, Fw::KeyNumpad3 },
    { XK_KP_Left, Fw::KeyNumpad4 },
    { XK_KP_Begin, Fw::KeyNumpad5 },
    { XK_KP_Right, Fw::KeyNumpad6 },
    { XK_KP_Home, Fw::KeyNumpad7 },
    { XK_KP_Up, Fw::KeyNumpad8 },
    { XK_KP_Prior, Fw::KeyNumpad9 },
};

// The desktop's old behaviour before init and after terminate: fatal messages on standard error.
void fatalToStderr(const std::string& message) { std::cerr << message << std::endl; }

} // namespace

// A window of 0 means not initialised, and methods that need the window test for that first. The X
// members are plain ids and pointers that free nothing by themselves, so terminate must release
// them while the display is still open.
struct X11Window::Impl {
    Display* display = nullptr;
    int screen = 0;
    Window root = 0;
    Window window = 0;
    Colormap colormap = 0;
    GLXContext context = nullptr;

    Atom wmProtocols = 0;
    Atom wmDeleteWindow = 0;
    Atom netWmState = 0;
    Atom netWmStateMaximizedVert = 0;
    Atom netWmStateMaximizedHorz = 0;
    Atom netWmStateFullscreen = 0;
    Atom netWmName = 0;
    Atom netWmIcon = 0;
    Atom netWmPid = 0;
    Atom netActiveWindow = 0;
    Atom netSupported = 0;
    Atom utf8String = 0;

    // The bit that Num Lock sets in an event's state, found by init. It stays 0 when no modifier
    // carries the key, and the keypad then counts as having Num Lock off.
    unsigned int numLockMask = 0;
    bool detectableAutoRepeat = false;
    // mapped follows the server's events, while hidden records what show and hide were last asked
    // for. A minimised window is therefore unmapped but not hidden.
    bool mapped = false;
    bool hidden = true;
    // The size the server last gave the window, also while it was unmapped.
    Size configuredSize;

    // Owned here, and the index is the id that createMouseCursor hands out. The active cursor
    // below is one of these or 0, so it must not be freed a second time.
    std::vector<Cursor> cursors;
    Cursor cursor = 0;
    Cursor blankCursor = 0;
    // Visible while not negative, like the desktop's show/hide counter.
    int cursorDisplayCount = 0;

    std::string title;
    X11Clipboard clipboard;
    // Whether the driver took a swap interval of 1: swaps then wait for the display.
    bool swapIntervalActive = false;

    void applyCursor();
};

X11Window::X11Window()
    : m_impl(std::make_unique<Impl>())
{
    // A symbol listed twice in the table would keep its last key. Letters, digits and function
    // keys are absent because translateKeySym computes them.
    for (const KeySymEntry& entry : kKeySymTable)
        m_keyMap[static_cast<uint32_t>(entry.keySym)] = entry.key;
}

// Defined here because the unique_ptr needs the complete Impl to delete it. Nothing in Impl closes
// the display, so terminate has to run before this.
X11Window::~X11Window() = default;

bool X11Window::isInitialized() const { return m_impl->window != 0; }

unsigned long X11Window::getNativeWindow() const { return m_impl->window; }

// Takes the unshifted symbol of a key, which for the keypad is normally the navigation one
// whatever Num Lock says; that is why the lock comes in separately. XK_KP_End gives KeyNumpad1
// with the lock off and KeyUnknown with it on, when the digit arrives as text instead.
Fw::Key X11Window::translateKeySym(unsigned long keySym, bool numLock) const
{
    if ((keySym >= XK_KP_0 && keySym <= XK_KP_9) || keySym == XK_KP_Separator || keySym == XK_KP_Decimal)
        return Fw::KeyUnknown;
    for (const KeySymEntry& entry : kKeypadTable) {
        if (entry.keySym == keySym)
            return numLock ? Fw::KeyUnknown : entry.key;
    }
    // The keypad's Delete is the keypad's decimal point with Num Lock on (text "." then).
    if (keySym == XK_KP_Delete)
        return numLock ? Fw::KeyUnknown : Fw::KeyDelete;

    // Both letter cases give the same key, so XK_c and XK_C both become KeyA + 2. Each range
    // relies on the Fw::Key values being consecutive within it. The function keys form two ranges,
    // so nothing is assumed about the step from F5 to F6.
    Fw::Key key = Fw::KeyUnknown;
    if (keySym >= XK_a && keySym <= XK_z)
        key = static_cast<Fw::Key>(Fw::KeyA + (keySym - XK_a));
    else if (keySym >= XK_A && keySym <= XK_Z)
        key = static_cast<Fw::Key>(Fw::KeyA + (keySym - XK_A));
    else if (keySym >= XK_0 && keySym <= XK_9)
        key = static_cast<Fw::Key>(Fw::Key0 + (keySym - XK_0));
    else if (keySym >= XK_F1 && keySym <= XK_F5)
        key = static_cast<Fw::Key>(Fw::KeyF1 + (keySym - XK_F1));
    else if (keySym >= XK_F6 && keySym <= XK_F12)
        key = static_cast<Fw::Key>(Fw::KeyF6 + (keySym - XK_F6));
    else if (auto it = m_keyMap.find(static_cast<uint32_t>(keySym)); it != m_keyMap.end())
        key = it->second;

    // Ctrl, Shift and Alt are not reported as keys; handleEvent passes them on through
    // translateModifiers. The table still lists them, and this test is what filters them out.
    if (key == Fw::KeyCtrl || key == Fw::KeyShift || key == Fw::KeyAlt)
        return Fw::KeyUnknown;
    return key;
}

// X reports the modifiers as they were just before the event, so the key's own effect has to be
// added or taken away here. Pressing Control_L arrives with an empty state and must give Ctrl;
// releasing it arrives with ControlMask set and must give none.
int X11Window::translateModifiers(unsigned int state, unsigned long keySym, bool pressed)
{
    int modifiers = Fw::KeyboardNoModifier;
    if (state & ControlMask)
        modifiers |= Fw::KeyboardCtrlModifier;
    if (state & Mod1Mask)
        modifiers |= Fw::KeyboardAltModifier;
    if (state & ShiftMask)
        modifiers |= Fw::KeyboardShiftModifier;

    // Stays 0 for ordinary keys and for NoSymbol, and the state then passes through unchanged
    // whatever pressed says.
    int own = 0;
    switch (keySym) {
    case XK_Control_L:
    case XK_Control_R:
        own = Fw::KeyboardCtrlModifier;
        break;
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R:
        own = Fw::KeyboardAltModifier;
        break;
    case XK_Shift_L:
    case XK_Shift_R:
        own = Fw::KeyboardShiftModifier;
        break;
    default:
        break;
    }
    return pressed ? (modifiers | own) : (modifiers & ~own);
}

bool X11Window::isKeyText(unsigned char character)
{
    // Delete comes out of XLookupString as 127, which nobody types as text.
    return character >= 32 && character != 127;
}

void X11Window::init()
{
    Impl& x = *m_impl;
    // A second call while the window exists does nothing. After terminate the window is 0 again,
    // so init can build everything anew.
    if (x.window)
        return;
    // The handler captures this window, so terminate has to replace it before the object goes
    // away.
    g_logger.setFatalHandler([this](const std::string& message) { displayFatalError(message); });
    X11ErrorTrap::install();

    // Mesa 22's llvmpipe reads fragment uniforms wrongly in its linear rasteriser once a scene has
    // been flushed (the painter's opacity lands in the colour). Mesa reads this before the first
    // context of the process is made; a value the user set stays.
    ::setenv("LP_PERF", "no_rast_linear", 0);

    x.display = XOpenDisplay(nullptr);
    // The steps below use the display without testing it again and rely on fatal not returning;
    // the same holds for the later checks in this method.
    if (!x.display)
        g_logger.fatal("Unable to open the X display");
    x.screen = DefaultScreen(x.display);
    x.root = RootWindow(x.display, x.screen);

    x.wmProtocols = XInternAtom(x.display, "WM_PROTOCOLS", False);
    x.wmDeleteWindow = XInternAtom(x.display, "WM_DELETE_WINDOW", False);
    x.netWmState = XInternAtom(x.display, "_NET_WM_STATE", False);
    x.netWmStateMaximizedVert = XInternAtom(x.display, "_NET_WM_STATE_MAXIMIZED_VERT", False);
    x.netWmStateMaximizedHorz = XInternAtom(x.display, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
    x.netWmStateFullscreen = XInternAtom(x.display, "_NET_WM_STATE_FULLSCREEN", False);
    x.netWmName = XInternAtom(x.display, "_NET_WM_NAME", False);
    x.netWmIcon = XInternAtom(x.display, "_NET_WM_ICON", False);
    x.netWmPid = XInternAtom(x.display, "_NET_WM_PID", False);
    x.netActiveWindow = XInternAtom(x.display, "_NET_ACTIVE_WINDOW", False);
    x.netSupported = XInternAtom(x.display, "_NET_SUPPORTED", False);
    x.utf8String = XInternAtom(x.display, "UTF8_STRING", False);

    // RGBA with 8 bits each and a double buffer; no depth or stencil buffer is asked for. A
    // configuration on the screen's own depth is preferred: a 32-bit visual would make a
    // compositing desktop show the window as translucent wherever the alpha is below 1.
    const int attributes[] = { GLX_X_RENDERABLE, True, GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_DOUBLEBUFFER,
        True, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, GLX_ALPHA_SIZE, 8, None };
    int configCount = 0;
    GLXFBConfig* configs = glXChooseFBConfig(x.display, x.screen, attributes, &configCount);
    if (!configs || configCount == 0)
        g_logger.fatal("Could not find a suitable pixel format");
    // The first configuration that has a visual is kept as a fallback, and the search stops at the
    // first one with the screen's depth. config and visual must change together, because the
    // window is made from the visual and the context from the configuration.
    GLXFBConfig config = configs[0];
    XVisualInfo* visual = nullptr;
    for (int i = 0; i < configCount; ++i) {
        XVisualInfo* candidate = glXGetVisualFromFBConfig(x.display, configs[i]);
        if (!candidate)
            continue;
        if (candidate->depth == DefaultDepth(x.display, x.screen)) {
            if (visual)
                XFree(visual);
            visual = candidate;
            config = configs[i];
            break;
        }
        if (!visual) {
            visual = candidate;
            config = configs[i];
        } else {
            XFree(candidate);
        }
    }
    // Frees only the array; the chosen configuration is a handle that stays valid for creating the
    // context.
    XFree(configs);
    if (!visual)
        g_logger.fatal("Could not set the pixel format");

    // Centres the window: 800 by 600 on a 1920 by 1080 screen goes to (560, 240). A window larger
    // than the screen gets a negative position.
    m_position = Point(static_cast<int>((DisplayWidth(x.display, x.screen) - m_size.width()) / 2.0),
        static_cast<int>((DisplayHeight(x.display, x.screen) - m_size.height()) / 2.0));
    // The centred place becomes the normal geometry only when the window does not start maximised
    // or fullscreen; otherwise the values already held are kept.
    if (!m_maximized && !m_fullscreen) {
        m_unmaximizedPos = m_position;
        m_unmaximizedSize = m_size;
    }

    // The chosen visual may differ from the root's. The server then rejects the window unless it
    // gets a colormap for that visual and a border pixel of its own, so both are set.
    x.colormap = XCreateColormap(x.display, x.root, visual->visual, AllocNone);
    XSetWindowAttributes windowAttributes {};
    windowAttributes.colormap = x.colormap;
    windowAttributes.border_pixel = 0;
    windowAttributes.background_pixel = 0;
    windowAttributes.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask
        | StructureNotifyMask | FocusChangeMask | PropertyChangeMask | ExposureMask;
    {
        // XCreateWindow returns an id before the server has accepted the request. Only the round
        // trip in failed() shows whether the window exists, and the id is cleared if it does not.
        X11ErrorTrap trap(x.display);
        x.window = XCreateWindow(x.display, x.root, m_position.x, m_position.y, static_cast<unsigned>(m_size.width()),
            static_cast<unsigned>(m_size.height()), 0, visual->depth, InputOutput, visual->visual,
            CWColormap | CWBorderPixel | CWBackPixel | CWEventMask, &windowAttributes);
        if (trap.failed())
            x.window = 0;
    }
    XFree(visual);
    if (!x.window)
        g_logger.fatal("Unable to create window");
    // No ConfigureNotify has arrived yet, so the requested size stands in until the server reports
    // another.
    x.configuredSize = m_size;

    // With this protocol registered, the window manager sends a message when the user closes the
    // window instead of cutting the connection.
    XSetWMProtocols(x.display, x.window, &x.wmDeleteWindow, 1);
    XClassHint classHint { const_cast<char*>(m_windowClassName.c_str()), const_cast<char*>(m_windowClassName.c_str()) };
    XWMHints wmHints {};
    wmHints.flags = InputHint | StateHint;
    wmHints.input = True;
    wmHints.initial_state = NormalState;
    // Also sets WM_CLIENT_MACHINE, which tells whether _NET_WM_PID names a process of this host.
    XSetWMProperties(x.display, x.window, nullptr, nullptr, nullptr, 0, nullptr, &wmHints, &classHint);
    const long pid = getpid();
    XChangeProperty(x.display, x.window, x.netWmPid, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    // Both setters are called again now that there is a window, to send what was stored earlier.
    // setTitle receives its own stored string here, which the assignment leaves unchanged.
    setMinimumSize(m_minimumSize);
    setTitle(x.title);

    // Without it X repeats a held key as release and press pairs, which would end the key's
    // hold for the engine; the repeated presses alone are ignored by the key-state machine.
    Bool supported = False;
    XkbSetDetectableAutoRepeat(x.display, True, &supported);
    x.detectableAutoRepeat = supported;

    // The map holds eight rows of max_keypermod key codes, one row per modifier bit. Num Lock
    // found in row 4 gives 1 << 4, which is Mod2Mask. A key code of 0 marks an unused slot, so the
    // search is skipped when the keyboard has no Num Lock.
    x.numLockMask = 0;
    if (XModifierKeymap* modifiers = XGetModifierMapping(x.display)) {
        const KeyCode numLock = XKeysymToKeycode(x.display, XK_Num_Lock);
        for (int mod = 0; mod < 8 && numLock; ++mod) {
            for (int k = 0; k < modifiers->max_keypermod; ++k) {
                if (modifiers->modifiermap[mod * modifiers->max_keypermod + k] == numLock)
                    x.numLockMask = 1u << mod;
            }
        }
        XFreeModifiermap(modifiers);
    }

    x.context = glXCreateNewContext(x.display, config, GLX_RGBA_TYPE, nullptr, True);
    if (!x.context)
        g_logger.fatal("Unable to create GL context");
    if (!glXMakeCurrent(x.display, x.window, x.context))
        g_logger.fatal("Unable to make current GLX context");

    // Has to follow glXMakeCurrent, as the MESA and SGI calls act on the current context.
    applySwapInterval();

    x.clipboard.attach(x.display, x.window);
    x.hidden = true;
    // Another client (a second copy looking for this one) sees the window once init returns.
    XSync(x.display, False);
}

void X11Window::terminate()
{
    Impl& x = *m_impl;
    // Tests the display and not the window, so the connection is closed even when init got no
    // further than opening it. A second call returns here.
    if (!x.display)
        return;

    // Runs first because giving up the selection still needs the window and the connection.
    x.clipboard.detach();
    if (x.window)
        XUndefineCursor(x.display, x.window);
    // Ids given out by createMouseCursor are void from here on; cursors have to be created again
    // after another init.
    x.cursor = 0;
    for (Cursor cursor : x.cursors)
        XFreeCursor(x.display, cursor);
    x.cursors.clear();
    if (x.blankCursor)
        XFreeCursor(x.display, x.blankCursor);
    x.blankCursor = 0;
    x.cursorDisplayCount = 0;

    // The context is released from the thread before it is destroyed, and destroyed before the
    // window it draws to.
    if (x.context) {
        if (!glXMakeCurrent(x.display, 0, nullptr))
            g_logger.error("Release of dc and rc failed.");
        glXDestroyContext(x.display, x.context);
        x.context = nullptr;
    }
    if (x.window) {
        // Destruction is only a request too, so the trap waits for the server's answer before the
        // id is dropped.
        X11ErrorTrap trap(x.display);
        XDestroyWindow(x.display, x.window);
        if (trap.failed())
            g_logger.error("ERROR: Destroy window failed.");
        x.window = 0;
    }
    if (x.colormap)
        XFreeColormap(x.display, x.colormap);
    x.colormap = 0;
    XCloseDisplay(x.display);
    x.display = nullptr;
    x.mapped = false;
    x.hidden = true;
    x.swapIntervalActive = false;
    m_visible = false;
    m_focused = false;
    g_logger.setFatalHandler(fatalToStderr);
}

namespace {
// Takes the event out of the queue, so the caller must pass it to handleEvent itself; poll will
// not see it again. False after kMapTimeoutMs, and an event that comes later is then handled by
// poll as usual.
bool waitForWindowEvent(Display* display, Window window, int type, XEvent& event)
{
    return X11EventWait::waitFor(
        display, [&](const XEvent& e) { return e.type == type && e.xany.window == window; }, event, kMapTimeoutMs);
}

// Asks the window manager to change the state of a mapped window. The message goes to the root
// window with the substructure masks, which is how a manager receives it. The first value is 1 to
// add and 0 to remove, followed by up to two states (0 for none), and the last 1 marks a normal
// application as the source.
void sendNetWmState(Display* display, Window root, Window window, Atom netWmState, bool add, Atom first, Atom second)
{
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = netWmState;
    event.xclient.format = 32;
    event.xclient.data.l[0] = add ? 1 : 0;
    event.xclient.data.l[1] = static_cast<long>(first);
    event.xclient.data.l[2] = static_cast<long>(second);
    event.xclient.data.l[3] = 1;
    XSendEvent(display, root, False, SubstructureNotifyMask | SubstructureRedirectMask, &event);
}
} // namespace

void X11Window::move(const Point& pos)
{
    Impl& x = *m_impl;
    if (!x.window)
        return;
    // The position is not stored here; the ConfigureNotify that follows reports where the window
    // really went.
    XMoveWindow(x.display, x.window, pos.x, pos.y);
    XFlush(x.display);
}

void X11Window::resize(const Size& size)
{
    Impl& x = *m_impl;
    // A size too small in either direction is refused whole, not clamped: with a minimum of 640 by
    // 480, a request for 800 by 400 changes nothing.
    if (size.width() < m_minimumSize.width() || size.height() < m_minimumSize.height())
        return;
    if (!x.window)
        return;
    // The window stays where it stands; only the client area changes.
    XResizeWindow(x.display, x.window, static_cast<unsigned>(size.width()), static_cast<unsigned>(size.height()));
    XFlush(x.display);
}

void X11Window::show()
{
    Impl& x = *m_impl;
    x.hidden = false;
    if (!x.window)
        return;
    // Before mapping, the state is written into the property directly; once the window is mapped
    // the manager owns the property and has to be asked by message.
    if (!x.mapped) {
        // The state a window manager should give the window when it first maps it.
        std::vector<Atom> state;
        if (m_maximized)
            state.insert(state.end(), { x.netWmStateMaximizedVert, x.netWmStateMaximizedHorz });
        if (m_fullscreen)
            state.push_back(x.netWmStateFullscreen);
        // Written even when the list is empty, so that states left from an earlier mapping do not
        // come back.
        XChangeProperty(x.display, x.window, x.netWmState, XA_ATOM, 32, PropModeReplace,
            reinterpret_cast<const unsigned char*>(state.data()), static_cast<int>(state.size()));
    }
    XMapRaised(x.display, x.window);
    XEvent event;
    // An already mapped window sends no MapNotify, and waiting for one would cost the full
    // time-out. Handling the event here makes mapped true by the time show returns, unless the
    // wait timed out.
    if (!x.mapped && waitForWindowEvent(x.display, x.window, MapNotify, event))
        handleEvent(&event);
}

void X11Window::showOnTop()
{
    Impl& x = *m_impl;
    show();
    if (!x.window)
        return;
    XRaiseWindow(x.display, x.window);

    // The root window lists what the window manager supports. If that includes activation the
    // manager is asked for it, otherwise the focus is set directly. A missing list counts as no
    // support.
    bool managerActivates = false;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(x.display, x.root, x.netSupported, 0, 4096, False, XA_ATOM, &type, &format, &count, &remaining, &data) == Success
        && data) {
        const Atom* atoms = reinterpret_cast<const Atom*>(data);
        managerActivates = std::find(atoms, atoms + count, x.netActiveWindow) != atoms + count;
        XFree(data);
    }
    if (managerActivates) {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = x.window;
        event.xclient.message_type = x.netActiveWindow;
        event.xclient.format = 32;
        event.xclient.data.l[0] = 1;
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(x.display, x.root, False, SubstructureNotifyMask | SubstructureRedirectMask, &event);
    } else if (x.mapped) {
        // The window can still be unmapped by the time the request arrives, and the server then
        // answers with an error. The trap waits for it, and the result is dropped on purpose.
        X11ErrorTrap trap(x.display);
        XSetInputFocus(x.display, x.window, RevertToParent, CurrentTime);
        trap.failed();
    }
    XFlush(x.display);
}

void X11Window::hide()
{
    Impl& x = *m_impl;
    x.hidden = true;
    // A window that is not mapped, a minimised one included, sends no UnmapNotify to wait for.
    if (!x.window || !x.mapped)
        return;
    XWithdrawWindow(x.display, x.window, x.screen);
    XEvent event;
    if (waitForWindowEvent(x.display, x.window, UnmapNotify, event))
        handleEvent(&event);
}

void X11Window::maximize()
{
    Impl& x = *m_impl;
    // Stored first, so a hidden window is only marked and show writes the state when it maps the
    // window. A minimised window is not hidden and is shown at once.
    m_maximized = true;
    if (x.hidden || !x.window)
        return;
    if (!x.mapped) {
        show();
        return;
    }
    sendNetWmState(x.display, x.root, x.window, x.netWmState, true, x.netWmStateMaximizedVert, x.netWmStateMaximizedHorz);
    XFlush(x.display);
}

void X11Window::poll()
{
    // Runs even without a display, and before the new events, so a key release read below takes
    // effect from the next poll on.
    processKeyRepeat();
    Impl& x = *m_impl;
    if (x.display) {
        // XPending also flushes our own requests and reads what has arrived, so the loop ends only
        // when nothing is waiting.
        while (XPending(x.display)) {
            XEvent event;
            XNextEvent(x.display, &event);
            handleEvent(&event);
        }
    }
    // Comes after the loop, so it sees the position and state that the whole batch of events left
    // behind.
    updateUnmaximizedGeometry();
}

void X11Window::swapBuffers()
{
    Impl& x = *m_impl;
    if (x.window && x.context)
        glXSwapBuffers(x.display, x.window);
}

void X11Window::Impl::applyCursor()
{
    Impl& x = *this;
    if (!x.window)
        return;
    // Being hidden goes before a chosen cursor, and without either the window falls back to its
    // parent's cursor. The choice is made afresh on each call, so a cursor set while the pointer
    // is hidden appears once the counter is back at 0.
    if (x.cursorDisplayCount < 0) {
        if (!x.blankCursor) {
            const char empty[1] = { 0 };
            // One empty pixel serves as both picture and mask, and a mask of 0 shows nothing. The
            // cursor is made once and kept until terminate; the bitmap can go at once, since the
            // server keeps what the cursor needs.
            Pixmap pixmap = XCreateBitmapFromData(x.display, x.window, empty, 1, 1);
            XColor black {};
            x.blankCursor = XCreatePixmapCursor(x.display, pixmap, pixmap, &black, &black, 0, 0);
            XFreePixmap(x.display, pixmap);
        }
        XDefineCursor(x.display, x.window, x.blankCursor);
    } else if (x.cursor) {
        XDefineCursor(x.display, x.window, x.cursor);
    } else {
        XUndefineCursor(x.display, x.window);
    }
    XFlush(x.display);
}

void X11Window::showMouse()
{
    // Calls are counted: after two calls of hideMouse the counter is -2, and it takes two calls
    // here to show the pointer again.
    ++m_impl->cursorDisplayCount;
    m_impl->applyCursor();
}

void X11Window::hideMouse()
{
    --m_impl->cursorDisplayCount;
    m_impl->applyCursor();
}

void X11Window::displayFatalError(const std::string& message) { displayMessageBox("FATAL ERROR", message); }

void X11Window::displayMessageBox(const std::string& title, const std::string& message)
{
    PlatformWindow::displayMessageBox(title, message);
    // Blocks until the box is closed, and poll does not run meanwhile. Before init the window is
    // 0, which gives a box without an owner.
    X11MessageBox::show(title, message, m_impl->window);
}

void X11Window::setMouseCursor(int cursorId)
{
    Impl& x = *m_impl;
    // An unknown id, such as the -1 of a failed createMouseCursor, changes neither the cursor nor
    // the counter.
    if (cursorId < 0 || cursorId >= static_cast<int>(x.cursors.size()))
        return;
    x.cursor = x.cursors[cursorId];
    ++x.cursorDisplayCount;
    x.applyCursor();
}

void X11Window::restoreMouseCursor()
{
    Impl& x = *m_impl;
    // Without a chosen cursor there is nothing to restore, and the counter is left alone.
    if (!x.cursor)
        return;
    x.cursor = 0;
    ++x.cursorDisplayCount;
    x.applyCursor();
}

void X11Window::setTitle(const std::string& title)
{
    Impl& x = *m_impl;
    // Kept even without a window, because init sends the stored title.
    x.title = title;
    if (!x.window)
        return;
    // WM_NAME is Latin-1 by definition, which is the engine's own text; _NET_WM_NAME is UTF-8.
    XStoreName(x.display, x.window, title.c_str());
    const std::string utf8 = stdext::latin1_to_utf8(title);
    XChangeProperty(x.display, x.window, x.netWmName, x.utf8String, 8, PropModeReplace, reinterpret_cast<const unsigned char*>(utf8.data()),
        static_cast<int>(utf8.size()));
    XFlush(x.display);
}

void X11Window::setMinimumSize(const Size& minimumSize)
{
    Impl& x = *m_impl;
    m_minimumSize = minimumSize;
    if (!x.window)
        return;
    // The call replaces all the normal hints at once, so position and gravity are given again
    // along with the minimum size.
    XSizeHints* hints = XAllocSizeHints();
    // Static gravity: move() places the client area itself, not the frame around it.
    hints->flags = PPosition | USPosition | PMinSize | PWinGravity;
    hints->x = m_position.x;
    hints->y = m_position.y;
    // A negative minimum is sent as 0, while resize goes on comparing with the value as it was
    // given.
    hints->min_width = std::max(0, minimumSize.width());
    hints->min_height = std::max(0, minimumSize.height());
    hints->win_gravity = StaticGravity;
    XSetWMNormalHints(x.display, x.window, hints);
    XFree(hints);
    XFlush(x.display);
}

void X11Window::setFullscreen(bool fullscreen)
{
    Impl& x = *m_impl;
    if (m_fullscreen == fullscreen)
        return;
    m_fullscreen = fullscreen;
    if (!x.window)
        return;
    // While unmapped only the flag changes, and show puts it into the property. Once mapped the
    // flag is no more than a wish: readWindowState overwrites it with what the window manager
    // really set.
    if (x.mapped) {
        sendNetWmState(x.display, x.root, x.window, x.netWmState, fullscreen, x.netWmStateFullscreen, 0);
        XFlush(x.display);
    }
}

void X11Window::setVerticalSync(bool enable)
{
    // Stored first, since applySwapInterval does nothing until init has a window and a context.
    m_verticalSync = enable;
    applySwapInterval();
}

bool X11Window::isVerticalSyncActive() const { return m_impl->swapIntervalActive; }

namespace {
// GLX_EXT_swap_control's drawable attribute, should the headers lack it.
constexpr int kSwapIntervalAttribute = 0x20F1;

// Blanks around both strings make this a match of whole names. Otherwise "GLX_EXT_swap_control"
// would also be found inside "GLX_EXT_swap_control_tear". A missing list matches no name.
bool hasGlxExtension(Display* display, int screen, const char* name)
{
    const char* extensions = glXQueryExtensionsString(display, screen);
    std::string padded = " ";
    padded.append(extensions ? extensions : "").append(" ");
    std::string wanted = " ";
    wanted.append(name).append(" ");
    return padded.find(wanted) != std::string::npos;
}

template <class Function> Function glxFunction(const char* name)
{
    // A pointer returned here does not prove that the extension works, so callers check the
    // extension list first.
    return reinterpret_cast<Function>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
}
} // namespace

void X11Window::applySwapInterval()
{
    Impl& x = *m_impl;
    if (!x.window || !x.context)
        return;
    const int interval = m_verticalSync ? 1 : 0;
    // Only the extensions that the server and the client library both offer count: a server
    // without them (Xvfb, for one) ignores the interval, and the swaps run unpaced.
    bool active = false;
    if (hasGlxExtension(x.display, x.screen, "GLX_EXT_swap_control")) {
        using SwapIntervalEXT = void (*)(Display*, GLXDrawable, int);
        if (auto swapInterval = glxFunction<SwapIntervalEXT>("glXSwapIntervalEXT")) {
            X11ErrorTrap trap(x.display);
            swapInterval(x.display, x.window, interval);
            // The interval is read back instead of assumed. It starts at 0, so a query that writes
            // nothing counts as no wait, and so does an error caught by the trap.
            unsigned int current = 0;
            glXQueryDrawable(x.display, x.window, kSwapIntervalAttribute, &current);
            active = !trap.failed() && current > 0;
        }
    } else if (hasGlxExtension(x.display, x.screen, "GLX_MESA_swap_control")) {
        using SwapIntervalMESA = int (*)(unsigned int);
        using GetSwapIntervalMESA = int (*)();
        auto swapInterval = glxFunction<SwapIntervalMESA>("glXSwapIntervalMESA");
        auto getSwapInterval = glxFunction<GetSwapIntervalMESA>("glXGetSwapIntervalMESA");
        // A result of 0 means success. Where the current interval cannot be asked for, the
        // requested one is believed.
        if (swapInterval && swapInterval(static_cast<unsigned int>(interval)) == 0)
            active = getSwapInterval ? getSwapInterval() > 0 : interval > 0;
    } else if (hasGlxExtension(x.display, x.screen, "GLX_SGI_swap_control") && interval > 0) {
        // This one cannot switch the wait off again; an interval of 0 is an error there.
        using SwapIntervalSGI = int (*)(int);
        if (auto swapInterval = glxFunction<SwapIntervalSGI>("glXSwapIntervalSGI"))
            active = swapInterval(interval) == 0;
    }
    x.swapIntervalActive = active;
}

void X11Window::setIcon(const PixelBuffer& icon)
{
    Impl& x = *m_impl;
    // Not stored for later, unlike the title: an icon set before init is lost.
    if (!icon.isValid() || !x.window)
        return;
    // _NET_WM_ICON: width, height, then one ARGB value per pixel; format 32 means C longs.
    std::vector<unsigned long> property;
    property.reserve(2 + static_cast<size_t>(icon.width()) * icon.height());
    property.push_back(static_cast<unsigned long>(icon.width()));
    property.push_back(static_cast<unsigned long>(icon.height()));
    const std::vector<uint8_t>& pixels = icon.rgba();
    // Turns RGBA bytes into one ARGB number: 11 22 33 44 in hexadecimal becomes 44112233. Pixels
    // go in longs even where a long has 64 bits, and an incomplete pixel at the end is skipped.
    for (size_t i = 0; i + 3 < pixels.size(); i += 4)
        property.push_back((static_cast<unsigned long>(pixels[i + 3]) << 24) | (static_cast<unsigned long>(pixels[i]) << 16)
            | (static_cast<unsigned long>(pixels[i + 1]) << 8) | pixels[i + 2]);
    XChangeProperty(x.display, x.window, x.netWmIcon, XA_CARDINAL, 32, PropModeReplace,
        reinterpret_cast<const unsigned char*>(property.data()), static_cast<int>(property.size()));
    XFlush(x.display);
}

void X11Window::setClipboardText(const std::string& text) { m_impl->clipboard.setText(stdext::latin1_to_utf8(text)); }

void X11Window::setClipboardPng(const std::string& png)
{
    // An empty image is ignored, so it does not replace what the clipboard offers now.
    if (png.empty() || !m_impl->window)
        return;
    m_impl->clipboard.setPng(png);
}

Size X11Window::getDisplaySize()
{
    Impl& x = *m_impl;
    if (x.display)
        return Size(DisplayWidth(x.display, x.screen), DisplayHeight(x.display, x.screen));
    // Before init a connection is opened just for the question. A size of 0 by 0 means that no
    // display could be reached.
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return Size(0, 0);
    const Size size(DisplayWidth(display, DefaultScreen(display)), DisplayHeight(display, DefaultScreen(display)));
    XCloseDisplay(display);
    return size;
}

std::string X11Window::getClipboardText() { return stdext::utf8_to_latin1(m_impl->clipboard.getText()); }

std::string X11Window::getPlatformType() { return "X11-GLX"; }

// Returns the cursor's index in x.cursors for setMouseCursor, or -1 for invalid pixels or no
// display. The root window serves as drawable, so only the connection is needed.
int X11Window::createMouseCursor(const PixelBuffer& pixels, const Point& hotSpot)
{
    Impl& x = *m_impl;
    if (!pixels.isValid() || !x.display)
        return -1;
    const int width = pixels.width();
    const int height = pixels.height();
    const CursorPlanes planes = makeCursorPlanes(pixels.data(), pixels.size());

    // X bitmaps hold the leftmost pixel in the lowest bit. The source plane picks white over
    // black; the mask shows every pixel that is not transparent.
    auto reversed = [](uint8_t byte) {
        // Mirrors the byte: 0xC0, the two leftmost pixels in the incoming order, becomes 0x03.
        uint8_t out = 0;
        for (int i = 0; i < 8; ++i)
            if (byte & (1 << i))
                out |= static_cast<uint8_t>(0x80 >> i);
        return out;
    };
    // Rows are padded to whole bytes, so a width of 12 takes 2 bytes. The loop below reads both
    // planes at the same index and relies on them being equally long.
    const size_t rowBytes = (static_cast<size_t>(width) + 7) / 8;
    std::vector<char> source(planes.xorPlane.size());
    std::vector<char> mask(planes.andPlane.size());
    for (size_t i = 0; i < source.size(); ++i) {
        source[i] = static_cast<char>(reversed(planes.xorPlane[i]));
        // A set bit in the AND plane means transparent, so its inverse is the visible mask.
        // Inverting also turns padding bits on; at a width of 12 the last byte of a row is cut
        // with 0xF0, which keeps its four real pixels. This has to happen before the bits are
        // mirrored.
        uint8_t visible = static_cast<uint8_t>(~planes.andPlane[i]);
        // Bits past the right edge of a row are not pixels.
        if (i % rowBytes == rowBytes - 1 && width % 8)
            visible &= static_cast<uint8_t>(0xFF << (8 - width % 8));
        mask[i] = static_cast<char>(reversed(visible));
    }
    Pixmap sourcePixmap
        = XCreateBitmapFromData(x.display, x.root, source.data(), static_cast<unsigned>(width), static_cast<unsigned>(height));
    Pixmap maskPixmap = XCreateBitmapFromData(x.display, x.root, mask.data(), static_cast<unsigned>(width), static_cast<unsigned>(height));
    XColor white {};
    white.red = white.green = white.blue = 0xFFFF;
    XColor black {};
    // The server rejects a hot spot outside the picture. In a cursor 32 pixels wide, an x of 40
    // becomes 31.
    const unsigned hotX = static_cast<unsigned>(std::clamp(hotSpot.x, 0, std::max(0, width - 1)));
    const unsigned hotY = static_cast<unsigned>(std::clamp(hotSpot.y, 0, std::max(0, height - 1)));
    Cursor cursor = XCreatePixmapCursor(x.display, sourcePixmap, maskPixmap, &white, &black, hotX, hotY);
    // The cursor does not depend on its bitmaps once created, so they are freed here and only the
    // cursor is kept.
    XFreePixmap(x.display, sourcePixmap);
    XFreePixmap(x.display, maskPixmap);
    x.cursors.push_back(cursor);
    return static_cast<int>(x.cursors.size()) - 1;
}

// Replaces m_maximized and m_fullscreen with what the window's state property says. A missing
// property clears both, so a request that the window manager did not honour does not linger.
void X11Window::readWindowState()
{
    Impl& x = *m_impl;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    bool vertical = false, horizontal = false, fullscreen = false;
    if (XGetWindowProperty(x.display, x.window, x.netWmState, 0, 1024, False, XA_ATOM, &type, &format, &count, &remaining, &data) == Success
        && data) {
        const Atom* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count; ++i) {
            vertical |= atoms[i] == x.netWmStateMaximizedVert;
            horizontal |= atoms[i] == x.netWmStateMaximizedHorz;
            fullscreen |= atoms[i] == x.netWmStateFullscreen;
        }
        XFree(data);
    }
    // A window stretched in one direction only does not count as maximised.
    m_maximized = vertical && horizontal;
    m_fullscreen = fullscreen;
}

void X11Window::handleConfigure(const Point& rootPos, const Size& size)
{
    Impl& x = *m_impl;
    processMove(rootPos);
    // A plain move brings a ConfigureNotify too, and must not be reported as a change of size.
    if (size == x.configuredSize)
        return;
    x.configuredSize = size;
    // An unmapped window reports Other here; its size is remembered, and MapNotify reports it
    // again with the proper state.
    processSizeChange(x.mapped ? (m_maximized ? SizeChange::Maximized : SizeChange::Restored) : SizeChange::Other, size);
}

void X11Window::handleEvent(_XEvent* nativeEvent)
{
    Impl& x = *m_impl;
    XEvent& event = *nativeEvent;
    // Has to come before the window test: property changes of an incremental transfer belong to
    // the requesting client's window and would be dropped there.
    if (x.clipboard.handleEvent(event))
        return;
    // MappingNotify concerns the keyboard and not one window, so it is let through.
    if (event.xany.window != x.window && event.type != MappingNotify)
        return;

    switch (event.type) {
    case KeyPress: {
        // Index 0 is the symbol without Shift, so a key has the same identity at press and release
        // whatever is held.
        const KeySym keySym = XLookupKeysym(&event.xkey, 0);
        // The order matters: the modifiers are brought up to date first, then the key is reported,
        // and its text comes last.
        processKeyboardModifiers(translateModifiers(event.xkey.state, keySym, true));
        processNativeKeyDown(translateKeySym(keySym, (event.xkey.state & x.numLockMask) != 0));
        // With Alt held a letter is a shortcut, not text.
        if (!(event.xkey.state & Mod1Mask)) {
            char text[32];
            KeySym typed = NoSymbol;
            // The result has no terminating zero, so only length bytes count. Control characters
            // come out here as well, Ctrl+C as 3 for example, and isKeyText drops them.
            const int length = XLookupString(&event.xkey, text, sizeof(text), &typed, nullptr);
            for (int i = 0; i < length; ++i) {
                if (isKeyText(static_cast<unsigned char>(text[i])))
                    processKeyText(static_cast<uint8_t>(text[i]));
            }
        }
        break;
    }
    case KeyRelease: {
        // A server without detectable auto-repeat reports a held key as a release immediately
        // followed by a press with the same time stamp: that release is no release.
        if (!x.detectableAutoRepeat && XEventsQueued(x.display, QueuedAfterReading)) {
            XEvent next;
            XPeekEvent(x.display, &next);
            if (next.type == KeyPress && next.xkey.keycode == event.xkey.keycode && next.xkey.time == event.xkey.time)
                break;
        }
        const KeySym keySym = XLookupKeysym(&event.xkey, 0);
        processKeyboardModifiers(translateModifiers(event.xkey.state, keySym, false));
        processKeyUp(translateKeySym(keySym, (event.xkey.state & x.numLockMask) != 0));
        break;
    }
    case ButtonPress:
    case ButtonRelease: {
        const bool pressed = event.type == ButtonPress;
        // No key is involved, so the event's own state is taken as it is. This also corrects
        // modifiers that changed while another window had the focus.
        processKeyboardModifiers(translateModifiers(event.xbutton.state, NoSymbol, false));
        switch (event.xbutton.button) {
        case Button1:
            processMouseButton(Fw::MouseLeftButton, pressed);
            break;
        case Button2:
            processMouseButton(Fw::MouseMidButton, pressed);
            break;
        case Button3:
            processMouseButton(Fw::MouseRightButton, pressed);
            break;
        // The wheel comes as presses (and releases) of buttons 4 and 5; one notch is one press.
        case Button4:
            if (pressed)
                processMouseWheel(1);
            break;
        case Button5:
            if (pressed)
                processMouseWheel(-1);
            break;
        // Xlib names only the first five buttons; the side buttons arrive under plain numbers.
        case 8:
            processMouseButton(Fw::MouseXButton1, pressed);
            break;
        case 9:
            processMouseButton(Fw::MouseXButton2, pressed);
            break;
        default:
            break;
        }
        break;
    }
    case MotionNotify:
        processKeyboardModifiers(translateModifiers(event.xmotion.state, NoSymbol, false));
        processMouseMove(Point(event.xmotion.x, event.xmotion.y));
        break;
    case ConfigureNotify: {
        // The event's position is relative to the parent, which is a window manager's frame
        // when there is one; the client area's place on the screen is asked for instead.
        int rootX = event.xconfigure.x, rootY = event.xconfigure.y;
        Window child = 0;
        XTranslateCoordinates(x.display, x.window, x.root, 0, 0, &rootX, &rootY, &child);
        handleConfigure(Point(rootX, rootY), Size(event.xconfigure.width, event.xconfigure.height));
        break;
    }
    case MapNotify:
        x.mapped = true;
        // Has to precede the report below, which depends on whether the window came up maximised.
        readWindowState();
        processSizeChange(m_maximized ? SizeChange::Maximized : SizeChange::Restored, x.configuredSize);
        break;
    case UnmapNotify:
        // Minimising and hide both end here, and both are reported as minimised.
        x.mapped = false;
        processSizeChange(SizeChange::Minimized, x.configuredSize);
        break;
    case FocusIn:
        processFocus(true);
        break;
    case FocusOut:
        // Focus that moved into a window inside ours has not left us.
        if (event.xfocus.detail != NotifyInferior)
            processFocus(false);
        break;
    case ClientMessage:
        // Only reports the wish to close; the window stays until terminate is called.
        if (event.xclient.message_type == x.wmProtocols && static_cast<Atom>(event.xclient.data.l[0]) == x.wmDeleteWindow)
            processClose();
        break;
    case PropertyNotify:
        // Changes while unmapped are left to the next MapNotify, so a state prepared by show is
        // not reported early. Fullscreen only updates its flag here; the new size comes with its
        // own ConfigureNotify.
        if (event.xproperty.atom == x.netWmState && x.mapped) {
            const bool wasMaximized = m_maximized;
            readWindowState();
            if (m_maximized != wasMaximized)
                processSizeChange(m_maximized ? SizeChange::Maximized : SizeChange::Restored, x.configuredSize);
        }
        break;
    case MappingNotify:
        // Xlib keeps a copy of the keyboard mapping; without this, key lookups would go on using
        // the old layout.
        XRefreshKeyboardMapping(&event.xmapping);
        break;
    default:
        break;
    }
}

namespace {
// The one window of the program, reached elsewhere through the g_window reference. Its constructor
// here makes no X calls, so it can run before main; the display is opened by init.
X11Window s_window;
}
PlatformWindow& g_window = s_window;
