#pragma once

#include "framework/luaengine/LuaException.h"
#include "framework/luaengine/LuaInterface.h"
#include "framework/luaengine/luabinder/luabinder.h"
#include "framework/luaengine/luavaluecasts.h"
#include "framework/bindings/FrameworkBindings.h"

#include "client/session/ActionsFixture.h"
#include "client/session/SessionFixture.h"
#include "client/bindings/ClientLuaApi.h"

#include <gtest/gtest.h>

#include <string>

namespace embr::test {

// The session fixture (offline, or online on the fake game server) with the script API
// registered over it as at start-up: g_game is the bound table, and every session callback a
// test has not set a handler for is recorded into the session fixture's events.
template <class Session> class GameBindingsFixture : public Session {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(Session::SetUp());
        registerFrameworkBindings();
        registerClientLuaApi();
        this->run("setmetatable(g_game, { __index = function(_, name)\n"
                  "  if name:sub(1, 2) == 'on' then return function(...) record(name, ...) end end\n"
                  "end })");
        this->takeEvents();
    }

    void TearDown() override
    {
        g_lua.clearStack();
        this->run("collectgarbage() collectgarbage()");
        Session::TearDown();
    }

    // The error text of a chunk that must fail.
    std::string failure(const std::string& code)
    {
        try {
            this->run(code);
        } catch (const LuaException& e) {
            return e.what();
        }
        ADD_FAILURE() << "the chunk did not fail: " << code;
        return std::string();
    }

    template <class T> static void global(const std::string& name, const T& value)
    {
        toLua(value);
        g_lua.setGlobal(name);
    }
};

using OfflineGameBindingsFixture = GameBindingsFixture<SessionFixture>;
using OnlineGameBindingsFixture = GameBindingsFixture<ActionsFixture>;

} // namespace embr::test
