/*
 * Shows a blocking dialog drawn with core X calls alone. show opens a display connection, wraps
 * the message with layoutLines, sizes the window from the wrapped lines and then handles events
 * until one of them ends the loop. nextEvent sleeps on both the X connection and the CloseRequest
 * descriptor, so a signal can end the wait as well. Whatever ends the loop, the X objects are
 * released before the connection closes.
 */
#include "framework/platform/x11/X11MessageBox.h"

#include "framework/stdext/text.h"
#include "framework/platform/CloseRequest.h"
#include "framework/platform/x11/X11ErrorTrap.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace {
constexpr int kMargin = 16;
constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 26;
constexpr size_t kMaxColumns = 100;
constexpr size_t kMaxLines = 40;

void setUtf8Property(Display* display, Window window, const char* name, const std::string& utf8)
{
    // Format 8 makes the length a count of bytes, so the text goes out without a terminating zero.
    XChangeProperty(display, window, XInternAtom(display, name, False), XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
        reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
}

// Until the next event, or until a signal asks the program to close: false then.
bool nextEvent(Display* display, XEvent& event)
{
    for (;;) {
        // Tested before each event, so a close request wins over input that is still queued.
        if (CloseRequest::pending())
            return false;
        if (XPending(display) > 0) {
            XNextEvent(display, &event);
            return true;
        }
        // A connection the server closed wakes the poll too; XPending then ends the program
        // through Xlib's I/O error handler, as XNextEvent would have.
        pollfd fds[2] = { { ConnectionNumber(display), POLLIN, 0 }, { CloseRequest::wakeFd(), POLLIN, 0 } };
        // Without a wake descriptor only the X connection is watched. A signal that interrupts the
        // poll (EINTR) is no failure: the loop goes round and tests for the close request again.
        if (::poll(fds, fds[1].fd >= 0 ? 2 : 1, -1) < 0 && errno != EINTR)
            return false;
        // Emptied so that the next poll can sleep again; the request itself is tested at the top
        // of the loop.
        CloseRequest::drainWake();
    }
}
} // namespace

// With 8 columns "hello world foo" becomes "hello", "world" and "foo": the last blank at or before
// index 8 is the cut, and that blank is dropped. maxColumns must be at least 1, since a cut at 0
// takes nothing off the line. A maxLines of 0 means no limit, and an empty message gives one empty
// line.
std::vector<std::string> X11MessageBox::layoutLines(const std::string& message, size_t maxColumns, size_t maxLines)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        size_t end = message.find('\n', start);
        std::string line = message.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        while (line.size() > maxColumns) {
            // The search includes index maxColumns itself, so a word that fills the line exactly
            // is kept whole when a blank follows it.
            size_t cut = line.rfind(' ', maxColumns);
            // A blank at index 0 is no use as a cut, as it would only give an empty line.
            if (cut == std::string::npos || cut == 0)
                cut = maxColumns;
            lines.push_back(line.substr(0, cut));
            line.erase(0, line[cut] == ' ' ? cut + 1 : cut);
        }
        lines.push_back(line);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    // The dots take the place of a line: of 45 lines with a limit of 40, the first 39 are shown.
    if (maxLines > 0 && lines.size() > maxLines) {
        lines.resize(maxLines);
        lines.back() = "...";
    }
    return lines;
}

