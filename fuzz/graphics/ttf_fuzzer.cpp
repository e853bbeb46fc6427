// TrueType files come from the data directory, which anyone can replace. Any file must become a
// font or one without a face (logged), and a font must build its glyph atlases, shape, lay out,
// wrap and place text with every glyph rectangle inside its atlas: no crash, no write outside
// the atlas, no read outside the file.
//
// Input: the font file; its description is fixed.
#include "framework/util/Rect.h"
#include "framework/graphics/FontManager.h"
#include "framework/graphics/TtfFont.h"

#include "support/FuzzDisplay.h"
#include "support/FuzzLog.h"
#include "support/FuzzWorkspace.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const std::string kText = "Quick fox, wide \xC3\xA6sc and fl/fi ligatures\n\tsecond line \xE2\x82\xAC\n";

void checkAtlas(const GlyphAtlas& atlas)
{
    if (atlas.coverage.size() != static_cast<size_t>(atlas.width) * atlas.height)
        std::abort();
    for (const GlyphInfo& glyph : atlas.glyphs) {
        if (glyph.right < glyph.left)
            continue;
        if (glyph.left < 0 || glyph.top < 0 || glyph.right >= atlas.width || glyph.bottom >= atlas.height)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!FuzzDisplay::open("ttf_fuzzer"))
        return 0;
    static FuzzWorkspace workspace;
    static const bool description = [] {
        workspace.writeEncoded("/fuzz.ttffont", "Font\n  name: fuzz\n  glyph-spacing:\n    12:\n      a: 1\n      \xC3\xA6: -2\n");
        return true;
    }();
    (void)description;
    workspace.writeEncoded("/fuzz.ttf", std::string(reinterpret_cast<const char*>(data), size));

    if (!g_fonts.importTTFFont("/fuzz.ttffont"))
        std::abort();
    const TtfFontPtr font = g_fonts.getTtfFont("fuzz");
    if (!font)
        std::abort();
    if (font->hasFace()) {
        for (int fontSize : { 12, 5, 31 }) {
            font->buildGlyphAtlas(fontSize);
            if (const GlyphAtlas* atlas = font->getGlyphAtlas(fontSize))
                checkAtlas(*atlas);
            Size box;
            font->computeGlyphPositions(kText, fontSize, 5, &box);
            font->wrapText(kText, 40, fontSize);
            std::vector<Rect> screen, texture;
            font->computeGlyphRects(screen, texture, kText, Rect(0, 0, 120, 40), fontSize, 5);
            if (screen.size() != texture.size())
                std::abort();
        }
    }
    g_fonts.clearFonts();
    FuzzLog::forget();
    return 0;
}
