#include <gtest/gtest.h>
// GoogleTest before everything that brings Xlib along: its macros (None, Bool) break GoogleTest.
#include "support/XvfbServer.h"

#include "support/GlContext.h"

#include "framework/graphics/Graphics.h"
#include "framework/platform/PlatformWindow.h"

using namespace embr::test;

namespace {

// A display wider than the largest texture the card takes (llvmpipe's is 16384): the
// foreground cache, a texture of the window's size, could not follow the window there.
TEST(GraphicsDisplayTest, ADisplayWiderThanTheTextureLimitTurnsTheCacheOff)
{
    XvfbServer server("16448x64x24");
    if (!server.running())
        GTEST_SKIP() << server.error();
    GlContext context(Size(64, 64));
    ASSERT_TRUE(context.valid()) << context.error();
    g_graphics.init();
    ASSERT_LT(g_graphics.getMaxTextureSize(), g_window.getDisplaySize().width());
    EXPECT_FALSE(g_graphics.canCacheBackbuffer());
    g_graphics.terminate();
}

}
