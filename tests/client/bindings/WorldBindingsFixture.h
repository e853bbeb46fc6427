#pragma once

#include "client/things/ThingTypeManager.h"
#include "client/objects/Creature.h"
#include "client/objects/Item.h"
#include "client/objects/luavaluecasts_client.h"
#include "client/map/CreatureManager.h"
#include "client/map/HouseManager.h"
#include "client/map/Map.h"
#include "client/map/Tile.h"
#include "client/map/TownManager.h"
#include "client/session/Game.h"
#include "client/bindings/BindingDataFixture.h"

#include "support/ThingDataWriter.h"
#include "support/VfsFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace embr::test {

// The world singletons besides: a thing data file of a few item types and one creature type, and
// an empty map around (100, 100, 7). The towns are never cleared here: the town manager's
// placeholder town lives only until its list is first cleared, and a test that needs it must see
// it.
class WorldBindingsFixture : public BindingDataFixture {
protected:
    enum ItemId : uint16_t { Ground = 100, Common, Other, Wall };
    static constexpr uint32_t kThingSignature = 0x10001;

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(BindingDataFixture::SetUp());
        using W = ThingDataWriter;
        ThingDataWriter writer(kThingSignature);
        writer.setCounts(Wall, 1, 0, 0);
        writer.addRecord(record({ W::withU16(Kzn::ThingAttrGround, 150) }));
        writer.addRecord(record({}));
        writer.addRecord(record({}));
        writer.addRecord(record({ W::flag(Kzn::ThingAttrNotWalkable) }));
        writer.addRecord(record({}));
        writeEnciphered("/things.edpx", writer.bytes());
        ASSERT_TRUE(g_things.loadDat("/things"));
        openMap();
    }

    void TearDown() override
    {
        emptyWorld();
        closeMap();
        BindingDataFixture::TearDown();
    }

    // Everything a test may have put into the world, the towns' list aside.
    static void emptyWorld()
    {
        clearMapThings();
        g_houses.clear();
        g_creatures.clearSpawns();
        g_creatures.clear();
        const TownList towns = g_towns.getTowns();
        for (const TownPtr& town : towns)
            g_towns.removeTown(town->getId());
        g_map.clearDescriptions();
        g_map.setHouseFile("");
        g_map.setSpawnFile("");
        g_map.setWidth(0);
        g_map.setHeight(0);
        g_map.setShowZones(false);
        g_map.setZoneOpacity(0.0f);
        g_map.setShowAnimations(false);
    }

    static ItemPtr item(uint16_t id) { return Item::create(id); }
    static CreaturePtr creature(uint32_t id)
    {
        CreaturePtr creature(new ::Creature);
        creature->setId(id);
        return creature;
    }
    // A ground square, walkable unless the wall stands on it.
    static void ground(const Position& pos, bool wall = false)
    {
        g_map.addThing(item(Ground), pos);
        if (wall)
            g_map.addThing(item(Wall), pos);
    }

    // A plain file of the data directory, as the XML readers take it.
    void file(const std::string& path, const std::string& text) { m_dir.write(path.substr(1), text); }
};

} // namespace embr::test
