// The items file comes from the data directory, which anyone can replace. Any bytes must load or
// fail through the loader's error line; afterwards every server-id entry is set and holds the item
// type of its own id (or the null item type), the null item type stays bare, and a second load of
// the same file fills no more than the first.
//
// Input: byte 0 picks the client version; the rest is the items file as it lies on disk.
#include "client/things/ItemType.h"
#include "client/things/ThingTypeManager.h"
#include "client/session/Game.h"

#include "support/FuzzLog.h"
#include "support/FuzzWorkspace.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr std::array<int, 4> kVersions { 0, 959, 960, 1090 };

void check(bool holds)
{
    if (!holds)
        std::abort();
}

void checkTables()
{
    const ItemTypePtr& nullType = g_things.getNullItemType();
    check(nullType && nullType->isNull() && nullType->getServerId() == 0 && nullType->getName().empty() && nullType->getCategory() == 0);
    const ItemTypeList& byServerId = g_things.getItemTypes();
    check(!byServerId.empty() && byServerId.size() <= 0x10000);
    for (size_t id = 0; id < byServerId.size(); ++id) {
        check(byServerId[id] != nullptr);
        check(byServerId[id] == nullType || byServerId[id]->getServerId() == id);
    }
    check(g_things.getReverseItemTypes().size() <= 0x10000);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static FuzzWorkspace workspace;

    g_things.init();
    g_game.setClientVersion(kVersions[data[0] % kVersions.size()]);
    // The session gives every supported version its common features; these inputs choose their own.
    g_game.resetFeatures();
    workspace.writePlain("/fuzz.ksb", std::string(reinterpret_cast<const char*>(data + 1), size - 1));

    g_things.loadKsb("/fuzz.ksb");
    checkTables();
    const bool loaded = g_things.isKsbLoaded();
    const size_t entries = g_things.getItemTypes().size();
    g_things.loadKsb("/fuzz.ksb");
    checkTables();
    check(g_things.isKsbLoaded() == loaded);
    if (loaded)
        check(g_things.getItemTypes().size() == entries);
    g_things.terminate();
    FuzzLog::forget();
    return 0;
}
