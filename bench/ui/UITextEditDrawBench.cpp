// The 10,000-byte wrapped multi-line text edit drawn once with a selection of half its text on a
// real GL context (Mesa under the display in $DISPLAY), through each painter engine: after a
// selection change, which rebuilds the glyph and selection quads, and again unchanged. Beside
// the same quads drawn by the painter from buffers made once.
#include "framework/luaengine/LuaInterface.h"
#include "framework/graphics/CoordsBuffer.h"
#include "framework/graphics/FontManager.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Painter.h"
#include "framework/graphics/PngEncoder.h"
#include "framework/graphics/TextureManager.h"
#include "framework/ui/UIManager.h"
#include "framework/ui/UITextEdit.h"

#include "UIBenchToolkit.h"
#include "UITextEditBenchText.h"
#include "common/FloorRatio.h"
#include "fonts/BenchDataDir.h"
#include "support/GlContext.h"

#include <benchmark/benchmark.h>

#include <GL/glew.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

const Size kTarget(1280, 1024);

// A context, the graphics manager, a font whose glyphs are white blocks 7 x 16 and the toolkit.
class Session {
public:
    Session()
        : m_context(std::make_unique<embr::test::GlContext>(kTarget))
    {
        if (!m_context->valid())
            return;
        g_graphics.init();
        g_graphics.resize(kTarget);
        const std::vector<uint8_t> sheet(128 * 224 * 4, 255);
        std::ostringstream png;
        savePng(png, 128, 224, sheet.data());
        m_data.write("/fonts/bench.efx", png.str());
        m_data.write("/fonts/bench.ezx",
            "Font\n  name: bench\n  texture: bench\n  glyph-size: 8 16\n  height: 16\n  fixed-glyph-width: 7\n  space-width: 4\n");
        m_fontLoaded = g_fonts.importFont("/fonts/bench");
        m_toolkit = std::make_unique<UIBenchToolkit>();
    }
    ~Session()
    {
        if (!m_context->valid())
            return;
        m_toolkit.reset();
        g_fonts.clearFonts();
        g_textures.clearCache();
        g_graphics.terminate();
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool open(benchmark::State& state) const
    {
        if (!m_context->valid()) {
            state.SkipWithError("no GL context (is DISPLAY set?)");
            return false;
        }
        if (!m_fontLoaded) {
            state.SkipWithError("the bench font did not load");
            return false;
        }
        if (!g_graphics.selectPainterEngine(static_cast<int>(state.range(0)))) {
            state.SkipWithError("engine not available");
            return false;
        }
        g_graphics.resize(kTarget);
        return true;
    }

private:
    std::unique_ptr<embr::test::GlContext> m_context;
    BenchDataDir m_data;
    std::unique_ptr<UIBenchToolkit> m_toolkit;
    bool m_fontLoaded = false;
};

void BM_TextEditDrawWithSelection(benchmark::State& state)
{
    Session session;
    if (!session.open(state))
        return;
    const bool changed = state.range(1) != 0;
    UITextEditPtr edit(new UITextEdit);
    g_lua.declareClass(edit->getClassName(), "UIWidget");
    g_ui.getRootWidget()->addChild(edit);
    edit->setRect(Rect(0, 0, 1200, 1000));
    edit->setFont("bench");
    edit->setMultiline(true);
    edit->setTextWrap(true);
    edit->setText(textEditBenchText());
    edit->setCursorVisible(false);
    edit->setSelection(2500, 7500);

    // The floor: the glyphs, the selection's background and its glyphs as one buffer each.
    const TexturePtr& texture = edit->getBitmapFont()->getTexture();
    CoordsBuffer glyphs;
    CoordsBuffer selected;
    const std::vector<Rect>& rects = edit->getGlyphsCoords();
    const std::vector<Rect>& texRects = edit->getGlyphsTexCoords();
    for (int i = 0; i < static_cast<int>(edit->getText().size()); ++i) {
        if (!rects[static_cast<size_t>(i)].isValid())
            continue;
        glyphs.addRect(rects[static_cast<size_t>(i)], texRects[static_cast<size_t>(i)]);
        if (i >= 2500 && i < 7500)
            selected.addRect(rects[static_cast<size_t>(i)], texRects[static_cast<size_t>(i)]);
    }
    edit->draw(edit->getRect(), Fw::ForegroundPane);
    glFinish();

    int end = 7500;
    FloorRatio ratio("draw", FloorRatio::Timing::Wall);
    for (auto _ : state) {
        ratio.run(
            [&] {
                if (changed) {
                    end = end == 7500 ? 7501 : 7500;
                    edit->setSelection(2500, end);
                }
                g_painter->clear(Color(0.0f, 0.0f, 0.0f));
                edit->draw(edit->getRect(), Fw::ForegroundPane);
                glFinish();
            },
            [&] {
                g_painter->clear(Color(0.0f, 0.0f, 0.0f));
                g_painter->setColor(Color(1.0f, 1.0f, 1.0f));
                g_painter->drawTextureCoords(glyphs, texture);
                g_painter->setColor(Color(0.0f, 0.0f, 0.0f));
                g_painter->drawFillCoords(selected);
                g_painter->setColor(Color(1.0f, 1.0f, 1.0f));
                g_painter->drawTextureCoords(selected, texture);
                glFinish();
            });
    }
    ratio.report(state, 1.0);
    state.counters["glyphs"] = static_cast<double>(glyphs.getVertexCount() / 6);
    edit->destroy();
}
BENCHMARK(BM_TextEditDrawWithSelection)
    ->Args({ 1, 0 })
    ->Args({ 1, 1 })
    ->Args({ 2, 0 })
    ->Args({ 2, 1 })
    ->ArgNames({ "engine", "changed" })
    ->Unit(benchmark::kMillisecond);

} // namespace
