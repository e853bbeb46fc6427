#pragma once

#include "framework/core/EventDispatcher.h"
#include "framework/luaengine/LuaTestSupport.h"
#include "framework/bindings/FrameworkBindings.h"

#include "client/bindings/ClientLuaApi.h"

#include "support/DispatcherScope.h"

#include <memory>
#include <set>
#include <string>

namespace embr::test {

// A real Lua state holding the framework's script API and the client's, registered as at
// start-up, and a clean dispatcher.
class ClientLuaFixture : public LuaFixture {
protected:
    void SetUp() override
    {
        LuaFixture::SetUp();
        m_dispatcher = std::make_unique<DispatcherScope>();
        registerFrameworkBindings();
        registerClientLuaApi();
    }

    void TearDown() override
    {
        g_lua.clearStack();
        run("collectgarbage() collectgarbage()");
        g_dispatcher.poll();
        m_dispatcher.reset();
        LuaFixture::TearDown();
    }

    // The functions stored in a table itself, not those its class chain gives it.
    std::set<std::string> ownFunctions(const std::string& table)
    {
        return eval<std::set<std::string>>("(function() local names = {} for name, f in pairs(" + table
            + ") do if type(f) == 'function' then names[#names + 1] = name end end return names end)()");
    }

private:
    std::unique_ptr<DispatcherScope> m_dispatcher;
};

} // namespace embr::test
