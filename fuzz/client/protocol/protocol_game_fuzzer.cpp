// Server messages come from whatever server the player connects to. Any bytes must read without
// a crash or a leak: a message that makes no sense ends with the dispatcher's exception line, and
// whatever reached the map before stays there until the next input cleans it.
//
// Input: one deciphered message, a run of opcode-tagged server messages, read with a fixed thing
// table (items 100 to 140 of every stack class and count kind, creature types 1 to 4) and a
// fixed feature set (u16 look types, addons, mounts, emblems, icons, square colours, the old
// centre in slices, the login pending). The game login packet never goes out: there is no key.
#include "framework/core/EventDispatcher.h"
#include "framework/luaengine/LuaInterface.h"
#include "framework/luaengine/luabinder/luabinder.h"
#include "framework/luaengine/luavaluecasts.h"
#include "framework/net/InputMessage.h"

#include "client/things/ThingTypeManager.h"
#include "client/objects/Container.h"
#include "client/objects/Creature.h"
#include "client/objects/LocalPlayer.h"
#include "client/objects/LootItem.h"
#include "client/objects/Monster.h"
#include "client/objects/Npc.h"
#include "client/objects/Player.h"
#include "client/objects/StaticText.h"
#include "client/map/Map.h"
#include "client/protocol/ProtocolCodes.h"
#include "client/protocol/ProtocolGame.h"
#include "client/session/Game.h"

#include "support/FuzzLog.h"
#include "support/FuzzWorkspace.h"
#include "support/ThingDataWriter.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

std::string thingData()
{
    using W = embr::test::ThingDataWriter;
    W writer;
    writer.setCounts(140, 4, 0, 0);
    const uint8_t kinds[] = { Kzn::ThingAttrGround, Kzn::ThingAttrGroundBorder, Kzn::ThingAttrOnBottom, Kzn::ThingAttrOnTop,
        Kzn::ThingAttrStackable, Kzn::ThingAttrFluidContainer, Kzn::ThingAttrSplash, Kzn::ThingAttrContainer };
    for (int id = 100; id <= 140; ++id) {
        W::Record record;
        const uint8_t kind = kinds[id % std::size(kinds)];
        if (kind == Kzn::ThingAttrGround)
            record.attributes.push_back(W::withU16(kind, 100));
        else if (id % 5 != 0)
            record.attributes.push_back(W::flag(kind));
        writer.addRecord(record);
    }
    for (int creature = 0; creature < 4; ++creature)
        writer.addRecord({});
    return writer.bytes();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzWorkspace workspace;
    static ProtocolGamePtr protocol = [] {
        // The classes the handlers hand to scripts, as the client's bindings declare them.
        g_lua.exposeClass<Thing, LuaObject>();
        g_lua.exposeClass<Item, Thing>();
        g_lua.exposeClass<LootItem, Item>();
        g_lua.exposeClass<Container, LuaObject>();
        g_lua.exposeClass<StaticText, Thing>();
        g_lua.exposeClass<Creature, Thing>();
        g_lua.exposeClass<Player, Creature>();
        g_lua.exposeClass<Monster, Creature>();
        g_lua.exposeClass<Npc, Creature>();
        g_lua.exposeClass<LocalPlayer, Player>();
        g_lua.exposeClass<Tile, LuaObject>();
        g_lua.exposeClass<InputMessage, LuaObject>();
        g_lua.exposeClass<Protocol, LuaObject>();
        g_lua.exposeClass<ProtocolGame, Protocol>();
        workspace.writePlain("/things.edpx", thingData());
        g_game.setClientVersion(860);
        g_things.init();
        g_things.loadDat("/things");
        g_game.setClientVersion(1090);
        for (Proto::Feature f : { Proto::FeatureLooktypeU16, Proto::FeatureAddons, Proto::FeatureMounts, Proto::FeatureCreatureEmblems,
                 Proto::FeatureCreatureIcons, Proto::FeatureCreatureSquareColor, Proto::FeatureMapMovePosition, Proto::FeatureLoginPending,
                 Proto::FeatureChallengeOnLogin, Proto::FeatureAccountNames })
            g_game.enableFeature(Proto::feature(f));
        Proto::buildMessageModesMap();
        Creature::setMapAccess(&g_map);
        g_map.setCentralPosition(Position(1000, 1000, 7));
        ProtocolGamePtr game = ProtocolGame::create();
        LocalPlayerPtr player(new LocalPlayer);
        player->setId(0x10000000);
        game->setLocalPlayer(player);
        return game;
    }();

    InputMessagePtr msg = InputMessage::create();
    // A message holds at most what the input buffer behind the header can.
    msg->setBuffer(std::string(reinterpret_cast<const char*>(data), std::min<size_t>(size, 65000)));
    protocol->parseMessage(msg);

    g_dispatcher.poll();
    g_map.clean();
    g_map.setCentralPosition(Position(1000, 1000, 7));
    g_dispatcher.poll();
    // Steps and dashes still under way are timed events that hold their creature: cancelled,
    // they let it go.
    g_dispatcher.reset();
    // The creatures' script objects live in memory the leak checker does not scan: they go now.
    g_lua.collectGarbage();
    FuzzLog::forget();
    return 0;
}
