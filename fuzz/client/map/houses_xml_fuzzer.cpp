// The houses XML is named by the map file and comes from the data directory, which anyone can
// replace. Any text must load or fail through the loader's error line; afterwards the houses are
// sorted by name, each has a name and an id of its own, and what loaded saves and loads back into
// the same houses, attribute for attribute.
//
// Input: the XML text.
#include "client/map/House.h"
#include "client/map/HouseManager.h"

#include "support/FuzzLog.h"
#include "support/FuzzWorkspace.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

void check(bool holds)
{
    if (!holds)
        std::abort();
}

using HouseShot = std::tuple<uint32_t, std::string, uint32_t, int, int, int, uint32_t, uint32_t, bool>;

std::vector<HouseShot> snapshot()
{
    std::vector<HouseShot> shot;
    for (const HousePtr& house : g_houses.getHouseList()) {
        const Position entry = house->getEntry();
        shot.emplace_back(house->getId(), house->getName(), house->getTownId(), entry.x, entry.y, entry.z, house->getSize(),
            house->getRent(), house->isGuildHall());
    }
    return shot;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzWorkspace workspace;
    workspace.writePlain("/houses.xml", std::string(reinterpret_cast<const char*>(data), size));

    g_houses.load("/houses.xml");
    const HouseList& houses = g_houses.getHouseList();
    std::set<uint32_t> ids;
    for (size_t i = 0; i < houses.size(); ++i) {
        check(!houses[i]->getName().empty());
        check(ids.insert(houses[i]->getId()).second);
        check(i == 0 || !(houses[i]->getName() < houses[i - 1]->getName()));
    }

    const std::vector<HouseShot> first = snapshot();
    g_houses.save("/copy.xml");
    g_houses.clear();
    g_houses.load("/copy.xml");
    check(snapshot() == first);

    g_houses.clear();
    FuzzLog::forget();
    return 0;
}
