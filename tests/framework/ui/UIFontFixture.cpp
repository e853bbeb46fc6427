/*
 * Builds the widget tests' bitmap fonts from a small table instead of from font files. Each table
 * entry yields a glyph sheet and a text description, which are either written to a data directory
 * and imported through g_fonts, or used in memory to make fonts that can only measure. Both ways
 * share sheet() and description(), so their metrics agree.
 */
#include "framework/ui/UIFontFixture.h"

#include "framework/graphics/FontManager.h"

namespace embr::test {

GlyphSheet UITestFont::sheet() const
{
    GlyphSheet sheet;
    sheet.cell = Size(glyphWidth + 1, height);
    sheet.glyphHeight = height;
    // Copied into a local so that the lambda holds the number and the sheet does not depend on the
    // font object's lifetime.
    const int width = glyphWidth;
    // An empty cell for the spaces: their width comes from "space-width", and they draw nothing.
    sheet.width = [width](int code) { return code == 32 || code == 160 ? 0 : width; };
    return sheet;
}

const std::vector<UITestFont>& uiTestFonts()
{
    // The order matters: the measured chain links each entry to the one after it, and the import
    // walks the table backwards.
    static const std::vector<UITestFont> fonts {
        { "ui-16", 7, 16, 4, "ui-12" },
        { "ui-12", 5, 12, 3, "ui-8" },
        { "ui-8", 3, 8, 2, "" },
    };
    return fonts;
}

namespace {

    std::string description(const UITestFont& font)
    {
        std::string extra = "  space-width: " + std::to_string(font.spaceWidth) + "\n";
        if (!font.smaller.empty())
            extra += "  smaller: " + font.smaller + "\n";
        return bitmapDescription(font.name, font.name, font.sheet(), extra);
    }

} // namespace

void writeUITestFont(DataDir& dir, const UITestFont& font)
{
    dir.writePng("/fonts/" + font.name + ".efx", font.sheet().image());
    dir.writeFile("/fonts/" + font.name + ".ezx", description(font));
}

BitmapFontPtr measuredUITestFont(const UITestFont& font)
{
    BitmapFontPtr measured(new BitmapFont(font.name));
    measured->loadGlyphMetrics(fontNode(description(font), "/fonts/" + font.name + ".ezx"), font.sheet().size());
    return measured;
}

std::vector<BitmapFontPtr> measuredUITestFontChain(DataDir& dir)
{
    std::vector<BitmapFontPtr> chain;
    for (const UITestFont& font : uiTestFonts()) {
        writeUITestFont(dir, font);
        chain.push_back(measuredUITestFont(font));
    }
    // Writing the bound as i + 1 leaves the last font without a smaller one and keeps an empty
    // chain from underflowing.
    for (size_t i = 0; i + 1 < chain.size(); ++i)
        chain[i]->setSmallerFont(chain[i + 1], 1);
    return chain;
}

bool importUITestFonts(DataDir& dir)
{
    const std::vector<UITestFont>& fonts = uiTestFonts();
    for (const UITestFont& font : fonts)
        writeUITestFont(dir, font);
    // Stops at the first failure; fonts imported before it stay registered.
    for (auto it = fonts.rbegin(); it != fonts.rend(); ++it) {
        if (!g_fonts.importFont("/fonts/" + it->name))
            return false;
    }
    return true;
}

} // namespace embr::test
