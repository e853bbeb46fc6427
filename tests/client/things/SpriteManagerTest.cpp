#include "client/things/SpriteManager.h"

#include "framework/graphics/Image.h"

#include "support/FakeSession.h"
#include "support/LogCapture.h"
#include "support/LuaVfsFixture.h"
#include "support/SpriteFileWriter.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

using namespace embr::test;

namespace {

using Pixel = SpriteRun::Pixel;

std::array<uint8_t, 4> pixelOf(const ImagePtr& image, int index)
{
    const uint8_t* p = image->getPixels().data() + index * 4;
    return { p[0], p[1], p[2], p[3] };
}

int opaquePixels(const ImagePtr& image)
{
    int count = 0;
    for (int i = 0; i < SpriteManager::kSpritePixels; ++i)
        count += pixelOf(image, i)[3] != 0 ? 1 : 0;
    return count;
}

class SpriteManagerTest : public LuaVfsFixture {
protected:
    void TearDown() override
    {
        g_sprites.unload();
        LuaVfsFixture::TearDown();
    }

    // Records the name each load announces.
    void watchLoads() { run("loads = {} g_sprites = { onLoadSpr = function(file) table.insert(loads, file) end }"); }
};

struct HeaderCase {
    const char* name;
    bool u32Count;
    int channels;
};

class SpriteFileFormatTest : public SpriteManagerTest, public ::testing::WithParamInterface<HeaderCase> { };

// Both count widths and both channel counts: the header fields, the table position that follows
// from the count's width, and pixels of each run written where the runs put them.
TEST_P(SpriteFileFormatTest, LoadsTheHeaderAndDecodesRunsWhereTheyFall)
{
    const HeaderCase& c = GetParam();
    FakeSession game(0, {});
    game.setFeature(Kzn::GameSpritesU32, c.u32Count);
    game.setFeature(Kzn::GameSpritesAlphaChannel, c.channels == 4);

    SpriteFileWriter writer(0x5EA1F00D, c.u32Count, c.channels);
    const int first
        = writer.addSprite({ { 3, { Pixel { 10, 20, 30, 40 }, Pixel { 50, 60, 70, 0 } } }, { 1025 - 6, { Pixel { 1, 2, 3, 4 } } } });
    const int empty = writer.addEmpty();
    const int second = writer.addSprite({ { 0, { Pixel { 200, 100, 0, 255 } } } });
    write("/sprites.espx", writer.bytes());

    watchLoads();
    LogCapture log;
    ASSERT_TRUE(g_sprites.loadSpr("/sprites"));
    EXPECT_TRUE(g_sprites.isLoaded());
    EXPECT_EQ(g_sprites.getSprSignature(), 0x5EA1F00Du);
    EXPECT_EQ(g_sprites.getSpritesCount(), 3);
    EXPECT_EQ(eval<std::string>("table.concat(loads, ',')"), "/sprites.espx");

    ImagePtr image = g_sprites.getSpriteImage(first);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getSize(), Size(32, 32));
    EXPECT_EQ(image->getBpp(), 4);
    const uint8_t alpha0 = c.channels == 4 ? 40 : 255;
    const uint8_t alpha1 = c.channels == 4 ? 0 : 255;
    EXPECT_EQ(pixelOf(image, 2), (std::array<uint8_t, 4> { 0, 0, 0, 0 }));
    EXPECT_EQ(pixelOf(image, 3), (std::array<uint8_t, 4> { 10, 20, 30, alpha0 }));
    EXPECT_EQ(pixelOf(image, 4), (std::array<uint8_t, 4> { 50, 60, 70, alpha1 }));
    EXPECT_EQ(pixelOf(image, 5), (std::array<uint8_t, 4> { 0, 0, 0, 0 }));
    // The second run's skip ends at the image's end: its pixel falls outside and is not read.
    EXPECT_EQ(pixelOf(image, 1023), (std::array<uint8_t, 4> { 0, 0, 0, 0 }));
    EXPECT_EQ(opaquePixels(image), c.channels == 4 ? 1 : 2);

