#pragma once

#include "framework/util/Size.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace embr::test {

// A GLX context of the test's own on $DISPLAY (RGBA8, double buffered), current on the
// calling thread for its lifetime: an unmapped window whose back buffer the tests draw into
// and read back. The X types stay in the source file, so Xlib's macros do not meet GoogleTest.
class GlContext {
public:
    explicit GlContext(const Size& size);
    ~GlContext();
    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;

    // Empty when the context is current; otherwise why it could not be made, naming what is
    // missing (the display, a visual).
    const std::string& error() const { return m_error; }
    bool valid() const { return m_error.empty(); }
    const Size& size() const { return m_size; }

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    Size m_size;
    std::string m_error;
};

// RGBA bytes of the back buffer in painter coordinates: (x, y) from the top-left of the
// drawable, whatever GL's bottom-up rows say.
struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Rgba&) const = default;
};
Rgba readPixel(int x, int y, int drawableHeight);
// The rectangle (x, y, width, height) in painter coordinates, rows top to bottom.
std::vector<Rgba> readPixels(int x, int y, int width, int height, int drawableHeight);
std::string toString(const Rgba& pixel);
inline void PrintTo(const Rgba& pixel, std::ostream* out) { *out << toString(pixel); }

} // namespace embr::test
