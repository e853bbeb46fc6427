/*
 * Creates GL textures, fills them and keeps their parameters in step with the object's flags. An
 * upload first fixes the image and storage sizes in setupSize, then binds, sends the pixels, and
 * sets wrap and filters last. The setup helpers for pixels, wrap and filters act on whatever
 * texture GL has bound, so bind must come before them. Later changes of smoothing or repeat follow
 * the same path, while a size or orientation change recomputes the matrix and tells the painters.
 */
#include "framework/graphics/Texture.h"

#include "framework/stdext/check.h"
#include "framework/stdext/format.h"
#include "framework/core/Logger.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/PainterOGL.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstring>

namespace {

// The smallest power of two not below side: 100 gives 128, 64 stays 64, and 0 or less gives 0.
int nextPowerOfTwo(int side)
{
    if (side <= 0)
        return 0;
    int power = 1;
    while (power < side)
        power <<= 1;
    return power;
}

}

Texture::Texture() = default;

Texture::Texture(const Size& size)
{
    // A side of 0 leaves nothing to store or draw: the texture stays empty at that size (GL
    // would keep an incomplete texture, which the fixed pipeline draws as plain colour).
    if (!setupSize(size) || size.width() == 0 || size.height() == 0)
        return;
    createTexture();
    bind();
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, m_glSize.width(), m_glSize.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    setupWrap();
    setupFilters();
}

Texture::Texture(const ImagePtr& image, bool buildMipmaps, bool compress)
{
    // The GL object is made before the size is checked, so an image that setupSize refuses leaves
    // a texture with an id but no pixels, and isEmpty is false for it.
    createTexture();
    uploadImage(image, buildMipmaps, compress);
}

Texture::~Texture()
{
    if (!g_graphics.isAlive())
        return;
    // Painters hear of the deletion while the id is still valid, before GL can hand it out again
    // for another texture.
    g_graphics.forEachPainter([this](PainterOGL* painter) { painter->forgetTexture(this); });
    if (m_id != 0)
        glDeleteTextures(1, &m_id);
}

void Texture::createTexture()
{
    glGenTextures(1, &m_id);
    stdext::require(m_id != 0, "m_id != 0");
}

void Texture::bind()
{
    // Whatever follows changes this texture, which held draws may still have to show as it is.
    if (g_painter) {
        // The flush has to come before setTexture and before the caller's GL calls, so that held
        // draws are issued with the old contents.
        g_painter->flush();
        g_painter->setTexture(this);
    }
    // Bound directly as well, so the calls that follow reach this texture even when there is no
    // painter.
    if (m_id != 0)
        glBindTexture(GL_TEXTURE_2D, m_id);
}

void Texture::copyFromScreen(const Rect& screenRect)
{
    if (m_id == 0 || !screenRect.isValid())
        return;
    bind();
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, screenRect.left(), screenRect.top(), screenRect.width(), screenRect.height());
}

void Texture::uploadImage(const ImagePtr& image, bool buildMipmaps, bool compress)
{
    // Mipmaps force power-of-two sides here, even where GL takes other sizes.
    if (!setupSize(image->getSize(), buildMipmaps))
        return;

    ImagePtr glImage = image;
    // The storage is larger than the image, so the rows are copied one by one into a bigger image.
    // With 100 x 60 pixels in 128 x 64 storage, each copy moves 400 bytes into a row of 512. The
    // byte count assumes four bytes per pixel, hence the check.
    if (m_size != m_glSize) {
        stdext::require(image->getBpp() == 4, "m_bpp == 4");
        glImage = ImagePtr(new Image(m_glSize, image->getBpp()));
        const size_t rowBytes = static_cast<size_t>(m_size.width()) * 4;
        for (int y = 0; y < m_size.height(); ++y)
            std::memcpy(glImage->getPixel(0, y), image->getPixel(0, y), rowBytes);
    }

    bind();
    setupPixels(0, glImage->getSize(), glImage->getPixels().data(), glImage->getBpp(), compress);
    if (buildMipmaps) {
        // Shrinks the image in place, level by level, down to 1 x 1.
        int level = 0;
        while (glImage->nextMipmap())
            setupPixels(++level, glImage->getSize(), glImage->getPixels().data(), glImage->getBpp(), compress);
        m_hasMipmaps = true;
    }
    setupWrap();
    setupFilters();
}

bool Texture::uploadSubImage(const Point& dest, const ImagePtr& image)
{
    if (m_id == 0 || !image || image->getBpp() != 4)
        return false;
    const Size size = image->getSize();
    // Tested against the image size, not the storage size: in a 100 wide texture stored as 128, a
    // 20 wide image at x = 90 ends at 110 and is refused.
    if (dest.x < 0 || dest.y < 0 || dest.x + size.width() > m_size.width() || dest.y + size.height() > m_size.height())
        return false;
    bind();
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, dest.x, dest.y, size.width(), size.height(), GL_RGBA, GL_UNSIGNED_BYTE, image->getPixels().data());
    return true;
}

