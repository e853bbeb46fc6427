#include "client/bindings/ClientValueCasts.h"

#include "framework/luaengine/luavaluecasts.h"

#include "client/Container.h"
#include "client/ReplayTimelineEvent.h"
#include "client/luavaluecasts_client.h"

#include <cstdint>
#include <iterator>

namespace {

void setIntegerField(const char* key, long long value)
{
    g_lua.pushInteger(value);
    g_lua.setField(key);
}

struct PointsField {
    const char* key;
    uint8_t Game::UnjustifiedPoints::*counter;
};

constexpr PointsField kPointsFields[] = {
    { "killsDay", &Game::UnjustifiedPoints::killsDay },
    { "killsDayRemaining", &Game::UnjustifiedPoints::killsDayRemaining },
    { "killsWeek", &Game::UnjustifiedPoints::killsWeek },
    { "killsWeekRemaining", &Game::UnjustifiedPoints::killsWeekRemaining },
    { "killsMonth", &Game::UnjustifiedPoints::killsMonth },
    { "killsMonthRemaining", &Game::UnjustifiedPoints::killsMonthRemaining },
    { "skullTime", &Game::UnjustifiedPoints::skullTime },
};

// Keys and values go in in the map's order, each by its own conversion, with raw sets so that no
// metamethod of a script can intervene.
template <class Map> int pushKeyedTable(const Map& map)
{
    g_lua.createTable(0, 0);
    for (const auto& [key, value] : map) {
        toLua(key);
        toLua(value);
        g_lua.rawSet();
    }
    return 1;
}

} // namespace

int toLua(const Game::UnjustifiedPoints& points)
{
    g_lua.createTable(0, static_cast<int>(std::size(kPointsFields)));
    for (const PointsField& field : kPointsFields)
        setIntegerField(field.key, points.*field.counter);
    return 1;
}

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

int toLua(const std::map<int, stdext::shared_object_ptr<Container>>& containers) { return pushKeyedTable(containers); }

int toLua(const std::map<Position, stdext::shared_object_ptr<Item>, Map::PositionOrder>& items) { return pushKeyedTable(items); }

int toLua(const std::map<uint32_t, Game::Vip>& vips) { return pushKeyedTable(vips); }
