// The UI manager's render of a 2,000-widget tree of plain widgets, each a filled rectangle of its
// background colour, through each painter engine on a real GL context (Mesa under the display in
// $DISPLAY): the tree walk with its clipping and state per widget, beside the same rectangles
// drawn straight through the painter.
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Painter.h"
#include "framework/ui/UIManager.h"
#include "framework/ui/UIWidget.h"

#include "UIGlBenchSession.h"
#include "common/FloorRatio.h"

#include <benchmark/benchmark.h>

#include <GL/glew.h>

#include <vector>

namespace {

constexpr int kColumns = 40;
constexpr int kRows = 50;
constexpr int kWidgets = kColumns * kRows;
const Size kTarget(1600, 1000);

Color colourOf(int i) { return Color(static_cast<uint8_t>(i * 37), static_cast<uint8_t>(i * 11), static_cast<uint8_t>(i * 5), 255); }

// 2,000 widgets of 38 x 18 in a grid over the root, every one in its own colour.
void buildTree(const UIWidgetPtr& root)
{
    root->setRect(Rect(Point(0, 0), kTarget));
    for (int i = 0; i < kWidgets; ++i) {
        const UIWidgetPtr w(new UIWidget);
        root->addChild(w);
        w->setRect(Rect((i % kColumns) * 40, (i / kColumns) * 20, 38, 18));
        w->setBackgroundColor(colourOf(i));
    }
}

void BM_RenderPlainTreeBesideFilledRects(benchmark::State& state)
{
    UIGlBenchSession session(kTarget);
    if (!session.open(state))
        return;
    const UIWidgetPtr root = g_ui.getRootWidget();
    buildTree(root);
    std::vector<Rect> rects;
    rects.reserve(kWidgets);
    for (int i = 0; i < kWidgets; ++i)
        rects.push_back(root->getChildByIndex(i + 1)->getRect());
    // Lays the tree out and warms whatever the widgets keep from frame to frame.
    g_ui.render(Fw::ForegroundPane);
    glFinish();

    FloorRatio ratio("frame", FloorRatio::Timing::Wall);
    for (auto _ : state) {
        ratio.run(
            [&] {
                g_painter->clear(Color(0.0f, 0.0f, 0.0f));
                g_ui.render(Fw::ForegroundPane);
                glFinish();
            },
            [&] {
                g_painter->clear(Color(0.0f, 0.0f, 0.0f));
                for (int i = 0; i < kWidgets; ++i) {
                    g_painter->setColor(colourOf(i));
                    g_painter->drawFilledRect(rects[static_cast<size_t>(i)]);
                }
                glFinish();
            });
    }
    ratio.report(state, kWidgets);
    state.SetItemsProcessed(state.iterations() * kWidgets);
    root->destroyChildren();
}
BENCHMARK(BM_RenderPlainTreeBesideFilledRects)->Arg(1)->Arg(2)->ArgName("engine")->Unit(benchmark::kMillisecond);

} // namespace
