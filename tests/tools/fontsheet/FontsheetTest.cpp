/*
 * Runs the fontsheet tool on a system font and checks the two files it writes: a KSML description
 * and a PNG sheet. The first test parses both and measures visible pixels cell by cell, to confirm
 * that the glyphs stand where the description puts them. The second passes bad arguments and
 * expects a failing exit and an untouched directory.
 */
#include "framework/ksml/KSMLDocument.h"
#include "framework/ksml/KSMLNode.h"
#include "framework/graphics/Image.h"

#include "support/TempDir.h"
#include "support/VfsFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

using namespace embr::test;

namespace {

const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::string tool(const std::string& args) { return std::string("'") + FONTSHEET + "' " + args; }

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

// The distance from the cell's left edge to its rightmost visible column, as the font measures it.
int inkWidth(const Image& sheet, const Size& cell, int code)
{
    // Cells start at code 32 and run sixteen to a row: 'A' is 65, so index 33, which is column 1
    // of row 2.
    const int index = code - 32;
    const int x0 = (index % 16) * cell.width();
    const int y0 = (index / 16) * cell.height();
    // Stays 0 when every pixel of the cell is fully transparent; ink in the leftmost column alone
    // gives 1.
    int width = 0;
    for (int y = y0; y < y0 + cell.height(); ++y)
        for (int x = x0; x < x0 + cell.width(); ++x)
            if (sheet.getPixel(x, y)[3] != 0)
                width = std::max(width, x - x0 + 1);
    return width;
}

} // namespace

TEST(FontsheetTest, TheSheetAndItsDescriptionMakeAFontOfTheLatin1Glyphs)
{
    ASSERT_TRUE(std::filesystem::exists(kDejaVuSans)) << "DejaVu Sans is missing: install fonts-dejavu-core";
    TempDir dir;
    ASSERT_EQ(run(tool(std::string(kDejaVuSans) + " 14 sans '" + dir.path() + "' --default --smaller sans-10")), 0);

    std::istringstream text(readFile(dir.path() + "/sans.ezx"));
    const KSMLNodePtr font = KSMLDocument::parse(text, "sans.ezx")->childByTag("Font");
    EXPECT_EQ(font->valueAt<std::string>("name"), "sans");
    EXPECT_EQ(font->valueAt<std::string>("texture"), "sans");
    EXPECT_EQ(font->valueAt<int>("first-glyph"), 32);
    EXPECT_TRUE(font->valueAt<bool>("default"));
    EXPECT_EQ(font->valueAt<std::string>("smaller"), "sans-10");
    const Size cell = font->valueAt<Size>("glyph-size");
    const int height = font->valueAt<int>("height");
    EXPECT_EQ(cell.height(), height);
    EXPECT_GE(height, 14);

    // The .efx file holds plain PNG data, so it is decoded straight from memory.
    const std::string png = readFile(dir.path() + "/sans.efx");
    const ImagePtr sheet = Image::fromPNG(reinterpret_cast<const uint8_t*>(png.data()), png.size());
    ASSERT_TRUE(sheet);
    // 224 cells of 16 a row: the size the font checks the sheet against.
    EXPECT_EQ(sheet->getSize(), Size(16 * cell.width(), 14 * cell.height()));

    // 0xFF is the last code of the sheet: index 223, column 15 of row 13.
    for (int code : { int('A'), int('g'), int('W'), 0xC9, 0xE9, 0xFF, 0xF7 })
        EXPECT_GT(inkWidth(*sheet, cell, code), 0) << code;
    // The space and the control codes have no ink but keep their cells; without them the later
    // glyphs would shift away from their index.
    for (int code : { int(' '), 0x7F, 0x80, 0x9F })
        EXPECT_EQ(inkWidth(*sheet, cell, code), 0) << code;

    // Glyphs stand at their cell's left edge: a narrow glyph leaves the cell's right part empty.
    EXPECT_LT(inkWidth(*sheet, cell, 'i'), inkWidth(*sheet, cell, 'W'));
    EXPECT_LE(inkWidth(*sheet, cell, 'W'), cell.width());
}

TEST(FontsheetTest, RefusesBadArgumentsWithoutWritingAnything)
{
    TempDir dir;
    const std::string out = " '" + dir.path() + "'";
    const std::string font = kDejaVuSans;
    // Each entry spoils one thing: a missing, empty or path-like name, a size that is no number,
    // too small or followed by a letter, an option without its value, with a path or unknown, and
    // a font that does not exist.
    for (const std::string& args : { font + " 14" + out, font + " abc sans" + out, font + " 3 sans" + out, font + " 14x sans" + out,
             font + " 14 ../sans" + out, font + " 14 sans" + out + " --smaller", font + " 14 sans" + out + " --smaller ../x",
             font + " 14 sans" + out + " --bold", font + " 14 ''" + out, dir.path() + "/missing.ttf 14 sans" + out }) {
        EXPECT_NE(run(tool(args) + " 2>/dev/null"), 0) << args;
    }
    // The cases share one directory, so a file left by any of them fails here.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}
