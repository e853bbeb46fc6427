#pragma once

#include "framework/core/EventDispatcher.h"
#include "framework/luaengine/LuaInterface.h"
#include "framework/net/InputMessage.h"
#include "framework/net/OutputMessage.h"

#include "client/objects/LocalPlayer.h"
#include "client/objects/ObjectFixture.h"
#include "client/map/Map.h"
#include "client/protocol/ProtocolCodes.h"
#include "client/protocol/ProtocolGame.h"

#include "support/DispatcherScope.h"
#include "support/FakeServerSession.h"
#include "support/LogCapture.h"
#include "support/ManualClock.h"
#include "support/ServerMessageBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace embr::test {

// A game protocol whose messages go to a list instead of a connection.
class RecordingProtocolGame : public ProtocolGame {
public:
    void send(const OutputMessagePtr& message) override { sent.push_back(message->getBuffer()); }
    std::vector<std::string> sent;
};

// A protocol without a connection, fed messages made by the builder: a real g_map, thing types
// made here, a real Lua state whose g_game table and creature classes record every callback,
// the fake session, a settable clock with the dispatcher, and the log captured.
class ProtocolFixture : public ObjectFixture {
protected:
    // Item client ids, in load order from 100.
    enum Id : uint16_t { Ground = 100, Stackable, Common, Fluid, Splash, Border, Top, LastItem = Top };
    // Creature types 1 to 3 are valid look types.
    static constexpr uint16_t kCreatureTypes = 3;

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ObjectFixture::SetUp());
        exposeClasses();
        Creature::setMapAccess(&g_map);
        using W = ThingDataWriter;
        ThingDataWriter::Record ground;
        ground.attributes = { W::withU16(Kzn::ThingAttrGround, 150) };
        ASSERT_NO_FATAL_FAILURE(loadItems(
            {
                ground,
                withFlags({ Kzn::ThingAttrStackable }),
                withFlags({}),
                withFlags({ Kzn::ThingAttrFluidContainer }),
                withFlags({ Kzn::ThingAttrSplash }),
                withFlags({ Kzn::ThingAttrGroundBorder }),
                withFlags({ Kzn::ThingAttrOnTop }),
            },
            kCreatureTypes));
        g_map.clean();
        g_map.resetAwareRange();
        g_map.setCentralPosition(Position(100, 100, 7));
        g_map.setLight(Light());
        g_map.setShaderName("");
        Proto::buildMessageModesMap();
        run("events = {}\n"
            "function record(...)\n"
            "  local parts = {}\n"
            "  for i = 1, select('#', ...) do\n"
            "    local value = (select(i, ...))\n"
            "    parts[#parts + 1] = type(value) == 'table' and 'table' or tostring(value)\n"
            "  end\n"
            "  events[#events + 1] = table.concat(parts, ' ')\n"
            "end\n"
            "g_game = setmetatable({}, { __index = function(_, name)\n"
            "  return function(...) record(name, ...) end\n"
            "end })\n");
        renewProtocol();
        g_lua.pushValues(m_protocol);
        g_lua.setGlobal("protocol");
    }

    void TearDown() override
    {
        if (m_protocol) {
            // A connection that login started still holds the protocol for its pending resolve.
            m_protocol->disconnect();
            m_protocol->releaseLuaFieldsTable();
        }
        m_protocol = nullptr;
        run("protocol = nil collectgarbage()");
        g_map.clean();
        g_map.setCentralPosition(Position());
        g_dispatcher.reset();
        Creature::setMapAccess(nullptr);
        ObjectFixture::TearDown();
    }

    static void exposeClasses();

    // A fresh protocol in place of the current one, which is disconnected first: a connection
    // that its login started would otherwise keep it alive, nobody polling for its resolve.
    void renewProtocol()
    {
        if (m_protocol)
            m_protocol->disconnect();
        m_protocol = stdext::shared_object_ptr<RecordingProtocolGame>(new RecordingProtocolGame);
    }

    InputMessagePtr message(const std::string& bytes)
    {
        InputMessagePtr msg = InputMessage::create();
        msg->setBuffer(bytes);
        return msg;
    }
    InputMessagePtr parse(const std::string& bytes)
    {
        InputMessagePtr msg = message(bytes);
        m_protocol->parseMessage(msg);
        return msg;
    }
    InputMessagePtr parse(const ServerMessageBuilder& builder) { return parse(builder.bytes()); }

    // Every callback recorded since the last call, "name arg arg ...".
    static std::vector<std::string> takeEvents()
    {
        g_lua.getGlobal("events");
        auto events = g_lua.popAs<std::vector<std::string>>();
        run("events = {}");
        return events;
    }
    // Makes the named callbacks of every creature of that class record "<name> <args>".
    static void watchCreatures(const std::vector<std::string>& names)
    {
        for (const std::string& name : names)
            run("Creature." + name + " = function(self, ...) record('" + name + "', self:getId(), ...) end");
    }

    LocalPlayerPtr localPlayer(uint32_t id)
    {
        LocalPlayerPtr player(new LocalPlayer);
        player->setId(id);
        m_game.setLocalPlayer(player);
        m_protocol->setLocalPlayer(player);
        return player;
    }

    FakeServerSession::ProtocolSide& session() { return FakeServerSession::protocol(); }
    std::vector<std::string> errorLines() const
    {
        std::vector<std::string> errors;
        // The fonts and pictures of a creature's drawing are not part of these tests' data.
        for (const std::string& line : m_log.lines())
            if (line.find("ERROR") != std::string::npos && line.find("Bitmap Font") == std::string::npos
                && line.find("Unable to load texture") == std::string::npos)
                errors.push_back(line);
        return errors;
    }

    static ServerMessageBuilder::Item item(uint16_t id)
    {
        ServerMessageBuilder::Item item;
        item.id = id;
        return item;
    }

    FakeServerSession::Scope m_serverEvents;
    ManualClock m_clock;
    DispatcherScope m_dispatcher;
    LogCapture m_log;
    stdext::shared_object_ptr<RecordingProtocolGame> m_protocol;
    WireFeatures m_wire;
};

} // namespace embr::test
