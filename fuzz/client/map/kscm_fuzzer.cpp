// Map caches lie in the user's folder, where anything may replace them. Any file must load or
// end through the loader's error line without a crash, answering true only when it reached its
// end marker; whatever it left on the map saves as a cache that loads back to the same squares
// with the same items and counts.
//
// Input: a map cache from its magic on, read over a small thing data file.
#include "framework/luaengine/LuaInterface.h"
#include "framework/luaengine/luabinder/luabinder.h"
#include "framework/luaengine/luavaluecasts.h"

#include "client/things/ThingTypeManager.h"
#include "client/objects/Item.h"
#include "client/map/Map.h"
#include "client/session/Game.h"

#include "support/FuzzLog.h"
#include "support/FuzzWorkspace.h"
#include "support/ThingDataWriter.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

void check(bool holds)
{
    if (!holds)
        std::abort();
}

using Squares = std::map<std::tuple<int, int, int>, std::vector<std::pair<uint32_t, int>>>;

// The squares a save writes: those that hold things, with their items' client ids and counts.
Squares squares()
{
    Squares out;
    for (const TilePtr& tile : g_map.getTiles(-1)) {
        if (tile->isEmpty())
            continue;
        std::vector<std::pair<uint32_t, int>> items;
        for (const ItemPtr& item : tile->getItems()) {
            check(item->getId() != 0 && item->getId() < g_things.getThingTypes(Kzn::ThingCategoryItem).size());
            items.emplace_back(item->getId(), item->getCountOrSubType());
        }
        const Position& pos = tile->getPosition();
        out[{ pos.x, pos.y, pos.z }] = items;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzWorkspace workspace;
    static const bool loaded = [] {
        // Items 100 to 110 of every stack class the tile orders by.
        using W = embr::test::ThingDataWriter;
        W things;
        things.setCounts(110, 0, 0, 0);
        const std::vector<uint8_t> classes = { Kzn::ThingAttrGroundBorder, Kzn::ThingAttrOnBottom, Kzn::ThingAttrOnTop };
        for (uint16_t id = 100; id <= 110; ++id) {
            W::Record record;
            if (id == 100)
                record.attributes = { W::withU16(Kzn::ThingAttrGround, 150) };
            else if (id <= 103)
                record.attributes = { W::flag(classes[id - 101]) };
            things.addRecord(record);
        }
        g_game.setClientVersion(860);
        // The session gives every supported version its common features; these inputs choose their own.
        g_game.resetFeatures();
        // Items on the map announce themselves to their script class.
        g_lua.exposeClass<Thing, LuaObject>();
        g_lua.exposeClass<Item, Thing>();
        g_things.init();
        workspace.writeEncoded("/things.edpx", things.bytes());
        return g_things.loadDat("/things");
    }();
    check(loaded);

    workspace.writePlain("/input.kscm", std::string(reinterpret_cast<const char*>(data), size));
    g_map.loadKscm("/input.kscm");
    const Squares read = squares();
    g_map.saveKscm("/saved.kscm");
    g_map.clean();
    check(g_map.loadKscm("/saved.kscm"));
    check(squares() == read);

    g_map.clean();
    // The items' script objects hold them until the state collects them; LuaJIT's own memory is
    // not scanned for what it holds.
    g_lua.collectGarbage();
    FuzzLog::forget();
    return 0;
}
