#pragma once

#include "framework/core/EventDispatcher.h"
#include "framework/luaengine/luavaluecasts.h"
#include "framework/graphics/TextureManager.h"

#include "client/Creature.h"
#include "client/Game.h"
#include "client/Map.h"
#include "client/ThingTypeManager.h"
#include "client/Tile.h"
#include "client/bindings/ClientLuaFixture.h"
#include "client/luavaluecasts_client.h"

#include "support/TempDir.h"
#include "support/ThingDataWriter.h"
#include "support/VfsFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace embr::test {

// The client's script API over the real map and thing types: a data directory (a creature looks
// for its mark pictures there when it is made), the session at client version 860 with every
// game feature off, and the map around (100, 100, 7). A test loads the thing types it needs;
// until then there are none and every item has the null type.
class CreatureBindingsFixture : public ClientLuaFixture {
protected:
    // A snippet evaluated with tostring, and what it must give.
    struct Case {
        std::string code;
        std::string expected;
    };

    static constexpr const char* kNilObject = "failed to call a member function because the passed object is nil";
    static constexpr uint16_t kFirstItemId = 100;

    void SetUp() override
    {
        openVfs();
        ASSERT_NO_FATAL_FAILURE(mountDataDir(m_dir));
        ASSERT_NO_FATAL_FAILURE(ClientLuaFixture::SetUp());
        g_things.init();
        g_game.setClientVersion(860);
        g_game.resetFeatures();
        ::Creature::setMapAccess(&g_map);
        g_map.setCentralPosition(Position(100, 100, 7));
    }

    void TearDown() override
    {
        g_map.cleanDynamicThings();
        for (const TilePtr& tile : g_map.getTiles(-1))
            g_map.cleanTile(tile->getPosition());
        g_map.setCentralPosition(Position());
        ::Creature::setMapAccess(nullptr);
        ClientLuaFixture::TearDown();
        g_dispatcher.reset();
        g_things.terminate();
        g_textures.clearCache();
        closeVfs();
    }

    // Item types from kFirstItemId in the order given, then as many plain creature and effect
    // types, written as an 860 client reads them.
    static void loadThings(const std::vector<std::vector<ThingDataWriter::Attribute>>& items, uint16_t creatures, uint16_t effects)
    {
        ThingDataWriter writer(0x10001);
        writer.setCounts(static_cast<uint16_t>(kFirstItemId - 1 + items.size()), creatures, effects, 0);
        for (const auto& attributes : items) {
            ThingDataWriter::Record record;
            record.attributes = attributes;
            writer.addRecord(record);
        }
        for (int i = 0; i < creatures + effects; ++i)
            writer.addRecord({});
        writeEnciphered("/things.edpx", writer.bytes());
        ASSERT_TRUE(g_things.loadDat("/things"));
    }

    template <class T> static void global(const std::string& name, const T& value)
    {
        g_lua.pushValues(value);
        g_lua.setGlobal(name);
    }

    void expectCases(const std::vector<Case>& cases)
    {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.code);
            EXPECT_EQ(eval<std::string>("tostring(" + c.code + ")"), c.expected);
        }
    }

    // Each snippet fails with an error holding its text.
    void expectRefusals(const std::vector<std::pair<std::string, std::string>>& refusals)
    {
        for (const auto& [code, error] : refusals) {
            SCOPED_TRACE(code);
            const std::string text = failure(code);
            EXPECT_NE(text.find(error), std::string::npos) << text;
        }
    }

    TempDir m_dir;
};

} // namespace embr::test
