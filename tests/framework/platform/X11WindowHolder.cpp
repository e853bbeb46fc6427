// Shows one top-level window of the class given as the first argument and waits to be ended.
// "--no-pid" leaves out _NET_WM_PID; "--foreign-host" claims another host in WM_CLIENT_MACHINE.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    // A missing class name and a display that cannot be opened end with different exit codes, 2
    // and 3, so the caller can tell them apart.
    if (argc < 2)
        return 2;
    bool withPid = true;
    bool foreignHost = false;
    for (int i = 2; i < argc; ++i) {
        withPid = withPid && std::strcmp(argv[i], "--no-pid") != 0;
        foreignHost = foreignHost || std::strcmp(argv[i], "--foreign-host") == 0;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 3;
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 32, 32, 0, 0, 0);
    std::string name = std::string(argv[1]) + "-instance";
    XClassHint hint { name.data(), argv[1] };
    XSetClassHint(display, window, &hint);
    if (withPid) {
        // Xlib takes format 32 data as an array of long, even where long has 64 bits. Passing the
        // address of a pid_t would make it read past the variable.
        long pid = getpid();
        XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
            reinterpret_cast<unsigned char*>(&pid), 1);
    }
    char host[256] = {};
    // gethostname() may leave a cut name without its end marker; the last byte of the zeroed
    // buffer is held back for it.
    gethostname(host, sizeof(host) - 1);
    std::string machine = foreignHost ? std::string("elsewhere.invalid") : std::string(host);
    XTextProperty text {};
    char* list[] = { machine.data() };
    if (XStringListToTextProperty(list, 1, &text)) {
        XSetWMClientMachine(display, window, &text);
        XFree(text.value);
    }
    XMapWindow(display, window);
    XSync(display, False);
    // pause() returns after a signal handler has run, so the loop keeps the window up until a
    // signal ends the process.
    for (;;)
        pause();
}
