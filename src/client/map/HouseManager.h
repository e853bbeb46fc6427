#pragma once

#include "client/map/House.h"

#include <cstdint>
#include <string>

// The houses of the loaded map in list order, and the houses XML file the map names.
class HouseManager {
public:
    // Appends the house unless one with its id is listed already.
    void addHouse(const HousePtr& house);
    void removeHouse(uint32_t houseId);
    HousePtr getHouse(uint32_t houseId) const;
    HousePtr getHouseByName(const std::string& name) const;
    const HouseList& getHouseList() const { return m_houses; }
    HouseList filterHouses(uint32_t townId) const;
    // By name, byte by byte.
    void sort();
    void clear() { m_houses.clear(); }

    // Failures are logged; the houses read before one stay, and the list ends sorted either way.
    void load(const std::string& fileName);
    // Written through the resource manager into its write directory.
    void save(const std::string& fileName);

private:
    HouseList m_houses;
};

extern HouseManager g_houses;
