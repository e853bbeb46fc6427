// A client process of its own for the process test: the game layer started, a game played
// against a fake game server in this process, then the layer shut down while the game is online
// and the process left through its normal exit, where g_game is destroyed. Every callback and
// step is printed, one line each.
#include "framework/core/EventDispatcher.h"
#include "framework/core/ResourceManager.h"
#include "framework/luaengine/LuaInterface.h"
#include "framework/luaengine/luabinder/luabinder.h"
#include "framework/net/Connection.h"

#include "client/objects/Container.h"
#include "client/objects/LocalPlayer.h"
#include "client/protocol/ProtocolCodes.h"
#include "client/protocol/ProtocolGame.h"
#include "client/session/Game.h"
#include "client/Client.h"

#include "support/FakeGameServer.h"
#include "support/NetPoll.h"
#include "support/ServerMessageBuilder.h"
#include "support/TempDir.h"

#include <cstdio>
#include <exception>

using namespace embr::test;

namespace {

void step(const char* text)
{
    std::printf("%s\n", text);
    std::fflush(stdout);
}

int run()
{
    // An empty data directory of its own: the creatures look for their pictures in it.
    TempDir data;
    g_resources.init(nullptr);
    g_resources.setWriteDir(data.path());
    g_resources.addSearchPath(data.path());
    g_lua.init();
    g_lua.loadChunk("g_game = setmetatable({}, { __index = function(_, name)\n"
                    "  return function(...) print(name, ...) io.stdout:flush() end\n"
                    "end })\n",
        "=helper");
    g_lua.protectedCall(0, 0);

    const RsaKeyPair key = makeRsaKeyPair(1024);
    loadIntoCrypt(key);
    FakeGameServer server(key, GameLoginLayout {});

    // The classes the session hands to scripts, as the program's registration declares them.
    Client::setScriptApiRegistration([] {
        g_lua.exposeClass<Thing, LuaObject>();
        g_lua.exposeClass<Creature, Thing>();
        g_lua.exposeClass<Player, Creature>();
        g_lua.exposeClass<LocalPlayer, Player>();
        g_lua.exposeClass<Container, LuaObject>();
        g_lua.exposeClass<Protocol, LuaObject>();
        g_lua.exposeClass<ProtocolGame, Protocol>();
        step("registered");
    });
    Client::init();
    g_lua.loadChunk("function Container.onClose(self, value) print('onClose', value) io.stdout:flush() end", "=helper");
    g_lua.protectedCall(0, 0);
    step("started");
    g_game.setProtocolVersion(860);
    g_game.loginWorld("4711", "secret", "Emberland", FramedTestServer::kHost, server.port(), "Knight Ann", "", "");
    if (!pollNetworkUntil([&] { return server.gameLogin().has_value(); })) {
        step("no login");
        return 2;
    }
    server.sendMessages({ ServerMessageBuilder().opcode(Proto::ServerPendingGame).u32(7).bytes(),
        ServerMessageBuilder().opcode(Proto::ServerWorldLight).u8(1).u8(2).bytes() });
    if (!pollNetworkUntil([] { return g_game.isOnline(); })) {
        step("not online");
        return 3;
    }
    step("online");
    g_game.processOpenContainer(3, nullptr, "bag", 8, false, {}, true, false, 0, 0, 33, false, false);

    // The shut-down lets the protocol go without a disconnect; its connection's callbacks still
    // hold it, so this process ends it itself once the shut-down is over, as nothing else would.
    const ProtocolGamePtr protocol = g_game.getProtocolGame();
    Client::terminate();
    step(protocol->isConnected() ? "terminated" : "terminated, disconnected");
    protocol->disconnect();
    g_dispatcher.shutdown();
    g_lua.terminate();
    g_resources.terminate();
    return 0;
}

} // namespace

int main()
{
    try {
        return run();
    } catch (const std::exception& e) {
        std::printf("failed: %s\n", e.what());
        return 1;
    }
}
