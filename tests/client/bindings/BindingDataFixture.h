#pragma once

#include "framework/core/EventDispatcher.h"
#include "framework/luaengine/luavaluecasts.h"
#include "framework/graphics/TextureManager.h"

#include "client/things/ThingTypeManager.h"
#include "client/objects/Creature.h"
#include "client/objects/luavaluecasts_client.h"
#include "client/map/Map.h"
#include "client/map/Tile.h"
#include "client/session/Game.h"
#include "client/bindings/ClientLuaFixture.h"

#include "support/TempDir.h"
#include "support/ThingDataWriter.h"
#include "support/VfsFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace embr::test {

// The client's script API over a data directory of the test's own (a creature looks for its mark
// pictures there when it is made), with the thing-type manager started and the session set to
// read thing data as an 860 client does, with every game feature off. A test writes the thing
// types it needs; until then there are none and every item has the null type.
class BindingDataFixture : public ClientLuaFixture {
protected:
    void SetUp() override
    {
        openVfs();
        ASSERT_NO_FATAL_FAILURE(mountDataDir(m_dir));
        ASSERT_NO_FATAL_FAILURE(ClientLuaFixture::SetUp());
        g_things.init();
        g_game.setClientVersion(860);
        g_game.resetFeatures();
    }

    void TearDown() override
    {
        ClientLuaFixture::TearDown();
        g_dispatcher.reset();
        g_things.terminate();
        g_textures.clearCache();
        closeVfs();
    }

    // The map around (100, 100, 7), which the creatures made from now on reach.
    static void openMap()
    {
        ::Creature::setMapAccess(&g_map);
        g_map.setCentralPosition(Position(100, 100, 7));
    }

    // Every thing of the map's squares, with the effects and texts besides.
    static void clearMapThings()
    {
        g_map.cleanDynamicThings();
        for (const TilePtr& tile : g_map.getTiles(-1))
            g_map.cleanTile(tile->getPosition());
    }

    static void closeMap()
    {
        clearMapThings();
        g_map.setCentralPosition(Position());
        ::Creature::setMapAccess(nullptr);
    }

    // Sets a global of the script state.
    template <class T> static void global(const std::string& name, const T& value)
    {
        g_lua.pushValues(value);
        g_lua.setGlobal(name);
    }

    static ThingDataWriter::Record record(std::vector<ThingDataWriter::Attribute> attributes)
    {
        ThingDataWriter::Record record;
        record.attributes = std::move(attributes);
        return record;
    }

    TempDir m_dir;
};

} // namespace embr::test
