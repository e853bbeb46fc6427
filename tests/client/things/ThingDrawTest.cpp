#include "framework/graphics/Image.h"
#include "framework/graphics/Texture.h"

#include "client/things/FrameAtlas.h"
#include "client/things/FrameGroup.h"
#include "client/things/ThingDrawFixture.h"
#include "client/things/ThingType.h"

#include "support/LogCapture.h"
#include "support/RecordingPainter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace embr::test;

namespace {

using Pixel = SpriteRun::Pixel;

struct DimensionCase {
    int width, height, count;
    Size cells;
};

// The power-of-two rounding, the squarest of equal areas with the narrower first, and the
// limits: past them there is no atlas.
TEST(FrameAtlasDimension, ChoosesTheSmallestSquarestAtlasWithinTheLimits)
{
    const DimensionCase cases[] = {
        { 1, 1, 1, Size(1, 1) },
        { 2, 2, 5, Size(4, 8) },
        { 1, 1, 20, Size(4, 8) },
        { 3, 1, 2, Size(4, 2) },
        { 2, 1, 3, Size(2, 4) },
        { 1, 1, 4, Size(2, 2) },
        { 1, 1, 1024, Size(32, 32) },
        { 32, 32, 1, Size(32, 32) },
        { 1, 1, 1025, Size(0, 0) },
        { 33, 1, 1, Size(0, 0) },
        { 1, 33, 1, Size(0, 0) },
        { 2, 2, 257, Size(0, 0) },
        { 0, 1, 1, Size(0, 0) },
        { 1, 1, 0, Size(0, 0) },
    };
    for (const DimensionCase& c : cases)
        EXPECT_EQ(FrameAtlas::getBestTextureDimension(c.width, c.height, c.count), c.cells)
            << c.width << "x" << c.height << " x " << c.count;
}

class FrameAtlasTest : public ThingDrawFixture { };

// Five texture layers for an outfit of two layers or more, one otherwise, whatever the category.
TEST_F(FrameAtlasTest, CountsOneFramePerTextureLayerAndPattern)
{
    const int red = solidSprite(Pixel(255, 0, 0));
    Group two;
    two.layers = 2;
    two.patternX = 4;
    two.sprites.assign(8, uint32_t(red));
    Group one;
    one.patternX = 4;
    one.sprites.assign(4, uint32_t(red));
    const int outfit = addCreature(recordOf(two));
    const int plain = addCreature(recordOf(one));
    const int layeredItem = addItem(recordOf(two));
    ASSERT_NO_FATAL_FAILURE(load());

    struct Case {
        const char* name;
        ThingTypePtr type;
        size_t frames;
        Size atlas;
    };
    const Case cases[] = {
        { "outfit of two layers", creature(outfit), 20, Size(128, 256) },
        { "creature of one layer", creature(plain), 4, Size(64, 64) },
        { "item of two layers", item(layeredItem), 4, Size(64, 64) },
    };
    for (const Case& c : cases) {
        const FrameAtlas::Built built = FrameAtlas::build(*idle(c.type), 0);
        ASSERT_TRUE(built.image) << c.name;
        EXPECT_EQ(built.framesRects.size(), c.frames) << c.name;
        EXPECT_EQ(built.framesOriginRects.size(), c.frames) << c.name;
        EXPECT_EQ(built.framesOffsets.size(), c.frames) << c.name;
        EXPECT_EQ(built.image->getSize(), c.atlas) << c.name;
    }
}

// A 2 x 2 item: the sprite at (0, 0) is the frame's bottom-right one, (1, 1) its top-left.
TEST_F(FrameAtlasTest, PlacesSpritesFromTheBottomRight)
{
    const int s00 = solidSprite(Pixel(10, 0, 0));
    const int s10 = solidSprite(Pixel(20, 0, 0));
    const int s01 = solidSprite(Pixel(30, 0, 0));
    const int s11 = solidSprite(Pixel(40, 0, 0));
    Group group;
    group.width = 2;
    group.height = 2;
    group.sprites = { uint32_t(s00), uint32_t(s10), uint32_t(s01), uint32_t(s11) };
    const int id = addItem(recordOf(group));
    ASSERT_NO_FATAL_FAILURE(load());

    const FrameAtlas::Built built = FrameAtlas::build(*idle(item(id)), 0);
    ASSERT_TRUE(built.image);
    EXPECT_EQ(built.image->getSize(), Size(64, 64));
    EXPECT_EQ(at(built.image, 40, 40), rgba(10, 0, 0));
    EXPECT_EQ(at(built.image, 8, 40), rgba(20, 0, 0));
    EXPECT_EQ(at(built.image, 40, 8), rgba(30, 0, 0));
    EXPECT_EQ(at(built.image, 8, 8), rgba(40, 0, 0));
    ASSERT_EQ(built.framesRects.size(), 1u);
    EXPECT_EQ(built.framesRects[0], Rect(0, 0, 64, 64));
    EXPECT_EQ(built.framesOriginRects[0], Rect(0, 0, 64, 64));
    EXPECT_EQ(built.framesOffsets[0], Point(0, 0));
}

// Frames fill the atlas row by row in frame-index order (x pattern fastest, then y, then z), and
// each phase has its own atlas of its own sprites.
TEST_F(FrameAtlasTest, PutsFramesInIndexOrderAndPhasesApart)
{
    Group group;
    group.patternX = 2;
    group.patternY = 2;
    group.phases = 2;
    for (int i = 0; i < 8; ++i)
        group.sprites.push_back(uint32_t(solidSprite(Pixel(uint8_t(i + 1), 0, 0))));
    const int id = addItem(recordOf(group));
    ASSERT_NO_FATAL_FAILURE(load());

    const FrameGroupPtr frames = idle(item(id));
    for (int phase = 0; phase < 2; ++phase) {
        const FrameAtlas::Built built = FrameAtlas::build(*frames, phase);
        ASSERT_TRUE(built.image);
        ASSERT_EQ(built.image->getSize(), Size(64, 64));
        const Point cells[4] = { Point(0, 0), Point(32, 0), Point(0, 32), Point(32, 32) };
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(built.framesOriginRects[i], Rect(cells[i], Size(32, 32))) << "frame " << i;
            EXPECT_EQ(at(built.image, cells[i].x + 5, cells[i].y + 5), rgba(uint8_t(phase * 4 + i + 1), 0, 0)) << "phase " << phase;
        }
    }
    EXPECT_FALSE(FrameAtlas::build(*frames, 2).image);
    EXPECT_FALSE(FrameAtlas::build(*frames, -1).image);
}

