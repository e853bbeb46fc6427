#pragma once

#include "support/TempDir.h"

#include "framework/core/ConfigManager.h"
#include "framework/core/DataFileKeys.h"
#include "framework/core/ModuleManager.h"
#include "framework/core/ResourceManager.h"
#include "framework/luaengine/LuaException.h"
#include "framework/luaengine/LuaInterface.h"

#include <gtest/gtest.h>
#include <string>

namespace embr::test {

// A fresh Lua state over a fresh virtual file system whose write directory is also its only
// search path, with the data-file machines installed: fixtures are written enciphered, as the
// data directory holds them. The managers are emptied before the state closes.
class LuaVfsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_resources.terminate();
        g_resources.init(nullptr);
        DataFileKeys::install();
        ASSERT_TRUE(g_resources.setWriteDir(m_dir.path()));
        ASSERT_TRUE(g_resources.addSearchPath(m_dir.path()));
        g_lua.init();
    }

    void TearDown() override
    {
        g_modules.clear();
        g_configs.terminate();
        g_configs.setMessageBox({});
        g_lua.clearStack();
        g_lua.terminate();
        g_resources.setCurrentSourceDirQuery({});
        g_resources.terminate();
    }

    // An enciphered file at a virtual path; its folders are made as needed.
    void write(const std::string& path, const std::string& text)
    {
        const size_t slash = path.rfind('/');
        if (slash != std::string::npos && slash > 0)
            g_resources.makeDir(path.substr(0, slash));
        ASSERT_TRUE(g_resources.writeEncodedFileContents(path, text)) << path;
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

    TempDir m_dir;
};

} // namespace embr::test
