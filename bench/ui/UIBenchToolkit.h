#pragma once

#include "framework/core/EventDispatcher.h"
#include "framework/luaengine/LuaInterface.h"
#include "framework/ui/UIManager.h"

// A real Lua state and g_ui for the run of one benchmark.
class UIBenchToolkit {
public:
    UIBenchToolkit()
    {
        g_lua.init();
        g_lua.declareClass("UIWidget", "LuaObject");
        g_ui.init();
    }
    ~UIBenchToolkit()
    {
        g_ui.terminate();
        g_dispatcher.poll();
        g_lua.clearStack();
        g_lua.terminate();
    }
    UIBenchToolkit(const UIBenchToolkit&) = delete;
    UIBenchToolkit& operator=(const UIBenchToolkit&) = delete;
};
