#include "framework/ui/UIManager.h"

#include "framework/core/DataFileKeys.h"
#include "framework/core/EventDispatcher.h"
#include "framework/core/InputEvent.h"
#include "framework/core/ResourceManager.h"
#include "framework/ksml/KSMLDocument.h"
#include "framework/ksml/KSMLNode.h"
#include "framework/luaengine/LuaInterface.h"
#include "framework/platform/PlatformWindow.h"
#include "framework/ui/UIWidget.h"

#include "UIBenchToolkit.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// The toolkit with a Lua `create` for the widget class and a data directory of its own.
class CreationToolkit : public UIBenchToolkit {
public:
    CreationToolkit()
        : m_dir(std::filesystem::temp_directory_path() / ("embr-ui-bench-" + std::to_string(::getpid())))
    {
        std::filesystem::create_directories(m_dir);
        g_resources.init(nullptr);
        DataFileKeys::install();
        g_resources.setWriteDir(m_dir.string());
        g_resources.addSearchPath(m_dir.string());
        g_lua.setTableFunction("UIWidget", "create", [](LuaInterface* lua) {
            lua->pushLuaObject(UIWidgetPtr(new UIWidget));
            return 1;
        });
    }
    ~CreationToolkit()
    {
        g_resources.terminate();
        std::filesystem::remove_all(m_dir);
    }

private:
    std::filesystem::path m_dir;
};

void declare(const std::string& text)
{
    std::istringstream in(text);
    for (const KSMLNodePtr& node : KSMLDocument::parse(in, "bench.eux")->children())
        g_ui.importStyleFromKSML(node);
}

// A style with three children and one computed entry: four Lua creates, four style
// applications and the entry evaluated, per created tree.
void BM_CreateWidgetWithChildren(benchmark::State& state)
{
    CreationToolkit toolkit;
    declare("Dialog < UIWidget\n"
            "  !opacity: 0.5 + 0.5\n"
            "  UIWidget\n    id: a\n"
            "  UIWidget\n    id: b\n"
            "  UIWidget\n    id: c\n");
    for (auto _ : state) {
        const UIWidgetPtr w = g_ui.createWidget("Dialog", nullptr);
        w->destroy();
    }
    state.SetItemsProcessed(state.iterations() * 4);
    state.SetLabel("items = widgets");
}

// A layout file of a list with 100 rows, read, parsed and built.
void BM_LoadUIList(benchmark::State& state)
{
    CreationToolkit toolkit;
    std::string text = "Row < UIWidget\n  height: 20\nUIWidget\n  id: list\n";
    for (int i = 0; i < 100; ++i)
        text += "  Row\n    id: row" + std::to_string(i) + "\n";
    g_resources.writeEncodedFileContents("/list.eux", text);
    for (auto _ : state) {
        const UIWidgetPtr w = g_ui.loadUI("/list", nullptr);
        if (!w) {
            state.SkipWithError("the list did not load");
            return;
        }
        w->destroy();
    }
    state.SetItemsProcessed(state.iterations() * 101);
    state.SetLabel("items = widgets");
}

// Ten nested levels of 200 widgets each: one container holding the next level and 199 leaves.
void buildDeepTree()
{
    UIWidgetPtr parent = g_ui.getRootWidget();
    parent->setRect(Rect(0, 0, 4000, 4000));
    for (int level = 0; level < 10; ++level) {
        const UIWidgetPtr container(new UIWidget);
        parent->addChild(container);
        container->setRect(Rect(level, level, 4000 - 2 * level, 4000 - 2 * level));
        for (int i = 0; i < 199; ++i) {
            const UIWidgetPtr leaf(new UIWidget);
            container->addChild(leaf);
            leaf->setRect(Rect(100 + (i % 20) * 40, level * 400 + (i / 20) * 40, 30, 30));
        }
        parent = container;
    }
    g_dispatcher.poll();
}

// The hover reads the window's pointer: moved as the platform moves it.
struct PointerMover : PlatformWindow {
    static void moveTo(const Point& pos)
    {
        (g_window.*(&PointerMover::processSizeChange))(SizeChange::Restored, Size(4000, 4000));
        (g_window.*(&PointerMover::processMouseMove))(pos);
    }
};

// One move event over the 2,000-widget tree with the immediate hover update, the pointer over
// leaves of the deepest level; range(0) set: the hover changes between two leaves at every move.
void BM_MouseMoveDispatch(benchmark::State& state)
{
    UIBenchToolkit toolkit;
    buildDeepTree();
    const bool changing = state.range(0) != 0;
    InputEvent event(Fw::MouseMoveInputEvent);
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        event.mousePos = flip ? Point(110, 3610) : (changing ? Point(150, 3610) : Point(112, 3612));
        PointerMover::moveTo(event.mousePos);
        g_ui.inputEvent(event);
    }
    if (!g_ui.getHoveredWidget() || g_ui.getHoveredWidget()->getParent() == g_ui.getRootWidget())
        state.SkipWithError("the pointer never reached the deepest leaves");
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_CreateWidgetWithChildren);
BENCHMARK(BM_LoadUIList);
BENCHMARK(BM_MouseMoveDispatch)->Arg(0)->Arg(1)->ArgName("hoverChanging");
