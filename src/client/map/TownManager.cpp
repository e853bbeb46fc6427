/*
 * Keeps the loaded towns in one vector behind the global g_towns and finds them by linear search.
 * Ids are compared only on insertion and names never, so a name lookup returns the first match in
 * list order. That order is insertion order until sort runs.
 */
#include "client/map/TownManager.h"

#include <algorithm>

TownManager g_towns;

TownManager::TownManager()
    : m_nullTown(new Town)
{
}

void TownManager::addTown(const TownPtr& town)
{
    const uint32_t townId = town ? town->getId() : 0;
    // The null test comes first and ends the call, so the list holds no null entry and the
    // searches can dereference each one.
    if (!town || std::any_of(m_towns.begin(), m_towns.end(), [townId](const TownPtr& listed) { return listed->getId() == townId; }))
        return;
    m_towns.push_back(town);
}

void TownManager::removeTown(uint32_t townId)
{
    const auto it = std::find_if(m_towns.begin(), m_towns.end(), [townId](const TownPtr& town) { return town->getId() == townId; });
    if (it != m_towns.end())
        m_towns.erase(it);
}

TownPtr TownManager::getTown(uint32_t townId) const
{
    const auto it = std::find_if(m_towns.begin(), m_towns.end(), [townId](const TownPtr& town) { return town->getId() == townId; });
    return it != m_towns.end() ? *it : m_nullTown;
}

TownPtr TownManager::getTownByName(const std::string& name) const
{
    const auto it = std::find_if(m_towns.begin(), m_towns.end(), [&name](const TownPtr& town) { return town->getName() == name; });
    return it != m_towns.end() ? *it : m_nullTown;
}

void TownManager::sort()
{
    std::stable_sort(m_towns.begin(), m_towns.end(), [](const TownPtr& a, const TownPtr& b) { return a->getName() < b->getName(); });
}

void TownManager::clear()
{
    m_towns.clear();
    m_nullTown = nullptr;
}