bool X11MessageBox::show(const std::string& title, const std::string& message, unsigned long ownerWindow)
{
    // A close asked for before the box could be seen: the program ends as it would without it.
    if (CloseRequest::pending())
        return true;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    X11ErrorTrap::install();

    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    XFontStruct* font = XLoadQueryFont(display, "fixed");
    // Remembers where the font came from. The fallback only describes the graphics context's own
    // font, so it holds no font of ours to unload at the end.
    const bool fontLoaded = font != nullptr;
    GC gc = XCreateGC(display, root, 0, nullptr);
    if (fontLoaded)
        XSetFont(display, gc, font->fid);
    else
        font = XQueryFont(display, XGContextFromGC(gc));

    const std::vector<std::string> lines = layoutLines(message, kMaxColumns, kMaxLines);
    const int lineHeight = font ? font->ascent + font->descent : 13;
    const int ascent = font ? font->ascent : 10;
    int textWidth = 0;
    for (const std::string& line : lines)
        textWidth
            = std::max(textWidth, font ? XTextWidth(font, line.data(), static_cast<int>(line.size())) : static_cast<int>(line.size()) * 6);

    const int width = std::max(textWidth + 2 * kMargin, 240);
    // Margin, text, margin, button, margin: three lines of 13 pixels give 16 + 39 + 16 + 26 + 16 =
    // 113.
    const int height = kMargin + static_cast<int>(lines.size()) * lineHeight + kMargin + kButtonHeight + kMargin;
    // A box larger than the screen starts at the left or top edge instead of at a negative
    // position.
    const int x = std::max(0, (DisplayWidth(display, screen) - width) / 2);
    const int y = std::max(0, (DisplayHeight(display, screen) - height) / 2);
    const int buttonX = (width - kButtonWidth) / 2;
    const int buttonY = height - kMargin - kButtonHeight;

    XSetWindowAttributes attributes {};
    attributes.background_pixel = WhitePixel(display, screen);
    attributes.event_mask = ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask;
    Window window = XCreateWindow(display, root, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), 0, CopyFromParent,
        InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &attributes);

    // WM_NAME is defined as Latin-1, which is the engine's own text.
    XStoreName(display, window, title.c_str());
    setUtf8Property(display, window, "_NET_WM_NAME", stdext::latin1_to_utf8(title));
    // A class of its own: the single-instance check must not take a box for the game window.
    XClassHint classHint { const_cast<char*>("message-box"), const_cast<char*>("MessageBox") };
    XSetClassHint(display, window, &classHint);
    XSizeHints* sizeHints = XAllocSizeHints();
    sizeHints->flags = PPosition | PMinSize | PMaxSize;
    sizeHints->x = x;
    sizeHints->y = y;
    // Equal minimum and maximum sizes ask the window manager to keep the box from being resized;
    // the layout is computed only once.
    sizeHints->min_width = sizeHints->max_width = width;
    sizeHints->min_height = sizeHints->max_height = height;
    XSetWMNormalHints(display, window, sizeHints);
    XFree(sizeHints);
    if (ownerWindow)
        XSetTransientForHint(display, window, ownerWindow);
    Atom dialogType = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
        reinterpret_cast<const unsigned char*>(&dialogType), 1);
    // Xlib takes format 32 data as C longs, so the id must be widened first.
    const long pid = getpid();
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
        reinterpret_cast<const unsigned char*>(&pid), 1);
    Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, window, &deleteWindow, 1);
    XMapRaised(display, window);

    auto draw = [&] {
        XClearWindow(display, window);
        XSetForeground(display, gc, BlackPixel(display, screen));
        // XDrawString places text by its baseline, hence the ascent below the top margin.
        int baseline = kMargin + ascent;
        for (const std::string& line : lines) {
            XDrawString(display, window, gc, kMargin, baseline, line.data(), static_cast<int>(line.size()));
            baseline += lineHeight;
        }
        XDrawRectangle(display, window, gc, buttonX, buttonY, kButtonWidth - 1, kButtonHeight - 1);
        const char* ok = "OK";
        const int okWidth = font ? XTextWidth(font, ok, 2) : 12;
        XDrawString(display, window, gc, buttonX + (kButtonWidth - okWidth) / 2, buttonY + (kButtonHeight + ascent) / 2 - 1, ok, 2);
    };
    auto inButton
        = [&](int px, int py) { return px >= buttonX && px < buttonX + kButtonWidth && py >= buttonY && py < buttonY + kButtonHeight; };

    bool buttonDown = false;
    bool done = false;
    while (!done) {
        XEvent event;
        if (!nextEvent(display, event))
            break;
        switch (event.type) {
        case MapNotify: {
            // The focus is set only after MapNotify, because the server refuses it for a window
            // that is not viewable. A refusal is ignored; the box still works with the mouse.
            X11ErrorTrap trap(display);
            XSetInputFocus(display, window, RevertToParent, CurrentTime);
            trap.failed();
            break;
        }
        case Expose:
            // Exposures come in series, and count says how many follow; drawing on the last one
            // repaints once.
            if (event.xexpose.count == 0)
                draw();
            break;
        case KeyPress: {
            const KeySym key = XLookupKeysym(&event.xkey, 0);
            done = key == XK_Return || key == XK_KP_Enter || key == XK_Escape || key == XK_space;
            break;
        }
        case ButtonPress:
            // A click counts only when press and release both fall inside the button, so dragging
            // off it cancels.
            buttonDown = event.xbutton.button == Button1 && inButton(event.xbutton.x, event.xbutton.y);
            break;
        case ButtonRelease:
            done = buttonDown && event.xbutton.button == Button1 && inButton(event.xbutton.x, event.xbutton.y);
            buttonDown = false;
            break;
        case ClientMessage:
            done = event.xclient.format == 32 && static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow;
            break;
        case DestroyNotify:
            done = true;
            break;
        default:
            break;
        }
    }

    XDestroyWindow(display, window);
    XFreeGC(display, gc);
    if (fontLoaded)
        XFreeFont(display, font);
    else if (font)
        XFreeFontInfo(nullptr, font, 0);
    XCloseDisplay(display);
    return true;
}
