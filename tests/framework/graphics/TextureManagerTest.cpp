/*
 * Tests the texture cache on files written into a temporary data directory. A path looked up once
 * gives the same texture until the cache is cleared, and this holds for the empty texture of a
 * file that does not exist, but not for data that cannot be decoded. Animations advance through
 * poll, while live reloading runs from the event dispatcher, so the tests move a manual clock and
 * call the matching poll. Stored pixels are read straight from GL.
 */
#include "framework/graphics/TextureManager.h"

#include "framework/core/EventDispatcher.h"
#include "framework/core/ResourceManager.h"
#include "framework/graphics/AnimatedTexture.h"
#include "framework/graphics/DataDirTest.h"
#include "framework/graphics/GlTest.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/PainterOGL.h"
#include "framework/graphics/PngFixtures.h"
#include "framework/graphics/Texture.h"

#include "support/DispatcherScope.h"
#include "support/LogCapture.h"
#include "support/ManualClock.h"

#include <GL/glew.h>

#include <ctime>
#include <filesystem>

using namespace embr::test;

namespace {

// Two 2 x 2 frames, red then green, shown 100 ms and 200 ms.
std::string twoFrameApng()
{
    const std::vector<uint8_t> red { 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255 };
    const std::vector<uint8_t> green { 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255 };
    PngBuilder png;
    png.header(2, 2, 8, 6).actl(2);
    // Delays are fractions of a second: 1/10 is 100 ms and 1/5 is 200 ms. The first frame's pixels
    // go into IDAT and later ones into fdAT, each after its own fcTL.
    png.fctl(2, 2, 0, 0, 1, 10, 0, 0).idat(rgbaScanlines(2, 2, red.data()));
    png.fctl(2, 2, 0, 0, 1, 5, 0, 0).fdat(rgbaScanlines(2, 2, green.data()));
    return png.iend().bytes();
}

Rgba firstStoredPixel(const TexturePtr& texture)
{
    // glGetTexImage writes the whole level, so the buffer limits this helper to textures of 64
    // pixels, such as 8 x 8.
    Rgba pixel[64];
    glBindTexture(GL_TEXTURE_2D, texture->getId());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    // The bind above went around the painter, which has to set its own GL state again before the
    // next draw.
    static_cast<PainterOGL*>(g_painter)->refreshState();
    return pixel[0];
}

class TextureManagerTest : public WithDataDir<GlTest> {
protected:
    void TearDown() override
    {
        // The manager is shared between tests, so a cached path would carry over into the next
        // one. Clearing comes before the base TearDown, while GL can still delete the textures.
        g_textures.clearCache();
        WithDataDir<GlTest>::TearDown();
    }
};

TEST_F(TextureManagerTest, TexturesAreCachedUnderTheirResolvedPath)
{
    writePng("/images/tile.efx", solidImage(Size(4, 2), rgba(10, 20, 30)));
    const int64_t before = std::time(nullptr);
    const TexturePtr texture = g_textures.getTexture("/images/tile");
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->getSize(), Size(4, 2));
    EXPECT_TRUE(texture->isSmooth());
    EXPECT_EQ(texture->getSource(), "/images/tile");
    EXPECT_GE(texture->getTime(), before);
    EXPECT_LE(texture->getTime(), std::time(nullptr));
    EXPECT_EQ(firstStoredPixel(texture), rgba(10, 20, 30));
    EXPECT_EQ(g_textures.getTexture("/images/tile"), texture);
    EXPECT_EQ(g_textures.getTexture("/images/tile.efx"), g_textures.getTexture("/images/tile.efx"));

    // Emptied, the cache loads the file again into a new texture.
    g_textures.clearCache();
    const TexturePtr again = g_textures.getTexture("/images/tile");
    ASSERT_TRUE(again);
    // The old texture is still held here, so the new one cannot have been given its address by
    // chance.
    EXPECT_NE(again, texture);
}

TEST_F(TextureManagerTest, AMissingFileIsTheCachedEmptyTexture)
{
    LogCapture log;
    const TexturePtr texture = g_textures.getTexture("/images/missing");
    EXPECT_EQ(texture, g_textures.getEmptyTexture());
    EXPECT_EQ(texture->getId(), 0u);
    EXPECT_TRUE(log.contains("ERROR: Unable to load texture '/images/missing': ")) << log.text();
    // With the log emptied, silence on the second lookup shows that the failure was cached and the
    // file not tried again.
    log.clear();
    EXPECT_EQ(g_textures.getTexture("/images/missing"), g_textures.getEmptyTexture());
    EXPECT_EQ(log.text(), "");
    // Drawn, it shows nothing.
    g_painter->drawTexturedRect(Rect(0, 0, 4, 4), texture, Rect(0, 0, 4, 4));
    EXPECT_EQ(pixel(1, 1), rgba(0, 0, 0));
}

