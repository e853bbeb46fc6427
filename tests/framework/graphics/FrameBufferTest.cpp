/*
 * Checks that what is drawn between bind() and release() ends up in a frame buffer's texture and
 * can be drawn back to the screen. The parameterised tests run once with GL frame buffer objects
 * and once with the emulation that borrows the back buffer, and both must give the same pixels.
 * The plain tests cover what belongs to one way alone, such as restoring the screen under the
 * emulated target, and the manager's ownership. The choice between the two is a global graphics
 * setting, made before a frame buffer is created.
 */
#include "framework/graphics/FrameBuffer.h"

#include "framework/core/AsyncDispatcher.h"
#include "framework/core/EventDispatcher.h"
#include "framework/graphics/ApngDecoder.h"
#include "framework/graphics/FrameBufferManager.h"
#include "framework/graphics/GlTest.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Painter.h"
#include "framework/graphics/Texture.h"

#include "support/DispatcherScope.h"
#include "support/TempDir.h"

#include <GL/glew.h>

#include <fstream>
#include <iterator>

using namespace embr::test;

namespace {

// Frame buffers with GL frame buffer objects, and emulated on the back buffer.
class FrameBufferTest : public GlTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        // A fatal failure in the base only returns from its own SetUp, so it has to be checked
        // here before the context is used.
        if (HasFatalFailure())
            return;
        // The GLEW flags are read after the base SetUp, which provides the context. The back
        // buffer variant needs no extension and is not skipped.
        if (GetParam() && !(GLEW_ARB_framebuffer_object || GLEW_EXT_framebuffer_object))
            GTEST_SKIP() << "the context has no frame buffer objects";
        g_graphics.setUseFrameBufferObjects(GetParam());
    }

    // Red top-left quarter over blue, green bottom row: which way up it comes out shows.
    static void drawPattern(const Size& size)
    {
        // Later rectangles cover earlier ones, so the order matters: blue everywhere, then red,
        // then the green row. The colour is put back to the default at the end.
        g_painter->setColor(Color(0.0f, 0.0f, 1.0f));
        g_painter->drawFilledRect(Rect(Point(0, 0), size));
        g_painter->setColor(Color(1.0f, 0.0f, 0.0f));
        g_painter->drawFilledRect(Rect(0, 0, size.width() / 2, size.height() / 2));
        g_painter->setColor(Color(0.0f, 1.0f, 0.0f));
        g_painter->drawFilledRect(Rect(0, size.height() - 1, size.width(), 1));
        g_painter->setColor(Color());
    }
};

INSTANTIATE_TEST_SUITE_P(Targets, FrameBufferTest, ::testing::Bool(),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? std::string("FrameBufferObject") : std::string("BackBuffer"); });

TEST_P(FrameBufferTest, WhatIsDrawnIntoItDrawsBackTheRightWayUp)
{
    const FrameBufferPtr frameBuffer = g_framebuffers.createFrameBuffer();
    EXPECT_EQ(frameBuffer->usesFrameBufferObject(), GetParam());
    frameBuffer->resize(Size(40, 20));
    ASSERT_TRUE(frameBuffer->getTexture());
    // GL textures begin with the bottom row, so the texture is marked upside down and drawing has
    // to turn it.
    EXPECT_TRUE(frameBuffer->getTexture()->isUpsideDown());
    EXPECT_TRUE(frameBuffer->getTexture()->isSmooth());

    // A colour other than the default shows both halves of the state handling: bind() starts with
    // a fresh colour and release() brings this one back.
    g_painter->setColor(Color(0.5f, 0.5f, 0.5f));
    frameBuffer->bind();
    EXPECT_EQ(g_painter->getResolution(), Size(40, 20));
    EXPECT_EQ(g_painter->getColor(), Color());
    clearScreen();
    drawPattern(Size(40, 20));
    frameBuffer->release();
    EXPECT_EQ(g_painter->getResolution(), drawableSize());
    EXPECT_EQ(g_painter->getColor(), Color(0.5f, 0.5f, 0.5f));
    g_painter->setColor(Color());

    // Without smoothing, pixels at the colour edges keep their exact values and can be compared
    // exactly.
    frameBuffer->getTexture()->setSmooth(false);
    frameBuffer->draw(Rect(100, 100, 40, 20), Rect(0, 0, 40, 20));
    // The 40 by 20 pattern is drawn at 100, 100, so its red quarter covers 100 to 119 across and
    // 100 to 109 down. The samples lie on both sides of the red edge and of the green bottom row
    // at 119; a flipped picture would fail them.
    EXPECT_EQ(pixel(100, 100), rgba(255, 0, 0));
    EXPECT_EQ(pixel(119, 109), rgba(255, 0, 0));
    EXPECT_EQ(pixel(120, 109), rgba(0, 0, 255));
    EXPECT_EQ(pixel(139, 119), rgba(0, 255, 0));
    EXPECT_EQ(pixel(139, 118), rgba(0, 0, 255));
}

