#pragma once

#include "framework/core/Config.h"
#include "framework/core/Event.h"
#include "framework/core/EventDispatcher.h"
#include "framework/core/Module.h"
#include "framework/core/ScheduledEvent.h"
#include "framework/luaengine/LuaTestSupport.h"
#include "framework/net/Connection.h"
#include "framework/net/NetTestSupport.h"
#include "framework/net/Server.h"
#include "framework/sound/CombinedSoundSource.h"
#include "framework/sound/SoundChannel.h"
#include "framework/sound/SoundSource.h"
#include "framework/sound/StreamSoundSource.h"
#include "framework/ui/UIManager.h"
#include "framework/ui/UIWidget.h"
#include "framework/bindings/ClassBindings.h"

#include "support/DispatcherScope.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace embr::test {

// A real Lua state holding the script classes as the application registers them, g_ui's root
// made, and a clean dispatcher; the network is settled at the end.
class ClassBindingsFixture : public LuaFixture {
protected:
    void SetUp() override
    {
        LuaFixture::SetUp();
        m_dispatcher = std::make_unique<DispatcherScope>();
        registerCoreClasses();
        registerUIAndNetworkClasses();
        registerSoundClasses();
        g_ui.init();
    }

    void TearDown() override
    {
        g_lua.clearStack();
        run("collectgarbage() collectgarbage()");
        g_ui.terminate();
        g_dispatcher.poll();
        settleNetwork();
        m_dispatcher.reset();
        LuaFixture::TearDown();
    }

    // One object of each class that scripts receive but cannot make (their native class has no
    // create of its own, or, for the server, needs a port).
    static std::vector<LuaObjectPtr> nativeObjects()
    {
        return {
            LuaObjectPtr(new Config),
            LuaObjectPtr(new Module("quests")),
            LuaObjectPtr(new Event([] {})),
            LuaObjectPtr(new ScheduledEvent([] {}, 10, 1)),
            LuaObjectPtr(Server::create(0)),
            LuaObjectPtr(new Connection),
            LuaObjectPtr(new SoundSource),
            LuaObjectPtr(new CombinedSoundSource),
            LuaObjectPtr(new StreamSoundSource),
            LuaObjectPtr(new SoundChannel(3)),
        };
    }

    // The functions stored in a class table itself, not those it inherits.
    std::set<std::string> ownFunctions(const std::string& className)
    {
        return eval<std::set<std::string>>("(function() local names = {} for name, f in pairs(" + className
            + ") do if type(f) == 'function' then names[#names + 1] = name end end return names end)()");
    }

private:
    std::unique_ptr<DispatcherScope> m_dispatcher;
};

} // namespace embr::test
