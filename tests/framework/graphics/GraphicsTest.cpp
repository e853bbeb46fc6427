/*
 * Checks the graphics manager on a live GL context: which painter engine a request ends on, what
 * reaches GL and what is only stored, what a screenshot returns, and how the manager ends and
 * starts again. The tests share one context and one manager; the fixture puts engine, resolution
 * and screen back before each test, but it does not touch the script switches.
 */
#include "framework/graphics/Graphics.h"

#include "framework/graphics/GlTest.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/PainterOGL.h"
#include "framework/graphics/Texture.h"
#include "framework/graphics/ogl/PainterOGL1.h"
#include "framework/graphics/ogl/PainterOGL2.h"

#include "support/LogCapture.h"

#include <GL/glew.h>

using namespace embr::test;

namespace {

class GraphicsTest : public GlTest { };

TEST_F(GraphicsTest, TheShaderEngineIsPreferredWhereTheContextHasIt)
{
    // Asked of the environment, not of the manager, so that the expected engine does not come from
    // the code being tested.
    if (belowOpenGL2()) {
        EXPECT_EQ(g_painterOGL2, nullptr);
        EXPECT_FALSE(g_graphics.isPainterEngineAvailable(Graphics::EngineOpenGL2));
        EXPECT_EQ(g_graphics.getPainterEngine(), Graphics::EngineOpenGL1);
        EXPECT_EQ(g_painter, g_painterOGL1);
        EXPECT_FALSE(g_graphics.canUseShaders());
    } else {
        EXPECT_NE(g_painterOGL2, nullptr);
        EXPECT_TRUE(g_graphics.isPainterEngineAvailable(Graphics::EngineOpenGL2));
        EXPECT_EQ(g_graphics.getPainterEngine(), Graphics::EngineOpenGL2);
        EXPECT_EQ(g_painter, g_painterOGL2);
        EXPECT_TRUE(g_painter->hasShaders());
        EXPECT_TRUE(g_graphics.canUseShaders());
    }
    EXPECT_TRUE(g_graphics.isPainterEngineAvailable(Graphics::EngineOpenGL1));
    EXPECT_FALSE(g_graphics.isPainterEngineAvailable(Graphics::EngineAny));
    EXPECT_TRUE(g_graphics.isAlive());
    EXPECT_GT(g_graphics.getMaxTextureSize(), 0);
}

// One request with its return value and the engine in use afterwards, for contexts with and
// without OpenGL 2. The two are kept apart because a refused request still leaves an engine
// selected: EngineOpenGL2 without OpenGL 2 returns false and ends on OpenGL 1.
struct SelectionCase {
    int requested;
    bool resultWithOpenGL2;
    int engineWithOpenGL2;
    bool resultWithout;
    int engineWithout;
};

TEST_F(GraphicsTest, SelectingAnEngineFallsBackToTheOtherOne)
{
    // The order matters, since the rows run on one manager. EngineAny leaves OpenGL 2 selected
    // where there is one, so the row for 7 shows that an unknown number moves to OpenGL 1 and does
    // not keep the current engine.
    const SelectionCase cases[] = {
        { Graphics::EngineOpenGL1, true, Graphics::EngineOpenGL1, true, Graphics::EngineOpenGL1 },
        { Graphics::EngineOpenGL2, true, Graphics::EngineOpenGL2, false, Graphics::EngineOpenGL1 },
        { Graphics::EngineAny, true, Graphics::EngineOpenGL2, true, Graphics::EngineOpenGL1 },
        { 7, false, Graphics::EngineOpenGL1, false, Graphics::EngineOpenGL1 },
        { -1, false, Graphics::EngineOpenGL1, false, Graphics::EngineOpenGL1 },
    };
    const bool withOpenGL2 = !belowOpenGL2();
    for (const SelectionCase& c : cases) {
        EXPECT_EQ(g_graphics.selectPainterEngine(c.requested), withOpenGL2 ? c.resultWithOpenGL2 : c.resultWithout) << c.requested;
        const int engine = withOpenGL2 ? c.engineWithOpenGL2 : c.engineWithout;
        EXPECT_EQ(g_graphics.getPainterEngine(), engine) << c.requested;
        EXPECT_EQ(g_painter, engine == Graphics::EngineOpenGL2 ? static_cast<Painter*>(g_painterOGL2) : g_painterOGL1) << c.requested;
    }
    // The fixed pipeline offers no shaders even on a card that has them.
    g_graphics.selectPainterEngine(Graphics::EngineOpenGL1);
    EXPECT_FALSE(g_graphics.canUseShaders());
}

TEST_F(GraphicsTest, SelectingTheCurrentEngineRebindsNothing)
{
    // A viewport of one pixel serves as a marker: binding an engine would set it back to the
    // resolution, so a width still 1 afterwards shows that nothing was bound.
    glViewport(0, 0, 1, 1);
    g_graphics.selectPainterEngine(g_graphics.getPainterEngine());
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 1);

    // A switch binds the new engine, which puts its whole state back.
    if (g_graphics.selectPainterEngine(Graphics::EngineOpenGL1) && g_painterOGL2) {
        // Without OpenGL 2 the engine is already OpenGL 1, so there would be no switch to see.
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[2], drawableSize().width());
        EXPECT_EQ(viewport[3], drawableSize().height());
    }
}

