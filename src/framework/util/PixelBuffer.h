#pragma once

#include "framework/util/Size.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// Pixels as the window system takes them (cursors, the window's icon): rows top to bottom, four
// bytes per pixel in the order red, green, blue, alpha. Images and their codec live above the
// window; this is what they hand down.
class PixelBuffer {
public:
    PixelBuffer() = default;
    // A size that does not match the bytes (or is negative) makes an invalid buffer.
    PixelBuffer(const Size& size, std::vector<uint8_t> rgba)
        : m_size(size)
        , m_rgba(std::move(rgba))
    {
    }

    const Size& size() const { return m_size; }
    int width() const { return m_size.width(); }
    int height() const { return m_size.height(); }
    const std::vector<uint8_t>& rgba() const { return m_rgba; }
    const uint8_t* data() const { return m_rgba.data(); }

    bool isValid() const
    {
        return m_size.width() > 0 && m_size.height() > 0
            && m_rgba.size() == static_cast<size_t>(m_size.width()) * static_cast<size_t>(m_size.height()) * 4;
    }

private:
    Size m_size { 0, 0 };
    std::vector<uint8_t> m_rgba;
};
