// Creatures drawn on screen with both painter engines, the pixels read back: outfits with their
// colour masks multiplied in, mounts, the tint under floor shadowing, the "Pulsing" and "Solid"
// programs of g_shaders, and the information with its bar, name and marks from PNG pictures and
// fontsheet fonts.
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Painter.h"
#include "framework/graphics/PainterShaderProgram.h"

#include "client/things/ShaderManager.h"
#include "client/objects/Creature.h"
#include "client/objects/CreatureDrawFixture.h"
#include "client/objects/Outfit.h"

#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

using namespace embr::test;

namespace {

using Pixel = SpriteRun::Pixel;

class CreatureDrawGlTest : public CreatureDrawFixture<EngineGlTest> {
protected:
    void SetUp() override
    {
        CreatureDrawFixture<EngineGlTest>::SetUp();
        if (!m_things || HasFatalFailure())
            return;
        // 1: a two-layer outfit of a grey base whose mask layer is red (body) on its left half
        // and yellow (head) on its right; 2: a mount, blue, with displacement (8, 8); 3: a white
        // rider of two z-patterns, red-brown on the second, 16 x 16 at the sprite's top left.
        const int base = m_things->solidSprite(Pixel(200, 200, 200));
        std::map<int, Pixel> halves;
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x)
                halves.emplace(y * 32 + x, x < 16 ? Pixel(255, 0, 0) : Pixel(255, 255, 0));
        }
        const int mask = m_things->sprite(halves);
        ThingDrawFixture::Group layered;
        layered.layers = 2;
        layered.patternX = 4;
        for (int i = 0; i < 4; ++i) {
            layered.sprites.push_back(uint32_t(base));
            layered.sprites.push_back(uint32_t(mask));
        }
        m_things->addCreature(ThingDrawFixture::recordOf(layered));
        ThingDrawFixture::Group mount;
        mount.patternX = 4;
        mount.patternZ = 2;
        mount.sprites = std::vector<uint32_t>(8, uint32_t(m_things->solidSprite(Pixel(0, 0, 255))));
        m_things->addCreature(ThingDrawFixture::recordOf(mount, { ThingDataWriter::withTwoU16(24, 8, 8) }));
        std::map<int, Pixel> corner;
        std::map<int, Pixel> cornerRiding;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                corner.emplace(y * 32 + x, Pixel(255, 255, 255));
                cornerRiding.emplace(y * 32 + x, Pixel(160, 80, 40));
            }
        }
        const int rider = m_things->sprite(corner);
        const int riding = m_things->sprite(cornerRiding);
        ThingDrawFixture::Group riderGroup;
        riderGroup.patternX = 4;
        riderGroup.patternZ = 2;
        riderGroup.sprites = { uint32_t(rider), uint32_t(rider), uint32_t(rider), uint32_t(rider), uint32_t(riding), uint32_t(riding),
            uint32_t(riding), uint32_t(riding) };
        m_things->addCreature(ThingDrawFixture::recordOf(riderGroup));
        ASSERT_NO_FATAL_FAILURE(m_things->load());
        ASSERT_NO_FATAL_FAILURE(writePictures());
        ASSERT_NO_FATAL_FAILURE(importFonts());
    }

    void TearDown() override
    {
        if (hasContext())
            g_shaders.terminate();
        CreatureDrawFixture<EngineGlTest>::TearDown();
    }

    static Outfit outfitOf(int id)
    {
        Outfit outfit;
        outfit.setId(id);
        return outfit;
    }

    // Each channel of the base grey times the colour, as GL's Multiply blending rounds it.
    static Rgba multiplied(const Color& color)
    {
        const auto times = [](float c) { return uint8_t(std::lround(200 * c)); };
        return rgba(times(color.r()), times(color.g()), times(color.b()));
    }
};

INSTANTIATE_TEST_SUITE_P(Engines, CreatureDrawGlTest, ::testing::Values(Engine::OpenGL1, Engine::OpenGL2), engineName);

TEST_P(CreatureDrawGlTest, TheOutfitsColourMasksMultiplyTheBase)
{
    const auto creature = monster();
    Outfit outfit = outfitOf(1);
    outfit.setHead(88);
    outfit.setBody(94);
    creature->setOutfit(outfit);
    creature->draw(Point(64, 64), 1.0f, false, nullptr);
    // The body colour on the red half, the head colour on the yellow one; legs and feet find no
    // pixel of their masks.
    EXPECT_TRUE(near(pixel(64, 64), multiplied(outfit.getBodyColor()), 2));
    EXPECT_TRUE(near(pixel(79, 95), multiplied(outfit.getBodyColor()), 2));
    EXPECT_TRUE(near(pixel(80, 64), multiplied(outfit.getHeadColor()), 2));
    EXPECT_TRUE(near(pixel(95, 95), multiplied(outfit.getHeadColor()), 2));
    EXPECT_EQ(pixel(63, 64), rgba(0, 0, 0));
    EXPECT_EQ(pixel(96, 96), rgba(0, 0, 0));
    EXPECT_EQ(g_painter->getCompositionMode(), Painter::CompositionMode::Normal);
    EXPECT_EQ(g_painter->getColor(), Color());
}

