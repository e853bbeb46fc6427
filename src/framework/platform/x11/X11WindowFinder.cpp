#include "framework/platform/x11/X11WindowFinder.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <vector>

namespace {

// Xlib's default error handler ends the process; a window that vanishes between listing and
// asking for its properties must only count as not found.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

// The values of a format-32 property of the given type (at most maxCount of them), which Xlib
// hands out as an array of long whatever the width of long.
std::vector<long> longProperty(Display* display, Window window, Atom property, Atom type, long maxCount)
{
    std::vector<long> values;
    Atom actualType = 0;
    int actualFormat = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, maxCount, False, type, &actualType, &actualFormat, &count, &remaining, &data)
            == Success
        && data) {
        if (actualType == type && actualFormat == 32) {
            const long* items = reinterpret_cast<const long*>(data);
            values.assign(items, items + count);
        }
        XFree(data);
    }
    return values;
}

bool hasWindowClass(Display* display, Window window, const std::string& name)
{
    XClassHint hint {};
    if (!XGetClassHint(display, window, &hint))
        return false;
    bool matches = hint.res_class && name == hint.res_class;
    if (hint.res_name)
        XFree(hint.res_name);
    if (hint.res_class)
        XFree(hint.res_class);
    return matches;
}

std::optional<std::string> clientMachine(Display* display, Window window)
{
    XTextProperty machine {};
    if (!XGetWMClientMachine(display, window, &machine))
        return std::nullopt;
    std::string name(reinterpret_cast<const char*>(machine.value), machine.nitems);
    if (machine.value)
        XFree(machine.value);
    return name;
}

} // namespace

// A window manager lists its clients in _NET_CLIENT_LIST (the root's children are then its
// frames); without one the top-level windows are the root's children.
std::optional<X11WindowFinder::TopLevelWindow> X11WindowFinder::findByClass(const std::string& name)
{
    if (name.empty())
        return std::nullopt;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return std::nullopt;
    XErrorHandler previous = XSetErrorHandler(ignoreXError);

    std::optional<TopLevelWindow> found;
    Atom clientList = XInternAtom(display, "_NET_CLIENT_LIST", False);
    Atom wmPid = XInternAtom(display, "_NET_WM_PID", False);
    for (int screen = 0; screen < ScreenCount(display) && !found; ++screen) {
        Window root = RootWindow(display, screen);
        std::vector<Window> candidates;
        for (long window : longProperty(display, root, clientList, XA_WINDOW, 1 << 16))
            candidates.push_back(static_cast<Window>(window));
        if (candidates.empty()) {
            Window rootReturn = 0;
            Window parentReturn = 0;
            Window* children = nullptr;
            unsigned int count = 0;
            if (XQueryTree(display, root, &rootReturn, &parentReturn, &children, &count)) {
                candidates.assign(children, children + count);
                if (children)
                    XFree(children);
            }
        }
        for (Window window : candidates) {
            if (hasWindowClass(display, window, name)) {
                found = TopLevelWindow {};
                std::vector<long> pid = longProperty(display, window, wmPid, XA_CARDINAL, 1);
                if (pid.size() == 1)
                    found->pid = pid[0];
                found->host = clientMachine(display, window);
                break;
            }
        }
    }

    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return found;
}
