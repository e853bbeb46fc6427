#pragma once

#include "client/protocol/ProtocolFixture.h"

#include <string>
#include <vector>

namespace embr::test {

// The protocol fixture with a local player known to the session and the protocol, whose script
// fields record "<name> <args>" into the same list as the g_game handlers, and a Lua helper
// `dump(t)` that writes a table as "key=value,..." sorted by key.
class ProtocolPlayerFixture : public ProtocolFixture {
protected:
    static constexpr uint32_t kPlayerId = 0x10000001;

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ProtocolFixture::SetUp());
        m_player = localPlayer(kPlayerId);
        g_lua.pushValues(m_player);
        g_lua.setGlobal("player");
        run("function dump(t)\n"
            "  local keys = {}\n"
            "  for k in pairs(t) do keys[#keys + 1] = k end\n"
            "  table.sort(keys, function(a, b) return tostring(a) < tostring(b) end)\n"
            "  local parts = {}\n"
            "  for _, k in ipairs(keys) do parts[#parts + 1] = tostring(k) .. '=' .. tostring(t[k]) end\n"
            "  return table.concat(parts, ',')\n"
            "end\n");
        m_log.clear();
    }
    void TearDown() override
    {
        run("player = nil collectgarbage()");
        m_player = nullptr;
        ProtocolFixture::TearDown();
    }

    // Makes the named script fields of the local player record "<name> <args>".
    static void watchPlayer(const std::vector<std::string>& names)
    {
        for (const std::string& name : names)
            run("LocalPlayer." + name + " = function(self, ...) record('" + name + "', ...) end");
    }

    // A world-light message to follow the one under test: once it took effect, the message before
    // it was read to its end.
    static std::string thenLight() { return ServerMessageBuilder().opcode(130).u8(9).u8(9).bytes(); }
    // Parses the message followed by thenLight(): whether all of it was read.
    bool parsedWhole(const std::string& bytes)
    {
        g_map.setLight(Light());
        const InputMessagePtr msg = parse(bytes + thenLight());
        return msg->getUnreadSize() == 0 && g_map.getLight().intensity == 9;
    }
    bool parsedWhole(const ServerMessageBuilder& builder) { return parsedWhole(builder.bytes()); }
    // Whether the log tells of a message that ended too early.
    bool endedEarly() const { return m_log.text().find("InputMessage eof reached") != std::string::npos; }

    LocalPlayerPtr m_player;
};

} // namespace embr::test
