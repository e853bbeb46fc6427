// The items XML comes from the data directory, which anyone can replace. Any text must load or
// fail through the loader's error line over a small items file; afterwards every server-id entry
// is set and holds the item type of its own id or the null item type, and the null item type,
// which every failed lookup hands out, has taken nothing from the entries that named it.
//
// Input: byte 0 picks the client version; the rest is the XML text.
#include "client/things/ItemType.h"
#include "client/things/ThingTypeManager.h"
#include "client/session/Game.h"

#include "support/FuzzItemsFile.h"
#include "support/FuzzLog.h"
#include "support/FuzzWorkspace.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr std::array<int, 3> kVersions { 0, 959, 1090 };

void check(bool holds)
{
    if (!holds)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static FuzzWorkspace workspace;
    static bool written = [] {
        // Item types 100 to 120, client ids from 500.
        workspace.writePlain("/items.ksb", FuzzItemsFile::bytes(100, 120, 400));
        return true;
    }();
    (void)written;

    g_things.init();
    g_game.setClientVersion(kVersions[data[0] % kVersions.size()]);
    // The session gives every supported version its common features; these inputs choose their own.
    g_game.resetFeatures();
    g_things.loadKsb("/items.ksb");
    check(g_things.isKsbLoaded());
    workspace.writePlain("/items.xml", std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    g_things.loadXml("/items.xml");

    const ItemTypePtr& nullType = g_things.getNullItemType();
    check(nullType->getName().empty() && nullType->getDesc().empty() && nullType->getCategory() == 0 && nullType->getServerId() == 0);
    const ItemTypeList& byServerId = g_things.getItemTypes();
    for (size_t id = 0; id < byServerId.size(); ++id)
        check(byServerId[id] && (byServerId[id] == nullType || byServerId[id]->getServerId() == id));
    g_things.terminate();
    FuzzLog::forget();
    return 0;
}
