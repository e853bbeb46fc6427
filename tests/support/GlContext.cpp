/*
 * Opens an X display, makes a window and a GLX context on one visual, and reads drawn pixels back
 * with the rows flipped. A failing step in the constructor records its reason in m_error and
 * leaves later handles null, which the destructor relies on to release just what was made. The
 * read functions take no context argument: they act on whichever one is current on the calling
 * thread.
 */
#include "support/GlContext.h"

#include <GL/glx.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace embr::test {

struct GlContext::Impl {
    Display* display = nullptr;
    Colormap colormap = 0;
    Window window = 0;
    GLXContext context = nullptr;
};

GlContext::GlContext(const Size& size)
    : m_impl(std::make_unique<Impl>())
    , m_size(size)
{
    Impl& x = *m_impl;
    x.display = XOpenDisplay(nullptr);
    if (!x.display) {
        const char* display = std::getenv("DISPLAY");
        m_error = display && *display ? std::string("no X display: the server at DISPLAY=") + display
                + " does not answer; set DISPLAY or run ./test.sh, which starts Xvfb"
                                      : "no X display: set DISPLAY or run ./test.sh, which starts Xvfb";
        return;
    }
    int attributes[] = { GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, GLX_ALPHA_SIZE, 8, None };
    XVisualInfo* visual = glXChooseVisual(x.display, DefaultScreen(x.display), attributes);
    if (!visual) {
        m_error = "no RGBA8 double-buffered GLX visual";
        return;
    }
    const Window root = RootWindow(x.display, visual->screen);
    // The chosen visual may differ from the root window's, so the window needs a colormap of its
    // own made for that visual.
    x.colormap = XCreateColormap(x.display, root, visual->visual, AllocNone);
    XSetWindowAttributes windowAttributes {};
    windowAttributes.colormap = x.colormap;
    // Without an explicit border pixel the border is copied from the parent, which X rejects with
    // BadMatch when the depths differ.
    windowAttributes.border_pixel = 0;
    x.window = XCreateWindow(x.display, root, 0, 0, static_cast<unsigned>(size.width()), static_cast<unsigned>(size.height()), 0,
        visual->depth, InputOutput, visual->visual, CWColormap | CWBorderPixel, &windowAttributes);
    x.context = glXCreateContext(x.display, visual, nullptr, True);
    XFree(visual);
    if (!x.context || !glXMakeCurrent(x.display, x.window, x.context))
        m_error = "the GLX context could not be made current";
}

GlContext::~GlContext()
{
    Impl& x = *m_impl;
    if (!x.display)
        return;
    // The context is released from the thread first, since GLX defers destroying one that is still
    // current.
    glXMakeCurrent(x.display, None, nullptr);
    if (x.context)
        glXDestroyContext(x.display, x.context);
    if (x.window)
        XDestroyWindow(x.display, x.window);
    if (x.colormap)
        XFreeColormap(x.display, x.colormap);
    XCloseDisplay(x.display);
}

std::vector<Rgba> readPixels(int x, int y, int width, int height, int drawableHeight)
{
    std::vector<Rgba> bottomUp(static_cast<size_t>(width) * height);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // GL counts rows from the bottom: with drawableHeight 100, y 10 and height 20 the read starts
    // at GL row 70.
    glReadPixels(x, drawableHeight - y - height, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    std::vector<Rgba> topDown(bottomUp.size());
    for (int row = 0; row < height; ++row)
        std::copy_n(&bottomUp[static_cast<size_t>(height - 1 - row) * width], width, &topDown[static_cast<size_t>(row) * width]);
    return topDown;
}

Rgba readPixel(int x, int y, int drawableHeight) { return readPixels(x, y, 1, 1, drawableHeight).front(); }

std::string toString(const Rgba& pixel)
{
    char text[32];
    // The channels promote to int and so print as numbers; the longest text, "(255, 255, 255,
    // 255)", takes 21 bytes with its terminator.
    std::snprintf(text, sizeof(text), "(%d, %d, %d, %d)", pixel.r, pixel.g, pixel.b, pixel.a);
    return text;
}

} // namespace embr::test