    EXPECT_FALSE(g_sprites.getSpriteImage(empty));
    ImagePtr other = g_sprites.getSpriteImage(second);
    ASSERT_TRUE(other);
    EXPECT_EQ(pixelOf(other, 0), (std::array<uint8_t, 4> { 200, 100, 0, 255 }));
    EXPECT_EQ(log.text(), "");
}

INSTANTIATE_TEST_SUITE_P(Variants, SpriteFileFormatTest,
    ::testing::Values(HeaderCase { "U16CountRgb", false, 3 }, HeaderCase { "U16CountRgba", false, 4 },
        HeaderCase { "U32CountRgb", true, 3 }, HeaderCase { "U32CountRgba", true, 4 }),
    [](const ::testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.name); });

TEST_F(SpriteManagerTest, TheCountWidthDecidesWhereTheTableStarts)
{
    // A u16-count file read with u32 counts takes two table bytes into the count.
    SpriteFileWriter writer(7, false, 3);
    writer.addSprite({ { 0, { Pixel { 9, 9, 9 } } } });
    write("/narrow.espx", writer.bytes());
    {
        FakeSession game(0, { Kzn::GameSpritesU32 });
        ASSERT_TRUE(g_sprites.loadSpr("/narrow.espx"));
        EXPECT_NE(g_sprites.getSpritesCount(), 1);
    }
    FakeSession game;
    ASSERT_TRUE(g_sprites.loadSpr("/narrow.espx"));
    EXPECT_EQ(g_sprites.getSpritesCount(), 1);
}

TEST_F(SpriteManagerTest, AnExistingNameIsTakenAsItIs)
{
    FakeSession game;
    SpriteFileWriter writer(1, false, 3);
    write("/plain.espx", writer.bytes());
    // Both exist: the name as given wins over the one with the extension.
    SpriteFileWriter other(2, false, 3);
    write("/plain.espx.espx", other.bytes());
    watchLoads();
    ASSERT_TRUE(g_sprites.loadSpr("/plain.espx"));
    EXPECT_EQ(g_sprites.getSprSignature(), 1u);
    EXPECT_EQ(eval<std::string>("loads[1]"), "/plain.espx");
}

struct EntryCase {
    const char* name;
    std::vector<SpriteRun> runs;
    int opaque; // pixels the image ends up with
    int lastOpaque; // index of the last one, -1 for none
};

class SpriteEntryTest : public SpriteManagerTest, public ::testing::WithParamInterface<EntryCase> { };

// What a run list makes of the image, without error: skips past the end, coloured runs past the
// end, empty runs.
TEST_P(SpriteEntryTest, RunsFillTheImageUpToItsEnd)
{
    FakeSession game;
    SpriteFileWriter writer(1, false, 3);
    writer.addSprite(GetParam().runs);
    write("/runs.espx", writer.bytes());
    ASSERT_TRUE(g_sprites.loadSpr("/runs.espx"));

    LogCapture log;
    ImagePtr image = g_sprites.getSpriteImage(1);
    ASSERT_TRUE(image);
    EXPECT_EQ(opaquePixels(image), GetParam().opaque);
    int last = -1;
    for (int i = 0; i < SpriteManager::kSpritePixels; ++i) {
        if (pixelOf(image, i)[3] != 0)
            last = i;
    }
    EXPECT_EQ(last, GetParam().lastOpaque);
    EXPECT_EQ(log.text(), "");
}

std::vector<Pixel> pixels(int count) { return std::vector<Pixel>(static_cast<size_t>(count), Pixel { 1, 2, 3 }); }

INSTANTIATE_TEST_SUITE_P(Runs, SpriteEntryTest,
    ::testing::Values(EntryCase { "NoRuns", {}, 0, -1 }, EntryCase { "EmptyRun", { { 0, {} } }, 0, -1 },
        EntryCase { "WholeImage", { { 0, pixels(1024) } }, 1024, 1023 },
        // The run claims 100 pixels and the file ends after 24: the image is full before that.
        EntryCase { "ColouredPastTheEnd", { SpriteRun(1000, pixels(24), 100) }, 24, 1023 },
        EntryCase { "SkipPastTheEnd", { { 2000, pixels(5) } }, 0, -1 },
        EntryCase { "ManyRuns", { { 10, pixels(2) }, { 0, pixels(1) }, { 5, pixels(1) } }, 4, 18 },
        // Runs after the image is full are never read, however long they claim to be.
        EntryCase { "RunsAfterAFullImage", { { 0, pixels(1024) }, { 0, pixels(10) } }, 1024, 1023 }),
    [](const ::testing::TestParamInfo<EntryCase>& info) { return std::string(info.param.name); });

