/*
 * Draws small scenes through the global painter and checks them by reading pixels back, by asking
 * the painter for its state or by querying GL directly. One group of tests runs once per engine
 * and pins down shapes, blending, clipping, transforms and the batching of draws between
 * beginRender and endRender. The other checks the state itself: projection, scissor box, saved
 * states, freed textures and programs, and the limits of the stacks. The tests share the painter
 * and the GL context, so several put back what they changed before they end.
 */
#include "framework/graphics/CoordsBuffer.h"
#include "framework/graphics/FrameBuffer.h"
#include "framework/graphics/GlTest.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/PainterOGL.h"
#include "framework/graphics/PainterShaderProgram.h"
#include "framework/graphics/Texture.h"

#include <GL/glew.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>

using namespace embr::test;

namespace {

// Gives access to members that the tests reach through PainterOGL. The cast is unchecked and is
// made anew on each call, because switching engines can put another object into g_painter.
PainterOGL& painter() { return *static_cast<PainterOGL*>(g_painter); }

// Smoothing is off so that enlarged texels keep hard edges; with blending between neighbours the
// exact colour comparisons near the borders would fail.
TexturePtr sharpTexture(const ImagePtr& image)
{
    TexturePtr texture(new Texture(image));
    texture->setSmooth(false);
    return texture;
}

Rgba black() { return rgba(0, 0, 0); }

// Every engine draws the same picture for the same commands.
class PainterDrawTest : public EngineGlTest { };

INSTANTIATE_TEST_SUITE_P(
    Engines, PainterDrawTest, ::testing::Values(Engine::OpenGL1, Engine::OpenGL1Immediate, Engine::OpenGL2), engineName);

TEST_P(PainterDrawTest, FilledRectanglesCoverTheirInclusiveCorners)
{
    g_painter->setColor(Color(1.0f, 0.0f, 0.0f));
    // The corners are inclusive, so this covers x 10 to 19 and y 20 to 24, which is 10 by 5
    // pixels. The checks below take both corners and the pixels just outside them.
    g_painter->drawFilledRect(Rect(Point(10, 20), Point(19, 24)));

    EXPECT_EQ(pixel(10, 20), rgba(255, 0, 0));
    EXPECT_EQ(pixel(19, 24), rgba(255, 0, 0));
    EXPECT_EQ(pixel(20, 24), black());
    EXPECT_EQ(pixel(19, 25), black());
    EXPECT_EQ(pixel(9, 20), black());
    EXPECT_EQ(pixel(10, 19), black());
}

TEST_P(PainterDrawTest, InvalidShapesDrawNothing)
{
    g_painter->setColor(Color(1.0f, 1.0f, 1.0f));
    // The right edge lies one pixel left of the left edge, which makes the width 9 - 10 + 1 = 0.
    // The calls after it try a triangle with two equal corners, a border of width 0, a texture
    // without an image and an empty source rectangle.
    g_painter->drawFilledRect(Rect(Point(10, 10), Point(9, 20)));
    g_painter->drawFilledTriangle(Point(10, 10), Point(10, 10), Point(30, 30));
    g_painter->drawBoundingRect(Rect(Point(0, 0), Point(40, 40)), 0);
    const TexturePtr empty(new Texture);
    g_painter->drawTexturedRect(Rect(Point(0, 0), Point(40, 40)), empty, Rect(Point(0, 0), Point(1, 1)));
    const TexturePtr texture = sharpTexture(quadrantImage());
    g_painter->drawTexturedRect(Rect(Point(0, 0), Point(40, 40)), texture, Rect(Point(1, 1), Point(0, 0)));

    // The corners (0, 0) and (40, 40) are inclusive, so 41 by 41 pixels are needed to see the
    // whole area the calls could have touched.
    for (const Rgba& p : pixels(Rect(0, 0, 41, 41)))
        ASSERT_EQ(p, black());
}

TEST_P(PainterDrawTest, ColourAndOpacityMultiplyTheAlpha)
{
    // The two factors multiply: 0.8 times 0.5 is 0.4, and 0.4 times 255 gives the expected grey of
    // 102.
    g_painter->setColor(Color(1.0f, 1.0f, 1.0f, 0.8f));
    g_painter->setOpacity(0.5f);
    g_painter->drawFilledRect(Rect(0, 0, 4, 4));
    // 0.4 of white over opaque black.
    EXPECT_TRUE(near(pixel(1, 1), rgba(102, 102, 102), 1));
}

TEST_P(PainterDrawTest, TexturedRectanglesShowTheSourceScaledAndTinted)
{
    const TexturePtr texture = sharpTexture(quadrantImage());
    // Without a source rectangle the whole 2 by 2 texture is shown, so each texel fills a block of
    // 10 by 10 pixels and the four corners show the four colours.
    g_painter->drawTexturedRect(Rect(0, 0, 20, 20), texture);
    EXPECT_EQ(pixel(0, 0), rgba(255, 0, 0));
    EXPECT_EQ(pixel(19, 0), rgba(0, 255, 0));
    EXPECT_EQ(pixel(0, 19), rgba(0, 0, 255));
    EXPECT_EQ(pixel(19, 19), rgba(255, 255, 255));
    EXPECT_EQ(pixel(20, 20), black());

    // The white quadrant alone, tinted.
    g_painter->setColor(Color(0.0f, 1.0f, 0.0f));
    g_painter->drawTexturedRect(Rect(30, 0, 10, 10), texture, Rect(1, 1, 1, 1));
    EXPECT_EQ(pixel(35, 5), rgba(0, 255, 0));
}

TEST_P(PainterDrawTest, FlippedAndTransposedQuads)
{
    const TexturePtr texture = sharpTexture(quadrantImage());
    // The rows change places while the columns stay: blue and white, the lower row of the source,
    // come out on top.
    g_painter->drawUpsideDownTexturedRect(Rect(0, 0, 20, 20), texture, Rect(0, 0, 2, 2));
    EXPECT_EQ(pixel(0, 0), rgba(0, 0, 255));
    EXPECT_EQ(pixel(19, 0), rgba(255, 255, 255));
    EXPECT_EQ(pixel(0, 19), rgba(255, 0, 0));

    // A quarter turn clockwise: the source's top-left corner ends at the top right.
    // The destination is given transposed too: x and y of its corners exchange.
    g_painter->drawTransposedTexturedRect(Rect(Point(0, 40), Point(19, 59)), texture, Rect(0, 0, 2, 2));
    // With x and y exchanged, the corners (0, 40) and (19, 59) become (40, 0) and (59, 19) on the
    // screen, which is why the checks look at x 40 to 59 and y 0 to 19.
    EXPECT_EQ(pixel(59, 0), rgba(255, 0, 0));
    EXPECT_EQ(pixel(59, 19), rgba(0, 255, 0));
    EXPECT_EQ(pixel(40, 0), rgba(0, 0, 255));
    EXPECT_EQ(pixel(40, 19), rgba(255, 255, 255));
}

TEST_P(PainterDrawTest, RepeatedRectanglesTileAndCutTheLastTiles)
{
    const TexturePtr texture = sharpTexture(quadrantImage());
    // A tile of 2 by 2 fits two and a half times across 5 pixels and one and a half times down 3,
    // so the last column and the last row show half a tile. The area read back is one pixel larger
    // each way, to catch tiles that spill over.
    g_painter->drawRepeatedTexturedRect(Rect(0, 0, 5, 3), texture, Rect(0, 0, 2, 2));
    const std::vector<Rgba> got = pixels(Rect(0, 0, 6, 4));
    const Rgba r = rgba(255, 0, 0), g = rgba(0, 255, 0), b = rgba(0, 0, 255), w = rgba(255, 255, 255), k = black();
    const std::vector<Rgba> expected = {
        r, g, r, g, r, k, //
        b, w, b, w, b, k, //
        r, g, r, g, r, k, //
        k, k, k, k, k, k, //
    };
    EXPECT_EQ(got, expected);
}

TEST_P(PainterDrawTest, BoundingRectanglesLeaveTheInsideFree)
{
    g_painter->drawBoundingRect(Rect(0, 0, 10, 10), 2);
    int lit = 0;
    const std::vector<Rgba> got = pixels(Rect(0, 0, 11, 11));
    for (int y = 0; y < 11; ++y) {
        for (int x = 0; x < 11; ++x) {
            // The area is 10 by 10 and the border 2 wide, so columns and rows 2 to 7 stay free.
            // Index 10 lies outside the rectangle and must stay black too.
            const bool frame = x < 10 && y < 10 && (x < 2 || y < 2 || x > 7 || y > 7);
            EXPECT_EQ(got[y * 11 + x], frame ? rgba(255, 255, 255) : black()) << x << "," << y;
            lit += got[y * 11 + x] == rgba(255, 255, 255);
        }
    }
    // The lit pixels are the 100 of the square less the 6 by 6 of the inside: 100 - 36 = 64.
    EXPECT_EQ(lit, 64);
}

TEST_P(PainterDrawTest, FilledTriangles)
{
    // The long side runs along x + y = 20, so (2, 2) is well inside and (18, 18) well outside.
    // Pixels on the edge itself are not checked.
    g_painter->drawFilledTriangle(Point(0, 0), Point(20, 0), Point(0, 20));
    EXPECT_EQ(pixel(2, 2), rgba(255, 255, 255));
    EXPECT_EQ(pixel(18, 18), black());
}

TEST_P(PainterDrawTest, UntexturedShapesAfterATexturedOneUseTheColour)
{
    // The texture is pure blue and the later shape yellow, so a texture still applied to that
    // shape would multiply it to black instead of leaving it yellow.
    const TexturePtr texture = sharpTexture(solidImage(Size(2, 2), rgba(0, 0, 255)));
    g_painter->drawTexturedRect(Rect(0, 0, 10, 10), texture);
    g_painter->setColor(Color(1.0f, 1.0f, 0.0f));
    g_painter->drawFilledRect(Rect(20, 0, 10, 10));
    EXPECT_EQ(pixel(5, 5), rgba(0, 0, 255));
    EXPECT_EQ(pixel(25, 5), rgba(255, 255, 0));

    // A buffer with texture coordinates but no texture draws untextured.
    CoordsBuffer coords;
    coords.addRect(Rect(40, 0, 10, 10), Rect(0, 0, 2, 2));
    g_painter->drawFillCoords(coords);
    EXPECT_EQ(pixel(45, 5), rgba(255, 255, 0));
    // The enable flag steers the fixed pipeline. With shaders the program decides whether a
    // texture is sampled, so the flag tells nothing there.
    if (GetParam() != Engine::OpenGL2) {
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    }
}

TEST_P(PainterDrawTest, BuffersDrawInOneCall)
{
    const TexturePtr texture = sharpTexture(quadrantImage());
    CoordsBuffer coords;
    coords.addRect(Rect(0, 0, 4, 4), Rect(0, 0, 1, 1));
    // The two rectangles take different texels, red and white, so the check also shows that the
    // texture coordinates stay paired with their own vertices.
    coords.addRect(Rect(10, 0, 4, 4), Rect(1, 1, 1, 1));
    g_painter->drawTextureCoords(coords, texture);
    EXPECT_EQ(pixel(1, 1), rgba(255, 0, 0));
    EXPECT_EQ(pixel(11, 1), rgba(255, 255, 255));

    // One float is not a vertex; fewer texture coordinates than vertices draw only what they
    // cover.
    CoordsBuffer odd;
    odd.addRect(Rect(20, 0, 4, 4), Rect(0, 0, 1, 1));
    // This rectangle adds six more positions but no texture coordinates. A draw over the full
    // vertex count would read past the end of the coordinates, so it has to be left out.
    odd.addRect(Rect(30, 0, 4, 4));
    g_painter->drawTextureCoords(odd, texture);
    EXPECT_EQ(pixel(21, 1), rgba(255, 0, 0));
    EXPECT_EQ(pixel(31, 1), black());
}

// One blend to check: the destination colour is laid down first, the source is drawn over it in
// the given mode, and the result must be within one step of the expected colour.
struct CompositionCase {
    Painter::CompositionMode mode;
    Color destination;
    Color source;
    Rgba expected;
};

TEST_P(PainterDrawTest, CompositionModes)
{
    // Normal mixes half red with half blue to about 127 and 128. Multiply takes 0.5 times 1 for
    // red, which is about 127. Add sums 0.25 and 0.5 to 0.75, about 191. Replace stores the source
    // as it is, its alpha of 0.5 included.
    const CompositionCase cases[] = {
        { Painter::CompositionMode::Normal, Color(0.0f, 0.0f, 1.0f), Color(1.0f, 0.0f, 0.0f, 0.5f), rgba(127, 0, 128) },
        { Painter::CompositionMode::Multiply, Color(0.5f, 1.0f, 1.0f), Color(1.0f, 0.5f, 0.0f, 1.0f), rgba(127, 127, 0) },
        { Painter::CompositionMode::Add, Color(0.25f, 0.5f, 0.0f), Color(0.5f, 0.25f, 0.0f, 1.0f), rgba(191, 191, 0) },
        { Painter::CompositionMode::Replace, Color(1.0f, 1.0f, 1.0f), Color(0.0f, 1.0f, 0.0f, 0.5f), rgba(0, 255, 0, 127) },
        { Painter::CompositionMode::Modulate, Color(1.0f, 1.0f, 1.0f), Color(0.5f, 0.0f, 1.0f, 1.0f), rgba(127, 0, 255) },
    };
    int x = 0;
    for (const CompositionCase& c : cases) {
        // The destination has to land unblended and with its own alpha, whatever mode the previous
        // case left set.
        g_painter->setCompositionMode(Painter::CompositionMode::Replace);
        g_painter->setAlphaWriting(true);
        g_painter->setColor(c.destination);
        g_painter->drawFilledRect(Rect(x, 0, 4, 4));
        // Alpha is written and compared for Replace alone. In the other modes the expected alpha
        // is copied into the pixel before the comparison, so those cases judge the three colours.
        g_painter->setAlphaWriting(c.mode == Painter::CompositionMode::Replace);
        g_painter->setCompositionMode(c.mode);
        g_painter->setColor(c.source);
        g_painter->drawFilledRect(Rect(x, 0, 4, 4));
        const Rgba got = pixel(x + 1, 1);
        EXPECT_TRUE(near(Rgba { got.r, got.g, got.b, c.mode == Painter::CompositionMode::Replace ? got.a : c.expected.a }, c.expected, 1))
            << "mode " << static_cast<int>(c.mode);
        // The squares are 4 wide and 10 apart, so a case does not draw over the result of an
        // earlier one.
        x += 10;
    }

    // Underlay puts the source behind what is there, by the destination's alpha.
    g_painter->setCompositionMode(Painter::CompositionMode::Replace);
    g_painter->setAlphaWriting(true);
    // The destination is red with alpha 0. As nothing of it covers the source, the green drawn
    // underneath must show in full.
    g_painter->setColor(Color(1.0f, 0.0f, 0.0f, 0.0f));
    g_painter->drawFilledRect(Rect(100, 0, 4, 4));
    g_painter->setCompositionMode(Painter::CompositionMode::Underlay);
    g_painter->setColor(Color(0.0f, 1.0f, 0.0f, 1.0f));
    g_painter->drawFilledRect(Rect(100, 0, 4, 4));
    EXPECT_TRUE(near(pixel(101, 1), rgba(0, 255, 0, 255), 1));
}

TEST_P(PainterDrawTest, TheClipRectangleCutsDrawing)
{
    // The clip corners are inclusive as well: 10 and 19 are still drawn, while 9 and 20 are cut
    // off.
    g_painter->setClipRect(Rect(Point(10, 10), Point(19, 19)));
    g_painter->drawFilledRect(Rect(0, 0, 40, 40));
    EXPECT_EQ(pixel(10, 10), rgba(255, 255, 255));
    EXPECT_EQ(pixel(19, 19), rgba(255, 255, 255));
    EXPECT_EQ(pixel(9, 15), black());
    EXPECT_EQ(pixel(15, 20), black());

    // A default rectangle means no clipping. The scissor test has to be switched off, as an empty
    // scissor box would cut away everything.
    g_painter->setClipRect(Rect());
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    g_painter->drawFilledRect(Rect(0, 0, 40, 40));
    EXPECT_EQ(pixel(0, 0), rgba(255, 255, 255));
}

TEST_P(PainterDrawTest, TransformsComposeWithTheNewestActingLast)
{
    // A point at x = 0 goes to 10 by the translation and to 20 by the scale, and x = 5 goes to 15
    // and then 30. The square therefore covers x 20 to 29.
    g_painter->translate(10, 0);
    g_painter->scale(2, 2);
    g_painter->drawFilledRect(Rect(0, 0, 5, 5));
    // The scale, newer, acts last: it scales the translation too.
    EXPECT_EQ(pixel(20, 0), rgba(255, 255, 255));
    EXPECT_EQ(pixel(29, 9), rgba(255, 255, 255));
    EXPECT_EQ(pixel(19, 0), black());
    EXPECT_EQ(pixel(30, 0), black());

    g_painter->pushTransformMatrix();
    // The push kept the scaled matrix. The identity set here lets the rotation be checked by
    // itself, without touching the saved copy.
    painter().setTransformMatrix(Matrix3());
    g_painter->setColor(Color(1.0f, 0.0f, 0.0f));
    // A quarter turn about the rectangle's centre maps it onto itself.
    g_painter->rotateAround(105, 105, std::numbers::pi_v<float> / 2);
    g_painter->drawFilledRect(Rect(100, 100, 10, 10));
    EXPECT_EQ(pixel(100, 100), rgba(255, 0, 0));
    EXPECT_EQ(pixel(109, 109), rgba(255, 0, 0));
    EXPECT_EQ(pixel(111, 105), black());
    g_painter->popTransformMatrix();
    // The popped matrix carries its translation in the third row, where the 10 has become 20
    // through the later scale by 2.
    EXPECT_EQ(painter().getTransformMatrix(), Matrix3(2, 0, 0, 0, 2, 0, 20, 0, 1));
}

TEST_P(PainterDrawTest, ABoundEngineRestoresItsWholeState)
{
    g_painter->setColor(Color(0.0f, 1.0f, 0.0f));
    g_painter->translate(50, 0);
    g_painter->setClipRect(Rect(50, 0, 5, 5));
    // Another engine takes over and leaves its own state in GL.
    const int other = GetParam() == Engine::OpenGL2 ? Graphics::EngineOpenGL1 : Graphics::EngineOpenGL2;
    Painter* mine = g_painter;
    // The switch is made only where the other engine can be selected. Without it, the unbind and
    // bind below still test the restoring.
    if (g_graphics.selectPainterEngine(other)) {
        g_painter->setClipRect(Rect());
        g_painter->setColor(Color(1.0f, 0.0f, 0.0f));
        g_painter->drawFilledRect(Rect(200, 0, 5, 5));
        useEngine(GetParam());
    }
    ASSERT_EQ(g_painter, mine);
    // Squeezes the viewport to a single pixel behind the painter's back. Unless bind sets it
    // again, the rectangle could not reach the pixels checked below.
    glViewport(0, 0, 1, 1);
    g_painter->unbind();
    g_painter->bind();
    // The translation moves the square to x 50 to 69 and the clip leaves x 50 to 54 and y 0 to 4.
    // Colour, transform and clip must all be back for the three checks to hold.
    g_painter->drawFilledRect(Rect(0, 0, 20, 20));
    EXPECT_EQ(pixel(50, 0), rgba(0, 255, 0));
    EXPECT_EQ(pixel(54, 4), rgba(0, 255, 0));
    EXPECT_EQ(pixel(56, 4), black());
}

// A frame as the application draws one; closed even when an assertion leaves the test early,
// so that the next test does not start inside it.
struct Frame {
    Frame() { g_painter->beginRender(); }
    ~Frame() { close(); }
    // May be called more than once: the flag makes sure that endRender runs a single time, as the
    // destructor calls this again after an explicit close.
    void close()
    {
        if (open)
            g_painter->endRender();
        open = false;
    }
    bool open = true;
};

// Draws of every kind with the state changes between them that a frame of the client makes.
void mixedDraws(const TexturePtr& first, const TexturePtr& second)
{
    // The whole scene stays within 64 by 48 pixels, the area its caller compares. It must start
    // from the default state, because the first draws set neither colour nor opacity nor
    // transform.
    g_painter->drawTexturedRect(Rect(0, 0, 12, 12), first);
    g_painter->drawTexturedRect(Rect(12, 0, 12, 12), first, Rect(0, 0, 1, 1));
    g_painter->drawUpsideDownTexturedRect(Rect(24, 0, 12, 12), first, Rect(0, 0, 2, 2));
    g_painter->drawTransposedTexturedRect(Rect(36, 0, 12, 12), first, Rect(0, 0, 2, 2));
    g_painter->drawRepeatedTexturedRect(Rect(48, 0, 13, 9), second, Rect(1, 1, 5, 5));
    g_painter->drawFilledRect(Rect(0, 14, 10, 10));
    g_painter->drawBoundingRect(Rect(12, 14, 12, 10), 2);
    g_painter->drawFilledTriangle(Point(26, 14), Point(40, 16), Point(30, 26));
    g_painter->drawTexturedRect(Rect(42, 14, 10, 10), second);
    g_painter->setColor(Color(1.0f, 0.5f, 0.25f, 0.75f));
    g_painter->drawTexturedRect(Rect(0, 28, 10, 10), first);
    g_painter->drawFilledRect(Rect(12, 28, 10, 10));
    g_painter->setOpacity(0.5f);
    // This square overlaps the previous one, and the added texture below overlaps both. With
    // partly transparent colours, a change in the order of the draws would alter the picture.
    g_painter->drawFilledRect(Rect(16, 30, 10, 10));
    g_painter->setCompositionMode(Painter::CompositionMode::Add);
    g_painter->drawTexturedRect(Rect(20, 32, 10, 10), second);
    g_painter->setCompositionMode(Painter::CompositionMode::Normal);
    g_painter->setOpacity(1.0f);
    // The clip covers x 30 to 35 and y 28 to 33, inside the square drawn next, so a batch sent
    // with the wrong clip shows at once.
    g_painter->setClipRect(Rect(30, 28, 6, 6));
    g_painter->drawFilledRect(Rect(28, 26, 12, 12));
    g_painter->setClipRect(Rect());
    g_painter->translate(40, 28);
    g_painter->drawTexturedRect(Rect(0, 0, 8, 8), first);
    g_painter->drawTexturedRect(Rect(10, 0, 8, 8), second);
    // Identity and the default colour go back in, as opacity, mode and clip did above. A second
    // run of the scene then starts from the same state as the first.
    painter().setTransformMatrix(Matrix3());
    g_painter->setColor(Color());
}

TexturePtr gradientTexture()
{
    // Red grows with x and green with y, so the 64 texels all differ and a shifted or flipped one
    // is noticed. The largest value is 7 * 32 = 224, which fits a byte, and alpha falls from 255
    // to 199.
    return sharpTexture(makeImage(
        Size(8, 8), [](int x, int y) { return rgba(uint8_t(x * 32), uint8_t(y * 32), uint8_t((x + y) * 16), uint8_t(255 - x * 8)); }));
}

TEST_P(PainterDrawTest, AFrameDrawsTheSamePictureAsDrawsMadeOneByOne)
{
    const TexturePtr first = sharpTexture(quadrantImage());
    const TexturePtr second = gradientTexture();
    // Run outside a frame, where draws go out at once, this gives the reference picture.
    mixedDraws(first, second);
    const std::vector<Rgba> oneByOne = pixels(Rect(0, 0, 64, 48));

    // Some of the draws blend with what lies under them, so the second run needs the same
    // background as the first.
    clearScreen();
    {
        // The inner block ends the frame before the pixels are read, so that the held draws have
        // been sent by then.
        Frame frame;
        mixedDraws(first, second);
    }
    const std::vector<Rgba> framed = pixels(Rect(0, 0, 64, 48));
    for (size_t p = 0; p < oneByOne.size(); ++p)
        ASSERT_EQ(framed[p], oneByOne[p]) << "pixel " << p % 64 << "," << p / 64;
}

TEST_P(PainterDrawTest, DrawsInOneStateAreHeldUntilTheFrameEnds)
{
    const TexturePtr texture = sharpTexture(quadrantImage());
    Frame frame;
    g_painter->drawTexturedRect(Rect(0, 0, 4, 4), texture);
    g_painter->drawTexturedRect(Rect(10, 0, 4, 4), texture);
    g_painter->drawUpsideDownTexturedRect(Rect(20, 0, 4, 4), texture, Rect(0, 0, 2, 2));
    // Three rectangles of two triangles with three corners each give 3 * 6 = 18 vertices. The
    // upside-down one differs in its texture coordinates alone and joins the same batch.
    EXPECT_EQ(painter().getBatchedVertexCount(), 18);
    // Nothing has reached GL yet: read behind the painter's back.
    EXPECT_EQ(readPixel(1, 1, drawableSize().height()), black());

    // Shapes of the other kind go in a batch of their own.
    g_painter->drawFilledRect(Rect(30, 0, 4, 4));
    g_painter->drawBoundingRect(Rect(40, 0, 6, 6), 1);
    // The filled rectangle has 6 vertices and the border 6 for each of its four sides, 30
    // together. The 18 textured ones are no longer counted, because the change of kind sent them.
    EXPECT_EQ(painter().getBatchedVertexCount(), 6 + 4 * 6);
    EXPECT_EQ(readPixel(1, 1, drawableSize().height()), rgba(255, 0, 0));

    // Closed by hand so that the rest of the test runs outside the frame; the destructor then
    // finds nothing left to do.
    frame.close();
    EXPECT_EQ(painter().getBatchedVertexCount(), 0);
    EXPECT_EQ(pixel(31, 1), rgba(255, 255, 255));
    EXPECT_EQ(pixel(40, 5), rgba(255, 255, 255));
    EXPECT_EQ(pixel(42, 2), black());

    // Outside a frame every draw goes out at once.
    g_painter->drawFilledRect(Rect(50, 0, 4, 4));
    EXPECT_EQ(painter().getBatchedVertexCount(), 0);
}

// What must send the held draws, and the picture each one must see.
struct FlushCase {
    const char* name;
    // Gets the texture of the pending draw, for the cases that draw with it again or overwrite its
    // contents.
    std::function<void(const TexturePtr& held)> act;
};

TEST_P(PainterDrawTest, HeldDrawsGoOutBeforeAnythingChangesOrReadsTheFrame)
{
    const FlushCase cases[] = {
        { "colour", [](const TexturePtr&) { g_painter->setColor(Color(0.0f, 1.0f, 0.0f)); } },
        { "opacity", [](const TexturePtr&) { g_painter->setOpacity(0.5f); } },
        { "composition mode", [](const TexturePtr&) { g_painter->setCompositionMode(Painter::CompositionMode::Add); } },
        { "blend equation", [](const TexturePtr&) { g_painter->setBlendEquation(Painter::BlendEquation::Max); } },
        { "clip rectangle", [](const TexturePtr&) { g_painter->setClipRect(Rect(100, 100, 4, 4)); } },
        { "alpha writing", [](const TexturePtr&) { g_painter->setAlphaWriting(true); } },
        { "transform", [](const TexturePtr&) { g_painter->translate(100, 0); } },
        { "resolution", [](const TexturePtr&) { g_painter->setResolution(drawableSize() + Size(2, 2)); } },
        { "another texture", [](const TexturePtr&) { g_painter->setTexture(nullptr); } },
        { "a buffer of the caller's",
            [](const TexturePtr& held) {
                // State and texture are those of the held draw, yet a caller's buffer is not added
                // to the batch: the earlier draw goes first, and the count is 0 afterwards.
                CoordsBuffer coords;
                coords.addRect(Rect(100, 0, 2, 2), Rect(0, 0, 1, 1));
                g_painter->drawTextureCoords(coords, held);
            } },
        { "clear", [](const TexturePtr&) { g_painter->clear(Color(0.0f, 0.0f, 0.0f, 1.0f)); } },
        { "the screen read", [](const TexturePtr&) { g_graphics.readScreenPixels(Size(1, 1)); } },
        { "a copy from the screen",
            [](const TexturePtr&) {
                // The copy reads the frame itself, so a rectangle still held back would be missing
                // from it.
                TexturePtr copy(new Texture(Size(4, 4)));
                copy->copyFromScreen(Rect(0, 0, 4, 4));
            } },
        { "a frame buffer",
            [](const TexturePtr&) {
                // Binding another target while a draw is pending would send that draw to the wrong
                // place, so it has to reach the screen first.
                FrameBuffer target;
                target.resize(Size(4, 4));
                target.bind();
                target.release();
            } },
        { "an upload into the held texture",
            [](const TexturePtr& held) { held->uploadImage(solidImage(Size(2, 2), rgba(0, 0, 255)), false, false); } },
        { "the held texture going away", [](const TexturePtr&) {} },
    };
    for (const FlushCase& c : cases) {
        SCOPED_TRACE(c.name);
        clearScreen();
        // Starts the case from the default state, so that the red square is drawn without a clip,
        // a transform or a tint.
        painter().resetState();
        TexturePtr held = sharpTexture(solidImage(Size(2, 2), rgba(255, 0, 0)));
        {
            Frame frame;
            g_painter->drawTexturedRect(Rect(0, 0, 4, 4), held);
            // Makes sure that the draw is really pending. Had it gone out at once, the count of 0
            // further down would prove nothing.
            ASSERT_GT(painter().getBatchedVertexCount(), 0);
            c.act(held);
            // In the last case the action does nothing, and dropping this reference is the
            // trigger: the draw has to go out while its texture still exists.
            held.reset();
            EXPECT_EQ(painter().getBatchedVertexCount(), 0);
            // A clear sends the draw before wiping it; everything else leaves it in the frame.
            if (std::string(c.name) != "clear") {
                // Pure red shows that the draw used the state from before the action. Sent late,
                // it would be dimmed by the opacity case, cut away by the clip case and blue after
                // the upload.
                EXPECT_EQ(readPixel(1, 1, drawableSize().height()), rgba(255, 0, 0));
            }
        }
        painter().resetState();
        // A reset leaves the resolution alone, so the case that enlarges it needs this to keep the
        // following cases at the right scale.
        g_painter->setResolution(drawableSize());
    }
}

class PainterStateTest : public GlTest { };

TEST_F(PainterStateTest, TheScissorBoxIsFlippedAgainstTheResolution)
{
    // GL counts scissor rows from the bottom. With a height of 100 and a lowest clipped row of 19,
    // the box starts at 100 - 19 - 1 = 80.
    g_painter->setResolution(Size(100, 100));
    g_painter->setClipRect(Rect(Point(10, 10), Point(19, 19)));
    GLint box[4] = {};
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(box[0], 10);
    EXPECT_EQ(box[1], 80);
    EXPECT_EQ(box[2], 10);
    EXPECT_EQ(box[3], 10);
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
}

TEST_F(PainterStateTest, TheProjectionMapsPixelsToClipSpace)
{
    g_painter->setResolution(Size(800, 600));
    const Matrix3& p = painter().getProjectionMatrix();
    // Two clip units over 800 pixels give 0.0025 a pixel. The vertical factor is negative because
    // y grows downwards: row 0 maps to 1 and row 600 to -1. The offsets stand in the third row.
    EXPECT_FLOAT_EQ(p(0, 0), 0.0025f);
    EXPECT_FLOAT_EQ(p(1, 1), -2.0f / 600.0f);
    EXPECT_FLOAT_EQ(p(2, 0), -1.0f);
    EXPECT_FLOAT_EQ(p(2, 1), 1.0f);
    EXPECT_FLOAT_EQ(p(2, 2), 1.0f);
    EXPECT_FLOAT_EQ(p(0, 1), 0.0f);
    // Setting the resolution also has to resize the GL viewport, or the projection would be
    // stretched over the old area.
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 800);
    EXPECT_EQ(viewport[3], 600);
}

