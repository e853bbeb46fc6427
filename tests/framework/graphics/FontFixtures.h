#pragma once

#include "framework/util/Size.h"
#include "framework/graphics/DataDirTest.h"
#include "framework/graphics/declarations.h"

#include <functional>
#include <string>

namespace embr::test {

// A bitmap glyph sheet made in the test: cells of `cell` pixels, `columns` to a row, the codes
// from `firstGlyph` on. The glyph of a code is opaque white in the first width(code) columns of
// its cell's first glyphHeight rows and transparent elsewhere, so its measured width is
// width(code) (the cell width when width(code) is 0).
struct GlyphSheet {
    Size cell { 8, 10 };
    int glyphHeight = 10;
    int firstGlyph = 32;
    int columns = 16;
    std::function<int(int code)> width = [](int code) { return 1 + code % 7; };

    Size size() const;
    ImagePtr image() const;
};

// A description of a font on the sheet "/fonts/<sheet>.efx" with the given extra lines
// (indented by the caller as "  key: value\n").
std::string bitmapDescription(const std::string& name, const std::string& sheet, const GlyphSheet& glyphs, const std::string& extra = {});

// DejaVu Sans from fonts-dejavu-core.
const std::string& dejaVuSansPath();
std::string readNativeFile(const std::string& path);

} // namespace embr::test
