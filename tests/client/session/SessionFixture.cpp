/*
 * Builds a session that tests can drive without a full client, and puts the global state back
 * afterwards. Setting up goes from the Lua classes to item types written and loaded in code, and
 * then to a Lua g_game table that turns a call of any name into a line of text. Those lines gather
 * in the Lua global events, which the tests read and empty between steps. Since g_game, g_map and
 * g_things outlive a test, what one test changes has to be undone here or the next would start
 * from it.
 */
#include "client/session/SessionFixture.h"

#include "framework/luaengine/luabinder/luabinder.h"
#include "framework/net/Connection.h"

#include "client/things/ThingTypeManager.h"
#include "client/objects/Container.h"
#include "client/objects/Creature.h"
#include "client/objects/Item.h"
#include "client/objects/LocalPlayer.h"
#include "client/objects/Player.h"
#include "client/map/Map.h"
#include "client/protocol/ProtocolGame.h"

#include "support/ThingDataWriter.h"

#include <algorithm>

namespace embr::test {

void SessionFixture::SetUp()
{
    ASSERT_NO_FATAL_FAILURE(LuaVfsFixture::SetUp());
    // Each class is registered after its base, which the call names as its second type.
    g_lua.exposeClass<Thing, LuaObject>();
    g_lua.exposeClass<Item, Thing>();
    g_lua.exposeClass<Container, LuaObject>();
    g_lua.exposeClass<Creature, Thing>();
    g_lua.exposeClass<Player, Creature>();
    g_lua.exposeClass<LocalPlayer, Player>();
    g_lua.exposeClass<Protocol, LuaObject>();
    g_lua.exposeClass<ProtocolGame, Protocol>();
    g_lua.exposeClassMethod<Container>("getId", &Container::getId);
    g_things.init();

    ThingDataWriter writer;
    // Ids 100 to 104 need five records, one for each turn of the loop, and the count given here is
    // the last id.
    writer.setCounts(kLastItem, 0, 0, 0);
    for (uint16_t id = kFirstItem; id <= kLastItem; ++id)
        writer.addRecord({});
    write("/things.edpx", writer.bytes());
    // The data is read as 860 reads it, without features; the tests choose theirs.
    g_game.setClientVersion(860);
    g_game.resetFeatures();
    ASSERT_TRUE(g_things.loadDat("/things"));

    // The __index function answers any missing name, so a new callback is recorded without a
    // change here. The count from select('#') includes nil arguments, which are written as "nil",
    // and the extra brackets cut select's result to one value.
    g_lua.loadChunk("events = {}\n"
                    "function record(...)\n"
                    "  local parts = {}\n"
                    "  for i = 1, select('#', ...) do\n"
                    "    local value = (select(i, ...))\n"
                    "    parts[#parts + 1] = type(value) == 'userdata' and 'object' or tostring(value)\n"
                    "  end\n"
                    "  events[#events + 1] = table.concat(parts, ' ')\n"
                    "end\n"
                    "g_game = setmetatable({}, { __index = function(_, name)\n"
                    "  return function(...) record(name, ...) end\n"
                    "end })\n"
                    "function Container.onClose(self, value) record('onClose', self:getId(), value) end\n",
        "=fixture");
    g_lua.protectedCall(0, 0);
    ASSERT_NO_THROW(g_game.setProtocolVersion(kProtocolVersion));
    // Drops callbacks raised by the setup itself, so a test starts with an empty record.
    takeEvents();
}

void SessionFixture::TearDown()
{
    // The session ends first, while the things and the map it may refer to still exist; these are
    // cleared further down.
    g_game.processDisconnect();
    g_game.resetGameState();
    g_game.setSilenceClock({});
    g_game.setPingDelay(1000);
    g_game.setCustomOs(-1);
    g_game.setLevelThreshold(45);
    g_game.setClientSignature("");
    g_game.setPartySize(0);
    g_game.setInCutScene(false);
    g_game.setDead(false);
    g_game.setMarkedQuestItems({});
    g_game.setMarkedQuestMonsters({});
    g_game.setWorldPvPMode(1);
    g_game.setOpenPvpSituations(0);
    g_game.setDisplayOtherDamage(false);
    g_game.setDisplayOtherHeal(false);
    g_game.setDefWindowOpen(false);
    g_game.setProtocolVersion(0);
    g_game.setClientVersion(0);
    g_game.resetFeatures();
    g_game.clearContainers();
    // Gives closing connections some turns to finish, with a fixed limit so that the teardown
    // cannot hang.
    for (int i = 0; i < 20; ++i)
        Connection::poll();
    g_map.clean();
    g_dispatcher.reset();
    g_things.terminate();
    LuaVfsFixture::TearDown();
}

std::vector<std::string> SessionFixture::takeEvents()
{
    g_lua.getGlobal("events");
    auto events = g_lua.popAs<std::vector<std::string>>();
    // A new table replaces the old one after it was read, so each event is handed out once.
    run("events = {}");
    return events;
}

// Events with other names are lost as well, because the whole record is emptied before it is
// filtered.
std::vector<std::string> SessionFixture::takeEvents(const std::vector<std::string>& names)
{
    std::vector<std::string> kept;
    for (const std::string& event : takeEvents()) {
        // An event without arguments has no space. find then gives npos and substr takes the whole
        // text as the name.
        const std::string name = event.substr(0, event.find(' '));
        if (std::find(names.begin(), names.end(), name) != names.end())
            kept.push_back(event);
    }
    return kept;
}

std::vector<std::string> SessionFixture::errorLines() const
{
    std::vector<std::string> errors;
    // The fonts and pictures of a creature's drawing are not part of these tests' data.
    for (const std::string& line : m_log.lines())
        if (line.find("ERROR") != std::string::npos && line.find("Bitmap Font") == std::string::npos
            && line.find("Unable to load texture") == std::string::npos)
            errors.push_back(line);
    return errors;
}

} // namespace embr::test
