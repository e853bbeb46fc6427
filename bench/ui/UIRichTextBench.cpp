// Rich text laid out in a wrapped label: a chat console taking 1,000 coloured lines one at a time
// and then a new width, the game's chat appending 1,000 plain lines, and one over-long word
// hyphenated at two line widths. Each beside the
// font's own plain word wrapping as its floor, which measures every word too but keeps no
// segments: of each new line alone for the console (the label lays its whole text out again on
// every line), of the same word for the word.
#include "framework/graphics/BitmapFont.h"
#include "framework/ui/UIWidget.h"

#include "UIBenchFont.h"
#include "UIBenchToolkit.h"
#include "common/FloorRatio.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

UIWidgetPtr wrappedLabel(const BitmapFontPtr& font, int width)
{
    UIWidgetPtr label(new UIWidget);
    label->setRect(Rect(0, 0, width, 400));
    label->setBitmapFont(font);
    label->setTextWrap(true);
    return label;
}

// Chat lines as the console writes them: a coloured speaker, then the message.
std::vector<std::string> chatLines(int count)
{
    static const char* const kColours[] = { "#f0f000", "#00ff00", "#ff8000", "#a0a0ff" };
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) {
        lines.push_back(std::string("{") + kColours[i % 4] + ", Player" + std::to_string(i % 17)
            + ":} {#ffffff, meet me at the bridge north of town in " + std::to_string(i) + " minutes, bring potions}\n");
    }
    return lines;
}

// The text the markup leaves, for the floor.
std::string plainOf(const std::string& markup)
{
    std::string plain;
    bool inGroup = false;
    size_t partStart = 0;
    for (size_t i = 0; i < markup.size(); ++i) {
        const char c = markup[i];
        if (c == '{') {
            inGroup = true;
            partStart = plain.size();
        } else if (c == '}') {
            inGroup = false;
        } else if (inGroup && c == ',') {
            plain.resize(partStart);
        } else {
            plain += c;
        }
    }
    return plain;
}

void BM_ChatLinesAppendedThenResized(benchmark::State& state)
{
    UIBenchToolkit toolkit;
    const BitmapFontPtr font = benchFont();
    const std::vector<std::string> lines = chatLines(1000);
    std::vector<std::string> plainLines;
    for (const std::string& line : lines)
        plainLines.push_back(plainOf(line));
    FloorRatio ratio;
    for (auto _ : state) {
        ratio.run(
            [&] {
                const UIWidgetPtr console = wrappedLabel(font, 300);
                std::string text;
                for (const std::string& line : lines) {
                    text += line;
                    console->setText(text, true, true);
                }
                console->setWidth(200);
                g_dispatcher.poll();
                benchmark::DoNotOptimize(console->getDrawText().size());
                console->destroy();
            },
            [&] {
                // What a console that lays out only the new line would pay: each line wrapped
                // once, and the whole text once more at the new width.
                size_t total = 0;
                std::string text;
                for (const std::string& line : plainLines) {
                    text += line;
                    total += font->wrapText(line, 300).size();
                }
                total += font->wrapText(text, 200).size();
                benchmark::DoNotOptimize(total);
            });
    }
    ratio.report(state, 1000.0);
}
BENCHMARK(BM_ChatLinesAppendedThenResized)->Unit(benchmark::kMillisecond)->Iterations(3);

// The game's chat as it takes server text: 1,000 plain lines appended to a wrapped label that
// keeps the newest 100, then a new width. The floor wraps each line once, as it comes, and the
// kept lines once more at the new width.
void BM_ChatLinesAppendedKeepingTheNewest100(benchmark::State& state)
{
    constexpr int kKept = 100;
    UIBenchToolkit toolkit;
    const BitmapFontPtr font = benchFont();
    std::vector<std::string> lines;
    for (const std::string& line : chatLines(1000)) {
        std::string plain = plainOf(line);
        plain.pop_back();
        lines.push_back(std::move(plain));
    }
    FloorRatio ratio;
    for (auto _ : state) {
        ratio.run(
            [&] {
                const UIWidgetPtr chat = wrappedLabel(font, 300);
                for (const std::string& line : lines)
                    chat->appendTextLine(line, kKept);
                chat->setWidth(200);
                g_dispatcher.poll();
                benchmark::DoNotOptimize(chat->getDrawText().size());
                chat->destroy();
            },
            [&] {
                size_t total = 0;
                for (const std::string& line : lines)
                    total += font->wrapText(line, 300).size();
                std::string kept;
                for (size_t i = lines.size() - kKept; i < lines.size(); ++i) {
                    if (!kept.empty())
                        kept += '\n';
                    kept += lines[i];
                }
                total += font->wrapText(kept, 200).size();
                benchmark::DoNotOptimize(total);
            });
    }
    ratio.report(state, 1000.0);
}
BENCHMARK(BM_ChatLinesAppendedKeepingTheNewest100)->Unit(benchmark::kMillisecond);

// One word of 500 glyphs (3,500 pixels): at 50 pixels it becomes 72 short pieces, at 3,000 one
// long piece and its rest, where measuring after every character cost the most.
void BM_LongWordHyphenated(benchmark::State& state)
{
    UIBenchToolkit toolkit;
    const BitmapFontPtr font = benchFont();
    const int width = static_cast<int>(state.range(0));
    const std::string word(500, 'w');
    const std::string markup = "{#ff0000, " + word + "}";
    const UIWidgetPtr label = wrappedLabel(font, width);
    FloorRatio ratio;
    for (auto _ : state) {
        ratio.run(
            [&] {
                label->setText(markup, true, true);
                benchmark::DoNotOptimize(label->getDrawText().size());
                label->setText(std::string(), true, false);
            },
            [&] { benchmark::DoNotOptimize(font->wrapText(word, width).size()); });
    }
    ratio.report(state, 1.0);
    label->destroy();
    g_dispatcher.poll();
}
BENCHMARK(BM_LongWordHyphenated)->Arg(50)->Arg(3000)->Unit(benchmark::kMicrosecond);

} // namespace