TEST_F(PainterStateTest, RotatingAroundAPointKeepsItInPlace)
{
    g_painter->translate(3, 7);
    g_painter->rotateAround(10, 10, 0.7f);
    // The previous transform mapped (7, 3) to (10, 10); it still does.
    const Matrix3& m = painter().getTransformMatrix();
    // Points are row vectors multiplied from the left, so the translation is read from the third
    // row. The translation by (3, 7) had taken (7, 3) to the pivot.
    const float x = 7 * m(0, 0) + 3 * m(1, 0) + m(2, 0);
    const float y = 7 * m(0, 1) + 3 * m(1, 1) + m(2, 1);
    EXPECT_NEAR(x, 10.0f, 1e-4);
    EXPECT_NEAR(y, 10.0f, 1e-4);
}

TEST_F(PainterStateTest, SavedStatesComeBackInReverseOrder)
{
    // Fills the stack to its limit with states that differ in colour, opacity and clip, so that a
    // restore from the wrong slot is noticed. Opacity falls from 1.0 to 0.55.
    for (int i = 0; i < PainterOGL::kMaxSavedStates; ++i) {
        g_painter->setColor(Color(i / 10.0f, 0.0f, 0.0f));
        g_painter->setOpacity(1.0f - i / 20.0f);
        g_painter->setClipRect(Rect(i, i, 10, 10));
        g_painter->saveState();
    }
    EXPECT_EQ(painter().getSavedStateCount(), 10);
    // Changes the live colour, so that the first restore cannot pass on values left over from the
    // last save.
    g_painter->setColor(Color(0.0f, 1.0f, 1.0f));
    for (int i = PainterOGL::kMaxSavedStates - 1; i >= 0; --i) {
        g_painter->restoreSavedState();
        EXPECT_EQ(g_painter->getColor(), Color(i / 10.0f, 0.0f, 0.0f));
        EXPECT_FLOAT_EQ(g_painter->getOpacity(), 1.0f - i / 20.0f);
        EXPECT_EQ(g_painter->getClipRect(), Rect(i, i, 10, 10));
    }
    // The last restore brought back the 10 by 10 clip of the first state, which is removed here.
    g_painter->setClipRect(Rect());
}

