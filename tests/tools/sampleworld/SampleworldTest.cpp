/*
 * Runs the sample world tool as a process of its own and reads what it wrote with the client's own
 * loaders, so that tool and client are checked against each other. SetUp() makes the output afresh
 * for each test and copies the thing and sprite files to where the loaders look. One test loads
 * these and compares types, sprites and counts with a table; the other decodes the health bar
 * pictures. solidColour() serves both, reducing an image to one comparable colour.
 */
#include "framework/graphics/Image.h"

#include "client/things/SpriteManager.h"
#include "client/things/ThingType.h"
#include "client/things/ThingTypeManager.h"

#include "support/FakeSession.h"
#include "support/LogCapture.h"
#include "support/LuaVfsFixture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

using namespace embr::test;

namespace {

// Binary, so that no byte is changed. A file that cannot be opened gives an empty string, not an
// error; its lack shows when the copy is loaded.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

using Rgba = std::array<uint8_t, 4>;

// Every pixel of the image, when they are all alike; a transparent black one otherwise.
Rgba solidColour(const ImagePtr& image)
{
    // The image must have at least one pixel of four bytes, as the first is read unchecked.
    const std::vector<uint8_t>& pixels = image->getPixels();
    const Rgba first { pixels[0], pixels[1], pixels[2], pixels[3] };
    // A single differing pixel is enough for the transparent result, whose alpha of 0 matches none
    // of the colours expected in these tests: those are all opaque.
    for (size_t i = 0; i + 3 < pixels.size(); i += 4)
        if (Rgba { pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3] } != first)
            return {};
    return first;
}

// The tool's output in a temporary folder, copied enciphered into a data directory of the
// test's own, as the sample data's pack step leaves it; thing types and sprites read as the game
// interface's settings have it: client version 860 with the features it turns on that shape the
// files.
class SampleworldTest : public LuaVfsFixture {
protected:
    void SetUp() override
    {
        // A fatal failure in the base SetUp() leaves only that function; the wrapper ends this one
        // as well.
        ASSERT_NO_FATAL_FAILURE(LuaVfsFixture::SetUp());
        g_things.init();
        // The single quotes keep a path with spaces one argument for the shell. A result of 0
        // means that the tool ran and reported success; without it there is nothing worth loading.
        const std::string command = std::string("'") + SAMPLEWORLD + "' '" + m_out.path() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        for (const char* file : { "game_interface/things.edpx", "game_interface/things.espx" })
            write(std::string("/") + file, readFile(m_out.file(file)));
    }

    void TearDown() override
    {
        // Sprites and things are globals that outlive the test, so they are emptied here, before
        // the base fixture goes, and the next test starts without them.
        g_sprites.unload();
        g_things.terminate();
        LuaVfsFixture::TearDown();
    }

    TempDir m_out;
    FakeSession m_game { 860, { Kzn::GameSpritesU32, Kzn::GameSpritesAlphaChannel, Kzn::GameEnhancedAnimations, Kzn::GameIdleAnimations } };
};

} // namespace

TEST_F(SampleworldTest, TheThingTypesAndTheirSpritesLoadAsTheGameInterfaceReadsThem)
{
    // Begun before the loads, so that the check at the end covers whatever they log too.
    LogCapture log;
    ASSERT_TRUE(g_things.loadDat("/game_interface/things"));
    ASSERT_TRUE(g_sprites.loadSpr("/game_interface/things"));
    // The table below expects four different solid colours, so each sprite carries one of them and
    // the creature's four patterns share a single sprite.
    EXPECT_EQ(g_sprites.getSpritesCount(), 4);

    struct Case {
        uint16_t id;
        Kzn::ThingCategory category;
        bool ground;
        int groundSpeed;
        bool notWalkable;
        int patternX;
        Rgba colour;
    };
    // Two grounds with their speeds, one item that blocks walking, and a creature with four
    // patterns across. Item and creature ids are counted apart, hence the category beside each id.
    const Case cases[] = {
        { 100, Kzn::ThingCategoryItem, true, 150, false, 1, { 0x3c, 0x8c, 0x3c, 0xff } },
        { 101, Kzn::ThingCategoryItem, true, 120, false, 1, { 0xc8, 0xb4, 0x64, 0xff } },
        { 102, Kzn::ThingCategoryItem, false, 0, true, 1, { 0x70, 0x70, 0x78, 0xff } },
        { 1, Kzn::ThingCategoryCreature, false, 0, false, 4, { 0x30, 0x50, 0xd0, 0xff } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("thing type " + std::to_string(c.id) + " of category " + std::to_string(c.category));
        const ThingTypePtr& type = g_things.getThingType(c.id, c.category);
        ASSERT_TRUE(type);
        // Rules out the null type as well, so that a lookup falling back to it does not pass for a
        // loaded type.
        ASSERT_NE(type, g_things.getNullThingType());
        EXPECT_EQ(type->isGround(), c.ground);
        EXPECT_EQ(type->isFullGround(), c.ground);
        EXPECT_EQ(type->getGroundSpeed(), c.groundSpeed);
        EXPECT_EQ(type->isNotWalkable(), c.notWalkable);
        EXPECT_EQ(type->getNumPatternX(), c.patternX);
        const std::vector<int> sprites = type->getSprites();
        // As many sprites as patterns across: 1 for an item, 4 for the creature. No other
        // dimension, such as layers or animation phases, may multiply them.
        ASSERT_EQ(sprites.size(), static_cast<size_t>(c.patternX));
        for (int sprite : sprites) {
            const ImagePtr image = g_sprites.getSpriteImage(sprite);
            ASSERT_TRUE(image);
            EXPECT_EQ(image->getSize(), Size(32, 32));
            EXPECT_EQ(solidColour(image), c.colour);
        }
    }
    // The counts end with the last record: nothing reads past the file's types.
    EXPECT_EQ(g_things.getThingTypes(Kzn::ThingCategoryItem).size(), 103u);
    // The lists are indexed by id, so each size is the last id plus one: items up to 102 give 103,
    // creature 1 gives 2, and no effect at all still leaves slot 0.
    EXPECT_EQ(g_things.getThingTypes(Kzn::ThingCategoryCreature).size(), 2u);
    EXPECT_EQ(g_things.getThingTypes(Kzn::ThingCategoryEffect).size(), 1u);
    EXPECT_EQ(log.text(), "");
}

TEST_F(SampleworldTest, TheHealthBarPicturesArePlainPngsOfTheBarsSizes)
{
    const std::pair<const char*, Size> cases[] = {
        { "images/game/hpbar/difficulty/difficulty_levels.efx", Size(53, 9) },
        { "images/game/hpbar/normal/empty.efx", Size(37, 7) },
        { "images/game/hpbar/normal/green.efx", Size(37, 7) },
        { "images/game/hpbar/normal/yellow.efx", Size(37, 7) },
        { "images/game/hpbar/normal/orange.efx", Size(37, 7) },
        { "images/game/hpbar/normal/light_red.efx", Size(37, 7) },
        { "images/game/hpbar/normal/red.efx", Size(37, 7) },
    };
    // Each picture is copied to the same path in the test's data directory first, since loadPNG()
    // is given a path there and not one in the tool's folder.
    for (const auto& [file, size] : cases) {
        SCOPED_TRACE(file);
        write(std::string("/") + file, readFile(m_out.file(file)));
        const ImagePtr image = Image::loadPNG(std::string("/") + file);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->getSize(), size);
        // Only the alpha is compared, so the colour is left open. The check still demands a single
        // opaque colour, as a mixed picture comes back with alpha 0.
        EXPECT_EQ(solidColour(image)[3], 0xff);
    }
}
