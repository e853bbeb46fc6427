// The floor of the start-up benchmark: the least a program does before its first frame is on
// screen, in the client's way (the same frame-buffer configuration, window size and context
// kind): connect to the X server, open a window, make a GLX context current, clear, swap once.
// It then waits to be ended, so that its exit is not part of the time.
#include <GL/gl.h>

#include <GL/glx.h>
#include <X11/Xlib.h>

#include <csignal>
#include <cstdio>
#include <unistd.h>

int main()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "glx_floor: no X display\n");
        return 1;
    }
    const int screen = DefaultScreen(display);
    const int attributes[] = { GLX_X_RENDERABLE, True, GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_DOUBLEBUFFER,
        True, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, GLX_ALPHA_SIZE, 8, None };
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, screen, attributes, &count);
    if (!configs || count == 0) {
        std::fprintf(stderr, "glx_floor: no frame-buffer configuration\n");
        return 1;
    }
    XVisualInfo* visual = glXGetVisualFromFBConfig(display, configs[0]);
    if (!visual) {
        std::fprintf(stderr, "glx_floor: no visual\n");
        return 1;
    }
    const Window root = RootWindow(display, screen);
    XSetWindowAttributes windowAttributes {};
    windowAttributes.colormap = XCreateColormap(display, root, visual->visual, AllocNone);
    windowAttributes.background_pixel = 0;
    windowAttributes.event_mask = StructureNotifyMask | ExposureMask;
    const Window window = XCreateWindow(display, root, 0, 0, 1280, 1024, 0, visual->depth, InputOutput, visual->visual,
        CWColormap | CWBackPixel | CWEventMask, &windowAttributes);
    GLXContext context = glXCreateNewContext(display, configs[0], GLX_RGBA_TYPE, nullptr, True);
    if (!context || !glXMakeCurrent(display, window, context)) {
        std::fprintf(stderr, "glx_floor: no GLX context\n");
        return 1;
    }
    XMapWindow(display, window);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glXSwapBuffers(display, window);
    XFlush(display);
    pause();
    return 0;
}
