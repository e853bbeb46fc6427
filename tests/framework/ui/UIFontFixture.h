#pragma once

#include "framework/graphics/BitmapFont.h"
#include "framework/graphics/DataDirTest.h"
#include "framework/graphics/FontFixtures.h"

#include <string>
#include <vector>

namespace embr::test {

// A bitmap font of the widget tests, made in the test: every glyph but the space is an opaque
// white block `glyphWidth` wide and `height` high in a cell one pixel wider, with no spacing
// between glyphs, so a text of n glyphs is n x glyphWidth wide and a drawn glyph is a block of
// known pixels.
struct UITestFont {
    std::string name;
    int glyphWidth;
    int height;
    int spaceWidth;
    // The font's "smaller" entry, by name; empty for none.
    std::string smaller;

    GlyphSheet sheet() const;
};

// The chain of the tests' fonts, largest first: "ui-16" (7 x 16, space 4) steps down to "ui-12"
// (5 x 12, space 3), which steps down to "ui-8" (3 x 8, space 2).
const std::vector<UITestFont>& uiTestFonts();

// Writes the font's glyph sheet "/fonts/<name>.efx" and its description "/fonts/<name>.ezx".
void writeUITestFont(DataDir& dir, const UITestFont& font);

// Measured from a sheet written by writeUITestFont, without a graphics context: the font
// measures and wraps text and has no texture to draw with. Nothing is registered with g_fonts.
BitmapFontPtr measuredUITestFont(const UITestFont& font);
// The whole chain measured and linked by "smaller", largest first.
std::vector<BitmapFontPtr> measuredUITestFontChain(DataDir& dir);

// Writes the chain and imports it through g_fonts, smallest first so that each "smaller" names
// a registered font; needs a graphics context (the sheets become textures). False when an
// import failed.
bool importUITestFonts(DataDir& dir);

} // namespace embr::test
