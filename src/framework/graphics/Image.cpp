/*
 * Loads, edits and saves pictures held as tightly packed bytes. Loading goes from the resource
 * manager's bytes through the PNG codec to a set of canvases, one of which becomes the image;
 * saving encodes the whole file in memory before it opens anything on disk. The editing methods
 * work on the image's own storage, and nextMipmap replaces both storage and size, so a pointer
 * taken from getPixel must not be used after it.
 */
#include "framework/graphics/Image.h"

#include "framework/stdext/check.h"
#include "framework/stdext/format.h"
#include "framework/util/Color.h"
#include "framework/core/Logger.h"
#include "framework/core/ResourceManager.h"
#include "framework/graphics/ApngDecoder.h"
#include "framework/graphics/PngEncoder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <sstream>

namespace {

// Subtracting 1 flips the lowest set bit and those below it, so only a single-bit number leaves 0:
// 64 & 63 is 0, but 96 & 95 is 64. Zero and negative numbers are refused first.
bool isPowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

} // namespace

// Copies the given pixels, which must amount to width x height x bpp bytes; without them the image
// is all zeros, transparent black at 4 bytes per pixel. A negative side counts as 0.
Image::Image(const Size& size, int bpp, const uint8_t* pixels)
    : m_size(size)
    , m_bpp(bpp)
{
    m_pixels.resize(size_t(std::max(0, size.width())) * size_t(std::max(0, size.height())) * size_t(std::max(0, bpp)), 0);
    if (pixels)
        std::memcpy(m_pixels.data(), pixels, m_pixels.size());
}

// Takes the buffer over without checking its length, so the caller must pass exactly width x
// height x 4 bytes.
Image::Image(const Size& size, std::vector<uint8_t>&& rgba)
    : m_pixels(std::move(rgba))
    , m_size(size)
    , m_bpp(4)
{
}

ImagePtr Image::load(std::string file)
{
    file = g_resources.guessFilePath(file, "efx");
    // Only exceptions are logged here. Bytes the codec refuses come back from loadPNG as a null
    // without a message.
    try {
        return loadPNG(file);
    } catch (const std::exception& e) {
        g_logger.error(stdext::format("unable to load image '%s': %s", file, e.what()));
        return nullptr;
    }
}

ImagePtr Image::loadPNG(const std::string& file)
{
    std::string bytes = g_resources.readDecodedFileContents(file);
    return fromPNG(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

ImagePtr Image::fromPNG(const uint8_t* bytes, size_t size)
{
    ApngData apng;
    if (loadApng(bytes, size, apng) != 0)
        return nullptr;
    return fromDecoded(apng);
}

ImagePtr Image::fromDecoded(ApngData& apng)
{
    // The default image, the one a reader without animation support shows: it is canvas 1
    // when the animation starts with it (canvas 0 then stays transparent), canvas 0 otherwise.
    const Size size(int(apng.width), int(apng.height));
    // The storage may be moved only when it is exactly one canvas long; with more canvases the
    // image would hold more bytes than its size accounts for.
    if (apng.firstFrame == 0 && apng.canvases.size() == apng.canvasSize())
        return ImagePtr(new Image(size, std::move(apng.canvases)));
    return ImagePtr(new Image(size, 4, apng.canvas(apng.firstFrame)));
}

std::optional<PixelBuffer> Image::loadForWindow(const std::string& file, const WindowPixelsRule& rule, const std::string& function)
{
    ImagePtr image = load(file);
    if (!image) {
        // For bytes the codec refuses this is the only message; an unreadable file has already
        // been logged by load as well.
        g_logger.logWithTrace(Fw::LogError, stdext::format(rule.unreadable, file), function);
        return std::nullopt;
    }
    if (image->getBpp() != 4) {
        g_logger.error(rule.wrongChannels);
        return std::nullopt;
    }
    if (rule.size.isValid() && image->getSize() != rule.size) {
        g_logger.error(rule.wrongSize);
        return std::nullopt;
    }
    // The image was made by load for this call alone, so its pixels can be moved out instead of
    // copied.
    return PixelBuffer(image->getSize(), std::move(image->m_pixels));
}

std::string Image::encodePNG() const
{
    stdext::require(m_bpp == 4, "m_bpp == 4");
    std::ostringstream out;
    if (!savePng(out, uint32_t(m_size.width()), uint32_t(m_size.height()), m_pixels.data()))
        return {};
    return std::move(out).str();
}

void Image::savePNG(const std::string& fileName) { savePNG(fileName, encodePNG()); }

void Image::savePNG(const std::string& fileName, const std::string& png)
{
    // The bytes are complete before the file is opened: a failure to make them leaves no file,
    // and a file that could not be written whole is taken away again.
    bool saved = false;
    if (!png.empty()) {
        std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
        if (out) {
            out.write(png.data(), std::streamsize(png.size()));
            // Closed before the check, because buffered bytes may reach the disk only now and a
            // full disk would show up no earlier.
            out.close();
            saved = !out.fail();
            if (!saved)
                std::remove(fileName.c_str());
        }
    }
    if (!saved)
        g_logger.error(stdext::format("Unable to save image to '%s'", fileName));
}

// Turns the image into a mask: pixels equal to the colour in all four channels become opaque
// white, the others transparent black. The match is exact, so for the key (255, 0, 0, 255) a pixel
// (255, 0, 0, 254) becomes 0.
void Image::maskByColor(const Color& color)
{
    stdext::require(m_bpp == 4, "m_bpp == 4");
    const uint8_t key[4] = { color.r8(), color.g8(), color.b8(), color.a8() };
    for (size_t i = 0; i < m_pixels.size(); i += 4) {
        uint8_t v = std::memcmp(&m_pixels[i], key, 4) == 0 ? 255 : 0;
        std::memset(&m_pixels[i], v, 4);
    }
}

void Image::blit(const Point& dest, const ImagePtr& other)
{
    stdext::require(m_bpp == 4, "m_bpp == 4");
    if (!other)
        return;
    stdext::require(other->m_bpp == 4, "other->getBpp() == 4");
    // Set even if clipping or transparency then leaves nothing to copy, but not for a null image.
    m_blitted = true;
    // Whatever of the other image falls outside this one is clipped away.
    const int x0 = std::max(0, -dest.x), y0 = std::max(0, -dest.y);
    // With dest.x = -3, a source 10 wide and a target 32 wide, x runs from 3 to 9 and lands in
    // columns 0 to 6.
    const int x1 = std::min(other->getWidth(), getWidth() - dest.x);
    const int y1 = std::min(other->getHeight(), getHeight() - dest.y);
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const uint8_t* src = other->getPixel(x, y);
            // There is no blending: a source pixel with any alpha above 0 replaces the target
            // pixel, alpha included.
            if (src[3] != 0)
                std::memcpy(getPixel(dest.x + x, dest.y + y), src, 4);
        }
    }
}

