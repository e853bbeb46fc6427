#pragma once

#include "framework/core/EventDispatcher.h"
#include "framework/luaengine/LuaInterface.h"
#include "framework/bindings/FrameworkBindings.h"

#include "client/bindings/ClientLuaApi.h"

#include "support/DispatcherScope.h"
#include "support/LuaSnippets.h"

#include <memory>

namespace embr::test {

// The client's script API on a state of its own, registered as at start-up with a clean
// dispatcher, for a fixture whose base sets up something else first (a GL context, a server).
class ClientLuaState : protected LuaSnippets {
protected:
    void openClientLua()
    {
        g_lua.init();
        m_dispatcher = std::make_unique<DispatcherScope>();
        registerFrameworkBindings();
        registerClientLuaApi();
    }

    // Collects what the scripts dropped and runs the events it leaves before the state closes;
    // nothing when the state was never opened.
    void closeClientLua()
    {
        if (!m_dispatcher)
            return;
        g_lua.clearStack();
        run("collectgarbage() collectgarbage()");
        g_dispatcher.poll();
        m_dispatcher.reset();
        g_lua.terminate();
    }

private:
    std::unique_ptr<DispatcherScope> m_dispatcher;
};

} // namespace embr::test
