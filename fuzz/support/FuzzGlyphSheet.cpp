/*
 * Paints the bars into a transparent buffer of four bytes per pixel, then returns the encoded
 * PNG's bytes as a string.
 */
#include "support/FuzzGlyphSheet.h"

#include "framework/graphics/PngEncoder.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <vector>

std::string FuzzGlyphSheet::png()
{
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4, 0);
    for (int cell = 0; cell < 16 * 14; ++cell) {
        const int left = (cell % 16) * kCellWidth;
        const int top = (cell / 16) * kCellHeight;
        for (int y = top + 1; y < top + kCellHeight - 1; ++y) {
            // Cell 17 starts at (6, 8) and its bar is 1 + 17 % 6 = 6 pixels wide: x 6 to 11, y 9
            // to 14.
            for (int x = left; x < left + 1 + cell % 6; ++x) {
                uint8_t* pixel = &pixels[(static_cast<size_t>(y) * kWidth + x) * 4];
                pixel[0] = pixel[1] = pixel[2] = pixel[3] = 255;
            }
        }
    }
    std::ostringstream out;
    if (!savePng(out, kWidth, kHeight, pixels.data()))
        std::abort();
    return out.str();
}
