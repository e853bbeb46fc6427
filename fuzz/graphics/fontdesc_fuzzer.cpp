// Font descriptions come from the data directory, which anyone can replace: the bitmap ones
// (glyph sheet, cell size, first glyph, spacing, "smaller" chains) and the TrueType ones (name,
// spacing per size and character). Any description must import or be refused with a logged
// error, and an imported font must measure, wrap and place text: no crash, no read outside its
// tables, no import that never ends.
//
// Input: byte 0 bit 0 picks the kind (clear: bitmap, set: TrueType); the rest is the
// description. A glyph sheet "/sheet.png" (16 x 14 cells of 6 x 8) and the description
// "/small.ezx" of a second font named "small" are there to be named; so is a TrueType file for
// the TrueType descriptions.
#include "framework/util/Rect.h"
#include "framework/graphics/BitmapFont.h"
#include "framework/graphics/FontManager.h"
#include "framework/graphics/TtfFont.h"

#include "support/FuzzDisplay.h"
#include "support/FuzzGlyphSheet.h"
#include "support/FuzzLog.h"
#include "support/FuzzWorkspace.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kText = "Wrap this text, with a l\xF6ng word and\nanother line \x01\x7f";

std::string readSeedFont()
{
    std::ifstream in(EMBR_FUZZ_TTF_SEED, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "fontdesc_fuzzer: cannot read %s\n", EMBR_FUZZ_TTF_SEED);
        std::abort();
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void prepare(FuzzWorkspace& workspace)
{
    workspace.writeEncoded("/sheet.png", FuzzGlyphSheet::png());
    workspace.writeEncoded("/small.ezx", "Font\n  name: small\n  texture: sheet\n  height: 8\n  glyph-size: 6 8\n  smaller: small\n");
    workspace.writeEncoded("/fuzzdesc.ttf", readSeedFont());
}

void useBitmapFonts()
{
    for (const BitmapFontPtr& font : g_fonts.getFonts()) {
        Size box;
        font->computeGlyphPositions(kText, 5, &box);
        font->wrapText(kText, 30);
        std::vector<Rect> screen, texture;
        font->computeGlyphRects(screen, texture, kText, Rect(0, 0, 90, 30), 5);
        if (screen.size() != texture.size())
            std::abort();
        g_fonts.getTextWidth(font->getName(), kText);
    }
}

void useTtfFonts()
{
    for (const TtfFontPtr& font : g_fonts.getTtfFonts()) {
        font->computeGlyphPositions(kText, 12);
        font->wrapText(kText, 30, 12);
        font->getGlyphSpacing(12, 'a');
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || !FuzzDisplay::open("fontdesc_fuzzer"))
        return 0;
    static FuzzWorkspace workspace;
    static const bool prepared = (prepare(workspace), true);
    (void)prepared;

    const std::string description(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] & 1) {
        workspace.writeEncoded("/fuzzdesc.ttffont", description);
        g_fonts.importTTFFont("/fuzzdesc.ttffont");
        useTtfFonts();
    } else {
        workspace.writeEncoded("/fuzz.ezx", description);
        g_fonts.importFont("/fuzz.ezx");
        useBitmapFonts();
    }
    g_fonts.clearFonts();
    FuzzLog::forget();
    return 0;
}