bool Image::nextMipmap()
{
    stdext::require(m_bpp == 4, "m_bpp == 4");
    stdext::require(isPowerOfTwo(m_size.width()) && isPowerOfTwo(m_size.height()),
        "stdext::is_power_of_two(m_size.width()) && stdext::is_power_of_two(m_size.height())");
    const int w = m_size.width(), h = m_size.height();
    if (w == 1 && h == 1)
        return false;
    // Each side halves until it reaches 1, so an 8 x 2 image goes to 4 x 1, 2 x 1 and 1 x 1, after
    // which the method returns false.
    const int nw = std::max(1, w / 2), nh = std::max(1, h / 2);
    std::vector<uint8_t> pixels(size_t(nw) * nh * 4, 255);
    // A strip one pixel high or wide has no 2 x 2 blocks to average and stays opaque white.
    if (w > 1 && h > 1) {
        for (int y = 0; y < nh; ++y) {
            for (int x = 0; x < nw; ++x) {
                const uint8_t* block[4]
                    = { getPixel(2 * x, 2 * y), getPixel(2 * x + 1, 2 * y), getPixel(2 * x, 2 * y + 1), getPixel(2 * x + 1, 2 * y + 1) };
                // Nearly transparent pixels carry no colour worth keeping: they are left out of
                // the colour average and count as fully transparent.
                int count = 0, sum[4] = { 0, 0, 0, 0 };
                for (const uint8_t* p : block) {
                    if (p[3] <= 15)
                        continue;
                    ++count;
                    for (int c = 0; c < 4; ++c)
                        sum[c] += p[c];
                }
                uint8_t* out = &pixels[(size_t(y) * nw + x) * 4];
                for (int c = 0; c < 3; ++c)
                    out[c] = uint8_t(count ? sum[c] / count : 0);
                // Alpha is divided by all four pixels, the colour only by those counted. Alphas of
                // 255, 255, 10 and 0 give 510 / 4 = 127, with the colour averaged over the first
                // two.
                out[3] = uint8_t(sum[3] / 4);
            }
        }
    }
    m_pixels = std::move(pixels);
    m_size = Size(nw, nh);
    return true;
}

void Image::flipVertically()
{
    const size_t rowSize = size_t(std::max(0, m_size.width())) * m_bpp;
    // Rows are swapped from the outside in: with 5 rows, 0 with 4 and 1 with 3, while row 2 stays.
    // An empty image starts with bottom at -1 and swaps nothing.
    for (int top = 0, bottom = m_size.height() - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(m_pixels.begin() + top * rowSize, m_pixels.begin() + (top + 1) * rowSize, m_pixels.begin() + bottom * rowSize);
}
