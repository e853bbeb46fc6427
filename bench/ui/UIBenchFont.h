#pragma once

#include "framework/util/Size.h"
#include "framework/ksml/KSMLDocument.h"
#include "framework/ksml/KSMLNode.h"
#include "framework/graphics/BitmapFont.h"
#include "framework/graphics/FontManager.h"
#include "framework/graphics/PngEncoder.h"

#include "fonts/BenchDataDir.h"

#include <cstdint>
#include <sstream>
#include <vector>

// The widget benchmarks' bitmap font "bench": every glyph 7 pixels wide and 16 high, in cells of
// 8 x 16 on a sheet of 128 x 224.
inline const char* const kBenchFontDescription
    = "Font\n  name: bench\n  texture: bench\n  glyph-size: 8 16\n  height: 16\n  fixed-glyph-width: 7\n  space-width: 4\n";
inline const Size kBenchFontSheet(128, 224);

// The font measured without a sheet: it measures and wraps text, and has nothing to draw with.
inline BitmapFontPtr benchFont()
{
    std::istringstream in(kBenchFontDescription);
    const KSMLNodePtr node = KSMLDocument::parse(in, "/fonts/bench.ezx")->childByTag("Font");
    BitmapFontPtr font(new BitmapFont("bench"));
    font->loadGlyphMetrics(node, kBenchFontSheet);
    return font;
}

// The font with a sheet of white blocks, written into the data directory and imported through
// g_fonts; needs a graphics context for the sheet's texture. False when the import failed.
inline bool importBenchFont(BenchDataDir& data)
{
    const std::vector<uint8_t> sheet(static_cast<size_t>(kBenchFontSheet.width() * kBenchFontSheet.height() * 4), 255);
    std::ostringstream png;
    savePng(png, kBenchFontSheet.width(), kBenchFontSheet.height(), sheet.data());
    data.write("/fonts/bench.efx", png.str());
    data.write("/fonts/bench.ezx", kBenchFontDescription);
    return g_fonts.importFont("/fonts/bench");
}
