// One frame of a 2,000-widget tree of real widgets on a real GL context (Mesa under the display
// in $DISPLAY), through each painter engine: each widget a background, a nine-slice frame image,
// a label in the bitmap font or in DejaVu Sans (one in ten outlined) and a border. Unchanged,
// and after one widget's hover changes, which restyles it from its state block. Beside the same
// quads drawn straight through the painter from buffers made once.
#include "framework/core/EventDispatcher.h"
#include "framework/ksml/KSMLDocument.h"
#include "framework/ksml/KSMLNode.h"
#include "framework/graphics/BitmapFont.h"
#include "framework/graphics/CoordsBuffer.h"
#include "framework/graphics/Painter.h"
#include "framework/graphics/Texture.h"
#include "framework/graphics/TtfFont.h"
#include "framework/ui/UIManager.h"
#include "framework/ui/UIWidget.h"

#include "UIBenchFrameTexture.h"
#include "UIGlFontBenchSession.h"
#include "common/FloorRatio.h"

#include <benchmark/benchmark.h>

#include <GL/glew.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kColumns = 40;
constexpr int kRows = 50;
constexpr int kWidgets = kColumns * kRows;
// The widget whose hover changes, somewhere in the middle of the tree.
constexpr int kHovered = 1020;
const Size kTarget(1600, 1000);
const Color kOutline(0.0f, 0.0f, 0.0f, 1.0f);

const char* const kLabelStyle = "Label\n"
                                "  background-color: #203040\n"
                                "  border-width: 1\n"
                                "  border-color: #c0c0c0\n"
                                "  image-source: frame\n"
                                "  image-border: 4\n"
                                "  color: #ffffff\n"
                                "  text-align: center\n"
                                "  $hover\n"
                                "    background-color: #604020\n"
                                "    color: #ffff00\n";

// 2,000 labels of 38 x 18 in a grid over the root: even ones in the bitmap font, odd ones in
// DejaVu Sans at 12 pixels, every tenth outlined one pixel wide.
UIWidgetPtr buildTree()
{
    const UIWidgetPtr root = g_ui.getRootWidget();
    root->setRect(Rect(Point(0, 0), kTarget));
    std::istringstream style(kLabelStyle);
    const KSMLNodePtr styleNode = KSMLDocument::parse(style, "/ui/bench.ksml")->childAt(0);
    for (int i = 0; i < kWidgets; ++i) {
        const UIWidgetPtr w(new UIWidget);
        root->addChild(w);
        w->setRect(Rect((i % kColumns) * 40, (i / kColumns) * 20, 38, 18));
        w->setStyleFromNode(styleNode);
        if (i % 2 == 0) {
            w->setFont("bench");
        } else {
            w->setTtfFontSize(12);
            w->setTtfFont("DejaVu");
        }
        if (i % 10 == 0) {
            w->setTextOutlineWidth(1);
            w->setTextOutlineColor(kOutline);
        }
        w->setText(std::to_string(i));
    }
    g_dispatcher.poll();
    return root;
}

// What one widget draws, in its order: a filled rectangle or textured quads in one colour.
struct FloorStep {
    Color color;
    Rect fill;
    CoordsBuffer coords;
    TexturePtr texture;
};

// The offsets of the label's layers: the one-pixel outline's ring, then the text itself.
std::vector<Point> textOffsets(const UIWidget& w)
{
    std::vector<Point> offsets;
    if (w.getTextOutlineWidth() > 0) {
        for (int y = -1; y <= 1; ++y) {
            for (int x = -1; x <= 1; ++x) {
                if (x != 0 || y != 0)
                    offsets.emplace_back(x, y);
            }
        }
    }
    offsets.emplace_back(0, 0);
    return offsets;
}

