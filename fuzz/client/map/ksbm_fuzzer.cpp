// Map files come from anyone who hands out a world. Any file must load or end through the
// loader's error line without a crash, and contents nest no deeper than the loader allows.
// Whatever was read saves as a map file, and from the second save on saving and loading is a
// fixed point: the same squares with the same flags, house ids and item records (contents
// included), the same towns and waypoints.
//
// Input: a map file from its identifier on, read over a small thing data and items file.
#include "framework/core/FileStream.h"
#include "framework/core/OutputBinaryTree.h"
#include "framework/luaengine/LuaInterface.h"
#include "framework/luaengine/luabinder/luabinder.h"
#include "framework/luaengine/luavaluecasts.h"

#include "client/things/ThingTypeManager.h"
#include "client/objects/Item.h"
#include "client/map/Map.h"
#include "client/map/Town.h"
#include "client/map/TownManager.h"
#include "client/session/Game.h"

#include "support/FuzzItemsFile.h"
#include "support/FuzzLog.h"
#include "support/FuzzWorkspace.h"
#include "support/ThingDataWriter.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

void check(bool holds)
{
    if (!holds)
        std::abort();
}

// Items 100 to 110: a ground, a fixed item, the rest plain; the same ids in the items file, 105
// writable.
bool loadTypes(FuzzWorkspace& workspace)
{
    using W = embr::test::ThingDataWriter;
    W things;
    things.setCounts(110, 0, 0, 0);
    for (uint16_t id = 100; id <= 110; ++id) {
        W::Record record;
        if (id == 100)
            record.attributes = { W::withU16(Kzn::ThingAttrGround, 150) };
        else if (id == 101)
            record.attributes = { W::flag(Kzn::ThingAttrNotMoveable) };
        things.addRecord(record);
    }
    g_game.setClientVersion(860);
    // The session gives every supported version its common features; these inputs choose their own.
    g_game.resetFeatures();
    workspace.writeEncoded("/things.edpx", things.bytes());
    if (!g_things.loadDat("/things"))
        return false;
    workspace.writePlain("/items.ksb", FuzzItemsFile::bytes(100, 110, 0, 105));
    g_things.loadKsb("/items.ksb");
    return g_things.isKsbLoaded();
}

std::string recordOf(const ItemPtr& item)
{
    FileStreamPtr out(new FileStream("item", std::string(), true));
    item->serializeItem(OutputBinaryTreePtr(new OutputBinaryTree(out)));
    out->seek(0);
    std::string bytes(out->size(), '\0');
    out->read(bytes.data(), 1, static_cast<uint32_t>(bytes.size()));
    return bytes;
}

struct Snapshot {
    std::map<std::tuple<int, int, int>, std::tuple<uint32_t, uint32_t, std::vector<std::string>>> squares;
    std::vector<std::tuple<uint32_t, std::string, int, int, int>> towns;
    std::map<std::tuple<int, int, int>, std::string> waypoints;

    bool operator==(const Snapshot&) const = default;
};

// What a save writes: the squares that hold things.
Snapshot snapshot()
{
    Snapshot shot;
    for (const TilePtr& tile : g_map.getTiles(-1)) {
        if (tile->isEmpty())
            continue;
        std::vector<std::string> records;
        for (const ItemPtr& item : tile->getItems())
            records.push_back(recordOf(item));
        const Position& pos = tile->getPosition();
        shot.squares[{ pos.x, pos.y, pos.z }] = { tile->getFlags(), tile->getHouseId(), records };
    }
    for (const TownPtr& town : g_towns.getTowns()) {
        const Position& temple = town->getTemplePos();
        shot.towns.emplace_back(town->getId(), town->getName(), temple.x, temple.y, temple.z);
    }
    for (const auto& [pos, name] : g_map.getWaypoints())
        shot.waypoints[{ pos.x, pos.y, pos.z }] = name;
    return shot;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzWorkspace workspace;
    static const bool loaded = [] {
        // Items on the map announce themselves to their script class.
        g_lua.exposeClass<Thing, LuaObject>();
        g_lua.exposeClass<Item, Thing>();
        g_things.init();
        return loadTypes(workspace);
    }();
    check(loaded);

    workspace.writePlain("/input.ksbm", std::string(reinterpret_cast<const char*>(data), size));
    g_map.loadKsbm("/input.ksbm");
    g_map.saveKsbm("/first.ksbm");
    g_map.loadKsbm("/first.ksbm");
    const Snapshot first = snapshot();
    g_map.saveKsbm("/second.ksbm");
    g_map.loadKsbm("/second.ksbm");
    check(snapshot() == first);

    g_map.clean();
    // The items' script objects hold them until the state collects them; LuaJIT's own memory is
    // not scanned for what it holds.
    g_lua.collectGarbage();
    FuzzLog::forget();
    return 0;
}