TEST_F(TextureManagerTest, DataThatIsNoImageGivesNullAndIsNotCached)
{
    writeFile("/images/junk.efx", "this is not a picture");
    LogCapture log;
    EXPECT_FALSE(g_textures.getTexture("/images/junk"));
    EXPECT_EQ(log.text(), "");
    // Not cached: a real image there later loads.
    writePng("/images/junk.efx", solidImage(Size(2, 2), rgba(1, 1, 1)));
    EXPECT_TRUE(g_textures.getTexture("/images/junk"));
}

TEST_F(TextureManagerTest, AnimationsAreSteppedByThePollEvery16Milliseconds)
{
    ManualClock clock(10'000'000);
    // Lets the manager take its first step at the clock's starting time, so that the 16 ms steps
    // below count from there.
    g_textures.poll();
    writeFile("/images/blink.efx", twoFrameApng());
    const TexturePtr texture = g_textures.getTexture("/images/blink");
    ASSERT_TRUE(texture && texture->isAnimatedTexture());
    auto* animated = static_cast<AnimatedTexture*>(texture.get());
    EXPECT_EQ(animated->getFramesDelay(), (std::vector<int> { 100, 200 }));
    ASSERT_EQ(g_textures.getAnimatedTextures().size(), 1u);

    // Polled every millisecond, the first frame lasts until the first 16 ms step at or past
    // 100 ms, the second as long again past 200 ms.
    int changedAt = -1, backAt = -1;
    // The limit of 400 ends the loop even if the animation does not come round; both values then
    // stay -1 or one of them does.
    for (int ms = 1; ms <= 400 && backAt < 0; ++ms) {
        clock.advance(1);
        g_textures.poll();
        if (changedAt < 0 && animated->getCurrentFrame() == 1)
            changedAt = ms;
        if (changedAt >= 0 && animated->getCurrentFrame() == 0)
            backAt = ms;
    }
    // Steps fall on multiples of 16. The seventh, at 112, is the first past 100. The second frame
    // then lasts until at least 312, and the next step is 320, which is 208 later.
    EXPECT_EQ(changedAt, 112);
    EXPECT_EQ(backAt - changedAt, 208);

    // A clock that goes back waits.
    const uint32_t frame = animated->getCurrentFrame();
    clock.set(1'000'000);
    g_textures.poll();
    EXPECT_EQ(animated->getCurrentFrame(), frame);

    g_textures.clearCache();
    EXPECT_TRUE(g_textures.getAnimatedTextures().empty());
}

TEST_F(TextureManagerTest, LiveReloadUploadsChangedFilesOnly)
{
    DispatcherScope dispatcher;
    ManualClock clock;
    writePng("/images/live.efx", solidImage(Size(2, 2), rgba(255, 0, 0)));
    writeFile("/images/anim.efx", twoFrameApng());
    const TexturePtr texture = g_textures.getTexture("/images/live");
    const TexturePtr missing = g_textures.getTexture("/images/appears");
    ASSERT_TRUE(g_textures.getTexture("/images/anim"));
    g_textures.liveReload();
    // Asking a second time while reloading is already on must leave it on.
    g_textures.liveReload();
    EXPECT_TRUE(g_textures.isLiveReloading());

    // Pixels changed behind the manager's back stay: the file did not change.
    glBindTexture(GL_TEXTURE_2D, texture->getId());
    const uint8_t blue[16] = { 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255 };
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, blue);
    clock.advance(1000);
    // The check runs as a scheduled event, so the clock has to move and the dispatcher be polled
    // before anything is compared.
    g_dispatcher.poll();
    EXPECT_EQ(firstStoredPixel(texture), rgba(0, 0, 255));

    // A new file time brings the new pixels into the same texture.
    writePng("/images/live.efx", solidImage(Size(2, 2), rgba(0, 255, 0)));
    // The file is rewritten moments after it was loaded, and its time might come out the same.
    // Setting it five seconds ahead makes the change certain to be noticed.
    std::filesystem::last_write_time(
        m_data->dir().file("images/live.efx"), std::filesystem::file_time_type::clock::now() + std::chrono::seconds(5));
    // A file that appeared under a name cached as missing does not turn the shared empty
    // texture into a picture.
    writePng("/images/appears.efx", solidImage(Size(2, 2), rgba(9, 9, 9)));
    clock.advance(1000);
    g_dispatcher.poll();
    EXPECT_EQ(firstStoredPixel(texture), rgba(0, 255, 0));
    EXPECT_EQ(missing->getId(), 0u);
    EXPECT_EQ(g_textures.getTexture("/images/live"), texture);
}

}