// The drawn rectangle holds exactly the pixels with alpha; a frame without any gets the empty
// rectangle, left past right by the cell's width less 2.
TEST_F(FrameAtlasTest, TrimsFramesToTheirPixelsAndLeavesEmptyFramesEmpty)
{
    const int dots = sprite({ { 5 * 32 + 3, Pixel(9, 9, 9) }, { 20 * 32 + 17, Pixel(8, 8, 8, 1) } });
    Group group;
    group.patternX = 2;
    group.sprites = { uint32_t(dots), 0 };
    const int id = addItem(recordOf(group));
    ASSERT_NO_FATAL_FAILURE(load());

    const FrameAtlas::Built built = FrameAtlas::build(*idle(item(id)), 0);
    ASSERT_TRUE(built.image);
    EXPECT_EQ(built.framesRects[0], Rect(Point(3, 5), Point(17, 20)));
    EXPECT_EQ(built.framesOffsets[0], Point(3, 5));
    const Rect empty = built.framesRects[1];
    // Two 1 x 1 frames make an atlas of one column: the second cell lies below the first.
    EXPECT_EQ(empty, Rect(Point(31, 32 + 31), Point(0, 32)));
    EXPECT_FALSE(empty.isValid());
    EXPECT_EQ(built.framesOffsets[1], Point(31, 31));
    EXPECT_EQ(built.framesOriginRects[1], Rect(0, 32, 32, 32));
}

