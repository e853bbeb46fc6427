#pragma once

#include "framework/stdext/shared_object.h"
#include "framework/util/Point.h"
#include "framework/util/Size.h"

#include <cstdint>
#include <string>
#include <vector>

class Color;
class Image;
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

    // Writes to a native path, outside the resource manager.
    void savePNG(const std::string& fileName);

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
    std::vector<uint8_t> m_pixels;
    Size m_size;
    int32_t m_bpp;
    bool m_blitted = false;
};
