#pragma once

#include "framework/core/ConfigManager.h"
#include "framework/core/DataFileKeys.h"
#include "framework/core/ModuleManager.h"
#include "framework/core/ResourceManager.h"
#include "framework/luaengine/LuaException.h"
#include "framework/luaengine/LuaInterface.h"
#include "framework/luaengine/luavaluecasts.h"

#include "support/DataDirFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace embr::test {

// A fresh Lua state over a fresh data directory (see DataDirFixture). The managers are emptied
// before the state closes.
class LuaVfsFixture : public DataDirFixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(DataDirFixture::SetUp());
        g_lua.init();
    }

    void TearDown() override
    {
        g_modules.clear();
        g_configs.terminate();
        g_configs.setMessageBox({});
        g_lua.clearStack();
        g_lua.terminate();
        DataDirFixture::TearDown();
    }

    // "/<name>/<name>.egx" holding a "Module" node with the name and the given lines, which are
    // indented under it here.
    void descriptor(const std::string& name, const std::string& lines = "")
    {
        std::string text = "Module\n  name: " + name + "\n";
        size_t start = 0;
        while (start < lines.size()) {
            size_t end = lines.find('\n', start);
            if (end == std::string::npos)
                end = lines.size();
            text += "  " + lines.substr(start, end - start) + "\n";
            start = end + 1;
        }
        write("/" + name + "/" + name + ".egx", text);
    }

    void run(const std::string& code)
    {
        g_lua.loadChunk(code, "=test");
        g_lua.protectedCall(0, 0);
    }

    template <class T> T eval(const std::string& expression)
    {
        g_lua.evalExpression(expression);
        return g_lua.popAs<T>();
    }
};

} // namespace embr::test
