/*
 * Prepares a Lua state in which scripts can drive the network classes, with connections served by
 * the same polling as in the C++ tests. Setup declares the classes first and then fills their
 * tables with bound functions; a script can call only what is bound here or comes from LuaObject.
 * Teardown releases the script's objects before it settles the network, and closes the Lua side
 * last.
 */
#pragma once

#include "framework/luaengine/LuaTestSupport.h"
#include "framework/net/Connection.h"
#include "framework/net/InputMessage.h"
#include "framework/net/NetTestSupport.h"
#include "framework/net/OutputMessage.h"
#include "framework/net/Protocol.h"
#include "framework/net/ProtocolHttp.h"
#include "framework/net/Server.h"

#include <string>

namespace embr::test {

// A real Lua state with the network classes declared and the methods the tests call bound in
// the shape of the engine's bindings; connections run as in NetFixture.
class NetLuaFixture : public LuaFixture {
protected:
    void SetUp() override
    {
        LuaFixture::SetUp();
        // Each class has LuaObject as its base, so ProtocolHttp inherits no entries from Protocol
        // and needs its own connect, send and recv below.
        for (const char* name : { "InputMessage", "OutputMessage", "Connection", "Protocol", "ProtocolHttp", "Server" })
            g_lua.declareClass(name, "LuaObject");

        g_lua.setTableFunction("InputMessage", "getString", bindMethod(&InputMessage::getString));
        g_lua.setTableFunction("InputMessage", "getU8", bindMethod(&InputMessage::getU8));
        g_lua.setTableFunction("OutputMessage", "create", bindFunction(&OutputMessage::create));
        g_lua.setTableFunction("OutputMessage", "addString", bindMethod(&OutputMessage::addString));
        g_lua.setTableFunction("Connection", "getIp", bindMethod(&Connection::getIp));

        // A create function takes no object and is bound with bindFunction; the others work on the
        // object a script calls them on and use bindMethod.
        g_lua.setTableFunction("Protocol", "create", bindFunction(&Protocol::create));
        g_lua.setTableFunction("Protocol", "connect", bindMethod(&Protocol::connect));
        g_lua.setTableFunction("Protocol", "disconnect", bindMethod(&Protocol::disconnect));
        g_lua.setTableFunction("Protocol", "isConnected", bindMethod(&Protocol::isConnected));
        g_lua.setTableFunction("Protocol", "send", bindMethod(&Protocol::send));
        g_lua.setTableFunction("Protocol", "recv", bindMethod(&Protocol::recv));
        g_lua.setTableFunction("Protocol", "enableChecksum", bindMethod(&Protocol::enableChecksum));

        g_lua.setTableFunction("ProtocolHttp", "create", bindFunction(&ProtocolHttp::create));
        g_lua.setTableFunction("ProtocolHttp", "connect", bindMethod(&ProtocolHttp::connect));
        g_lua.setTableFunction("ProtocolHttp", "disconnect", bindMethod(&ProtocolHttp::disconnect));
        g_lua.setTableFunction("ProtocolHttp", "send", bindMethod(&ProtocolHttp::send));
        g_lua.setTableFunction("ProtocolHttp", "recv", bindMethod(&ProtocolHttp::recv));

        g_lua.setTableFunction("Server", "create", bindFunction(&Server::create));
        g_lua.setTableFunction("Server", "acceptNext", bindMethod(&Server::acceptNext));
        g_lua.setTableFunction("Server", "close", bindMethod(&Server::close));
        g_lua.setTableFunction("Server", "getPort", bindMethod(&Server::getPort));
    }

    void TearDown() override
    {
        // Values left on the stack would keep their objects alive through the collection.
        g_lua.clearStack();
        // Two passes, because Lua runs the finalizer of an object in one cycle and frees its
        // memory in a later one.
        run("collectgarbage() collectgarbage()");
        // Comes after the collection, so that completions aborted by the release of connections
        // run here, and before the base teardown, while Lua is still there for them.
        settleNetwork();
        LuaFixture::TearDown();
    }

    bool isTrue(const std::string& expression) { return eval<bool>(expression); }

    // As a member it exists before SetUp() and until after TearDown(), so the dispatcher scope
    // also covers the final polls.
    DispatcherScope m_dispatcher;
};

} // namespace embr::test