TEST_F(PainterStateTest, SaveAndResetGivesTheDefaultsAndRestoreBringsTheStateBack)
{
    const TexturePtr texture(new Texture(quadrantImage()));
    g_painter->setColor(Color(0.0f, 1.0f, 0.0f));
    g_painter->setCompositionMode(Painter::CompositionMode::Add);
    g_painter->setTexture(texture.get());
    g_painter->setResolution(Size(64, 32));
    g_painter->saveAndResetState();
    EXPECT_EQ(g_painter->getColor(), Color());
    EXPECT_EQ(g_painter->getCompositionMode(), Painter::CompositionMode::Normal);
    EXPECT_EQ(painter().getTexture(), nullptr);
    // The resolution and projection are not part of a reset.
    EXPECT_EQ(g_painter->getResolution(), Size(64, 32));
    // Changed after the save to show that the resolution is part of what is saved, although the
    // reset above did not touch it.
    g_painter->setResolution(Size(10, 10));
    g_painter->restoreSavedState();
    EXPECT_EQ(g_painter->getColor(), Color(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(g_painter->getCompositionMode(), Painter::CompositionMode::Add);
    EXPECT_EQ(painter().getTexture(), texture.get());
    EXPECT_EQ(g_painter->getResolution(), Size(64, 32));
}

TEST_F(PainterStateTest, ATextureFreedWhileSavedIsNotBroughtBack)
{
    TexturePtr texture(new Texture(solidImage(Size(2, 2), rgba(255, 0, 0))));
    const uint32_t id = texture->getId();
    g_painter->setTexture(texture.get());
    // Saved twice so that two entries of the stack refer to the texture. Freeing it must clear it
    // from both, not just from the newest.
    g_painter->saveState();
    g_painter->saveState();
    EXPECT_EQ(painter().getBoundTextureId(), id);
    texture.reset();
    // GL unbound the deleted texture; the painter knows, and may bind a new texture of the same
    // id.
    EXPECT_EQ(painter().getBoundTextureId(), 0u);
    EXPECT_EQ(painter().getTexture(), nullptr);
    g_painter->restoreSavedState();
    EXPECT_EQ(painter().getTexture(), nullptr);
    g_painter->restoreSavedState();
    EXPECT_EQ(painter().getTexture(), nullptr);

    // GL may give this texture the id of the deleted one. If the painter still took that id for
    // bound, it would skip the bind and the square would not come out green.
    const TexturePtr green(new Texture(solidImage(Size(2, 2), rgba(0, 255, 0))));
    g_painter->drawTexturedRect(Rect(0, 0, 4, 4), green);
    EXPECT_EQ(pixel(1, 1), rgba(0, 255, 0));
}

TEST_F(PainterStateTest, AProgramFreedWhileSavedIsNotBroughtBack)
{
    if (!GLEW_VERSION_2_0)
        GTEST_SKIP() << "no programs below OpenGL 2.0";
    PainterShaderProgramPtr program(new PainterShaderProgram);
    g_painter->setShaderProgram(program);
    // The program now sits in a saved state and not in the current one, so freeing it next tests
    // that the saved entry lets go of it.
    g_painter->saveAndResetState();
    program.reset();
    g_painter->restoreSavedState();
    EXPECT_EQ(g_painter->getShaderProgram(), nullptr);
    // With the program gone, the rectangle must still come out in the default white.
    g_painter->drawFilledRect(Rect(0, 0, 4, 4));
    EXPECT_EQ(pixel(1, 1), rgba(255, 255, 255));
}

TEST_F(PainterStateTest, TheSameGlIdIsNotBoundAgain)
{
    // A texture and the frame it shows share one GL id.
    const TexturePtr first(new Texture(solidImage(Size(2, 2), rgba(255, 0, 0))));
    const TexturePtr other(new Texture(solidImage(Size(2, 2), rgba(0, 255, 0))));
    g_painter->setTexture(first.get());
    // Binds another texture without telling the painter. It serves as a marker: if the painter
    // bound the first id again, the query below would no longer find this one.
    glBindTexture(GL_TEXTURE_2D, other->getId());
    struct Alias : Texture {
        explicit Alias(const Texture& t, const Matrix3& m)
        {
            m_id = t.getId();
            m_transformMatrix = m;
        }
        // Clears the id before the base destructor runs, because the GL texture belongs to the one
        // it was borrowed from.
        ~Alias() override { m_id = 0; }
    } alias(*first, Matrix3(0.5f, 0, 0, 0, 0.5f, 0, 0, 0, 1));
    // The id is the same, so no bind is needed, but the painter must still take over the new
    // object and its matrix, which halves the coordinates here.
    g_painter->setTexture(&alias);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<uint32_t>(bound), other->getId());
    EXPECT_EQ(painter().getTexture(), &alias);
    EXPECT_EQ(painter().getTextureMatrix(), Matrix3(0.5f, 0, 0, 0, 0.5f, 0, 0, 0, 1));
    // The alias lives on the stack, so the painter lets go of its pointer before the test ends.
    g_painter->setTexture(nullptr);
}

TEST_F(PainterStateTest, BlendEquationMaxKeepsTheBrighterComponents)
{
    // The maximum equation is core from OpenGL 1.4 on. Below that, the test checks just that the
    // setting is remembered and that a refresh gets by without it.
    if (!GLEW_VERSION_1_4) {
        // Stored, and nothing reaches GL, not even on a refresh.
        g_painter->setBlendEquation(Painter::BlendEquation::Max);
        painter().refreshState();
        EXPECT_EQ(painter().getBlendEquation(), Painter::BlendEquation::Max);
        return;
    }
    g_painter->setColor(Color(0.2f, 0.8f, 0.0f));
    g_painter->drawFilledRect(Rect(0, 0, 4, 4));
    g_painter->setBlendEquation(Painter::BlendEquation::Max);
    GLint equation = 0;
    glGetIntegerv(GL_BLEND_EQUATION_RGB, &equation);
    EXPECT_EQ(equation, GL_MAX);
    // The larger value wins per component: 0.6 over 0.2 gives 153 for red, and 0.8 over 0.4 gives
    // 204 for green.
    g_painter->setColor(Color(0.6f, 0.4f, 0.0f));
    g_painter->drawFilledRect(Rect(0, 0, 4, 4));
    EXPECT_TRUE(near(pixel(1, 1), rgba(153, 204, 0), 1));
    g_painter->setBlendEquation(Painter::BlendEquation::Add);
}

TEST_F(PainterStateTest, AlphaWritingMasksTheAlphaChannel)
{
    GLboolean mask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_TRUE(mask[0] && mask[1] && mask[2]);
    // Writing alpha is off by default, so ordinary drawing leaves the alpha of the frame as it is.
    EXPECT_FALSE(mask[3]);
    g_painter->setAlphaWriting(true);
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_TRUE(mask[3]);
    g_painter->setAlphaWriting(false);
}

TEST_F(PainterStateTest, TheFixedPipelineCarriesColourAndOpacityInTheGlColour)
{
    // This engine has no shader to combine the two values, so their product, 0.8 * 0.5 = 0.4, has
    // to be in the current GL colour.
    ASSERT_TRUE(useEngine(Engine::OpenGL1));
    g_painter->setColor(Color(1.0f, 1.0f, 1.0f, 0.8f));
    g_painter->setOpacity(0.5f);
    GLfloat color[4] = {};
    glGetFloatv(GL_CURRENT_COLOR, color);
    EXPECT_FLOAT_EQ(color[3], 0.4f);
}

// The same scene through every engine: one picture.
TEST_F(PainterStateTest, EveryEngineDrawsTheSamePicture)
{
    const TexturePtr texture = sharpTexture(makeImage(
        Size(8, 8), [](int x, int y) { return rgba(uint8_t(x * 32), uint8_t(y * 32), uint8_t((x + y) * 16), uint8_t(255 - x * 8)); }));
    // Clears the screen first, so that a picture does not depend on the engine before it. The
    // scene mixes tint, opacity, tiling, translation and added light, and stays within the 48 by
    // 80 pixels returned.
    auto draw = [&] {
        clearScreen(Color(0.1f, 0.2f, 0.3f));
        g_painter->setColor(Color(1.0f, 0.5f, 0.25f, 0.75f));
        g_painter->drawFilledRect(Rect(2, 2, 30, 20));
        g_painter->setColor(Color());
        g_painter->setOpacity(0.6f);
        g_painter->drawTexturedRect(Rect(10, 5, 32, 32), texture);
        g_painter->setOpacity(1.0f);
        g_painter->translate(3, 40);
        // Tiles of 5 by 5 fit four times across 20 pixels; down 12 pixels, two fit whole and the
        // third is cut to 2 rows.
        g_painter->drawRepeatedTexturedRect(Rect(0, 0, 20, 12), texture, Rect(2, 2, 5, 5));
        g_painter->drawBoundingRect(Rect(25, 0, 15, 10), 3);
        g_painter->setCompositionMode(Painter::CompositionMode::Add);
        g_painter->drawFilledTriangle(Point(0, 0), Point(40, 10), Point(10, 30));
        g_painter->setCompositionMode(Painter::CompositionMode::Normal);
        painter().setTransformMatrix(Matrix3());
        return pixels(Rect(0, 0, 48, 80));
    };
    std::vector<std::vector<Rgba>> pictures;
    for (Engine engine : { Engine::OpenGL1, Engine::OpenGL1Immediate, Engine::OpenGL2 }) {
        // An engine that cannot be used here is passed over. At least two pictures are required
        // below, as a single one would have nothing to be compared with.
        if (!useEngine(engine))
            continue;
        painter().resetState();
        pictures.push_back(draw());
    }
    ASSERT_GE(pictures.size(), 2u);
    // Every pixel within one step of the first engine's.
    for (size_t i = 1; i < pictures.size(); ++i) {
        for (size_t p = 0; p < pictures[0].size(); ++p)
            ASSERT_TRUE(near(pictures[i][p], pictures[0][p], 1)) << "picture " << i << " pixel " << p % 48 << "," << p / 48;
    }
}

using PainterContractDeathTest = PainterStateTest;

TEST_F(PainterContractDeathTest, StacksHaveFixedDepths)
{
    // In this style the child process runs the test program again from the start instead of going
    // on from a fork, so it sets up its own GL context.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The loop runs one time more than the limit of 10, so ten saves succeed and the eleventh must
    // abort. This happens in the child process and leaves the parent's stack empty for the next
    // check.
    EXPECT_DEATH(
        {
            for (int i = 0; i <= PainterOGL::kMaxSavedStates; ++i)
                g_painter->saveState();
        },
        "m_oldStateIndex<10");
    EXPECT_DEATH(g_painter->restoreSavedState(), "m_oldStateIndex>0");
    // One of these 100 pushes has to abort, so at most 99 go through. The expected message is a
    // regular expression, hence the escaped brackets.
    EXPECT_DEATH(
        {
            for (int i = 0; i < 100; ++i)
                g_painter->pushTransformMatrix();
        },
        "m_transformMatrixStack.size\\(\\) < 100");
    EXPECT_DEATH(g_painter->popTransformMatrix(), "m_transformMatrixStack.size\\(\\) > 0");
}

}