// An item's layers are painted one over the other into one frame, later ones on top.
TEST_F(FrameAtlasTest, PaintsTheLayersOfAnItemOverEachOther)
{
    const int base = solidSprite(Pixel(1, 2, 3));
    const int top = dotSprite(4, 4, Pixel(200, 100, 50));
    Group group;
    group.layers = 2;
    group.sprites = { uint32_t(base), uint32_t(top) };
    const int id = addItem(recordOf(group));
    ASSERT_NO_FATAL_FAILURE(load());

    const FrameAtlas::Built built = FrameAtlas::build(*idle(item(id)), 0);
    ASSERT_TRUE(built.image);
    ASSERT_EQ(built.framesRects.size(), 1u);
    EXPECT_EQ(at(built.image, 4, 4), rgba(200, 100, 50));
    EXPECT_EQ(at(built.image, 5, 4), rgba(1, 2, 3));
    EXPECT_EQ(built.framesRects[0], Rect(0, 0, 32, 32));
}

// Texture layer 0 holds the outfit's base; layers 1 to 4 are white where outfit layer 1 has the
// red, green, blue and yellow of its mask, transparent everywhere else.
TEST_F(FrameAtlasTest, CutsTheFourColourMasksFromTheOutfitLayer)
{
    const int base = solidSprite(Pixel(70, 80, 90));
    const int mask = sprite(
        { { 0, Pixel(255, 0, 0) }, { 1, Pixel(0, 255, 0) }, { 2, Pixel(0, 0, 255) }, { 3, Pixel(255, 255, 0) }, { 4, Pixel(255, 0, 1) } });
    Group group;
    group.layers = 2;
    group.sprites = { uint32_t(base), uint32_t(mask) };
    const int id = addCreature(recordOf(group));
    ASSERT_NO_FATAL_FAILURE(load());

    const FrameAtlas::Built built = FrameAtlas::build(*idle(creature(id)), 0);
    ASSERT_TRUE(built.image);
    // Five 1 x 1 frames: an atlas of 2 x 4 cells, two per row.
    ASSERT_EQ(built.image->getSize(), Size(64, 128));
    ASSERT_EQ(built.framesRects.size(), 5u);
    EXPECT_EQ(at(built.image, 0, 0), rgba(70, 80, 90));
    EXPECT_EQ(built.framesRects[0], Rect(0, 0, 32, 32));
    const Point cells[5] = { Point(0, 0), Point(32, 0), Point(0, 32), Point(32, 32), Point(0, 64) };
    for (int layer = 1; layer <= 4; ++layer) {
        const Point cell = cells[layer];
        for (int x = 0; x < 6; ++x) {
            const bool lit = x == layer - 1;
            EXPECT_EQ(at(built.image, cell.x + x, cell.y), lit ? rgba(255, 255, 255) : clear()) << "layer " << layer << " x " << x;
        }
        EXPECT_EQ(built.framesRects[layer], Rect(cell + Point(layer - 1, 0), Size(1, 1))) << "layer " << layer;
        EXPECT_EQ(built.framesOffsets[layer], Point(layer - 1, 0));
        // The mask frames have exact sizes of their own, though the group has two layers.
        EXPECT_EQ(creature(id)->getExactSize(layer, 0, 0, 0, 0), 32) << "layer " << layer;
    }
    EXPECT_EQ(creature(id)->getExactSize(5, 0, 0, 0, 0), 0);
}

// An atlas past the limits, and an image file that does not load: that phase has no frames,
// draws nothing and has no exact size, and the program goes on.
TEST_F(FrameAtlasTest, APhaseThatCannotBeBuiltDrawsNothing)
{
    Group huge;
    huge.patternX = 255;
    huge.patternY = 5;
    huge.sprites.assign(255 * 5, 1);
    solidSprite(Pixel(1, 1, 1));
    const int tooLarge = addItem(recordOf(huge));
    Group plain;
    plain.sprites = { 1 };
    const int missingImage = addItem(recordOf(plain));
    ASSERT_NO_FATAL_FAILURE(load());
    idle(item(missingImage))->setImage("/images/missing.png");

    for (int id : { tooLarge, missingImage }) {
        LogCapture log;
        const FrameAtlas::Built built = FrameAtlas::build(*idle(item(id)), 0);
        EXPECT_FALSE(built.image) << id;
        EXPECT_TRUE(built.framesRects.empty());
        EXPECT_FALSE(log.lines().empty()) << "the reason is logged for " << id;

        RecordingPainter painter;
        item(id)->draw(Point(32, 32), 1.0f, 0, 0, 0, 0, 0);
        item(id)->draw(Point(32, 32), 1.0f, 0, 0, 0, 0, 0);
        EXPECT_TRUE(painter.draws().empty()) << id;
        EXPECT_EQ(item(id)->getExactSize(0, 0, 0, 0, 0), 0) << id;
        ASSERT_TRUE(idle(item(id))->getTexture(0));
        EXPECT_TRUE(idle(item(id))->getTexture(0)->isEmpty());
    }
}

