#include "client/map/Minimap.h"

#include "framework/util/Color.h"
#include "framework/graphics/DataDirTest.h"
#include "framework/graphics/GlTest.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Painter.h"
#include "framework/graphics/Texture.h"

#include "client/things/ShaderManager.h"

#include "support/RecordingPainter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace embr::test;

namespace {

constexpr uint8_t kRed = 180; // (255, 0, 0)
constexpr uint8_t kBlue = 5; // (0, 0, 255)
constexpr uint8_t kGreen = 30; // (0, 255, 0)
const Position kCenter(1000, 1000, 7);

// Squares coloured straight into the blocks, as a loaded file leaves them.
void paint(Minimap& minimap, const Position& pos, uint8_t color)
{
    MinimapBlock& block = minimap.getBlock(pos);
    block.getTile(pos).color = color;
    block.setMustUpdate();
}

// A minimap drawn on each painter engine (OpenGL 1 cannot use shaders, OpenGL 2 can), the pixels
// read back from the back buffer cleared to black.
class MinimapGlTest : public WithDataDir<EngineGlTest> {
protected:
    void SetUp() override
    {
        WithDataDir<EngineGlTest>::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        g_shaders.init();
    }

    void TearDown() override
    {
        if (hasContext()) {
            m_minimap.clean();
            g_painter->setShaderProgram(nullptr);
            g_shaders.terminate();
        }
        WithDataDir<EngineGlTest>::TearDown();
    }

    Rgba at(const Position& pos, const Rect& screen, float scale)
    {
        const Point point = Minimap::positionToPoint(pos, screen, kCenter, scale);
        return pixel(point.x, point.y);
    }