TEST_P(CreatureDrawGlTest, ARiderSitsOnItsMountInItsRidingPicture)
{
    const auto creature = monster();
    Outfit outfit = outfitOf(3);
    outfit.setMount(2);
    creature->setOutfit(outfit);
    creature->draw(Point(64, 64), 1.0f, false, nullptr);
    // The mount 16 pixels up and left (its displacement twice); the rider at 8 up and left, in
    // the picture of its second z-pattern.
    EXPECT_EQ(pixel(48, 48), rgba(0, 0, 255));
    EXPECT_EQ(pixel(79, 79), rgba(0, 0, 255));
    EXPECT_EQ(pixel(56, 56), rgba(160, 80, 40));
    EXPECT_EQ(pixel(71, 71), rgba(160, 80, 40));
    EXPECT_EQ(pixel(72, 72), rgba(0, 0, 255));
    EXPECT_EQ(pixel(47, 47), rgba(0, 0, 0));
}

TEST_P(CreatureDrawGlTest, FloorShadowingGreysACreatureBelowThePlayer)
{
    localPlayer(100, 0, Position(100, 100, 6));
    const auto creature = monster();
    creature->setOutfit(outfitOf(3));
    for (const bool shadowing : { false, true }) {
        clearScreen();
        g_graphics.setFloorShadowing(shadowing);
        creature->draw(Point(64, 64), 1.0f, false, nullptr);
        EXPECT_TRUE(near(pixel(70, 70), shadowing ? rgba(100, 100, 100) : rgba(255, 255, 255), 1)) << shadowing;
    }
    g_graphics.setFloorShadowing(false);
}

// The creature's program of g_shaders: "SolidRed" mixes half of its red in, "PulsingRed" a red
// that swings with the seconds since the shader was set. The fixed-function engine has no
// programs and draws the outfit plain.
TEST_P(CreatureDrawGlTest, TheCreaturesShaderTintsItsOutfit)
{
    ManualClock clock;
    g_shaders.init();
    const bool programs = GetParam() == Engine::OpenGL2;
    ASSERT_EQ(g_shaders.getShader("SolidRed") != nullptr, programs);
    const auto creature = monster();
    creature->setOutfit(outfitOf(3));

    struct Case {
        const char* shader;
        int after;
        Rgba tinted;
    };
    // White mixed half with (0.75, 0, 0): (223, 128, 128); with (v, 0, 0), v = sin(3 t) / 2 + 0.5:
    // at t = 0, v = 0.5 gives (191, 128, 128); at t = 0.5236 s, v = 1 gives (255, 128, 128).
    const Case cases[] = {
        { "SolidRed", 0, rgba(223, 128, 128) },
        { "SolidBlue", 0, rgba(128, 128, 223) },
        { "PulsingRed", 0, rgba(191, 128, 128) },
        { "PulsingRed", 524, rgba(255, 128, 128) },
        // Pulsing tints multiply: k = mix((0.90, 0.14, 0.94), white, f / 2) with f = 0.5 at t = 0.
        { "PulsingPink", 0, rgba(236, 91, 244) },
    };
    for (const Case& c : cases) {
        clearScreen();
        creature->setShader(c.shader);
        clock.advance(c.after);
        creature->draw(Point(64, 64), 1.0f, false, nullptr);
        EXPECT_TRUE(near(pixel(70, 70), programs ? c.tinted : rgba(255, 255, 255), 3)) << c.shader << " after " << c.after;
        EXPECT_EQ(g_painter->getShaderProgram(), nullptr) << c.shader;
    }

    // Without advanced shaders, or with no program of the name, the outfit is plain.
    for (const bool advanced : { false, true }) {
        clearScreen();
        g_graphics.setAdvancedShaders(advanced);
        creature->setShader(advanced ? "NoSuchProgram" : "SolidRed");
        creature->draw(Point(64, 64), 1.0f, false, nullptr);
        EXPECT_TRUE(near(pixel(70, 70), rgba(255, 255, 255), 1)) << advanced;
    }
    g_graphics.setAdvancedShaders(true);
}