// Phase 0 of a group naming an image file takes that picture, trimmed like sprites; later
// phases still come from sprites.
TEST_F(FrameAtlasTest, TakesPhaseZeroFromTheGroupsImageFile)
{
    ImagePtr picture(new Image(Size(32, 32)));
    uint8_t* p = picture->getPixel(7, 9);
    p[0] = 11, p[1] = 22, p[2] = 33, p[3] = 255;
    write("/images/outfit.efx", picture->encodePNG());
    const int sprite = solidSprite(Pixel(5, 5, 5));
    Group group;
    group.phases = 2;
    group.sprites = { uint32_t(sprite), uint32_t(sprite) };
    const int id = addItem(recordOf(group));
    ASSERT_NO_FATAL_FAILURE(load());
    idle(item(id))->setImage("/images/outfit");

    const FrameAtlas::Built first = FrameAtlas::build(*idle(item(id)), 0);
    ASSERT_TRUE(first.image);
    EXPECT_EQ(at(first.image, 7, 9), rgba(11, 22, 33));
    EXPECT_EQ(first.framesRects[0], Rect(7, 9, 1, 1));
    const FrameAtlas::Built second = FrameAtlas::build(*idle(item(id)), 1);
    ASSERT_TRUE(second.image);
    EXPECT_EQ(at(second.image, 7, 9), rgba(5, 5, 5));
}

// A picture smaller than the cells it stands for is trimmed within what it has.
TEST_F(FrameAtlasTest, AnImageFileSmallerThanItsCellsIsReadWithinItsSize)
{
    ImagePtr picture(new Image(Size(8, 4)));
    uint8_t* p = picture->getPixel(7, 3);
    p[3] = 255;
    write("/images/small.efx", picture->encodePNG());
    Group group;
    group.width = 2;
    group.height = 2;
    group.sprites = { 0, 0, 0, 0 };
    const int id = addItem(recordOf(group));
    ASSERT_NO_FATAL_FAILURE(load());
    idle(item(id))->setImage("/images/small");

    const FrameAtlas::Built built = FrameAtlas::build(*idle(item(id)), 0);
    ASSERT_TRUE(built.image);
    EXPECT_EQ(built.framesRects[0], Rect(7, 3, 1, 1));
}

// Collects what drawing hands to a light map.
struct LightLog : ThingType::LightSink {
    struct Source {
        Point center;
        float scale;
        int intensity, color;
    };
    std::vector<Source> sources;
    std::vector<std::pair<Point, int>> shades;
    void addLightSource(const Point& center, float scaleFactor, const Light& light) override
    {
        sources.push_back({ center, scaleFactor, light.intensity, light.color });
    }
    void addShade(const Point& center, int radius) override { shades.push_back({ center, radius }); }
};

class ThingTypeDrawTest : public ThingDrawFixture {
protected:
    // A 2 x 2 item whose only pixels lie at (3, 5) and (40, 50) of its 64 x 64 frame.
    int twoByTwo(std::vector<ThingDataWriter::Attribute> attributes = {})
    {
        // (40, 50) lies in the top-left sprite (w 1, h 1) of the bottom-right one, at (8, 18).
        const int bottomRight = dotSprite(8, 18, Pixel(1, 2, 3));
        const int topLeft = dotSprite(3, 5, Pixel(4, 5, 6));
        Group group;
        group.width = 2;
        group.height = 2;
        group.sprites = { uint32_t(bottomRight), 0, 0, uint32_t(topLeft) };
        return addItem(recordOf(group, std::move(attributes)));
    }
};