    Minimap m_minimap;
};

TEST_P(MinimapGlTest, SquaresDrawInTheirColoursAndNoColourIsTransparent)
{
    paint(m_minimap, kCenter, kRed);
    paint(m_minimap, Position(1001, 1000, 7), kBlue);
    paint(m_minimap, Position(1000, 1001, 7), 255);
    // Another block, on the next row of blocks.
    paint(m_minimap, Position(1000, 1024, 7), kGreen);
    paint(m_minimap, Position(1000, 1002, 6), kBlue);
    const Rect screen(20, 30, 200, 240);
    m_minimap.draw(screen, 4.0f, kCenter, false);

    EXPECT_EQ(at(kCenter, screen, 4.0f), rgba(255, 0, 0));
    EXPECT_EQ(at(Position(1001, 1000, 7), screen, 4.0f), rgba(0, 0, 255));
    EXPECT_EQ(at(Position(1000, 1001, 7), screen, 4.0f), rgba(0, 0, 0));
    EXPECT_EQ(at(Position(1000, 1024, 7), screen, 4.0f), rgba(0, 255, 0));
    // The other floor's square stays black, and a square fills scale x scale pixels.
    EXPECT_EQ(at(Position(1000, 1002, 7), screen, 4.0f), rgba(0, 0, 0));
    const Point center = Minimap::positionToPoint(kCenter, screen, kCenter, 4.0f);
    EXPECT_EQ(pixel(center.x - 2, center.y - 2), rgba(255, 0, 0));
    EXPECT_EQ(pixel(center.x + 1, center.y + 1), rgba(255, 0, 0));
    EXPECT_EQ(pixel(center.x - 3, center.y - 3), rgba(0, 0, 0));
}

TEST_P(MinimapGlTest, NothingIsDrawnOutsideTheRectangle)
{
    for (int x = 900; x < 1100; ++x)
        paint(m_minimap, Position(x, 1000, 7), kRed);
    const Rect screen(50, 50, 40, 40);
    m_minimap.draw(screen, 1.0f, kCenter, false);
    // Row 1000 of the area (981, 981) to (1020, 1020) is screen row 69.
    EXPECT_EQ(pixel(50, 69), rgba(255, 0, 0));
    EXPECT_EQ(pixel(89, 69), rgba(255, 0, 0));
    EXPECT_EQ(pixel(49, 69), rgba(0, 0, 0));
    EXPECT_EQ(pixel(90, 69), rgba(0, 0, 0));
}

TEST_P(MinimapGlTest, IgnoredColourIsTransparentInTheBlocksThatHadIt)
{
    paint(m_minimap, kCenter, kBlue);
    m_minimap.setIgnoredColor(kBlue);
    // A block made afterwards draws the colour: its own ignored colour is none.
    paint(m_minimap, Position(1000, 1024, 7), kBlue);
    const Rect screen(0, 0, 200, 200);
    m_minimap.draw(screen, 4.0f, kCenter, false);
    EXPECT_EQ(at(kCenter, screen, 4.0f), rgba(0, 0, 0));
    EXPECT_EQ(at(Position(1000, 1024, 7), screen, 4.0f), rgba(0, 0, 255));
    // Its only colour ignored, the first block has nothing to show and keeps no texture.
    EXPECT_FALSE(m_minimap.getBlock(kCenter).getTexture());
    EXPECT_TRUE(m_minimap.getBlock(Position(1000, 1024, 7)).getTexture());
}

TEST_P(MinimapGlTest, TextureIsRebuiltOnlyWhenAColourChanged)
{
    paint(m_minimap, kCenter, kRed);
    const Rect screen(0, 0, 200, 200);
    m_minimap.draw(screen, 4.0f, kCenter, false);
    const TexturePtr texture = m_minimap.getBlock(kCenter).getTexture();
    ASSERT_TRUE(texture);

    // The bytes change without the block hearing it: the old picture stays.
    m_minimap.getBlock(kCenter).getTile(kCenter).color = kBlue;
    clearScreen();
    m_minimap.draw(screen, 4.0f, kCenter, false);
    EXPECT_EQ(at(kCenter, screen, 4.0f), rgba(255, 0, 0));

    // A colour change through the map's path rebuilds it into the same texture.
    m_minimap.getBlock(kCenter).setMustUpdate();
    clearScreen();
    m_minimap.draw(screen, 4.0f, kCenter, false);
    EXPECT_EQ(at(kCenter, screen, 4.0f), rgba(0, 0, 255));
    EXPECT_EQ(m_minimap.getBlock(kCenter).getTexture(), texture);

    // No colour left: the texture goes and nothing is drawn.
    paint(m_minimap, kCenter, 255);
    clearScreen();
    m_minimap.draw(screen, 4.0f, kCenter, false);
    EXPECT_FALSE(m_minimap.getBlock(kCenter).getTexture());
    EXPECT_EQ(at(kCenter, screen, 4.0f), rgba(0, 0, 0));
}

TEST_P(MinimapGlTest, SepiaTintsWithTheProgramOrCoversWithoutShaders)
{
    paint(m_minimap, kCenter, kRed);
    const Rect screen(0, 0, 200, 200);
    m_minimap.draw(screen, 4.0f, kCenter, true);
    if (g_graphics.canUseShaders())
        EXPECT_TRUE(near(at(kCenter, screen, 4.0f), rgba(93, 64, 50), 2));
    else
        EXPECT_TRUE(near(at(kCenter, screen, 4.0f), rgba(98, 24, 15), 2));
    // The painter is left as it was: white, no program.
    EXPECT_EQ(g_painter->getColor(), Color(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_EQ(g_painter->getShaderProgram(), nullptr);

    clearScreen();
    m_minimap.draw(screen, 4.0f, kCenter, false);
    EXPECT_EQ(at(kCenter, screen, 4.0f), rgba(255, 0, 0));
}

INSTANTIATE_TEST_SUITE_P(Engines, MinimapGlTest, ::testing::Values(Engine::OpenGL1, Engine::OpenGL1Immediate, Engine::OpenGL2), engineName);

// The draws recorded on a painter without GL, the block textures made on the real context.
class MinimapDrawGeometryTest : public WithDataDir<GlTest> {
protected:
    void TearDown() override
    {
        if (hasContext())
            m_minimap.clean();
        WithDataDir<GlTest>::TearDown();
    }

    std::vector<RecordingPainter::Draw> drawsOf(const Rect& screen, float scale, const Position& center, bool sepia = false)
    {
        RecordingPainter painter;
        const Rect clip(1, 2, 3, 4);
        painter.setClipRect(clip);
        m_minimap.draw(screen, scale, center, sepia);
        EXPECT_EQ(painter.savedStates(), 0u);
        EXPECT_EQ(painter.getClipRect(), clip);
        return painter.draws();
    }

    Minimap m_minimap;
};

TEST_F(MinimapDrawGeometryTest, BlocksLandCentredOnTheScreenRectangleAndClipped)
{
    // The visible area is (901, 951) to (1100, 1050); its first block starts at (896, 896).
    paint(m_minimap, Position(960, 960, 7), kRed);
    paint(m_minimap, Position(1024, 1024, 7), kRed);
    paint(m_minimap, Position(1024, 1024, 6), kRed);
    // Created but without a colour: no texture, no draw.
    paint(m_minimap, Position(1088, 1024, 7), 255);
    const Rect screen(10, 20, 200, 100);
    const auto draws = drawsOf(screen, 1.0f, kCenter);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].kind, RecordingPainter::Kind::TexturedRect);
    EXPECT_EQ(draws[0].dest, Rect(69, 29, 64, 64));
    EXPECT_EQ(draws[0].src, Rect(0, 0, 64, 64));
    EXPECT_EQ(draws[0].clipRect, screen);
    EXPECT_EQ(draws[1].dest, Rect(133, 93, 64, 64));
    EXPECT_FALSE(draws[0].texture->isSmooth());
}

TEST_F(MinimapDrawGeometryTest, ScaleSizesTheBlocksAndSmoothsBelowOne)
{
    paint(m_minimap, kCenter, kRed);
    const Rect screen(0, 0, 128, 128);
    struct Case {
        float scale;
        Rect dest;
        bool smooth;
    };
    // At 2: area (969, 969) to (1032, 1032), block 960 starts 18 pixels before the rectangle.
    // At 0.5: area (873, 873) to (1128, 1128), block 832 starts 20 pixels before, 960 two blocks on.
    for (const Case& c : { Case { 2.0f, Rect(-18, -18, 128, 128), false }, Case { 0.5f, Rect(44, 44, 32, 32), true } }) {
        SCOPED_TRACE(c.scale);
        const auto draws = drawsOf(screen, c.scale, kCenter);
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].dest, c.dest);
        EXPECT_EQ(draws[0].texture->isSmooth(), c.smooth);
    }
}

