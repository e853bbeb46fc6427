#pragma once

#include <string>

// A PNG glyph sheet for bitmap fonts of the fuzz programs: 16 x 14 cells of 6 x 8 pixels for
// the glyphs 32 to 255, each glyph a bar in rows 1 to 6 as wide as its cell's index modulo 6
// plus one, so that measured widths differ from glyph to glyph.
class FuzzGlyphSheet {
public:
    static constexpr int kCellWidth = 6;
    static constexpr int kCellHeight = 8;
    static constexpr int kWidth = 16 * kCellWidth;
    static constexpr int kHeight = 14 * kCellHeight;

    // Aborts when the encoder fails: without the sheet no input would get anywhere.
    static std::string png();
};
