// Style and layout files come from the data directory and the modules, which anyone can replace.
// Any style file must import or fail through the manager's error line, keeping the declarations
// before the failing one; any layout file must then build its widgets under the root or fail the
// same way, and what it built hangs under the root; the tree must lay itself out and draw. No
// crash, no read outside a node, however the declarations chain, repeat or name themselves, and
// whatever the properties ask for.
//
// Input: the style file, a NUL byte, the layout file (without a NUL, all of it is the layout).
// A bitmap font "fuzz" (the default) and an image "/sheet.png" are there to be named. The widget
// classes are those the engine registers for scripts: UIWidget, UITextEdit and the layouts.
//
// The markup's own script fields run in the program's Lua state; it has no os, io or module
// loader, and a count hook stops a chunk that runs on, so that no input reaches outside.
#include "framework/core/EventDispatcher.h"
#include "framework/luaengine/LuaInterface.h"
#include "framework/graphics/FontManager.h"
#include "framework/graphics/TextureManager.h"
#include "framework/ui/UIManager.h"
#include "framework/ui/UIWidget.h"
#include "framework/bindings/ClassBindings.h"

#include "support/FuzzDisplay.h"
#include "support/FuzzGlyphSheet.h"
#include "support/FuzzLog.h"
#include "support/FuzzWorkspace.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void check(bool holds)
{
    if (!holds)
        std::abort();
}

constexpr const char* kSandbox = "os = nil io = nil package = nil require = nil dofile = nil loadfile = nil\n"
                                 "jit.off()\n"
                                 "debug.sethook(function() error('the markup script runs on', 2) end, '', 1000000)\n";

void prepare(FuzzWorkspace& workspace)
{
    workspace.writeEncoded("/sheet.png", FuzzGlyphSheet::png());
    workspace.writeEncoded("/fuzz.ezx", "Font\n  name: fuzz\n  texture: sheet\n  height: 8\n  glyph-size: 6 8\n  space-width: 3\n");
    check(g_fonts.importFont("/fuzz.ezx"));
    g_fonts.setDefaultFont("fuzz");

    registerUIWidgetClass();
    registerUILayoutClasses();
    registerUITextEditClass();
    g_lua.loadChunk(kSandbox, "markup_fuzzer");
    g_lua.protectedCall(0, 0);
    // The toolkit goes before the Lua state closes (the Lua helper closes it at exit).
    std::atexit([] {
        g_ui.terminate();
        g_dispatcher.poll();
        g_fonts.clearFonts();
        g_textures.clearCache();
    });
}

bool underRoot(const UIWidgetPtr& widget)
{
    UIWidgetPtr at = widget;
    while (at && at != g_ui.getRootWidget())
        at = at->getParent();
    return at != nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!FuzzDisplay::open("markup_fuzzer"))
        return 0;
    static FuzzWorkspace workspace;
    static const bool prepared = (prepare(workspace), true);
    (void)prepared;

    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    workspace.writeEncoded("/styles.eux", split == std::string::npos ? std::string() : input.substr(0, split));
    workspace.writeEncoded("/layout.eux", split == std::string::npos ? input : input.substr(split + 1));

    g_ui.init();
    const UIWidgetPtr root = g_ui.getRootWidget();
    root->setRect(Rect(0, 0, 640, 480));
    g_ui.importStyle("/styles");
    const UIWidgetPtr main = g_ui.displayUI("/layout");
    check(!main || underRoot(main));

    // The layouts update on the dispatcher; drawing reads what they placed.
    g_dispatcher.poll();
    g_ui.render(Fw::BothPanes);

    g_ui.terminate();
    g_dispatcher.poll();
    g_lua.clearStack();
    g_lua.collectGarbage();
    // A file may name any image; the cache would keep every name it ever saw.
    g_textures.clearCache();
    FuzzLog::forget();
    return 0;
}
