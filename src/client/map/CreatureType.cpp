/*
 * Brings creature names to one spelling and builds a new map creature from a type's normalised
 * name, its direction and its outfit.
 */
#include "client/map/CreatureType.h"

#include "framework/stdext/text.h"

std::string CreatureType::normalizeName(std::string name)
{
    stdext::tolower(name);
    stdext::trim(name);
    stdext::ucwords(name);
    return name;
}

CreaturePtr CreatureType::cast() const
{
    CreaturePtr creature(new Creature);
    creature->setName(normalizeName(m_name));
    creature->setDirection(m_direction);
    creature->setOutfit(m_outfit, true);
    return creature;
}
