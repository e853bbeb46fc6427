/*
 * Makes the font data the tests import: a glyph sheet drawn from a width function, and the
 * description text that goes with it. Both come from the same GlyphSheet, so the cell size, glyph
 * height and first code agree unless a test changes them.
 */
#include "framework/graphics/FontFixtures.h"

#include "framework/graphics/Image.h"

#include <fstream>
#include <sstream>

namespace embr::test {

Size GlyphSheet::size() const
{
    const int glyphs = 256 - firstGlyph;
    // Adding columns - 1 rounds up to whole rows. The defaults give 224 glyphs in 14 rows, a sheet
    // of 128 by 140.
    const int rows = (glyphs + columns - 1) / columns;
    return Size(columns * cell.width(), rows * cell.height());
}

ImagePtr GlyphSheet::image() const
{
    ImagePtr image(new Image(size(), 4));
    for (int code = firstGlyph; code < 256; ++code) {
        // With the defaults 'a' (97) has index 65, so column 1 and row 4, with its cell at 8, 40.
        const int index = code - firstGlyph;
        const int x0 = (index % columns) * cell.width();
        const int y0 = (index / columns) * cell.height();
        const int w = width(code);
        // Rows are clipped to the cell but columns are not, so width(code) must not exceed the
        // cell width.
        for (int y = y0; y < y0 + glyphHeight && y < y0 + cell.height(); ++y) {
            for (int x = x0; x < x0 + w; ++x) {
                uint8_t* p = image->getPixel(x, y);
                p[0] = p[1] = p[2] = p[3] = 255;
            }
        }
    }
    return image;
}

std::string bitmapDescription(const std::string& name, const std::string& sheet, const GlyphSheet& glyphs, const std::string& extra)
{
    std::ostringstream out;
    out << "Font\n"
        << "  name: " << name << "\n"
        << "  texture: " << sheet << "\n"
        << "  glyph-size: " << glyphs.cell.width() << " " << glyphs.cell.height() << "\n"
        << "  height: " << glyphs.glyphHeight << "\n"
        << "  first-glyph: " << glyphs.firstGlyph << "\n"
        << extra;
    return out.str();
}

const std::string& dejaVuSansPath()
{
    static const std::string path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    return path;
}

std::string readNativeFile(const std::string& path)
{
    // Binary mode keeps the bytes unchanged. A file that cannot be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

} // namespace embr::test
