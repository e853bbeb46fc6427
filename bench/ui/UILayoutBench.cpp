#include "framework/ui/UIGridLayout.h"
#include "framework/ui/UIVerticalLayout.h"
#include "framework/ui/UIWidget.h"

#include "UIBenchToolkit.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kChildren = 2000;

// One pass of a layout over 2,000 children, forced by a change of the parent's width; the
// children are built once outside the timing.
template <class Layout> void layoutPass(benchmark::State& state, void (*configure)(Layout&))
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
        child->setRect(Rect(0, 0, 20, 10 + i % 7));
        parent->addChild(child);
    }
    layout->enableUpdates();
    layout->update();
    int width = 800;
    for (auto _ : state) {
        width = width == 800 ? 801 : 800;
        parent->resize(width, 600);
        benchmark::DoNotOptimize(parent->getChildren().back()->getRect());
    }
    state.SetItemsProcessed(state.iterations() * kChildren);
    parent->destroy();
    g_dispatcher.poll();
}

void BM_VerticalLayoutPass(benchmark::State& state)
{
    layoutPass<UIVerticalLayout>(state, [](UIVerticalLayout& l) { l.setSpacing(2); });
}
BENCHMARK(BM_VerticalLayoutPass)->Unit(benchmark::kMicrosecond);

void BM_GridLayoutPass(benchmark::State& state)
{
    layoutPass<UIGridLayout>(state, [](UIGridLayout& l) {
        l.setCellSize(Size(32, 32));
        l.setCellSpacing(2);
        l.setFlow(true);
    });
}
BENCHMARK(BM_GridLayoutPass)->Unit(benchmark::kMicrosecond);

} // namespace
