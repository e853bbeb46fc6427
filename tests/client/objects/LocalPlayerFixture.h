#pragma once

#include "framework/core/EventDispatcher.h"
#include "framework/luaengine/LuaInterface.h"
#include "framework/luaengine/luabinder/luabinder.h"
#include "framework/luaengine/luavaluecasts.h"
#include "framework/graphics/TextureManager.h"

#include "client/objects/Item.h"
#include "client/objects/LocalPlayer.h"
#include "client/objects/Monster.h"
#include "client/objects/ObjectFixture.h"

#include "support/DispatcherScope.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace embr::test {

// The map as the local player sees it through its seam: the automatic walk's searches are
// recorded and answered by the test's planner (none: no way), things stand on squares, and the
// ground speed, aware range and view zoom are the test's.
class PlayerMap : public Creature::MapAccess {
public:
    using WalkPath = Creature::MapAccess::WalkPath;
    using Planner = std::function<WalkPath(const Position&, const Position&)>;

    CreaturePtr getCreatureById(uint32_t) override { return nullptr; }
    void removeEffect(const Position&, uint16_t) override { }
    WalkPath searchWalkPath(const Position& start, const Position& goal) override
    {
        searches.push_back(start.toString() + " -> " + goal.toString());
        if (planner)
            return planner(start, goal);
        return Creature::MapAccess::searchWalkPath(start, goal);
    }
    ThingPtr getTopThingAt(const Position& pos) override
    {
        const auto it = tops.find(pos.toString());
        return it == tops.end() ? nullptr : it->second;
    }
    AwareRange getSightRange() override { return range; }
    float getFirstViewZoom() override { return zoom; }
    int getGroundSpeedAt(const Position&) override { return groundSpeed; }

    // A planner that finds the given directions from wherever the search starts.
    static Planner always(std::vector<Kzn::Direction> directions, int status = WalkPath::kFound)
    {
        return [directions, status](const Position& start, const Position& goal) {
            WalkPath path;
            path.status = status;
            path.directions = directions;
            path.start = start;
            path.destination = goal;
            return path;
        };
    }

    Planner planner;
    std::vector<std::string> searches;
    std::map<std::string, ThingPtr> tops;
    AwareRange range;
    float zoom = 1.0f;
    int groundSpeed = 150;
};

// The real dispatcher on a settable clock and the monotonic clock of the automatic walk's block,
// moved on together; the dispatcher then runs what fell due.
struct PlayerClocks {
    void pass(int millis)
    {
        clock.advance(millis);
        monotonic += millis;
        g_dispatcher.poll();
    }

    DispatcherScope dispatcher;
    ManualClock clock;
    int64_t monotonic = 5'000'000;
};

// The session's player as the tests walk it: speed 220 and coefficients that make a straight step
// on a ground of speed 150 last 537 ms, the automatic walk's block on the test's monotonic clock.
inline LocalPlayerPtr makeSessionPlayer(const Position& pos, const int64_t& monotonic)
{
    const LocalPlayerPtr player(new LocalPlayer);
    player->setMillisClock([&monotonic] { return monotonic; });
    player->setSpeedFormula(100, 10, -200);
    player->setSpeed(220);
    player->setPosition(pos);
    FakeSession::session().localPlayer = player;
    return player;
}

// Ends the player's walks and lets the session drop it.
inline void dropSessionPlayer(LocalPlayerPtr& player)
{
    if (player) {
        player->stopAutoWalk();
        player->stopWalk();
    }
    FakeSession::session().localPlayer = nullptr;
    player = nullptr;
}

// A real Lua state in which every watched callback of the player appends a line to the global
// "calls" (its name, then its arguments: positions as (x,y,z), numbers as %g, objects as
// "object"), the real dispatcher on a settable clock, a hand-driven monotonic clock for the
// automatic walk's block, and the session's answers from FakeSession. The player stands at
// (100, 100, 7) with speed 220 and coefficients that make a straight step on the map's ground
// speed 150 last 537 ms.
class LocalPlayerFixture : public ObjectFixture {
protected:
    static constexpr int kStep = 537;

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ObjectFixture::SetUp());
        g_lua.exposeClass<Thing, LuaObject>();
        g_lua.exposeClass<Creature, Thing>();
        g_lua.exposeClass<Player, Creature>();
        g_lua.exposeClass<Monster, Creature>();
        g_lua.exposeClass<LocalPlayer, Player>();
        g_lua.exposeClass<Item, Thing>();
        run("calls = {} "
            "local function text(v) "
            "  if type(v) == 'table' and v.x ~= nil then return '(' .. v.x .. ',' .. v.y .. ',' .. v.z .. ')' end "
            "  if type(v) == 'number' then return string.format('%g', v) end "
            "  if type(v) == 'userdata' then return 'object' end "
            "  return tostring(v) "
            "end "
            "function record(name, ...) "
            "  local line = name "
            "  for i = 1, select('#', ...) do line = line .. ' ' .. text((select(i, ...))) end "
            "  calls[#calls + 1] = line "
            "end "
            "function watch(c, ...) "
            "  for _, name in ipairs({ ... }) do "
            "    c[name] = function(self, ...) record(name, ...) end "
            "  end "
            "end");
        Creature::setMapAccess(&m_map);
        m_player = makeSessionPlayer(kStart, m_clocks.monotonic);
    }

    void TearDown() override
    {
        dropSessionPlayer(m_player);
        // Pending events hold the player: they go before the Lua state does.
        g_dispatcher.reset();
        Creature::setMapAccess(nullptr);
        g_textures.clearCache();
        ObjectFixture::TearDown();
    }

    void watch(const std::vector<std::string>& names)
    {
        g_lua.pushValues(m_player);
        g_lua.setGlobal("watched");
        std::string list;
        for (const std::string& name : names)
            list += ", '" + name + "'";
        run("watch(watched" + list + ")");
    }

    static std::vector<std::string> takeCalls()
    {
        g_lua.getGlobal("calls");
        auto calls = g_lua.popAs<std::vector<std::string>>();
        run("calls = {}");
        return calls;
    }

    void passTime(int millis) { m_clocks.pass(millis); }

    // What the server does when it moves the player one square.
    void serverStep(Kzn::Direction direction)
    {
        const Position from = m_player->getPosition();
        const Position to = from.translatedToDirection(direction);
        m_player->setPosition(to);
        m_player->walk(from, to);
    }

    static FakeSession::LocalSide& session() { return FakeSession::localSide(); }

    const Position kStart { 100, 100, 7 };
    PlayerClocks m_clocks;
    PlayerMap m_map;
    LocalPlayerPtr m_player;
};

} // namespace embr::test