TEST_F(SpriteManagerTest, ASizeOfZeroGivesATransparentImage)
{
    FakeSession game;
    SpriteFileWriter writer(1, false, 3);
    writer.addSprite({ { 0, pixels(4) } }, 0);
    write("/zero.espx", writer.bytes());
    ASSERT_TRUE(g_sprites.loadSpr("/zero.espx"));
    ImagePtr image = g_sprites.getSpriteImage(1);
    ASSERT_TRUE(image);
    EXPECT_EQ(opaquePixels(image), 0);
}

TEST_F(SpriteManagerTest, ADamagedEntryIsLoggedAndDrawsAsNothingAlone)
{
    for (int channels : { 3, 4 }) {
        SCOPED_TRACE(channels);
        FakeSession game(0, {});
        game.setFeature(Kzn::GameSpritesAlphaChannel, channels == 4);
        SpriteFileWriter writer(1, false, channels);
        const int good = writer.addSprite({ { 0, pixels(3) } });
        const int pastTheEnd = writer.addPointer(1u << 20);
        // A run that claims more pixels than the file holds after it.
        SpriteRun truncated { 0, pixels(2), 500 };
        const int shortRuns = writer.addSprite({ truncated });
        // The colour key and half the size field, then the file ends.
        const int cut = writer.addRawEntry(std::string("\x01\x02\x03\x04", 4));
        write("/damaged.espx", writer.bytes());
        ASSERT_TRUE(g_sprites.loadSpr("/damaged.espx"));

        for (int id : { pastTheEnd, shortRuns, cut }) {
            SCOPED_TRACE(id);
            LogCapture log;
            EXPECT_FALSE(g_sprites.getSpriteImage(id));
            EXPECT_TRUE(log.contains("ERROR: Failed to get sprite id " + std::to_string(id) + ": in file '")) << log.text();
            EXPECT_TRUE(log.contains("failed")) << log.text();
        }
        ImagePtr image = g_sprites.getSpriteImage(good);
        ASSERT_TRUE(image);
        EXPECT_EQ(opaquePixels(image), 3);
    }
}

// An id past the count would take whatever follows the table for an entry position: here the
// header says one sprite and the table holds two, so id 2 would decode.
TEST_F(SpriteManagerTest, IdsOutsideOneToTheCountAnswerNullSilently)
{
    FakeSession game;
    SpriteFileWriter writer(1, false, 3);
    writer.addSprite({ { 0, pixels(1) } });
    writer.addSprite({ { 0, pixels(2) } });
    writer.setDeclaredCount(1);
    write("/count.espx", writer.bytes());
    ASSERT_TRUE(g_sprites.loadSpr("/count.espx"));
    ASSERT_EQ(g_sprites.getSpritesCount(), 1);

    LogCapture log;
    for (int id : { 0, -1, 2, 1 << 30, 0x7FFFFFFF })
        EXPECT_FALSE(g_sprites.getSpriteImage(id)) << id;
    EXPECT_EQ(log.text(), "");
    EXPECT_TRUE(g_sprites.getSpriteImage(1));
}

TEST_F(SpriteManagerTest, AMissingFileIsLoggedAndLeavesNothingLoaded)
{
    FakeSession game;
    SpriteFileWriter writer(5, false, 3);
    writer.addSprite({ { 0, pixels(1) } });
    write("/good.espx", writer.bytes());
    ASSERT_TRUE(g_sprites.loadSpr("/good.espx"));

    watchLoads();
    LogCapture log;
    EXPECT_FALSE(g_sprites.loadSpr("/missing"));
    EXPECT_TRUE(log.contains("ERROR: Failed to load sprites from '/missing.espx': ")) << log.text();
    EXPECT_FALSE(g_sprites.isLoaded());
    EXPECT_EQ(g_sprites.getSpritesCount(), 0);
    EXPECT_EQ(g_sprites.getSprSignature(), 0u);
    EXPECT_FALSE(g_sprites.getSpriteImage(1));
    EXPECT_EQ(eval<int>("#loads"), 0);
}

