// Linked as objects into the programs whose loaders announce themselves to scripts: a Lua state
// opened before the first input and closed at exit, as the client closes it.
#include "framework/luaengine/LuaInterface.h"

#include "support/FuzzLog.h"

#include <cstdlib>

// The state's native functions live in userdata that LuaJIT maps itself and the leak checker
// does not scan: between inputs they would look lost.
extern "C" const char* __lsan_default_suppressions() { return "leak:LuaInterface::pushCppCallable\n"; }

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzLog::silence();
    g_lua.init();
    std::atexit([] { g_lua.terminate(); });
    return 0;
}
