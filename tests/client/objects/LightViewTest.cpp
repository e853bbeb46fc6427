/*
 * Pins a light view down to numbers worked out by hand. One part reads single pixels of the
 * generated bubble images, the next adds light sources and compares what the view stored, and the
 * last covers shades, the global light, reset and drawing without graphics. Tests of stored
 * sources and shades build their own view, since sources pile up in it until reset and, in Add
 * mode, a new one is compared with the last.
 */
#include "client/objects/LightView.h"

#include "framework/graphics/Image.h"

#include "support/RecordingPainter.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace embr::test;

namespace {

// Reads the first channel alone; the bubble test checks separately that the other two channels of
// the light image equal it.
uint8_t grey(const ImagePtr& image, int x, int y) { return image->getPixel(x, y)[0]; }

struct BubbleCase {
    const char* name;
    int x, y;
    uint8_t light, shade;
};

// The bubbles are plain functions of the distance from (256, 256): full light within 25 pixels
// and none from 256 on; the shade at its darkest (63) wherever v reaches 0.5 and white at the rim.
TEST(LightViewBubbles, FollowTheirDistanceCurves)
{
    // With a factor of 0.1 the full disc reaches 25.6 pixels, cut to 25, which leaves 256 - 25 =
    // 231 pixels for the fall-off.
    const ImagePtr light = LightView::generateLightBubble(0.1f);
    const ImagePtr shade = LightView::generateShadeBubble(0.1f);
    // The sizes are asserted before a pixel is read, because the cases reach up to (511, 511).
    ASSERT_EQ(light->getSize(), Size(512, 512));
    ASSERT_EQ(shade->getSize(), Size(512, 512));
    // v = (256 - dist) / 231: dist 128 gives 0.5541, 200 gives 0.2424, 240 gives 0.0693.
    const BubbleCase cases[] = {
        { "center", 256, 256, 255, 63 },
        { "inside the full center", 256 + 25, 256, 255, 63 },
        { "just outside it", 256 + 27, 256, 250, 63 },
        { "half way", 256 + 128, 256, 78, 63 },
        { "dist 200", 256, 256 - 200, 14, 146 },
        { "dist 240", 256 - 240, 256, 1, 220 },
        { "the rim", 0, 256, 0, 255 },
        { "a corner", 0, 0, 0, 255 },
        { "the far corner", 511, 511, 0, 255 },
    };
    // The light numbers match v squared x 255 with the fraction cut off: 0.5541 squared x 255 is
    // 78.3, so 78. The shade numbers match (1 - v) squared x 255 with v held at 0.5 or below: at
    // dist 200, 0.7576 squared x 255 is 146.4, so 146, and from v = 0.5 inwards 0.25 x 255 gives
    // 63.
    for (const BubbleCase& c : cases) {
        EXPECT_EQ(grey(light, c.x, c.y), c.light) << c.name;
        EXPECT_EQ(grey(shade, c.x, c.y), c.shade) << c.name;
        const uint8_t* p = light->getPixel(c.x, c.y);
        EXPECT_EQ(p[1], p[0]);
        EXPECT_EQ(p[2], p[0]);
        // Alpha stays full even where the light is 0, so the fall-off lies in the colour channels
        // and not in transparency.
        EXPECT_EQ(p[3], 255);
        EXPECT_EQ(shade->getPixel(c.x, c.y)[3], 255);
    }
    // A larger center factor widens the full-strength disc.
    EXPECT_EQ(grey(LightView::generateLightBubble(0.5f), 256 + 120, 256), 255);
}

struct SourceCase {
    const char* name;
    uint8_t intensity, color;
    float scale;
    int radius;
    // Expected colour after scaling: index 180 at intensity 4 has 4 / 20 x 0.5 + 0.5 = 0.6 of its
    // red.
    Color color8;
};

// The intensity stops at 20; the radius is intensity x 32 x scale; the colour of the index
// scaled by intensity / 20 x 0.5 + 0.5, alpha kept; indices 0 and above 215 are black.
TEST(LightViewSources, CapTheIntensityAndScaleRadiusAndColour)
{
    const SourceCase cases[] = {
        { "intensity 30 is 20", 30, 215, 1.0f, 640, Color(1.0f, 1.0f, 1.0f, 1.0f) },
        { "intensity 20", 20, 215, 1.0f, 640, Color(1.0f, 1.0f, 1.0f, 1.0f) },
        { "intensity 10 at scale 2", 10, 215, 2.0f, 640, Color(0.75f, 0.75f, 0.75f, 1.0f) },
        { "intensity 0", 0, 215, 1.0f, 0, Color(0.5f, 0.5f, 0.5f, 1.0f) },
        { "red at scale 0.5", 4, 180, 0.5f, 64, Color(0.6f, 0.0f, 0.0f, 1.0f) },
        { "index 0", 5, 0, 1.0f, 160, Color(0.0f, 0.0f, 0.0f, 1.0f) },
        { "index 216", 5, 216, 1.0f, 160, Color(0.0f, 0.0f, 0.0f, 1.0f) },
    };
    for (const SourceCase& c : cases) {
        LightViewPtr view(new LightView);
        view->addLightSource(Point(10, 20), c.scale, Light { c.intensity, c.color });
        // A source of intensity 0 is stored too, with radius 0 and half its colour.
        ASSERT_EQ(view->getLightSources().size(), 1u) << c.name;
        const LightView::LightSource& source = view->getLightSources()[0];
        EXPECT_EQ(source.center, Point(10, 20)) << c.name;
        EXPECT_EQ(source.radius, c.radius) << c.name;
        EXPECT_NEAR(source.color.r(), c.color8.r(), 1e-5) << c.name;
        EXPECT_NEAR(source.color.g(), c.color8.g(), 1e-5) << c.name;
        EXPECT_NEAR(source.color.b(), c.color8.b(), 1e-5) << c.name;
        EXPECT_EQ(source.color.a(), 1.0f) << c.name;
    }
}

// Only under Add, and only against the last entry: the same center, radius and 8-bit colour.
TEST(LightViewSources, DropAConsecutiveDuplicateInAddModeOnly)
{
    const Light white { 5, 215 };
    // The adds run in order at scale 1, so the radius is intensity x 32: 5 gives 160 and 6 gives
    // 192, enough to count as another source.
    struct Case {
        const char* name;
        Painter::BlendEquation equation;
        std::vector<std::pair<Point, Light>> adds;
        size_t kept;
    };
    const Case cases[] = {
        { "two equal in Add", Painter::BlendEquation::Add, { { Point(1, 1), white }, { Point(1, 1), white } }, 1 },
        { "two equal in Max", Painter::BlendEquation::Max, { { Point(1, 1), white }, { Point(1, 1), white } }, 2 },
        { "equal but not consecutive", Painter::BlendEquation::Add,
            { { Point(1, 1), white }, { Point(2, 1), white }, { Point(1, 1), white } }, 3 },
        { "another center", Painter::BlendEquation::Add, { { Point(1, 1), white }, { Point(1, 2), white } }, 2 },
        { "another radius", Painter::BlendEquation::Add, { { Point(1, 1), white }, { Point(1, 1), Light { 6, 215 } } }, 2 },
        { "another colour", Painter::BlendEquation::Add, { { Point(1, 1), white }, { Point(1, 1), Light { 5, 214 } } }, 2 },
        // 30 and 20 both draw as 20: the same source.
        { "equal after the cap", Painter::BlendEquation::Add, { { Point(1, 1), Light { 30, 215 } }, { Point(1, 1), Light { 20, 215 } } },
            1 },
    };
    for (const Case& c : cases) {
        LightViewPtr view(new LightView);
        view->setBlendEquation(c.equation);
        for (const auto& [center, light] : c.adds)
            view->addLightSource(center, 1.0f, light);
        EXPECT_EQ(view->getLightSources().size(), c.kept) << c.name;
    }
}

TEST(LightViewLists, KeepShadesAndTheGlobalLightUntilReset)
{
    LightViewPtr view(new LightView);
    EXPECT_EQ(view->getGlobalLight().intensity, 255);
    EXPECT_EQ(view->getGlobalLight().color, 215);
    EXPECT_EQ(view->getBlendEquation(), Painter::BlendEquation::Add);
    view->setGlobalLight(Light { 40, 100 });
    EXPECT_EQ(view->getGlobalLight().intensity, 40);
    EXPECT_EQ(view->getGlobalLight().color, 100);

    view->addShade(Point(5, 6), 64);
    // Equal shades in a row are both kept although the view is in Add mode; the duplicate rule
    // holds for light sources only.
    view->addShade(Point(5, 6), 64);
    view->addLightSource(Point(5, 6), 1.0f, Light { 2, 215 });
    ASSERT_EQ(view->getShades().size(), 2u);
    EXPECT_EQ(view->getShades()[1].center, Point(5, 6));
    EXPECT_EQ(view->getShades()[1].radius, 64);
    view->reset();
    EXPECT_TRUE(view->getShades().empty());
    EXPECT_TRUE(view->getLightSources().empty());
    // Reset empties both lists but leaves the global light as it was last set.
    EXPECT_EQ(view->getGlobalLight().intensity, 40);
}

// Without a graphics manager there is no light buffer: drawing touches nothing.
TEST(LightViewLists, DrawsNothingWithoutGraphics)
{
    // Has to exist before the draw call, so that anything drawn or any state saved would be
    // recorded.
    RecordingPainter painter;
    LightViewPtr view(new LightView);
    view->resize(Size(64, 64));
    view->addLightSource(Point(5, 6), 1.0f, Light { 2, 215 });
    view->draw(Rect(0, 0, 64, 64), Rect(0, 0, 64, 64));
    EXPECT_FALSE(view->getLightBuffer());
    EXPECT_TRUE(painter.draws().empty());
    EXPECT_EQ(painter.savedStates(), 0u);
}

} // namespace