TEST_P(FrameBufferTest, ResizingToTheSameSizeKeepsTheTexture)
{
    const FrameBufferPtr frameBuffer = g_framebuffers.createFrameBuffer();
    frameBuffer->resize(Size(8, 8));
    // Holding the old texture keeps its address from being reused, so the comparison after the
    // real resize is meaningful.
    const TexturePtr texture = frameBuffer->getTexture();
    frameBuffer->resize(Size(8, 8));
    EXPECT_EQ(frameBuffer->getTexture(), texture);
    frameBuffer->resize(Size(16, 8));
    EXPECT_NE(frameBuffer->getTexture(), texture);
}

TEST_P(FrameBufferTest, AnEmptySizeDrawsNothingAndTheProgramGoesOn)
{
    const FrameBufferPtr frameBuffer = g_framebuffers.createFrameBuffer();
    frameBuffer->resize(Size(0, 0));
    frameBuffer->bind();
    // Drawing between bind() and release() without a target area must not reach the screen either,
    // which the pixel check below confirms.
    g_painter->drawFilledRect(Rect(0, 0, 10, 10));
    frameBuffer->release();
    frameBuffer->draw(Rect(0, 0, 10, 10), Rect(0, 0, 10, 10));
    EXPECT_EQ(pixel(5, 5), rgba(0, 0, 0));
    EXPECT_EQ(frameBuffer->getSize(), Size(0, 0));
    // Discards GL errors left by the empty size, so they do not count against the steps after it.
    drainGlErrors();
    // Usable again at a real size.
    frameBuffer->resize(Size(4, 4));
    frameBuffer->bind();
    clearScreen();
    drawPattern(Size(4, 4));
    frameBuffer->release();
    frameBuffer->getTexture()->setSmooth(false);
    frameBuffer->draw(Rect(0, 0, 4, 4), Rect(0, 0, 4, 4));
    EXPECT_EQ(pixel(0, 0), rgba(255, 0, 0));
}

TEST_P(FrameBufferTest, TheMapScreenshotIsOpaqueWithTheTopRowFirst)
{
    // The screenshot does its work through the dispatchers, so both have to be running before
    // doScreenshot() is called.
    DispatcherScope dispatcher;
    g_asyncDispatcher.init();
    TempDir dir;
    const FrameBufferPtr frameBuffer = g_framebuffers.createFrameBuffer();
    frameBuffer->resize(Size(6, 4));
    frameBuffer->bind();
    // Translucent where it is drawn with alpha writing on.
    g_painter->setAlphaWriting(true);
    // Replace mode together with alpha writing stores the alpha of 0.5 in the target itself. The
    // file must still come out opaque.
    g_painter->setCompositionMode(Painter::CompositionMode::Replace);
    g_painter->setColor(Color(0.0f, 0.0f, 1.0f, 0.5f));
    g_painter->drawFilledRect(Rect(0, 0, 6, 4));
    g_painter->setColor(Color(1.0f, 0.0f, 0.0f, 1.0f));
    g_painter->drawFilledRect(Rect(0, 0, 6, 1));
    frameBuffer->release();

    const std::string file = dir.file("map.png");
    frameBuffer->doScreenshot(file);
    // The file can exist before it has content, so the wait asks for both.
    ASSERT_TRUE(waitUntil([&] { return dir.exists("map.png") && !dir.read("map.png").empty(); }));
    g_asyncDispatcher.terminate();
    // The clipboard step comes back to this thread.
    g_dispatcher.poll();

    const std::string bytes = dir.read("map.png");
    ApngData png;
    ASSERT_EQ(loadApng(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), png), 0);
    ASSERT_EQ(png.width, 6u);
    ASSERT_EQ(png.height, 4u);
    // The first pixel in the file is from the red top row, although GL's own rows begin at the
    // bottom.
    const uint8_t* p = png.canvas(0);
    EXPECT_EQ((Rgba { p[0], p[1], p[2], p[3] }), rgba(255, 0, 0, 255));
    // Row 3, column 5 is the last pixel of the 6 by 4 image: (3 * 6 + 5) * 4 = 92, the start of
    // the final four bytes. A tolerance of 1 allows for rounding of the colour.
    const uint8_t* last = p + (3 * 6 + 5) * 4;
    EXPECT_TRUE(near(Rgba { last[0], last[1], last[2], last[3] }, rgba(0, 0, 255, 255), 1));
}

