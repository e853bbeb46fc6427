#include "framework/ksml/KSMLDocument.h"
#include "framework/ksml/KSMLNode.h"
#include "framework/graphics/CoordsBuffer.h"
#include "framework/graphics/Painter.h"
#include "framework/graphics/Texture.h"
#include "framework/graphics/TextureManager.h"
#include "framework/ui/UIManager.h"
#include "framework/ui/UIWidget.h"

#include "UIBenchFrameTexture.h"
#include "UIGlBenchSession.h"
#include "common/FloorRatio.h"
#include "fonts/BenchDataDir.h"

#include <benchmark/benchmark.h>

#include <GL/glew.h>

#include <sstream>
#include <vector>

namespace {

constexpr int kColumns = 40;
constexpr int kRows = 50;
constexpr int kWidgets = kColumns * kRows;
const Size kTarget(1600, 1000);

// The frame texture in a data directory of the benchmark's own.
class FrameData {
public:
    FrameData() { writeBenchFrameTexture(m_data); }

private:
    BenchDataDir m_data;
};

// 2,000 widgets of 38 x 18 in a grid over the root, each a nine-slice of the frame with
// borders 4 set by its style, as window frames and buttons are drawn.
UIWidgetPtr buildTree()
{
    const UIWidgetPtr root = g_ui.getRootWidget();
    root->setRect(Rect(Point(0, 0), kTarget));
    std::istringstream style("Frame\n  image-source: frame\n  image-border: 4\n");
    const KSMLNodePtr styleNode = KSMLDocument::parse(style, "/ui/bench.ksml")->childAt(0);
    for (int i = 0; i < kWidgets; ++i) {
        const UIWidgetPtr w(new UIWidget);
        root->addChild(w);
        w->setRect(Rect((i % kColumns) * 40, (i / kColumns) * 20, 38, 18));
        w->applyStyle(styleNode);
    }
    return root;
}

// One frame of the tree through the widgets' draw, beside the same quads drawn by the painter
// from buffers made once: what the widget layer adds to the nine-slice drawing it caches.
void BM_NineSliceTreeFrame(benchmark::State& state)
{
    UIGlBenchSession session(kTarget);
    if (!session.open(state))
        return;
    FrameData data;
    const UIWidgetPtr root = buildTree();
    const TexturePtr texture = root->getFirstChild()->getImageTexture();
    std::vector<CoordsBuffer> direct(kWidgets);
    int quads = 0;
    for (int i = 0; i < kWidgets; ++i) {
        const UIWidgetPtr& w = root->getChildByIndex(i + 1);
        w->buildImageCoords(direct[static_cast<size_t>(i)], w->getRect(), texture->getSize());
        quads += direct[static_cast<size_t>(i)].getVertexCount() / 6;
    }
    // Warms the widgets' caches and the scaling passes their styles left due.
    root->draw(root->getRect(), Fw::ForegroundPane);
    glFinish();

    FloorRatio ratio("frame", FloorRatio::Timing::Wall);
    for (auto _ : state) {
        ratio.run(
            [&] {
                g_painter->clear(Color(0.0f, 0.0f, 0.0f));
                root->draw(root->getRect(), Fw::ForegroundPane);
                glFinish();
            },
            [&] {
                g_painter->clear(Color(0.0f, 0.0f, 0.0f));
                for (CoordsBuffer& coords : direct) {
                    g_painter->setColor(Color(1.0f, 1.0f, 1.0f));
                    g_painter->drawTextureCoords(coords, texture);
                }
                glFinish();
            });
    }
    ratio.report(state, kWidgets);
    state.counters["quads_per_frame"] = quads;
    state.SetItemsProcessed(state.iterations() * kWidgets);
    root->destroyChildren();
}
BENCHMARK(BM_NineSliceTreeFrame)->Arg(1)->Arg(2)->ArgName("engine")->Unit(benchmark::kMillisecond);

} // namespace
