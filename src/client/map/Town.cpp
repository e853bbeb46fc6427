/*
 * Builds a town; only here is the temple position checked, not in setTemplePos.
 */
#include "client/map/Town.h"

Town::Town(uint32_t id, const std::string& name, const Position& templePos)
    : m_id(id)
    , m_name(name)
{
    if (templePos.isValid())
        m_templePos = templePos;
}