void addFloorSteps(std::vector<FloorStep>& steps, const UIWidgetPtr& w)
{
    const Rect r = w->getRect();
    steps.push_back({ w->getBackgroundColor(), r, {}, nullptr });

    FloorStep& image = steps.emplace_back(FloorStep { w->getImageColor(), Rect(), {}, w->getImageTexture() });
    w->buildImageCoords(image.coords, r, image.texture->getSize());

    const Rect textArea(r.topLeft() + w->getTextOffset(), r.bottomRight());
    for (const Point& offset : textOffsets(*w)) {
        const bool outline = offset != Point();
        FloorStep& text = steps.emplace_back(FloorStep { outline ? kOutline : w->getColor(), Rect(), {}, nullptr });
        const Rect area(textArea.topLeft() + offset, textArea.bottomRight() + offset);
        if (w->isDrawingTtf()) {
            text.texture = w->getTtfFont()->getGlyphAtlas(w->getTtfFontSize())->texture;
            w->getTtfFont()->drawText(text.coords, w->getDrawText(), area, w->getTtfFontSize(), w->getTextAlign());
        } else {
            text.texture = w->getBitmapFont()->getTexture();
            w->getBitmapFont()->fillTextCoords(text.coords, w->getDrawText(), area, w->getTextAlign());
        }
    }

    // Top, right, bottom and left, one pixel wide.
    for (const Rect& strip : { Rect(r.topLeft(), Point(r.right(), r.top())), Rect(Point(r.right(), r.top()), r.bottomRight()),
             Rect(Point(r.left(), r.bottom()), r.bottomRight()), Rect(r.topLeft(), Point(r.left(), r.bottom())) })
        steps.push_back({ w->getBorderTopColor(), strip, {}, nullptr });
}

void drawFloor(std::vector<FloorStep>& steps)
{
    for (FloorStep& step : steps) {
        g_painter->setColor(step.color);
        if (step.texture)
            g_painter->drawTextureCoords(step.coords, step.texture);
        else
            g_painter->drawFilledRect(step.fill);
    }
}

// The target's pixels after a frame drawn by `draw` on black.
template <class Draw> std::vector<uint8_t> framePixels(Draw&& draw)
{
    g_painter->clear(Color(0.0f, 0.0f, 0.0f));
    draw();
    std::vector<uint8_t> pixels(static_cast<size_t>(kTarget.width() * kTarget.height() * 4));
    glReadPixels(0, 0, kTarget.width(), kTarget.height(), GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

void BM_WidgetTreeFrame(benchmark::State& state)
{
    UIGlFontBenchSession session(kTarget, true);
    if (!session.open(state))
        return;
    writeBenchFrameTexture(session.data());
    const bool hoverChanges = state.range(1) != 0;
    const UIWidgetPtr root = buildTree();
    // Lays the tree out and warms whatever the widgets keep from frame to frame.
    g_ui.render(Fw::ForegroundPane);
    glFinish();

    std::vector<FloorStep> steps;
    for (int i = 0; i < kWidgets; ++i)
        addFloorSteps(steps, root->getChildByIndex(i + 1));
    int quads = 0;
    for (const FloorStep& step : steps)
        quads += step.texture ? step.coords.getVertexCount() / 6 : 1;

    // A floor that drew another picture would be a floor of other work.
    if (framePixels([] { g_ui.render(Fw::ForegroundPane); }) != framePixels([&] { drawFloor(steps); })) {
        state.SkipWithError("the floor's quads do not draw the tree's frame");
        root->destroyChildren();
        return;
    }

    const UIWidgetPtr hovered = root->getChildByIndex(kHovered + 1);
    bool hover = false;
    FloorRatio ratio("frame", FloorRatio::Timing::Wall);
    for (auto _ : state) {
        ratio.run(
            [&] {
                if (hoverChanges) {
                    hover = !hover;
                    g_ui.updateHoveredWidget(hover ? hovered : nullptr);
                }
                g_painter->clear(Color(0.0f, 0.0f, 0.0f));
                g_ui.render(Fw::ForegroundPane);
                glFinish();
            },
            [&] {
                g_painter->clear(Color(0.0f, 0.0f, 0.0f));
                drawFloor(steps);
                glFinish();
            });
    }
    g_ui.updateHoveredWidget(nullptr);
    ratio.report(state, kWidgets);
    state.counters["quads_per_frame"] = quads;
    state.SetItemsProcessed(state.iterations() * kWidgets);
    root->destroyChildren();
}
BENCHMARK(BM_WidgetTreeFrame)
    ->Args({ 1, 0 })
    ->Args({ 1, 1 })
    ->Args({ 2, 0 })
    ->Args({ 2, 1 })
    ->ArgNames({ "engine", "hover_changes" })
    ->Unit(benchmark::kMillisecond);

} // namespace
