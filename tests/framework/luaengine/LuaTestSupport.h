#pragma once

#include "framework/luaengine/LuaException.h"
#include "framework/luaengine/LuaInterface.h"
#include "framework/luaengine/LuaObject.h"
#include "framework/luaengine/LuaTestBindings.h"
#include "framework/luaengine/luavaluecasts.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace embr::test {

// Every test gets a fresh Lua state; closing it checks that no object or function reference of
// the engine is left behind.
class LuaFixture : public ::testing::Test {
protected:
    void SetUp() override { g_lua.init(); }
    void TearDown() override
    {
        g_lua.clearStack();
        g_lua.terminate();
    }

    // Runs a chunk in a protected call, discarding its results.
    void run(const std::string& code, const std::string& chunkName = "=test")
    {
        g_lua.loadChunk(code, chunkName);
        g_lua.protectedCall(0, 0);
    }

    template <class T> T eval(const std::string& expression)
    {
        g_lua.evalExpression(expression);
        return g_lua.popAs<T>();
    }

    // The error text of a chunk that must fail inside a protected call.
    std::string failure(const std::string& code)
    {
        try {
            run(code);
        } catch (const LuaException& e) {
            return e.what();
        }
        ADD_FAILURE() << "the chunk did not fail: " << code;
        return std::string();
    }
};

inline int count(const std::string& text, const std::string& needle)
{
    int n = 0;
    for (size_t pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + needle.size()))
        ++n;
    return n;
}

} // namespace embr::test