// The information over the map: the bar's fill and empty part in their pictures' colours, the
// name in white above it, and the skull beside the bar.
TEST_P(CreatureDrawGlTest, TheInformationShowsTheBarTheNameAndMarks)
{
    localPlayer();
    const auto creature = monster(7, "Rotworm");
    creature->setHealthPercent(50);
    creature->setSkull(1);
    creature->setSkullTexture("/images/marks/skull");
    creature->drawInformation(Point(300, 300), false, Rect(0, 0, 640, 480), Kzn::DrawBars | Kzn::DrawNames);
    // The bar at (281, 298), 37 x 7: 18 pixels of orange fill, then the empty picture.
    EXPECT_EQ(pixel(281, 298), rgba(200, 120, 0));
    EXPECT_EQ(pixel(298, 304), rgba(200, 120, 0));
    EXPECT_EQ(pixel(299, 298), rgba(10, 10, 10));
    EXPECT_EQ(pixel(317, 304), rgba(10, 10, 10));
    EXPECT_EQ(pixel(318, 300), rgba(0, 0, 0));
    // The skull at the back's left + 24, top + 8: (310, 308).
    EXPECT_EQ(pixel(310, 308), rgba(255, 0, 255));
    EXPECT_EQ(pixel(320, 318), rgba(255, 0, 255));
    // The name's glyphs, white, within its rectangle above the bar and nowhere else above it.
    const Size name = creature->getNameText().getTextSize();
    ASSERT_GT(name.width(), 20);
    const Rect nameRect(Point(int(300 - name.width() / 2.0), 283), name);
    int lit = 0;
    for (const Rgba& p : pixels(nameRect))
        lit += p.r > 128 && p.r == p.g && p.g == p.b ? 1 : 0;
    EXPECT_GT(lit, 20);
    for (const Rgba& p : pixels(Rect(nameRect.left(), nameRect.top() - 20, nameRect.width(), 20)))
        EXPECT_EQ(p, rgba(0, 0, 0));
}

// The texture effect's program mixes the effect's picture in, fading in over the first half
// second: nothing at its start, half after a second of two.
TEST_P(CreatureDrawGlTest, TheTextureEffectProgramMixesItsPictureIn)
{
    ManualClock clock;
    g_shaders.init();
    const bool programs = GetParam() == Engine::OpenGL2;
    writePicture("/images/game/textureeffects/7", solidImage(Size(8, 8), rgba(255, 0, 0)));
    const auto creature = monster();
    creature->setOutfit(outfitOf(3));
    creature->setTextureEffect(7, 2000, Light());
    ASSERT_EQ(creature->getTextureEffectId(), 7);
    struct Step {
        int after;
        Rgba seen;
    };
    for (const Step& step : { Step { 0, rgba(255, 255, 255) }, Step { 1000, rgba(255, 128, 128) } }) {
        clearScreen();
        clock.advance(step.after);
        creature->draw(Point(64, 64), 1.0f, false, nullptr);
        EXPECT_TRUE(near(pixel(70, 70), programs ? step.seen : rgba(255, 255, 255), 3)) << step.after;
        // Outside the rider's picture the program leaves the screen alone.
        EXPECT_EQ(pixel(90, 90), rgba(0, 0, 0)) << step.after;
    }
    EXPECT_EQ(g_painter->getShaderProgram(), nullptr);
}

// The name is written in the font its health picks: at 85 % the green font of 11 pixels, at
// 10 % the red one of 15, which stands taller on screen.
TEST_P(CreatureDrawGlTest, TheNameIsWrittenInTheFontItsHealthPicks)
{
    localPlayer();
    const auto litRows = [&](uint8_t health) {
        clearScreen();
        const auto creature = monster(7, "Wolf");
        creature->setHealthPercent(health);
        creature->drawInformation(Point(300, 300), false, Rect(0, 0, 640, 480), Kzn::DrawNames);
        int rows = 0;
        for (int y = 240; y < 300; ++y) {
            bool lit = false;
            for (const Rgba& p : pixels(Rect(260, y, 80, 1)))
                lit = lit || p.r > 96;
            rows += lit ? 1 : 0;
        }
        return std::make_pair(rows, creature->getNameText().getFont()->getName());
    };
    const auto [greenRows, green] = litRows(85);
    const auto [redRows, red] = litRows(10);
    EXPECT_EQ(green, "creature-name-font-green");
    EXPECT_EQ(red, "creature-name-font-red");
    EXPECT_GT(greenRows, 5);
    EXPECT_GT(redRows, greenRows);
}

} // namespace