bool Texture::buildHardwareMipmaps()
{
    if (!g_graphics.canUseHardwareMipmaps())
        return false;
    if (m_id == 0)
        return false;
    bind();
    // The flag is set first because setupFilters reads it to choose a mipmap filter. Later calls
    // skip this and just rebuild the smaller levels from level 0, which is how they catch up after
    // level 0 has changed.
    if (!m_hasMipmaps) {
        m_hasMipmaps = true;
        setupFilters();
    }
    glGenerateMipmap(GL_TEXTURE_2D);
    return true;
}

void Texture::setSmooth(bool smooth)
{
    if (smooth && !g_graphics.canUseBilinearFiltering())
        return;
    if (smooth == m_smooth)
        return;
    // Stored before the id is tested, so an empty texture remembers the choice for the next run of
    // setupFilters.
    m_smooth = smooth;
    // An empty texture has no GL object: binding it would unbind the painter's texture behind
    // its back and change the filters of GL's default texture.
    if (m_id == 0)
        return;
    bind();
    setupFilters();
}

void Texture::setRepeat(bool repeat)
{
    if (repeat == m_repeat)
        return;
    m_repeat = repeat;
    if (m_id == 0)
        return;
    bind();
    setupWrap();
}

void Texture::setUpsideDown(bool upsideDown)
{
    if (upsideDown == m_upsideDown)
        return;
    m_upsideDown = upsideDown;
    setupTransformMatrix();
}

// All checks come before the first assignment, so on false the sizes and the matrix keep their
// earlier values.
bool Texture::setupSize(const Size& size, bool forcePowerOfTwo)
{
    if (!size.isValid())
        return false;
    Size glSize = size;
    if (!g_graphics.canUseNonPowerOfTwoTextures() || forcePowerOfTwo)
        glSize = Size(nextPowerOfTwo(size.width()), nextPowerOfTwo(size.height()));

    const int maxSize = g_graphics.getMaxTextureSize();
    // The storage size is what counts: a side of 1100 rounded up to 2048 fails under a limit of
    // 1500, although the message shows the image's own size.
    if (std::max(glSize.width(), glSize.height()) > maxSize) {
        g_logger.error(stdext::format("loading texture with size %dx%d failed, the maximum size allowed by the graphics card is "
                                      "%dx%d,to prevent crashes the texture will be displayed as a blank texture",
            size.width(), size.height(), maxSize, maxSize));
        return false;
    }

    m_size = size;
    m_glSize = glSize;
    setupTransformMatrix();
    return true;
}

void Texture::setupWrap()
{
    // Repeat is also the fallback where clamping to the edge cannot be used.
    const GLint wrap = (!m_repeat && g_graphics.canUseClampToEdge()) ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
}

void Texture::setupFilters()
{
    const GLint magFilter = m_smooth ? GL_LINEAR : GL_NEAREST;
    GLint minFilter = magFilter;
    // A mipmap filter is chosen only when the smaller levels exist, since GL treats a texture
    // lacking them as incomplete under such a filter. GL's own default is a mipmap filter, so a
    // new texture needs this call even when nothing is smoothed.
    if (m_hasMipmaps)
        minFilter = m_smooth ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
}

void Texture::setupTransformMatrix()
{
    const float glWidth = static_cast<float>(m_glSize.width());
    const float glHeight = static_cast<float>(m_glSize.height());
    // The offset in the last row uses the image height and the scale uses the storage height. For
    // 60 rows in storage of 64, y = 0 maps to 60/64 = 0.9375 and y = 60 maps to 0, so the unused
    // rows below the image stay out of view.
    if (m_upsideDown) {
        // Flipped within the image's own height: GL rows run bottom-up.
        m_transformMatrix = Matrix3(1.0f / glWidth, 0.0f, 0.0f, 0.0f, -1.0f / glHeight, 0.0f, 0.0f, m_size.height() / glHeight, 1.0f);
    } else {
        m_transformMatrix = Matrix3(1.0f / glWidth, 0.0f, 0.0f, 0.0f, 1.0f / glHeight, 0.0f, 0.0f, 0.0f, 1.0f);
    }
    if (g_graphics.isAlive())
        g_graphics.forEachPainter([this](PainterOGL* painter) { painter->textureMatrixChanged(this); });
}

void Texture::setupPixels(int level, const Size& size, const uint8_t* pixels, int bpp, bool compress)
{
    // bpp describes only the layout of the source bytes; the texture itself is stored as RGBA,
    // compressed or not. Values other than 1, 2 and 3 are read as four bytes per pixel.
    GLenum format = GL_RGBA;
    switch (bpp) {
    case 1:
        format = GL_LUMINANCE;
        break;
    case 2:
        format = GL_LUMINANCE_ALPHA;
        break;
    case 3:
        format = GL_RGB;
        break;
    default:
        format = GL_RGBA;
        break;
    }
    // Rows of 1, 2 or 3 bytes per pixel are not padded to four bytes.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(
        GL_TEXTURE_2D, level, compress ? GL_COMPRESSED_RGBA : GL_RGBA, size.width(), size.height(), 0, format, GL_UNSIGNED_BYTE, pixels);
}
