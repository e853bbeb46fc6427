/*
 * Splits the map's description attribute at newlines into a list, which is empty when the
 * attribute is unset.
 */
#include "framework/stdext/text.h"

#include "client/Map.h"

std::vector<std::string> Map::getDescriptions() const
{
    if (!m_attribs.has(AttrDescription))
        return {};
    return stdext::split(m_attribs.get<std::string>(AttrDescription), "\n");
}

void Map::loadKsbm(const std::string&) { }

void Map::saveKsbm(const std::string&) { }
