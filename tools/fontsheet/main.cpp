// fontsheet <font file> <pixel size> <name> <output directory> [--default] [--smaller <name>]
//
// Writes <name>.efx, a sheet of 16 cells a row holding the glyphs of the codes 32 to 255 read as
// Latin-1 (white, coverage in the alpha channel, each glyph at its cell's left edge on one common
// baseline), and <name>.ezx, the bitmap font description that draws it. Codes without a glyph in
// the font leave their cell empty.
#include "framework/graphics/Image.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr int kFirstGlyph = 32;
constexpr int kGlyphCount = 256 - kFirstGlyph;
constexpr int kCellsPerRow = 16;
// Rounds up so that a partly filled last row would still get its space: (224 + 15) / 16 = 14 rows.
constexpr int kRows = (kGlyphCount + kCellsPerRow - 1) / kCellsPerRow;
constexpr int kMaxPixelSize = 256;

// Owns both FreeType handles, so every early return in main releases whatever was opened by then.
// The face goes first because closing the library also destroys its faces. A copy would release
// the handles twice.
struct Face {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ~Face()
    {
        if (face)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }
};

// Latin-1 codes 127 to 159 are control codes: no glyph is drawn for them.
bool hasDrawableGlyph(int code) { return code < 127 || code > 159; }

// Prints the message and returns 1, so main can report and leave in one statement.
int fail(const std::string& message)
{
    std::cerr << "fontsheet: " << message << "\n";
    return 1;
}

