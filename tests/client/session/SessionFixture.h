#pragma once

#include "framework/core/EventDispatcher.h"
#include "framework/luaengine/LuaInterface.h"

#include "client/objects/Container.h"
#include "client/objects/LocalPlayer.h"
#include "client/protocol/ProtocolGame.h"
#include "client/session/Game.h"

#include "support/DispatcherScope.h"
#include "support/LogCapture.h"
#include "support/LuaVfsFixture.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace embr::test {

// The real session g_game over a real Lua state whose g_game table records every callback in
// order ("name arg arg ..."), item thing types 100 to 104 made in code, the dispatcher under a
// settable clock and the log caught. Every test leaves g_game offline with its start values.
class SessionFixture : public LuaVfsFixture {
protected:
    static constexpr uint16_t kFirstItem = 100;
    static constexpr uint16_t kLastItem = 104;
    // A version inside the supported range for the logins.
    static constexpr int kProtocolVersion = 860;

    void SetUp() override;
    void TearDown() override;

    // Every callback recorded since the last call.
    std::vector<std::string> takeEvents();
    // Only those whose name is among the names.
    std::vector<std::string> takeEvents(const std::vector<std::string>& names);
    // The error text of a call that must throw; empty when it did not.
    template <class F> static std::string thrown(F&& call)
    {
        try {
            call();
        } catch (const std::exception& e) {
            return e.what();
        }
        return {};
    }
    std::vector<std::string> errorLines() const;

    ManualClock m_clock;
    DispatcherScope m_dispatcher;
    LogCapture m_log;
};

} // namespace embr::test
