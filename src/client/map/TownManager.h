#pragma once

#include "client/map/Town.h"

#include <cstdint>
#include <string>

// The towns of the loaded map, in list order. Until the first clear, a lookup that finds nothing
// answers an empty town (id 0, no name, invalid temple); clear releases it for good, so that the
// map loader's lookup of a town missing from its file finds none.
class TownManager {
public:
    TownManager();

    // Appends the town unless one with its id is listed already.
    void addTown(const TownPtr& town);
    void removeTown(uint32_t townId);
    TownPtr getTown(uint32_t townId) const;
    TownPtr getTownByName(const std::string& name) const;
    const TownList& getTowns() const { return m_towns; }
    // By name, byte by byte, towns of the same name keeping their order.
    void sort();
    void clear();

private:
    TownList m_towns;
    TownPtr m_nullTown;
};

extern TownManager g_towns;
