/*
 * Tests what textures hold and how they draw, comparing the wrapper's answers with parameters and
 * pixels read back from GL. The helpers bind a texture directly and then have the painter refresh
 * its state, since it does not see such binds. Switches in g_graphics stand in for weaker cards,
 * and several of them take effect when a texture is created or a setting is requested, so they are
 * set before that step. The last group covers animated textures, whose frames are textures of
 * their own stepped by a manual clock.
 */
#include "framework/graphics/Texture.h"

#include "framework/stdext/format.h"
#include "framework/graphics/AnimatedTexture.h"
#include "framework/graphics/GlTest.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/PainterOGL.h"
#include "framework/graphics/TextureManager.h"

#include "support/LogCapture.h"
#include "support/ManualClock.h"

#include <GL/glew.h>

using namespace embr::test;

namespace {

GLint textureParameter(const TexturePtr& texture, GLenum name)
{
    glBindTexture(GL_TEXTURE_2D, texture->getId());
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
    static_cast<PainterOGL*>(g_painter)->refreshState();
    return value;
}

// Level 0 is the full size. GL reports width 0 for a level that was not uploaded, so this also
// tells whether a level exists.
GLint levelWidth(const TexturePtr& texture, int level)
{
    glBindTexture(GL_TEXTURE_2D, texture->getId());
    GLint width = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
    static_cast<PainterOGL*>(g_painter)->refreshState();
    return width;
}

// The GL storage, rows top to bottom as uploaded.
std::vector<Rgba> storedPixels(const TexturePtr& texture)
{
    // Sized by the GL storage rather than the image, so rows of a padded texture are 128 apart for
    // an image 100 wide.
    std::vector<Rgba> pixels(static_cast<size_t>(texture->getGLSize().width()) * texture->getGLSize().height());
    glBindTexture(GL_TEXTURE_2D, texture->getId());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    static_cast<PainterOGL*>(g_painter)->refreshState();
    return pixels;
}

// Gives each position its own colour while sizes stay within 128 x 64; beyond that the bytes wrap
// around.
ImagePtr gradient(const Size& size)
{
    return makeImage(size, [](int x, int y) { return rgba(uint8_t(x * 2), uint8_t(y * 4), 200); });
}

class TextureTest : public GlTest { };

TEST_F(TextureTest, NonPowerOfTwoTexturesKeepTheirSize)
{
    if (!GLEW_ARB_texture_non_power_of_two)
        GTEST_SKIP() << "the context has no non-power-of-two textures";
    const TexturePtr texture(new Texture(gradient(Size(100, 50))));
    EXPECT_EQ(texture->getSize(), Size(100, 50));
    EXPECT_EQ(texture->getGLSize(), Size(100, 50));
    // Scales pixel positions to the range 0 to 1 that GL samples in: x = 50 becomes 0.5.
    EXPECT_EQ(texture->getTransformMatrix(), Matrix3(1.0f / 100, 0, 0, 0, 1.0f / 50, 0, 0, 0, 1));
}

TEST_F(TextureTest, WithoutNonPowerOfTwoTheImageSitsInTheTopLeftOfTheStorage)
{
    // Has to come before the texture is made, because the storage size is chosen then: 100 x 50
    // rounds up to 128 x 64.
    g_graphics.setUseNonPowerOfTwoTextures(false);
    const ImagePtr image = gradient(Size(100, 50));
    const TexturePtr texture(new Texture(image));
    EXPECT_EQ(texture->getSize(), Size(100, 50));
    EXPECT_EQ(texture->getGLSize(), Size(128, 64));
    EXPECT_EQ(texture->getTransformMatrix(), Matrix3(1.0f / 128, 0, 0, 0, 1.0f / 64, 0, 0, 0, 1));
    const std::vector<Rgba> stored = storedPixels(texture);
    EXPECT_EQ(stored[0], rgba(0, 0, 200));
    // The image's last pixel, 99 * 2 = 198 and 49 * 4 = 196. The next two checks are the first
    // column and the first row of padding, which are transparent.
    EXPECT_EQ(stored[49 * 128 + 99], rgba(198, 196, 200));
    EXPECT_EQ(stored[49 * 128 + 100], rgba(0, 0, 0, 0));
    EXPECT_EQ(stored[50 * 128], rgba(0, 0, 0, 0));

    // The matrix makes the padded texture draw like the exact one.
    texture->setSmooth(false);
    g_painter->drawTexturedRect(Rect(0, 0, 100, 50), texture);
    EXPECT_EQ(pixel(99, 49), rgba(198, 196, 200));
    EXPECT_EQ(pixel(50, 10), rgba(100, 40, 200));
}

TEST_F(TextureTest, TexturesAboveTheCardsLimitStayBlank)
{
    const int limit = g_graphics.getMaxTextureSize();
    LogCapture log;
    // One pixel above the limit in a single direction is enough to be refused.
    const TexturePtr sized(new Texture(Size(limit + 1, 1)));
    EXPECT_EQ(sized->getId(), 0u);
    EXPECT_TRUE(
        log.contains(stdext::format("ERROR: loading texture with size %dx1 failed, the maximum size allowed by the graphics card is "
                                    "%dx%d,to prevent crashes the texture will be displayed as a blank texture",
            limit + 1, limit, limit)))
        << log.text();

    // From an image: the GL texture stays, without pixels, and draws nothing visible.
    const TexturePtr fromImage(new Texture(ImagePtr(new Image(Size(limit * 2, 1)))));
    EXPECT_NE(fromImage->getId(), 0u);
    EXPECT_EQ(fromImage->getSize(), Size(-1, -1));
}

TEST_F(TextureTest, MipmapsAreBuiltDownToOnePixel)
{
    const ImagePtr image = solidImage(Size(16, 8), rgba(10, 20, 30));
    const TexturePtr texture(new Texture(image, true));
    EXPECT_TRUE(texture->hasMipmaps());
    EXPECT_EQ(levelWidth(texture, 0), 16);
    EXPECT_EQ(levelWidth(texture, 1), 8);
    // The levels are 16 x 8, 8 x 4, 4 x 2, 2 x 1 and 1 x 1, so the last is level 4.
    EXPECT_EQ(levelWidth(texture, 4), 1);
    // The image passed in is shrunk in place.
    EXPECT_EQ(image->getSize(), Size(1, 1));
    EXPECT_EQ(textureParameter(texture, GL_TEXTURE_MIN_FILTER), GL_NEAREST_MIPMAP_NEAREST);
    texture->setSmooth(true);
    EXPECT_EQ(textureParameter(texture, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(textureParameter(texture, GL_TEXTURE_MAG_FILTER), GL_LINEAR);

    // Mipmaps force a power of two even where exact sizes work.
    const TexturePtr odd(new Texture(solidImage(Size(5, 3), rgba(1, 2, 3)), true));
    // The sides round up separately, 5 to 8 and 3 to 4.
    EXPECT_EQ(odd->getGLSize(), Size(8, 4));
}

TEST_F(TextureTest, HardwareMipmapsNeedFrameBufferObjectsAndTheSwitch)
{
    const TexturePtr texture(new Texture(solidImage(Size(8, 8), rgba(255, 0, 0))));
    const bool available = GLEW_ARB_framebuffer_object || GLEW_EXT_framebuffer_object;
    // The return value tells the caller whether mipmaps exist now, so it must match what the
    // context supports.
    EXPECT_EQ(texture->buildHardwareMipmaps(), available);
    if (available) {
        EXPECT_TRUE(texture->hasMipmaps());
        EXPECT_EQ(levelWidth(texture, 3), 1);
    }
    // With the switch off the call is refused even on a card that could do it, and the texture
    // must not claim to have mipmaps.
    g_graphics.setUseHardwareMipmaps(false);
    const TexturePtr other(new Texture(solidImage(Size(8, 8), rgba(255, 0, 0))));
    EXPECT_FALSE(other->buildHardwareMipmaps());
    EXPECT_FALSE(other->hasMipmaps());
}

TEST_F(TextureTest, FiltersFollowSmoothAndTheBilinearSwitch)
{
    const TexturePtr texture(new Texture(solidImage(Size(4, 4), rgba(1, 2, 3))));
    EXPECT_EQ(textureParameter(texture, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    g_graphics.setBilinearFiltering(false);
    // The switch is looked at when smoothing is requested. The request is dropped, not remembered,
    // so it has to be made again once the switch is back on.
    texture->setSmooth(true);
    EXPECT_FALSE(texture->isSmooth());
    EXPECT_EQ(textureParameter(texture, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    g_graphics.setBilinearFiltering(true);
    texture->setSmooth(true);
    EXPECT_EQ(textureParameter(texture, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    // Turning the switch off later leaves smooth textures smooth.
    g_graphics.setBilinearFiltering(false);
    EXPECT_TRUE(texture->isSmooth());
}

TEST_F(TextureTest, WrapModes)
{
    const TexturePtr texture(new Texture(solidImage(Size(4, 4), rgba(1, 2, 3))));
    // Clamping to the edge came with OpenGL 1.2. Without it the texture keeps GL's default, which
    // is to repeat.
    EXPECT_EQ(textureParameter(texture, GL_TEXTURE_WRAP_S), GLEW_VERSION_1_2 ? GL_CLAMP_TO_EDGE : GL_REPEAT);
    texture->setRepeat(true);
    EXPECT_EQ(textureParameter(texture, GL_TEXTURE_WRAP_T), GL_REPEAT);
    // Applies to textures made from here on, hence the second texture.
    g_graphics.setUseClampToEdge(false);
    const TexturePtr other(new Texture(solidImage(Size(4, 4), rgba(1, 2, 3))));
    EXPECT_EQ(textureParameter(other, GL_TEXTURE_WRAP_S), GL_REPEAT);
}

TEST_F(TextureTest, UpsideDownFlipsWithinTheImagesHeight)
{
    g_graphics.setUseNonPowerOfTwoTextures(false);
    const TexturePtr texture(new Texture(quadrantImage()));
    texture->setUpsideDown(true);
    texture->setSmooth(false);
    // The flip is a negative y scale plus an offset: y = 0 gives 1.0 and y = 2 gives -0.5 * 2 +
    // 1.0 = 0.
    EXPECT_EQ(texture->getTransformMatrix(), Matrix3(0.5f, 0, 0, 0, -0.5f, 0, 0, 1.0f, 1));
    g_painter->drawTexturedRect(Rect(0, 0, 2, 2), texture);
    // The bottom row is now on top, so the lower-left blue shows at the upper left and the
    // upper-right green at the lower right.
    EXPECT_EQ(pixel(0, 0), rgba(0, 0, 255));
    EXPECT_EQ(pixel(1, 1), rgba(0, 255, 0));

    // While current, the painter follows the change.
    texture->setUpsideDown(false);
    g_painter->drawTexturedRect(Rect(0, 0, 2, 2), texture);
    EXPECT_EQ(pixel(0, 0), rgba(255, 0, 0));
}

TEST_F(TextureTest, ImagesOfFewerChannelsUploadUnpadded)
{
    // Three bytes a pixel: rows of six bytes are not multiples of four.
    ImagePtr image(new Image(Size(2, 2), 3));
    for (size_t i = 0; i < image->getPixels().size(); ++i)
        image->getPixels()[i] = static_cast<uint8_t>(i * 10);
    const TexturePtr texture(new Texture(image));
    const std::vector<Rgba> stored = storedPixels(texture);
    ASSERT_EQ(stored.size(), 4u);
    // The second row starts at byte 6, holding 60, 70, 80. If GL assumed rows aligned to four
    // bytes, it would start reading at byte 8 and get 80 first.
    EXPECT_EQ(stored[2], rgba(60, 70, 80));
    EXPECT_EQ(stored[3], rgba(90, 100, 110));
}

TEST_F(TextureTest, AnEmptyTextureLeavesThePaintersBindingAlone)
{
    const TexturePtr red(new Texture(solidImage(Size(2, 2), rgba(255, 0, 0))));
    red->setSmooth(false);
    g_painter->drawTexturedRect(Rect(0, 0, 2, 2), red);
    const TexturePtr empty(new Texture);
    // The empty texture has no GL id. Binding it to apply the settings would put texture 0 in
    // place of red while the painter still counted on red being bound.
    empty->setSmooth(true);
    empty->setRepeat(true);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<uint32_t>(bound), red->getId());
    // Drawing red again shows that the painter's idea of the binding and GL's still agree.
    g_painter->drawTexturedRect(Rect(10, 0, 2, 2), red);
    EXPECT_EQ(pixel(10, 0), rgba(255, 0, 0));
}

// The foreground cache and frame buffers without frame buffer objects copy the back buffer; the
// rectangle is in GL's coordinates, from the bottom-left corner.
TEST_F(TextureTest, CopyFromScreenTakesTheRectangleAndStaysBound)
{
    const int height = drawableSize().height();
    g_painter->drawTexturedRect(Rect(0, 0, 2, 2), TexturePtr(new Texture(quadrantImage())));
    const TexturePtr column(new Texture(Size(1, 2)));
    // The picture is in the top-left corner of the window, so its two rows begin at height - 2
    // when counted from the bottom. x = 1 picks its right column, green above white.
    column->copyFromScreen(Rect(1, height - 2, 1, 2));
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<uint32_t>(bound), column->getId());
    // GL's rows run upwards: white of the lower row comes first.
    EXPECT_EQ(storedPixels(column), (std::vector<Rgba> { rgba(255, 255, 255), rgba(0, 255, 0) }));

    // An empty texture takes nothing and binds nothing.
    const TexturePtr empty(new Texture);
    empty->copyFromScreen(Rect(0, 0, 2, 2));
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    // The column is still bound, so the empty texture returned before touching GL.
    EXPECT_EQ(static_cast<uint32_t>(bound), column->getId());
}

class AnimatedTextureTest : public GlTest {
protected:
    // The frames are 2 x 2 whatever size is passed, so a test can declare an animation larger than
    // its images. Colours go red, green, blue and then repeat.
    AnimatedTexturePtr make(const std::vector<int>& delays, const Size& size = Size(2, 2))
    {
        std::vector<ImagePtr> frames;
        const Rgba colors[] = { rgba(255, 0, 0), rgba(0, 255, 0), rgba(0, 0, 255) };
        for (size_t i = 0; i < delays.size(); ++i)
            frames.push_back(solidImage(Size(2, 2), colors[i % 3]));
        return AnimatedTexturePtr(new AnimatedTexture(size, frames, delays));
    }
};

TEST_F(AnimatedTextureTest, FramesStepAfterTheirDelays)
{
    ManualClock clock;
    const AnimatedTexturePtr texture = make({ 100, 200 });
    ASSERT_EQ(texture->getFrameCount(), 2u);
    EXPECT_TRUE(texture->isAnimatedTexture());
    // An animated texture answers with the id of its current frame, so it changes as the animation
    // steps.
    EXPECT_EQ(texture->getId(), texture->getFrames()[0]->getId());
    // A frame gives way once its full delay has passed: not at 99 ms but at 100. The next delay
    // counts from that step, and after the last frame comes the first again.
    clock.advance(99);
    texture->updateAnimation();
    EXPECT_EQ(texture->getCurrentFrame(), 0u);
    clock.advance(1);
    texture->updateAnimation();
    EXPECT_EQ(texture->getCurrentFrame(), 1u);
    EXPECT_EQ(texture->getId(), texture->getFrames()[1]->getId());
    clock.advance(199);
    texture->updateAnimation();
    EXPECT_EQ(texture->getCurrentFrame(), 1u);
    clock.advance(1);
    texture->updateAnimation();
    EXPECT_EQ(texture->getCurrentFrame(), 0u);
}

TEST_F(AnimatedTextureTest, TheCurrentFrameIsDrawnEvenWhileTheTextureStaysCurrent)
{
    ManualClock clock;
    const AnimatedTexturePtr texture = make({ 50, 50 });
    texture->setSmooth(false);
    g_painter->drawTexturedRect(Rect(0, 0, 2, 2), texture);
    EXPECT_EQ(pixel(0, 0), rgba(255, 0, 0));
    clock.advance(50);
    texture->updateAnimation();
    // The painter is handed the same texture object as before, but the GL id behind it is now the
    // second frame's. Comparing objects alone would leave the red frame bound.
    g_painter->drawTexturedRect(Rect(0, 0, 2, 2), texture);
    EXPECT_EQ(pixel(0, 0), rgba(0, 255, 0));
}

TEST_F(AnimatedTextureTest, SettingsReachEveryFrame)
{
    const AnimatedTexturePtr texture = make({ 10, 10, 10 });
    texture->setRepeat(true);
    texture->setSmooth(true);
    // Drawing uses a frame's own GL texture, so a setting kept on the outer object alone would
    // have no effect on the picture.
    for (const TexturePtr& frame : texture->getFrames()) {
        EXPECT_TRUE(frame->isRepeat());
        EXPECT_TRUE(frame->isSmooth());
    }
    EXPECT_EQ(texture->buildHardwareMipmaps(), g_graphics.canUseHardwareMipmaps());
}

TEST_F(AnimatedTextureTest, TooLargeForTheCardItHasNoFramesAndDoesNotStep)
{
    ManualClock clock;
    LogCapture log;
    const AnimatedTexturePtr texture = make({ 10, 10 }, Size(g_graphics.getMaxTextureSize() + 1, 2));
    EXPECT_EQ(texture->getFrameCount(), 0u);
    EXPECT_EQ(texture->getId(), 0u);
    clock.advance(100);
    // With no frames there is nothing to step to, so the update must leave the id at 0 however
    // much time has passed.
    texture->updateAnimation();
    EXPECT_EQ(texture->getId(), 0u);
}

}
