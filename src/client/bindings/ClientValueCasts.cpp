#include "client/bindings/ClientValueCasts.h"

#include "framework/luaengine/luavaluecasts.h"

#include "client/objects/Container.h"
#include "client/protocol/ReplayTimelineEvent.h"

#include <cstdint>
#include <functional>

int toLua(const ReplayTimelineEvent& event)
{
    g_lua.createTable(0, 3);
    g_lua.pushBoolean(event.outgoing);
    g_lua.setField("input");
    // The recording stores the time as an unsigned 32-bit value: it stays positive above 2^31.
    g_lua.pushDouble(static_cast<double>(event.time));
    g_lua.setField("time");
    g_lua.createTable(static_cast<int>(event.packet.size()), 0);
    int i = 1;
    for (uint8_t byte : event.packet) {
        g_lua.pushInteger(byte);
        g_lua.rawSeti(i++);
    }
    g_lua.setField("bytes");
    return 1;
}

int toLua(const Game::Vip& vip)
{
    // Filled from the last element to the first, as every tuple table is.
    g_lua.createTable(0, 0);
    g_lua.pushBoolean(vip.notifyLogin);
    g_lua.rawSeti(5);
    g_lua.pushInteger(vip.iconId);
    g_lua.rawSeti(4);
    g_lua.pushStdString(vip.description);
    g_lua.rawSeti(3);
    g_lua.pushDouble(static_cast<double>(vip.status));
    g_lua.rawSeti(2);
    g_lua.pushStdString(vip.name);
    g_lua.rawSeti(1);
    return 1;
}

// The keyed tables are the engine's map conversion, keys and values each by their own.
int toLua(const std::map<int, stdext::shared_object_ptr<Container>>& containers)
{
    return toLua<int, stdext::shared_object_ptr<Container>, std::less<int>>(containers);
}

int toLua(const std::map<Position, stdext::shared_object_ptr<Item>, Map::PositionOrder>& items)
{
    return toLua<Position, stdext::shared_object_ptr<Item>, Map::PositionOrder>(items);
}

int toLua(const std::map<uint32_t, Game::Vip>& vips) { return toLua<uint32_t, Game::Vip, std::less<uint32_t>>(vips); }