TEST_F(GlTest, WithoutFrameBufferObjectsTheScreenUnderTheTargetComesBack)
{
    g_graphics.setUseFrameBufferObjects(false);
    const FrameBufferPtr frameBuffer(new FrameBuffer);
    frameBuffer->resize(Size(10, 10));
    // The target is the back buffer's bottom-left corner, where the window's rows begin.
    const int top = drawableSize().height() - 10;
    // Yellow is put on the screen exactly where the target will lie, and magenta is then drawn
    // over it as the target's content. After release() the screen must be yellow again, and the
    // magenta must be in the texture.
    g_painter->setColor(Color(1.0f, 1.0f, 0.0f));
    g_painter->drawFilledRect(Rect(0, top, 10, 10));
    frameBuffer->bind();
    g_painter->setColor(Color(1.0f, 0.0f, 1.0f));
    g_painter->drawFilledRect(Rect(0, 0, 10, 10));
    frameBuffer->release();
    EXPECT_EQ(pixel(3, top + 3), rgba(255, 255, 0));
    g_painter->setColor(Color());
    frameBuffer->getTexture()->setSmooth(false);
    frameBuffer->draw(Rect(50, 50, 10, 10), Rect(0, 0, 10, 10));
    EXPECT_EQ(pixel(53, 53), rgba(255, 0, 255));
}

TEST_F(GlTest, WithoutFrameBufferObjectsTheTargetIsClippedToTheWindow)
{
    g_graphics.setUseFrameBufferObjects(false);
    const FrameBufferPtr frameBuffer(new FrameBuffer);
    frameBuffer->resize(Size(drawableSize().width() + 100, 16));
    // The emulated target lies within the window, so the width is cut to the window's and
    // getSize() reports the cut size, not the requested one.
    EXPECT_EQ(frameBuffer->getSize(), Size(drawableSize().width(), 16));
    frameBuffer->bind();
    g_painter->drawFilledRect(Rect(0, 0, 4, 4));
    frameBuffer->release();
    EXPECT_EQ(drainGlErrors(), 0u);
}

using FrameBufferDeathTest = GlTest;

TEST_F(FrameBufferDeathTest, BindingABoundObjectBreaksTheContract)
{
    if (!(GLEW_ARB_framebuffer_object || GLEW_EXT_framebuffer_object))
        GTEST_SKIP() << "the context has no frame buffer objects";
    // In this style the child process runs the test program from the start and makes its own GL
    // context, instead of going on from a forked copy of this one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The second bind() must end the process, and the text is matched against what the child
    // writes to its error output.
    EXPECT_DEATH(
        {
            const FrameBufferPtr frameBuffer(new FrameBuffer);
            frameBuffer->resize(Size(4, 4));
            frameBuffer->bind();
            frameBuffer->bind();
        },
        "boundFbo != m_fbo");
}

TEST_F(GlTest, TheManagerKeepsItsFrameBuffersUntilTerminate)
{
    // Kept for comparing addresses and not dereferenced. Once the inner scope ends, the manager's
    // list is what still holds the frame buffer.
    FrameBuffer* raw = nullptr;
    {
        const FrameBufferPtr frameBuffer = g_framebuffers.createFrameBuffer();
        raw = frameBuffer.get();
    }
    // Asserted first because back() needs a list that is not empty; the newest frame buffer is at
    // its end.
    ASSERT_FALSE(g_framebuffers.getFrameBuffers().empty());
    EXPECT_EQ(g_framebuffers.getFrameBuffers().back().get(), raw);
    EXPECT_TRUE(g_framebuffers.getTemporaryFrameBuffer());
}

}
