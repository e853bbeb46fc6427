// One pass of a column and of a flowing grid over 2,000 children, forced by a change of the
// parent's width, each beside its floor: the same rectangles computed by a plain loop over the
// children's heights, with nothing stored in the widgets.
#include "framework/ui/UIGridLayout.h"
#include "framework/ui/UIVerticalLayout.h"
#include "framework/ui/UIWidget.h"

#include "UIBenchToolkit.h"
#include "common/FloorRatio.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kChildren = 2000;
constexpr int kSpacing = 2;
constexpr int kCell = 32;

int childHeight(int i) { return 10 + i % 7; }

// The children are built once outside the timing; the floor fills `rects` for the parent's
// width of the pass.
template <class Layout, class Configure, class Floor> void layoutPass(benchmark::State& state, Configure configure, Floor floor)
{
    UIBenchToolkit toolkit;
    const UIWidgetPtr parent(new UIWidget);
    parent->setRect(Rect(0, 0, 800, 600));
    const stdext::shared_object_ptr<Layout> layout(new Layout(parent));
    layout->disableUpdates();
    parent->setLayout(layout);
    configure(*layout);
    for (int i = 0; i < kChildren; ++i) {
        const UIWidgetPtr child(new UIWidget);
        child->setRect(Rect(0, 0, 20, childHeight(i)));
        parent->addChild(child);
    }
    layout->enableUpdates();
    layout->update();

    // A floor that computed other rectangles would be a floor of other work.
    std::vector<Rect> rects(kChildren);
    floor(800, rects);
    for (int i = 0; i < kChildren; ++i) {
        if (parent->getChildByIndex(i + 1)->getRect() != rects[static_cast<size_t>(i)]) {
            state.SkipWithError("the floor's rectangles are not the layout's");
            parent->destroy();
            return;
        }
    }
    int width = 800;
    FloorRatio ratio("pass");
    for (auto _ : state) {
        width = width == 800 ? 801 : 800;
        ratio.run(
            [&] {
                parent->resize(width, 600);
                benchmark::DoNotOptimize(parent->getChildren().back()->getRect());
            },
            [&] {
                floor(width, rects);
                benchmark::DoNotOptimize(rects.back());
            });
    }
    ratio.report(state, kChildren);
    state.SetItemsProcessed(state.iterations() * kChildren);
    parent->destroy();
    g_dispatcher.poll();
}

void BM_VerticalLayoutPass(benchmark::State& state)
{
    layoutPass<UIVerticalLayout>(
        state, [](UIVerticalLayout& l) { l.setSpacing(kSpacing); },
        [](int width, std::vector<Rect>& rects) {
            int y = 0;
            for (int i = 0; i < kChildren; ++i) {
                if (i > 0)
                    y += kSpacing;
                rects[static_cast<size_t>(i)] = Rect(0, y, width, childHeight(i));
                y += childHeight(i);
            }
        });
}
BENCHMARK(BM_VerticalLayoutPass)->Unit(benchmark::kMicrosecond);

void BM_GridLayoutPass(benchmark::State& state)
{
    layoutPass<UIGridLayout>(
        state,
        [](UIGridLayout& l) {
            l.setCellSize(Size(kCell, kCell));
            l.setCellSpacing(kSpacing);
            l.setFlow(true);
        },
        [](int width, std::vector<Rect>& rects) {
            const int columns = (width + kSpacing) / (kCell + kSpacing);
            for (int i = 0; i < kChildren; ++i)
                rects[static_cast<size_t>(i)] = Rect((i % columns) * (kCell + kSpacing), (i / columns) * (kCell + kSpacing), kCell, kCell);
        });
}
BENCHMARK(BM_GridLayoutPass)->Unit(benchmark::kMicrosecond);

} // namespace
