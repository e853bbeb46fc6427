#pragma once

#include "framework/core/EventDispatcher.h"
#include "framework/luaengine/LuaInterface.h"
#include "framework/luaengine/luavaluecasts.h"
#include "framework/bindings/FrameworkBindings.h"

#include "client/things/ThingTypeManager.h"
#include "client/objects/Creature.h"
#include "client/objects/luavaluecasts_client.h"
#include "client/map/Map.h"
#include "client/map/Tile.h"
#include "client/session/Game.h"
#include "client/bindings/ClientLuaApi.h"

#include "support/TempDir.h"
#include "support/ThingDataWriter.h"
#include "support/VfsFixture.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace embr::bench {

// A Lua state with the framework's and the client's script API, registered as at start-up.
inline void openClientLuaApi()
{
    g_lua.init();
    registerFrameworkBindings();
    registerClientLuaApi();
}

// Sets a global of g_lua's state to a value the script API converts.
template <class T> void setLuaGlobal(const std::string& name, const T& value)
{
    g_lua.pushValues(value);
    g_lua.setGlobal(name);
}

// What one benchmark's scope holds besides the script API.
struct ClientApiBenchSetup {
    // The thing data as an 860 client reads it: the counts, then one record per type in order,
    // items from 100 on, then the creatures.
    uint16_t lastItem = 100;
    uint16_t creatures = 0;
    std::vector<embr::test::ThingDataWriter::Record> records;
    // The game features the data is read with.
    std::function<void()> features = [] { g_game.resetFeatures(); };
    // When set, the map is centred here and creatures reach it; the scope empties it at the end.
    std::optional<Position> centre;
    // What the benchmark leaves in other singletons, undone first at the end.
    std::function<void()> teardown;
};

// An item type standing as ground of the given speed.
inline embr::test::ThingDataWriter::Record groundRecord(uint16_t speed)
{
    embr::test::ThingDataWriter::Record ground;
    ground.attributes = { embr::test::ThingDataWriter::withU16(Kzn::ThingAttrGround, speed) };
    return ground;
}

// A data directory (a creature looks for its mark pictures there), a Lua state with both script
// APIs as at start-up and the thing types of the set-up, for one benchmark.
class ClientApiBenchScope {
public:
    explicit ClientApiBenchScope(ClientApiBenchSetup setup)
        : m_setup(std::move(setup))
    {
        embr::test::openVfs();
        embr::test::mountDataDir(m_dir);
        openClientLuaApi();
        g_things.init();
        g_game.setClientVersion(860);
        m_setup.features();
        embr::test::ThingDataWriter writer;
        writer.setCounts(m_setup.lastItem, m_setup.creatures, 0, 0);
        for (const auto& record : m_setup.records)
            writer.addRecord(record);
        embr::test::writeEnciphered("/things.edpx", writer.bytes());
        m_loaded = g_things.loadDat("/things");
        if (m_setup.centre) {
            Creature::setMapAccess(&g_map);
            g_map.setCentralPosition(*m_setup.centre);
        }
    }
    ~ClientApiBenchScope()
    {
        if (m_setup.teardown)
            m_setup.teardown();
        if (m_setup.centre) {
            g_map.cleanDynamicThings();
            for (const TilePtr& tile : g_map.getTiles(-1))
                g_map.cleanTile(tile->getPosition());
            g_map.setCentralPosition(Position());
            Creature::setMapAccess(nullptr);
        }
        g_dispatcher.reset();
        g_lua.clearStack();
        g_lua.terminate();
        g_things.terminate();
        embr::test::closeVfs();
    }
    ClientApiBenchScope(const ClientApiBenchScope&) = delete;
    ClientApiBenchScope& operator=(const ClientApiBenchScope&) = delete;

    bool loaded() const { return m_loaded; }
    const embr::test::TempDir& dir() const { return m_dir; }

private:
    ClientApiBenchSetup m_setup;
    embr::test::TempDir m_dir;
    bool m_loaded = false;
};

} // namespace embr::bench
