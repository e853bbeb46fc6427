#include "framework/ui/UIWidget.h"

#include "framework/core/EventDispatcher.h"
#include "framework/ksml/KSMLDocument.h"
#include "framework/ksml/KSMLNode.h"
#include "framework/luaengine/LuaInterface.h"
#include "framework/ui/UIManager.h"

#include "UIBenchToolkit.h"

#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

namespace {

using Toolkit = UIBenchToolkit;

KSMLNodePtr parseStyle(const std::string& text)
{
    std::istringstream in(text);
    return KSMLDocument::parse(in, "bench.ksml")->childAt(0);
}

// One hover change (in or out) on a button whose style has two state blocks, one computed entry
// among them: the state style is rebuilt, merged and applied, and the entry evaluated in Lua,
// each time the hover comes.
void BM_HoverRestyle(benchmark::State& state)
{
    Toolkit toolkit;
    const UIWidgetPtr button(new UIWidget);
    g_ui.getRootWidget()->addChild(button);
    button->setStyleFromNode(parseStyle("Button\n"
                                        "  color: white\n"
                                        "  size: 80 20\n"
                                        "  $hover\n"
                                        "    color: red\n"
                                        "    !text: 'O' .. 'K'\n"
                                        "    size: 82 22\n"
                                        "  $pressed\n"
                                        "    color: blue\n"));
    g_dispatcher.poll();
    bool hovered = false;
    for (auto _ : state) {
        hovered = !hovered;
        g_ui.updateHoveredWidget(hovered ? button : nullptr);
    }
    g_ui.updateHoveredWidget(nullptr);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HoverRestyle);

constexpr int kColumns = 40;
constexpr int kRowsPerColumn = 49;

// 2,000 widgets: 40 columns side by side across the root, each holding 49 rows stacked down it,
// every one placed by anchors on the parent or the previous sibling.
UIWidgetPtr buildTree()
{
    const UIWidgetPtr root = g_ui.getRootWidget();
    root->setRect(Rect(0, 0, 1600, 1000));
    for (int c = 0; c < kColumns; ++c) {
        const UIWidgetPtr column(new UIWidget);
        root->addChild(column);
        column->resize(40, 1000);
        column->addAnchor(Fw::AnchorTop, "parent", Fw::AnchorTop);
        column->addAnchor(Fw::AnchorBottom, "parent", Fw::AnchorBottom);
        column->addAnchor(Fw::AnchorLeft, c == 0 ? "parent" : "prev", c == 0 ? Fw::AnchorLeft : Fw::AnchorRight);
        for (int r = 0; r < kRowsPerColumn; ++r) {
            const UIWidgetPtr row(new UIWidget);
            column->addChild(row);
            row->resize(40, 20);
            row->setMargin(1);
            row->addAnchor(Fw::AnchorLeft, "parent", Fw::AnchorLeft);
            row->addAnchor(Fw::AnchorRight, "parent", Fw::AnchorRight);
            row->addAnchor(Fw::AnchorTop, r == 0 ? "parent" : "prev", r == 0 ? Fw::AnchorTop : Fw::AnchorBottom);
        }
    }
    g_dispatcher.poll();
    return root;
}

// The root resized, all anchors resolved again, and the coalesced geometry notices delivered.
void BM_AnchorLayoutAfterRootResize(benchmark::State& state)
{
    Toolkit toolkit;
    const UIWidgetPtr root = buildTree();
    bool wide = false;
    for (auto _ : state) {
        wide = !wide;
        root->resize(wide ? 1640 : 1600, wide ? 1040 : 1000);
        g_dispatcher.poll();
    }
    state.SetItemsProcessed(state.iterations() * (kColumns * (kRowsPerColumn + 1)));
}
BENCHMARK(BM_AnchorLayoutAfterRootResize)->Unit(benchmark::kMicrosecond);

void BM_PropagateOnMouseMove(benchmark::State& state)
{
    Toolkit toolkit;
    const UIWidgetPtr root = buildTree();
    int x = 0;
    for (auto _ : state) {
        x = (x + 37) % 1600;
        UIWidgetList list;
        root->propagateOnMouseMove(Point(x, 500), Point(1, 0), list);
        benchmark::DoNotOptimize(list.size());
    }
}
BENCHMARK(BM_PropagateOnMouseMove);

void BM_RecursiveGetChildByPos(benchmark::State& state)
{
    Toolkit toolkit;
    const UIWidgetPtr root = buildTree();
    int x = 0;
    for (auto _ : state) {
        x = (x + 37) % 1600;
        benchmark::DoNotOptimize(root->recursiveGetChildByPos(Point(x, 500), false));
    }
}
BENCHMARK(BM_RecursiveGetChildByPos);

} // namespace
