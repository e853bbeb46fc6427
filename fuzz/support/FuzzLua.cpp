#include "support/FuzzLua.h"

#include "framework/luaengine/LuaInterface.h"

#include <cstdlib>

extern "C" const char* __lsan_default_suppressions() { return "leak:LuaInterface::pushCppCallable\n"; }

void FuzzLua::start()
{
    g_lua.init();
    std::atexit([] { g_lua.terminate(); });
}
