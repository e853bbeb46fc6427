// Text layout with a bitmap font, TrueType layout with shaping, and building one size's glyph
// atlas of DejaVu Sans.
#include "framework/const.h"
#include "framework/ksml/KSMLDocument.h"
#include "framework/graphics/BitmapFont.h"
#include "framework/graphics/CoordsBuffer.h"
#include "framework/graphics/FontManager.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/PngEncoder.h"

#include "BenchDataDir.h"
#include "support/GlContext.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <sstream>

namespace {

const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// 2,000 characters of words and spaces, with a line break every 200.
std::string paragraph()
{
    static const char* const words[] = { "the", "quick", "brown", "fox", "jumps", "over", "a", "lazy", "dog", "again" };
    std::string text;
    for (int i = 0; text.size() < 2000; ++i) {
        text += words[i % 10];
        // Ten words with their separators take 48 characters, so a break after every 40 words
        // comes each 192 characters.
        text += (i % 40 == 39) ? '\n' : ' ';
    }
    // The loop stops at the first word that reaches 2000 or more, here at 2001, so the cut takes
    // off one trailing space.
    text.resize(2000);
    return text;
}

// A 16 x 14 sheet of 8 x 12 cells whose glyphs are 3 to 8 pixels wide.
BitmapFontPtr bitmapFont(BenchDataDir& data)
{
    ImagePtr sheet(new Image(Size(128, 168), 4));
    for (int code = 32; code < 256; ++code) {
        // Glyphs lie row by row, 16 to a row. Code 65 has index 33, so its cell is column 1 of row
        // 2, starting at pixel (8, 24), and its width is 3 + 65 % 6 = 8, the full cell. Only the
        // alpha byte of a pixel is set.
        const int index = code - 32;
        const int width = 3 + code % 6;
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < width; ++x)
                sheet->getPixel((index % 16) * 8 + x, (index / 16) * 12 + y)[3] = 255;
    }
    std::ostringstream png;
    savePng(png, 128, 168, sheet->getPixels().data());
    data.write("/fonts/sheet.efx", png.str());

    std::istringstream description("Font\n  name: bench\n  texture: sheet\n  glyph-size: 8 12\n  height: 12\n  spacing: 1 2\n");
    BitmapFontPtr font(new BitmapFont("bench"));
    // The size passed here has to match the sheet drawn above, since the glyph cells are laid out
    // over it.
    font->loadGlyphMetrics(KSMLDocument::parse(description, "/fonts/bench.ezx")->childByTag("Font"), Size(128, 168));
    return font;
}

void BM_BitmapLayoutOfAParagraph(benchmark::State& state)
{
    BenchDataDir data;
    BitmapFontPtr font = bitmapFont(data);
    const std::string text = paragraph();
    const int align = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Size box;
        benchmark::DoNotOptimize(font->computeGlyphPositions(text, align, &box).data());
        benchmark::DoNotOptimize(box);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_BitmapLayoutOfAParagraph)->Arg(Fw::AlignTopLeft)->Arg(Fw::AlignCenter);

// TrueType needs a context: the atlas is a texture.
class GlSession {
public:
    GlSession()
        : m_context(std::make_unique<embr::test::GlContext>(Size(64, 64)))
    {
        if (m_context->valid())
            g_graphics.init();
    }
    ~GlSession()
    {
        // Fonts go first because their atlases are textures, which need the graphics and the
        // context still up. The context itself is a member, so it is destroyed only after this
        // body has run.
        g_fonts.clearFonts();
        if (m_context->valid())
            g_graphics.terminate();
    }
    // Skips the benchmark when there is no display to draw on.
    bool open(benchmark::State& state) const
    {
        // SkipWithError does not leave the benchmark function, so the caller must return when this
        // gives false.
        if (!m_context->valid())
            state.SkipWithError("no GL context (is DISPLAY set?)");
        return m_context->valid();
    }

private:
    std::unique_ptr<embr::test::GlContext> m_context;
};

TtfFontPtr dejaVu(BenchDataDir& data)
{
    std::ifstream in(kDejaVuSans, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // The two files share a base name, which importTTFFont takes without an extension; the name
    // inside the description is the one getTtfFont looks up.
    data.write("/fonts/dejavu.ttf", bytes.str());
    data.write("/fonts/dejavu.ttffont", "Font\n  name: DejaVu\n");
    g_fonts.importTTFFont("/fonts/dejavu");
    return g_fonts.getTtfFont("DejaVu");
}

void BM_TrueTypeLayoutOfOneLine(benchmark::State& state)
{
    // Declared before the data directory and the font so that it is destroyed last: the local font
    // pointer is released while the graphics are still up.
    GlSession gl;
    if (!gl.open(state))
        return;
    BenchDataDir data;
    TtfFontPtr font = dejaVu(data);
    const int size = 16;
    // Built ahead of the loop so that rasterising this size stays out of the layout's time.
    font->buildGlyphAtlas(size);
    // AV, Ta and Wo are pairs that fonts often kern, and fi, fl and ffi are common ligatures, so
    // the line gives the shaper more to do than plain letters would.
    const std::string line = "Sphinx of black quartz, judge my vow: AV fi fl ffi Ta Wo.";
    for (auto _ : state) {
        Size box;
        benchmark::DoNotOptimize(font->computeGlyphPositions(line, size, Fw::AlignTopLeft, &box).data());
        benchmark::DoNotOptimize(box);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(line.size()));
}
BENCHMARK(BM_TrueTypeLayoutOfOneLine);

void BM_TrueTypeQuadsOfOneLine(benchmark::State& state)
{
    GlSession gl;
    if (!gl.open(state))
        return;
    BenchDataDir data;
    TtfFontPtr font = dejaVu(data);
    const std::string line = "Sphinx of black quartz, judge my vow: AV fi fl ffi Ta Wo.";
    CoordsBuffer coords;
    for (auto _ : state) {
        // Without this the quads of every iteration would pile up in the one buffer.
        coords.clear();
        font->drawText(coords, line, Rect(0, 0, 800, 40), 12, Fw::AlignCenter);
        benchmark::DoNotOptimize(coords.getVertexArray());
    }
}
BENCHMARK(BM_TrueTypeQuadsOfOneLine);

// Rasterising every glyph of the face at one size and uploading the atlas.
void BM_TrueTypeAtlasOfOneSize(benchmark::State& state)
{
    GlSession gl;
    if (!gl.open(state))
        return;
    BenchDataDir data;
    // Called for the files it writes; the font it returns is not kept, as each iteration imports
    // its own.
    dejaVu(data);
    const int size = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        g_fonts.importTTFFont("/fonts/dejavu");
        TtfFontPtr font = g_fonts.getTtfFont("DejaVu");
        state.ResumeTiming();
        font->buildGlyphAtlas(size);
        benchmark::DoNotOptimize(font->getGlyphAtlas(size));
        state.PauseTiming();
        // The manager and the local pointer both let go of the font, so the next iteration imports
        // it anew and does not meet an atlas already built. Timing is paused, so neither the
        // import nor the release counts.
        g_fonts.clearFonts();
        font.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TrueTypeAtlasOfOneSize)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);

} // namespace