// Limits names to ASCII letters, digits, '-' and '_', whatever the locale. The name becomes part
// of two file paths and of lines in the description, so separators, dots, spaces and line breaks
// are kept out. The empty test is needed because all_of is true for an empty range.
bool isPlainName(const std::string& name)
{
    return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 5)
        return fail("usage: fontsheet <font file> <pixel size> <name> <output directory> [--default] [--smaller <name>]");
    const std::string fontFile = argv[1];
    const std::string sizeText = argv[2];
    const std::string name = argv[3];
    const std::string outDir = argv[4];

    int pixelSize = 0;
    const auto [end, error] = std::from_chars(sizeText.data(), sizeText.data() + sizeText.size(), pixelSize);
    // The end pointer must reach the end of the text, which refuses input such as "12px" that
    // from_chars would otherwise read as 12. Overflow arrives through the error code.
    if (error != std::errc() || end != sizeText.data() + sizeText.size() || pixelSize < 4 || pixelSize > kMaxPixelSize)
        return fail("the pixel size must be a whole number from 4 to " + std::to_string(kMaxPixelSize));
    if (!isPlainName(name))
        return fail("the name may hold only letters, digits, '-' and '_'");
    bool isDefault = false;
    std::string smaller;
    for (int i = 5; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--default")
            isDefault = true;
        else if (option == "--smaller" && i + 1 < argc && isPlainName(argv[i + 1]))
            smaller = argv[++i];
        else
            return fail("unknown or incomplete option " + option);
    }

    Face ft;
    if (FT_Init_FreeType(&ft.library) != 0)
        return fail("FreeType cannot start");
    // Index 0 picks the first face when the file holds a collection.
    if (FT_New_Face(ft.library, fontFile.c_str(), 0, &ft.face) != 0)
        return fail("cannot open the font " + fontFile);
    // A width of 0 means the same as the height.
    if (FT_Set_Pixel_Sizes(ft.face, 0, static_cast<FT_UInt>(pixelSize)) != 0)
        return fail("the font has no size " + sizeText);

    // FreeType metrics count 64 units to a pixel, and adding 63 before the shift rounds up: 784
    // units, or 12.25 pixels, give 13. The descender is negative below the baseline, hence the
    // sign change. The baseline then lies ascender rows below the top of each cell.
    const int ascender = static_cast<int>((ft.face->size->metrics.ascender + 63) >> 6);
    const int descender = static_cast<int>((-ft.face->size->metrics.descender + 63) >> 6);
    const int glyphHeight = ascender + descender;

    // The cell is as wide as the widest glyph, so no glyph is cut.
    int cellWidth = 1;
    // The first pass only measures, since the cell size must be known before the sheet is
    // allocated. It skips codes by the same rule as the drawing pass.
    for (int code = kFirstGlyph; code < 256; ++code) {
        if (!hasDrawableGlyph(code) || FT_Load_Char(ft.face, static_cast<FT_ULong>(code), FT_LOAD_DEFAULT) != 0)
            continue;
        const FT_GlyphSlot slot = ft.face->glyph;
        // A glyph reaching left of its origin is moved to the cell edge, and the drawing pass
        // clamps in the same way. A bearing of 96 units gives left 1, and a width of 420 units
        // rounds up to 7, so the right edge is 8.
        const int left = std::max(0, static_cast<int>(slot->metrics.horiBearingX >> 6));
        const int right = left + static_cast<int>((slot->metrics.width + 63) >> 6);
        cellWidth = std::max(cellWidth, right);
    }
    const int cellHeight = glyphHeight;

    const int sheetWidth = cellWidth * kCellsPerRow;
    const int sheetHeight = cellHeight * kRows;
    // The cast comes first so that the whole product is computed in size_t. Each pixel takes four
    // bytes, with alpha last and starting at 0.
    std::vector<uint8_t> pixels(static_cast<size_t>(sheetWidth) * sheetHeight * 4, 0);
    // Transparent pixels are white too, so smoothing between neighbouring pixels does not darken
    // the glyph edges.
    for (size_t i = 0; i < pixels.size(); i += 4)
        std::memset(&pixels[i], 0xFF, 3);

    for (int code = kFirstGlyph; code < 256; ++code) {
        if (!hasDrawableGlyph(code) || FT_Load_Char(ft.face, static_cast<FT_ULong>(code), FT_LOAD_RENDER) != 0)
            continue;
        const FT_GlyphSlot slot = ft.face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        // Other pixel modes do not store one grey coverage byte per pixel, so such a glyph is left
        // out and its cell stays transparent.
        if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY)
            continue;
        const int index = code - kFirstGlyph;
        // Cells fill from left to right and then downwards: code 65 has index 33, which is column
        // 1 of row 2.
        const int cellX = (index % kCellsPerRow) * cellWidth;
        const int cellY = (index / kCellsPerRow) * cellHeight;
        const int originX = std::max(0, static_cast<int>(slot->bitmap_left));
        // bitmap_top counts upwards from the baseline to the top of the bitmap. With an ascender
        // of 13 and a top of 9, drawing starts at row 4 of the cell.
        const int originY = ascender - slot->bitmap_top;
        for (unsigned row = 0; row < bitmap.rows; ++row) {
            const int y = originY + static_cast<int>(row);
            // Rows outside the cell are dropped, as they would land in the cell above or below or
            // outside the sheet.
            if (y < 0 || y >= cellHeight)
                continue;
            for (unsigned column = 0; column < bitmap.width; ++column) {
                const int x = originX + static_cast<int>(column);
                // Only the right edge needs a test, because originX is never negative. Without it,
                // a rendered bitmap wider than the measured cell would run into the next one.
                if (x >= cellWidth)
                    continue;
                // Rows are stepped by pitch and not by width, since a row in the bitmap may carry
                // padding bytes.
                const uint8_t coverage = bitmap.buffer[row * static_cast<unsigned>(bitmap.pitch) + column];
                pixels[(static_cast<size_t>(cellY + y) * sheetWidth + cellX + x) * 4 + 3] = coverage;
            }
        }
    }

    const Image sheet(Size(sheetWidth, sheetHeight), 4, pixels.data());
    const std::string png = sheet.encodePNG();
    if (png.empty())
        return fail("the sheet cannot be encoded");
    const std::string sheetPath = outDir + "/" + name + ".efx";
    std::ofstream sheetFile(sheetPath, std::ios::binary | std::ios::trunc);
    sheetFile.write(png.data(), static_cast<std::streamsize>(png.size()));
    // The flush pushes buffered bytes out before the test, which therefore also catches a failed
    // open or write. The description is started only once the sheet is written.
    if (!sheetFile.flush())
        return fail("cannot write " + sheetPath);

    // Fallback of a quarter of the pixel size, used when the space cannot be loaded: 16 gives 4,
    // and small sizes still get at least 1.
    int spaceWidth = std::max(1, pixelSize / 4);
    if (FT_Load_Char(ft.face, ' ', FT_LOAD_DEFAULT) == 0)
        spaceWidth = std::max(1, static_cast<int>((ft.face->glyph->advance.x + 32) >> 6));

    const std::string descriptionPath = outDir + "/" + name + ".ezx";
    std::ofstream description(descriptionPath, std::ios::trunc);
    // These values must agree with the sheet just written: glyph-size is the cell used for
    // drawing, and first-glyph is the code in the top left cell.
    description << "Font\n"
                << "  name: " << name << "\n"
                << "  texture: " << name << "\n"
                << "  height: " << glyphHeight << "\n"
                << "  glyph-size: " << cellWidth << " " << cellHeight << "\n"
                << "  first-glyph: " << kFirstGlyph << "\n"
                << "  spacing: 1 0\n"
                << "  space-width: " << spaceWidth << "\n";
    if (isDefault)
        description << "  default: true\n";
    // The line is left out entirely when no smaller font was named.
    if (!smaller.empty())
        description << "  smaller: " << smaller << "\n";
    if (!description.flush())
        return fail("cannot write " + descriptionPath);
    std::cout << "fontsheet: " << name << ": cells " << cellWidth << " x " << cellHeight << ", sheet " << sheetWidth << " x " << sheetHeight
              << "\n";
    return 0;
}
