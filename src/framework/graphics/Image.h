#pragma once

#include "framework/stdext/shared_object.h"
#include "framework/util/PixelBuffer.h"
#include "framework/util/Point.h"
#include "framework/util/Size.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class Color;
class Image;
struct ApngData;
using ImagePtr = stdext::shared_object_ptr<Image>;

// A picture in main memory: rows top to bottom, pixels of `bpp` bytes (R, G, B, A when 4).
// The editing operations require 4 bytes per pixel.
class Image : public stdext::shared_object {
public:
    explicit Image(const Size& size, int bpp = 4, const uint8_t* pixels = nullptr);

    // By resource name: the "efx" extension may be left out. Logs and answers null when the
    // file cannot be read.
    static ImagePtr load(std::string file);
    // Answers null without a log when the bytes are not an image the codec can read; throws
    // when the file cannot be read.
    static ImagePtr loadPNG(const std::string& file);
    // Decodes PNG or APNG bytes already in memory; an animation gives its canvas 0.
    static ImagePtr fromPNG(const uint8_t* bytes, size_t size);
    // The default image of a decoded file (canvas firstFrame). A file of one canvas hands its
    // storage over instead of being copied, and leaves `apng` without it.
    static ImagePtr fromDecoded(ApngData& apng);

    // What a picture handed to the window (a cursor, the icon) must be, and the words of each
    // refusal; `unreadable` takes the file name.
    struct WindowPixelsRule {
        std::string unreadable;
        std::string wrongChannels;
        // Any size when invalid.
        Size size;
        std::string wrongSize;
    };
    // Loads an image file (by resource name, as load) for the window and checks it against the
    // rule: its pixels, or nothing after logging the refusal as an error. A file that cannot be
    // loaded is logged with `function` (the caller's) as the context.
    static std::optional<PixelBuffer> loadForWindow(const std::string& file, const WindowPixelsRule& rule, const std::string& function);

    // The bytes of a PNG file of the image (4 bytes per pixel); empty when they cannot be made.
    std::string encodePNG() const;
    // Writes to a native path, outside the resource manager; a failure is logged and leaves no
    // file behind.
    void savePNG(const std::string& fileName);
    // The same for the bytes of a PNG file already made; empty bytes count as a failure.
    static void savePNG(const std::string& fileName, const std::string& png);

    void maskByColor(const Color& color);
    void blit(const Point& dest, const ImagePtr& other);
    bool nextMipmap();
    void flipVertically();

    std::vector<uint8_t>& getPixels() { return m_pixels; }
    const std::vector<uint8_t>& getPixels() const { return m_pixels; }
    uint8_t* getPixel(int x, int y) { return m_pixels.data() + (size_t(y) * m_size.width() + x) * m_bpp; }
    const uint8_t* getPixel(int x, int y) const { return m_pixels.data() + (size_t(y) * m_size.width() + x) * m_bpp; }
    const Size& getSize() const { return m_size; }
    int getWidth() const { return m_size.width(); }
    int getHeight() const { return m_size.height(); }
    int getBpp() const { return m_bpp; }
    bool isBlitted() const { return m_blitted; }

private:
    Image(const Size& size, std::vector<uint8_t>&& rgba);

    std::vector<uint8_t> m_pixels;
    Size m_size;
    int32_t m_bpp;
    bool m_blitted = false;
};