// The new stream has replaced the old one by the time the header read fails: it must not stay
// open to be decoded through the old file's table offset.
TEST_F(SpriteManagerTest, AReloadThatFailsAfterTheOpenDropsTheNewFile)
{
    FakeSession game(0, { Kzn::GameSpritesU32 });
    SpriteFileWriter writer(5, true, 3);
    writer.addSprite({ { 0, pixels(1) } });
    write("/good.espx", writer.bytes());
    ASSERT_TRUE(g_sprites.loadSpr("/good.espx"));
    // A signature and three bytes of the u32 count.
    write("/short.espx", std::string("\x01\x00\x00\x00\x01\x00\x00", 7));

    LogCapture log;
    EXPECT_FALSE(g_sprites.loadSpr("/short.espx"));
    EXPECT_TRUE(log.contains("ERROR: Failed to load sprites from '/short.espx': in file '")) << log.text();
    EXPECT_FALSE(g_sprites.isLoaded());
    EXPECT_EQ(g_sprites.getSprSignature(), 0u);
    EXPECT_EQ(g_sprites.getSpritesCount(), 0);

    log.clear();
    EXPECT_FALSE(g_sprites.getSpriteImage(1));
    EXPECT_EQ(log.text(), "");

    // A good file loads again afterwards.
    ASSERT_TRUE(g_sprites.loadSpr("/good.espx"));
    EXPECT_TRUE(g_sprites.getSpriteImage(1));
}

TEST_F(SpriteManagerTest, AFileThatIsNotEncipheredFailsToLoad)
{
    FakeSession game;
    SpriteFileWriter writer(5, false, 3);
    writer.addSprite({ { 0, pixels(1) } });
    ASSERT_TRUE(g_resources.writeFileContents("/raw.espx", writer.bytes()));
    LogCapture log;
    EXPECT_FALSE(g_sprites.loadSpr("/raw.espx"));
    EXPECT_TRUE(log.contains("Failed to load sprites from '/raw.espx'")) << log.text();
}

TEST_F(SpriteManagerTest, UnloadClearsTheHeaderAndKeepsTheLoadedFlag)
{
    FakeSession game;
    SpriteFileWriter writer(5, false, 3);
    writer.addSprite({ { 0, pixels(1) } });
    write("/good.espx", writer.bytes());
    ASSERT_TRUE(g_sprites.loadSpr("/good.espx"));
    g_sprites.unload();
    EXPECT_TRUE(g_sprites.isLoaded());
    EXPECT_EQ(g_sprites.getSprSignature(), 0u);
    EXPECT_EQ(g_sprites.getSpritesCount(), 0);
    EXPECT_FALSE(g_sprites.getSpriteImage(1));
}

TEST_F(SpriteManagerTest, ASecondLoadReplacesTheFile)
{
    FakeSession game;
    SpriteFileWriter first(1, false, 3);
    first.addSprite({ { 0, pixels(1) } });
    write("/first.espx", first.bytes());
    SpriteFileWriter second(2, false, 3);
    second.addSprite({ { 0, pixels(7) } });
    second.addSprite({ { 0, pixels(8) } });
    write("/second.espx", second.bytes());

    ASSERT_TRUE(g_sprites.loadSpr("/first.espx"));
    ASSERT_TRUE(g_sprites.loadSpr("/second.espx"));
    EXPECT_EQ(g_sprites.getSprSignature(), 2u);
    EXPECT_EQ(g_sprites.getSpritesCount(), 2);
    ImagePtr image = g_sprites.getSpriteImage(1);
    ASSERT_TRUE(image);
    EXPECT_EQ(opaquePixels(image), 7);
}

} // namespace