struct DrawCase {
    const char* name;
    float scale;
    Point displacement;
    int16_t offsetX, offsetY;
    Rect screen;
    Rect source;
};

// At scale 1 the trimmed rectangle is drawn at its offset; at other scales the whole cell, so
// that the scaled picture keeps its place. The displacement and the offsets move it left and up.
TEST_F(ThingTypeDrawTest, DrawsTheFrameRectangleWhereItsPlaceAndScaleSay)
{
    const int plain = twoByTwo();
    const int displaced = twoByTwo({ { uint8_t(Kzn::ThingAttrDisplacement), ThingDataWriter::u16(4) + ThingDataWriter::u16(6) } });
    ASSERT_NO_FATAL_FAILURE(load());

    const DrawCase cases[] = {
        { "scale 1", 1.0f, Point(), 0, 0, Rect(Point(35, 37), Point(72, 82)), Rect(Point(3, 5), Point(40, 50)) },
        { "scale 2", 2.0f, Point(), 0, 0, Rect(0, 0, 128, 128), Rect(0, 0, 64, 64) },
        { "scale 0.5", 0.5f, Point(), 0, 0, Rect(48, 48, 32, 32), Rect(0, 0, 64, 64) },
        { "offsets", 1.0f, Point(), 10, -2, Rect(Point(25, 39), Point(62, 84)), Rect(Point(3, 5), Point(40, 50)) },
        { "displacement", 1.0f, Point(4, 6), 0, 0, Rect(Point(31, 31), Point(68, 76)), Rect(Point(3, 5), Point(40, 50)) },
        { "displacement at scale 2", 2.0f, Point(4, 6), 0, 0, Rect(-8, -12, 128, 128), Rect(0, 0, 64, 64) },
    };
    for (const DrawCase& c : cases) {
        const ThingTypePtr& type = item(c.displacement == Point() ? plain : displaced);
        RecordingPainter painter;
        type->draw(Point(64, 64), c.scale, 0, 0, 0, 0, 0, nullptr, c.offsetX, c.offsetY);
        ASSERT_EQ(painter.draws().size(), 1u) << c.name;
        const RecordingPainter::Draw& draw = painter.draws()[0];
        EXPECT_EQ(draw.kind, RecordingPainter::Kind::TexturedRect) << c.name;
        EXPECT_EQ(draw.dest, c.screen) << c.name;
        EXPECT_EQ(draw.src, c.source) << c.name;
        EXPECT_EQ(draw.texture, idle(type)->getTexture(0)) << c.name;
        EXPECT_EQ(draw.color, Color()) << c.name;
    }
}

// A type of opacity below 1 draws tinted by it and leaves the painter white.
TEST_F(ThingTypeDrawTest, DrawsATranslucentTypeTintedAndRestoresWhite)
{
    const int id = twoByTwo();
    ASSERT_NO_FATAL_FAILURE(load());
    write("/things.ekx", "items\n  " + std::to_string(id) + "\n    opacity: 0.25\n");
    ASSERT_TRUE(g_things.loadKsml("/things"));

    RecordingPainter painter;
    item(id)->draw(Point(64, 64), 1.0f, 0, 0, 0, 0, 0);
    ASSERT_EQ(painter.draws().size(), 1u);
    EXPECT_EQ(painter.draws()[0].color, Color(1.0f, 1.0f, 1.0f, 0.25f));
    EXPECT_EQ(painter.getColor(), Color());
}

