// One keystroke on a long text: a multi-line, wrapped text edit of 10,000 bytes lays its whole
// text out again on every edit. Typing a character and taking it back with Backspace at the end
// and in the middle, beside the font's own wrapping and glyph positions of the same text as the
// floor (the part of the layout no edit can skip); and getTextPos over points down the whole
// text, as a mouse selection asks on every move, beside a plain scan of the glyph rectangles.
#include "framework/ui/UITextEdit.h"

#include "framework/luaengine/LuaInterface.h"
#include "framework/graphics/BitmapFont.h"

#include "UIBenchFont.h"
#include "UIBenchToolkit.h"
#include "UITextEditBenchText.h"
#include "common/FloorRatio.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr int kEditWidth = 600;

UITextEditPtr longEdit(const BitmapFontPtr& font)
{
    UITextEditPtr edit(new UITextEdit);
    g_lua.declareClass(edit->getClassName(), "UIWidget");
    edit->setRect(Rect(0, 0, kEditWidth, 3000));
    edit->setBitmapFont(font);
    edit->setMultiline(true);
    edit->setTextWrap(true);
    edit->setText(textEditBenchText());
    return edit;
}

// The floor of one keystroke: the font's wrapping and glyph positions of the text.
int layoutFloor(const BitmapFontPtr& font, const std::string& text)
{
    const std::string wrapped = font->wrapText(text, kEditWidth);
    Size box;
    return static_cast<int>(font->computeGlyphPositions(wrapped, Fw::AlignTopLeft, &box).size()) + box.height();
}

void BM_TextEditKeystroke(benchmark::State& state)
{
    UIBenchToolkit toolkit;
    const BitmapFontPtr font = benchFont();
    const UITextEditPtr edit = longEdit(font);
    const bool atEnd = state.range(0) == 0;
    const int cursor = atEnd ? -1 : 5000;
    std::string text = edit->getText();

    FloorRatio ratio("keystroke");
    for (auto _ : state) {
        ratio.run(
            [&] {
                edit->setCursorPos(cursor);
                edit->appendText("x");
                edit->removeCharacter(false);
            },
            [&] {
                text.insert(atEnd ? text.size() : 5000, 1, 'x');
                benchmark::DoNotOptimize(layoutFloor(font, text));
                text.erase(atEnd ? text.size() - 1 : 5000, 1);
                benchmark::DoNotOptimize(layoutFloor(font, text));
            });
    }
    // A run is two keystrokes: the character and the Backspace that takes it back.
    ratio.report(state, 2.0);
    state.counters["bytes"] = static_cast<double>(edit->getText().size());
    edit->destroy();
}
BENCHMARK(BM_TextEditKeystroke)->Arg(0)->Arg(1)->ArgName("middle")->Unit(benchmark::kMillisecond);

void BM_TextEditGetTextPos(benchmark::State& state)
{
    UIBenchToolkit toolkit;
    const BitmapFontPtr font = benchFont();
    const UITextEditPtr edit = longEdit(font);
    const std::vector<Rect>& glyphs = edit->getGlyphsCoords();
    const int length = static_cast<int>(edit->getText().size());
    // A point on every line at three places across it, as a drag down the text passes them.
    std::vector<Point> points;
    for (int y = 8; y < edit->getTextTotalSize().height(); y += 16) {
        for (int x : { 3, kEditWidth / 2, kEditWidth - 3 })
            points.emplace_back(x, y);
    }

    FloorRatio ratio("getTextPos");
    for (auto _ : state) {
        ratio.run(
            [&] {
                for (const Point& p : points)
                    benchmark::DoNotOptimize(edit->getTextPos(p));
            },
            [&] {
                for (const Point& p : points) {
                    int found = -1;
                    for (int i = 0; i < length && found < 0; ++i) {
                        const Rect& r = glyphs[static_cast<size_t>(i)];
                        if (p.x >= r.left() && p.x <= r.right() && p.y >= r.top() && p.y <= r.bottom())
                            found = i;
                    }
                    benchmark::DoNotOptimize(found);
                }
            });
    }
    ratio.report(state, static_cast<double>(points.size()));
    state.counters["points"] = static_cast<double>(points.size());
    edit->destroy();
}
BENCHMARK(BM_TextEditGetTextPos)->Unit(benchmark::kMillisecond);

} // namespace