TEST_F(GraphicsTest, TheViewportRectangleIsOnlyStored)
{
    g_graphics.setViewportRect(10, 20, 100, 50);
    // Corners are inclusive: 10 + 100 - 1 = 109 and 20 + 50 - 1 = 69.
    EXPECT_EQ(g_painter->getViewportRect(), Rect(Point(10, 20), Point(109, 69)));
    // This rectangle lies outside the stored one, so a white pixel at its own coordinates rules
    // out both clipping and shifting.
    g_painter->drawFilledRect(Rect(200, 200, 4, 4));
    EXPECT_EQ(pixel(201, 201), rgba(255, 255, 255));
    g_graphics.setViewportRect(0, 0, 0, 0);
}

// Screenshots read the back buffer from GL's origin, the bottom-left corner, row by row upwards.
TEST_F(GraphicsTest, ScreenPixelsAreReadBottomUp)
{
    const int height = drawableSize().height();
    // Drawn at its own size, so each texel covers one pixel and the colours can be compared
    // exactly.
    g_painter->drawTexturedRect(Rect(0, height - 2, 2, 2), TexturePtr(new Texture(quadrantImage())));
    const std::vector<uint8_t> pixels = g_graphics.readScreenPixels(Size(3, 2));
    // Blue and white at the bottom, red and green above; the third column is the black clear.
    const std::vector<uint8_t> expected { 0, 0, 255, 255, 255, 255, 255, 255, 0, 0, 0, 255, 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 255 };
    EXPECT_EQ(pixels, expected);
    for (const Size& empty : { Size(0, 0), Size(0, 4), Size(-1, -1) })
        EXPECT_TRUE(g_graphics.readScreenPixels(empty).empty()) << empty.width() << "x" << empty.height();
}

TEST_F(GraphicsTest, ResizeGivesBothEnginesTheResolution)
{
    g_graphics.resize(Size(640, 480));
    EXPECT_EQ(g_graphics.getViewportSize(), Size(640, 480));
    // The engine not in use must have the new size too, or a later switch would bring back the old
    // one.
    g_graphics.forEachPainter([](PainterOGL* painter) { EXPECT_EQ(painter->getResolution(), Size(640, 480)); });
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 640);
    EXPECT_EQ(viewport[3], 480);
}

TEST_F(GraphicsTest, TheForegroundCacheNeedsAlphaAndOpenGL14)
{
    EXPECT_EQ(g_graphics.getAlphaBits(), 8);
    EXPECT_EQ(g_graphics.canCacheBackbuffer(), GLEW_VERSION_1_4 != 0);
}

TEST_F(GraphicsTest, TheContextsStringsAreReported)
{
    EXPECT_NE(g_graphics.getRenderer(), "");
    EXPECT_NE(g_graphics.getVendor(), "");
    EXPECT_EQ(g_graphics.getVersion(), reinterpret_cast<const char*>(glGetString(GL_VERSION)));
}

TEST_F(GraphicsTest, ScriptSwitchesKeepTheirValues)
{
    g_graphics.setShouldUseShaders(false);
    g_graphics.setFloorShadowing(true);
    g_graphics.setEffectsOpacity(0.25f);
    g_graphics.setAdvancedShaders(false);
    g_graphics.setStandardColorMinimap(true);
    EXPECT_FALSE(g_graphics.shouldUseShaders());
    EXPECT_TRUE(g_graphics.isFloorShadowing());
    EXPECT_FLOAT_EQ(g_graphics.getEffectsOpacity(), 0.25f);
    EXPECT_FALSE(g_graphics.isAdvancedShaders());
    EXPECT_TRUE(g_graphics.isStandardColorMinimap());
    // The manager outlives the test and the fixture does not set these two, so they are switched
    // on again for the tests that follow.
    g_graphics.setShouldUseShaders(true);
    g_graphics.setAdvancedShaders(true);
}

// A texture that outlives the manager must not delete anything: the context may be gone.
TEST_F(GraphicsTest, TerminateReleasesEverythingAndInitStartsAgain)
{
    TexturePtr survivor(new Texture(solidImage(Size(2, 2), rgba(1, 2, 3))));
    const uint32_t id = survivor->getId();
    g_graphics.terminate();
    EXPECT_FALSE(g_graphics.isAlive());
    EXPECT_EQ(g_painter, nullptr);
    EXPECT_EQ(g_painterOGL1, nullptr);
    EXPECT_EQ(g_painterOGL2, nullptr);
    survivor.reset();
    // The context belongs to the test environment and is still there after terminate, so GL can be
    // asked: the name still exists, hence the destructor left it alone. The test then deletes it
    // itself.
    EXPECT_TRUE(glIsTexture(id));
    glDeleteTextures(1, &id);

    LogCapture log;
    g_graphics.init();
    EXPECT_TRUE(log.contains("GPU " + g_graphics.getRenderer())) << log.text();
    EXPECT_TRUE(log.contains("OpenGL " + g_graphics.getVersion())) << log.text();
    EXPECT_TRUE(g_graphics.isAlive());
    ASSERT_NE(g_painter, nullptr);
    // The set-up's resize went to the painters that terminate released, so the new ones need the
    // size before they draw.
    g_graphics.resize(drawableSize());
    g_painter->drawFilledRect(Rect(0, 0, 2, 2));
    EXPECT_EQ(pixel(0, 0), rgba(255, 255, 255));
}

}