TEST_F(MinimapDrawGeometryTest, NothingIsDrawnForABadRectangleScaleOrCentre)
{
    paint(m_minimap, kCenter, kRed);
    EXPECT_TRUE(drawsOf(Rect(), 1.0f, kCenter).empty());
    EXPECT_TRUE(drawsOf(Rect(0, 0, 100, 100), 1.0f / 64, kCenter).empty());
    EXPECT_TRUE(drawsOf(Rect(0, 0, 100, 100), 1.0f, Position()).empty());
    EXPECT_TRUE(drawsOf(Rect(0, 0, 100, 100), 1.0f, Position(1000, 1000, 16)).empty());
    EXPECT_EQ(drawsOf(Rect(0, 0, 100, 100), 1.0f / 32, kCenter).size(), 1u);
}

TEST_F(MinimapDrawGeometryTest, BlocksPastTheMapEdgeAreSkipped)
{
    paint(m_minimap, Position(65535, 65535, 7), kRed);
    paint(m_minimap, Position(0, 0, 7), kRed);
    const auto edge = drawsOf(Rect(0, 0, 300, 300), 1.0f, Position(65534, 65534, 7));
    ASSERT_EQ(edge.size(), 1u);
    EXPECT_EQ(edge[0].dest, Rect(87, 87, 64, 64));
    const auto corner = drawsOf(Rect(0, 0, 300, 300), 1.0f, Position(0, 0, 7));
    ASSERT_EQ(corner.size(), 1u);
    EXPECT_EQ(corner[0].dest, Rect(149, 149, 64, 64));
}

TEST_F(MinimapDrawGeometryTest, SepiaWithoutShadersCoversEachBlock)
{
    ASSERT_TRUE(useEngine(Engine::OpenGL1));
    ASSERT_FALSE(g_graphics.canUseShaders());
    paint(m_minimap, Position(960, 960, 7), kRed);
    paint(m_minimap, Position(1024, 1024, 7), kRed);
    const auto draws = drawsOf(Rect(10, 20, 200, 100), 1.0f, kCenter, true);
    ASSERT_EQ(draws.size(), 4u);
    for (size_t i = 0; i < 4; i += 2) {
        EXPECT_EQ(draws[i].kind, RecordingPainter::Kind::TexturedRect);
        EXPECT_EQ(draws[i].color, Color(1.0f, 1.0f, 1.0f, 1.0f));
        EXPECT_EQ(draws[i + 1].kind, RecordingPainter::Kind::FilledRect);
        EXPECT_EQ(draws[i + 1].dest, draws[i].dest);
        EXPECT_EQ(draws[i + 1].color, Color(0.23137255f, 0.11764706f, 0.07450981f, 0.8f));
    }
}

} // namespace
