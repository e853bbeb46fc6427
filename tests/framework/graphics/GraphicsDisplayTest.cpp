#include <gtest/gtest.h>
// GoogleTest before everything that brings Xlib along: its macros (None, Bool) break GoogleTest.
#include "framework/platform/PlatformWindow.h"
#include "framework/platform/x11/X11Window.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/PngEncoder.h"

#include "support/GlContext.h"
#include "support/LogCapture.h"
#include "support/VfsFixture.h"
#include "support/XvfbServer.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <sstream>
#include <vector>

using namespace embr::test;

namespace {

// A display wider than the largest texture the card takes (llvmpipe's is 16384): the
// foreground cache, a texture of the window's size, could not follow the window there.
TEST(GraphicsDisplayTest, ADisplayWiderThanTheTextureLimitTurnsTheCacheOff)
{
    XvfbServer server("16448x64x24");
    ASSERT_TRUE(server.running()) << "no X server of the test's own: " << server.error();
    GlContext context(Size(64, 64));
    ASSERT_TRUE(context.valid()) << context.error();
    g_graphics.init();
    ASSERT_LT(g_graphics.getMaxTextureSize(), g_window.getDisplaySize().width());
    EXPECT_FALSE(g_graphics.canCacheBackbuffer());
    g_graphics.terminate();
}

// _NET_WM_ICON of a window as another client reads it: the 32-bit items as unsigned values.
std::vector<unsigned long> iconProperty(Display* display, unsigned long window)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> items;
    const Atom icon = XInternAtom(display, "_NET_WM_ICON", False);
    if (XGetWindowProperty(display, window, icon, 0, 1 << 16, False, XA_CARDINAL, &type, &format, &count, &remaining, &data) == Success
        && data) {
        const long* values = reinterpret_cast<const long*>(data);
        for (unsigned long i = 0; i < count; ++i)
            items.push_back(static_cast<unsigned long>(values[i]) & 0xFFFFFFFFul);
        XFree(data);
    }
    return items;
}

// The engine's window on an X server of the test's own; the icon file comes through the
// resource manager, enciphered like the data directory.
TEST(GraphicsDisplayTest, AnIconFileBecomesTheWindowsIcon)
{
    XvfbServer server;
    ASSERT_TRUE(server.running()) << "no X server of the test's own: " << server.error();
    openVfs();
    TempDir dir;
    ASSERT_NO_FATAL_FAILURE(mountDataDir(dir));
    // Two pixels: opaque red, then half-transparent blue.
    const uint8_t rgba[] = { 255, 0, 0, 255, 0, 0, 255, 128 };
    std::ostringstream png;
    ASSERT_TRUE(savePng(png, 2, 1, rgba));
    writeEnciphered("/images/icon.efx", png.str());

    g_window.init();
    const unsigned long window = dynamic_cast<X11Window&>(g_window).getNativeWindow();
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);

    g_graphics.setWindowIcon("/images/icon");
    XSync(display, False);
    const std::vector<unsigned long> expected { 2, 1, 0xFFFF0000ul, 0x800000FFul };
    EXPECT_EQ(iconProperty(display, window), expected);

    // A file that is missing, or no image, leaves the icon as it was.
    writeEnciphered("/images/broken.efx", "no image in here, though long enough to be read");
    for (const char* file : { "/images/none.png", "/images/broken" }) {
        LogCapture log;
        g_graphics.setWindowIcon(file);
        EXPECT_TRUE(log.contains(std::string("ERROR: unable to load icon file ") + file + "\nat:\n\t[C++]: Graphics::setWindowIcon"))
            << log.text();
        XSync(display, False);
        EXPECT_EQ(iconProperty(display, window), expected);
    }

    XCloseDisplay(display);
    g_window.terminate();
    closeVfs();
}

} // namespace