// What draws nothing: the null type, a creature without a group, phases and frames out of range.
TEST_F(ThingTypeDrawTest, DrawsNothingWithoutAFrameToDraw)
{
    const int id = twoByTwo();
    Group group;
    group.sprites = { 1 };
    const int creatureId = addCreature(recordOf(group));
    ASSERT_NO_FATAL_FAILURE(load());

    RecordingPainter painter;
    g_things.getNullThingType()->draw(Point(64, 64), 1.0f, 0, 0, 0, 0, 0);
    creature(creatureId)->draw(Point(64, 64), 1.0f, 0, 0, 0, 0, 0);
    item(id)->draw(Point(64, 64), 1.0f, 0, 0, 0, 0, 1);
    item(id)->draw(Point(64, 64), 1.0f, 0, 0, 0, 0, -1);
    item(id)->draw(Point(64, 64), 1.0f, 1, 0, 0, 0, 0);
    item(id)->draw(Point(64, 64), 1.0f, 0, 1, 0, 0, 0);
    item(id)->draw(Point(64, 64), 1.0f, 0, -1, 0, 0, 0);
    EXPECT_TRUE(painter.draws().empty());

    // With its group given, the creature draws.
    creature(creatureId)->draw(Point(64, 64), 1.0f, 0, 0, 0, 0, 0, nullptr, 0, 0, idle(creature(creatureId)));
    EXPECT_EQ(painter.draws().size(), 1u);
}

struct LightCase {
    const char* name;
    uint16_t intensity, color;
    float scale;
    // Radius of the shade, or -1 for none.
    int shade;
    bool source;
};

// A light of colour 1 adds a shade of radius intensity x 32 x scale as well; intensity 0 adds no
// source. Both are centred on the drawn rectangle.
TEST_F(ThingTypeDrawTest, HandsItsLightAndShadeToTheLightMap)
{
    const LightCase cases[] = {
        { "colour 1, intensity 2", 2, 1, 1.0f, 64, true },
        { "colour 1 at scale 1.5", 3, 1, 1.5f, 144, true },
        { "white light", 5, 215, 1.0f, -1, true },
        { "intensity 0", 0, 215, 1.0f, -1, false },
        { "shade of intensity 0", 0, 1, 1.0f, 0, false },
    };
    std::vector<int> ids;
    for (const LightCase& c : cases)
        ids.push_back(twoByTwo({ ThingDataWriter::withTwoU16(Kzn::ThingAttrLight, c.intensity, c.color) }));
    const int dark = twoByTwo();
    ASSERT_NO_FATAL_FAILURE(load());

    for (size_t n = 0; n < std::size(cases); ++n) {
        const LightCase& c = cases[n];
        RecordingPainter painter;
        LightLog lights;
        item(ids[n])->draw(Point(64, 64), c.scale, 0, 0, 0, 0, 0, &lights);
        ASSERT_EQ(painter.draws().size(), 1u);
        const Point center = painter.draws()[0].dest.center();
        ASSERT_EQ(lights.shades.size(), c.shade < 0 ? 0u : 1u) << c.name;
        if (c.shade >= 0) {
            EXPECT_EQ(lights.shades[0], std::make_pair(center, c.shade)) << c.name;
        }
        ASSERT_EQ(lights.sources.size(), c.source ? 1u : 0u) << c.name;
        if (c.source) {
            EXPECT_EQ(lights.sources[0].center, center) << c.name;
            EXPECT_EQ(lights.sources[0].scale, c.scale) << c.name;
            EXPECT_EQ(lights.sources[0].intensity, c.intensity) << c.name;
            EXPECT_EQ(lights.sources[0].color, c.color) << c.name;
        }
    }
    // The drawn rectangle at scale 1 runs from (35, 37) to (72, 82).
    LightLog lights;
    RecordingPainter painter;
    item(ids[0])->draw(Point(64, 64), 1.0f, 0, 0, 0, 0, 0, &lights);
    EXPECT_EQ(lights.sources.at(0).center, Point(53, 59));
    item(dark)->draw(Point(64, 64), 1.0f, 0, 0, 0, 0, 0, &lights);
    EXPECT_EQ(lights.sources.size(), 1u);
    EXPECT_EQ(lights.shades.size(), 1u);
}

