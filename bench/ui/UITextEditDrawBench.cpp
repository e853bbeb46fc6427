// The 10,000-byte wrapped multi-line text edit drawn once with a selection of half its text on a
// real GL context (Mesa under the display in $DISPLAY), through each painter engine: after a
// selection change, which rebuilds the glyph and selection quads, and again unchanged. Beside
// the same quads drawn by the painter from buffers made once.
#include "framework/luaengine/LuaInterface.h"
#include "framework/graphics/CoordsBuffer.h"
#include "framework/graphics/Painter.h"
#include "framework/ui/UIManager.h"
#include "framework/ui/UITextEdit.h"

#include "UIGlFontBenchSession.h"
#include "UITextEditBenchText.h"
#include "common/FloorRatio.h"

#include <benchmark/benchmark.h>

#include <GL/glew.h>

#include <string>
#include <vector>

namespace {

const Size kTarget(1280, 1024);

void BM_TextEditDrawWithSelection(benchmark::State& state)
{
    UIGlFontBenchSession session(kTarget);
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