// The larger side from the frame's first drawn pixel to its cell's far edges; 0 for indices out
// of range, a missing group and the null type.
TEST_F(ThingTypeDrawTest, AnswersTheExactSizeOfAFrame)
{
    const int id = twoByTwo();
    Group dot;
    dot.sprites = { uint32_t(dotSprite(31, 2, Pixel(1, 1, 1))) };
    const int single = addItem(recordOf(dot));
    ASSERT_NO_FATAL_FAILURE(load());

    EXPECT_EQ(item(id)->getExactSize(0, 0, 0, 0, 0), 61);
    EXPECT_EQ(item(single)->getExactSize(0, 0, 0, 0, 0), 30);
    const int outOfRange[][5] = { { 1, 0, 0, 0, 0 }, { 0, 1, 0, 0, 0 }, { 0, 0, 1, 0, 0 }, { 0, 0, 0, 1, 0 }, { 0, 0, 0, 0, 1 },
        { -1, 0, 0, 0, 0 }, { 0, 0, 0, 0, -1 } };
    for (const auto& a : outOfRange)
        EXPECT_EQ(item(id)->getExactSize(a[0], a[1], a[2], a[3], a[4]), 0) << a[0] << a[1] << a[2] << a[3] << a[4];
    EXPECT_EQ(item(id)->getExactSize(0, 0, 0, 0, 0, Kzn::FrameGroupMoving), 0);
    EXPECT_EQ(g_things.getNullThingType()->getExactSize(0, 0, 0, 0, 0), 0);
}

// Without a graphics manager the texture stays empty, built once, and the rectangles are there.
TEST_F(ThingTypeDrawTest, BuildsEachPhaseOnce)
{
    const int id = twoByTwo();
    ASSERT_NO_FATAL_FAILURE(load());
    const FrameGroupPtr group = idle(item(id));
    EXPECT_FALSE(group->textures()[0]);
    const TexturePtr first = group->getTexture(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(group->getTexture(0), first);
    EXPECT_EQ(group->framesRects()[0].size(), 1u);
    EXPECT_FALSE(group->getTexture(1));
}

class DrawToImageTest : public ThingDrawFixture { };

// Sprites of phase 0 painted with the bottom-right tile at dest; tiles that would start left of
// or above the image are skipped; ids past the sprite file are no sprite.
TEST_F(DrawToImageTest, PaintsThePhaseZeroSpritesIntoTheImage)
{
    const int a = solidSprite(Pixel(10, 20, 30));
    const int b = dotSprite(0, 0, Pixel(40, 50, 60));
    const int c = solidSprite(Pixel(90, 90, 90));
    Group group;
    group.width = 2;
    group.phases = 2;
    group.layers = 2;
    // Layer 0: a at w 0, nothing at w 1; layer 1: b at w 0, an id past the file at w 1; phase 1: c.
    group.sprites = { uint32_t(a), 0, uint32_t(b), 60000, uint32_t(c), uint32_t(c), uint32_t(c), uint32_t(c) };
    const int id = addItem(recordOf(group));
    ASSERT_NO_FATAL_FAILURE(load());

    ImagePtr image(new Image(Size(96, 32)));
    item(id)->drawToImage(Point(64, 0), 0, 0, 0, image);
    EXPECT_EQ(at(image, 64, 0), rgba(40, 50, 60));
    EXPECT_EQ(at(image, 65, 0), rgba(10, 20, 30));
    EXPECT_EQ(at(image, 95, 31), rgba(10, 20, 30));
    EXPECT_EQ(at(image, 40, 10), clear());
    EXPECT_EQ(at(image, 10, 10), clear());

    // With dest at x 16, the left tile would start at -16 and is skipped.
    ImagePtr edge(new Image(Size(64, 32)));
    item(id)->drawToImage(Point(16, 0), 0, 0, 0, edge);
    EXPECT_EQ(at(edge, 16, 0), rgba(40, 50, 60));
    EXPECT_EQ(at(edge, 0, 5), clear());

    ImagePtr untouched(new Image(Size(32, 32)));
    g_things.getNullThingType()->drawToImage(Point(0, 0), 0, 0, 0, untouched);
    item(id)->drawToImage(Point(0, 0), 0, 0, 0, nullptr);
    EXPECT_EQ(at(untouched, 0, 0), clear());
}

} // namespace
