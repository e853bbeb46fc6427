#include "client/map/House.h"

#include "framework/stdext/exception.h"
#include "framework/stdext/format.h"
#include "framework/stdext/text.h"
#include "framework/core/Logger.h"

#include <tinyxml.h>

#include <charconv>
#include <cstring>

namespace {

// An attribute as a number, 0 when it is missing or not a number.
template <class T> T numberAttribute(const TiXmlElement* element, const char* name)
{
    const char* text = element->Attribute(name);
    T value = 0;
    if (!text || std::from_chars(text, text + std::strlen(text), value).ec != std::errc())
        return 0;
    return value;
}

// Whether every multi-byte sequence of the text is whole: lead byte, then its continuation bytes.
bool isUtf8(const std::string& text)
{
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const size_t length = lead < 0x80  ? 1
            : lead >= 0xC2 && lead <= 0xDF ? 2
            : lead >= 0xE0 && lead <= 0xEF ? 3
            : lead >= 0xF0 && lead <= 0xF4 ? 4
                                           : 0;
        if (length == 0 || i + length > text.size())
            return false;
        for (size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        }
        i += length;
    }
    return true;
}

// The saved file declares UTF-8, and the parser then reads a name's bytes as UTF-8 sequences: a
// name that is none (the Latin-1 of a file declared otherwise or not at all, or what the parser
// made of stray bytes) is kept as the UTF-8 of its Latin-1, so that it reads back as it was.
std::string utf8Name(const std::string& name) { return isUtf8(name) ? name : stdext::latin1_to_utf8(name); }

} // namespace

House::House(uint32_t id, const std::string& name, const Position& entry)
{
    setId(id);
    setName(name);
    if (entry.isValid())
        setEntry(entry);
}

Position House::getEntry() const { return m_attribs.has(AttrEntry) ? m_attribs.get<Position>(AttrEntry) : Position(); }

void House::setTile(const TilePtr& tile)
{
    if (!tile)
        return;
    tile->setFlag(Tile::FlagHouse);
    tile->setHouseId(getId());
    m_tiles.emplace(tile->getPosition(), tile);
}

TilePtr House::getTile(const Position& pos) const
{
    const auto it = m_tiles.find(pos);
    return it == m_tiles.end() ? nullptr : it->second;
}

TileVector House::getTiles() const
{
    TileVector tiles;
    tiles.reserve(m_tiles.size());
    for (const auto& [pos, tile] : m_tiles)
        tiles.push_back(tile);
    return tiles;
}

void House::addDoor(const ItemPtr& door)
{
    if (!door)
        return;
    if (m_lastDoorId >= kMaxDoors) {
        g_logger.error(stdext::format("house %d already has %d doors; the door is not added", getId(), kMaxDoors));
        return;
    }
    door->setDoorId(static_cast<uint8_t>(m_lastDoorId));
    if (m_doors.size() <= m_lastDoorId)
        m_doors.resize(m_lastDoorId + 1);
    m_doors[m_lastDoorId] = door;
    ++m_lastDoorId;
}

void House::removeDoorById(uint32_t doorId)
{
    if (doorId >= m_lastDoorId)
        stdext::throw_exception(stdext::format("Failed to remove door of id %d (would overflow), max id: %d", doorId, m_lastDoorId));
    m_doors[doorId] = nullptr;
}

void House::removeDoor(const ItemPtr& door)
{
    if (!door)
        return;
    // The item keeps only the low 8 bits of its id: the door is the entry that holds this very
    // item among the ids sharing them. An id never given is refused as removeDoorById refuses it.
    const uint32_t doorId = door->getDoorId();
    if (doorId >= m_lastDoorId)
        removeDoorById(doorId);
    for (uint32_t id = doorId; id < m_doors.size(); id += 256) {
        if (m_doors[id] == door) {
            removeDoorById(id);
            return;
        }
    }
    g_logger.warning(stdext::format("house %d holds no door of id %d; nothing is removed", getId(), doorId));
}

uint32_t House::idOf(const TiXmlElement* element) { return numberAttribute<uint32_t>(element, "houseid"); }

void House::load(const TiXmlElement* element)
{
    const char* name = element->Attribute("name");
    setName(name && *name ? utf8Name(name) : stdext::format("Unnamed house #%lu", static_cast<unsigned long>(getId())));
    setRent(numberAttribute<uint32_t>(element, "rent"));
    setSize(numberAttribute<uint32_t>(element, "size"));
    setTownId(numberAttribute<uint32_t>(element, "townid"));
    const uint32_t guildHall = numberAttribute<uint32_t>(element, "guildhall");
    m_guildHall = guildHall == 1;
    setEntry(Position(numberAttribute<int32_t>(element, "entryx"), numberAttribute<int32_t>(element, "entryy"),
        static_cast<uint8_t>(numberAttribute<int32_t>(element, "entryz"))));
}

void House::save(TiXmlElement* element) const
{
    const Position entry = getEntry();
    element->SetAttribute("name", getName());
    element->SetAttribute("houseid", std::to_string(getId()));
    element->SetAttribute("entryx", std::to_string(entry.x));
    element->SetAttribute("entryy", std::to_string(entry.y));
    element->SetAttribute("entryz", std::to_string(entry.z));
    element->SetAttribute("rent", std::to_string(getRent()));
    element->SetAttribute("townid", std::to_string(getTownId()));
    element->SetAttribute("size", std::to_string(getSize()));
    element->SetAttribute("guildhall", m_guildHall ? "1" : "0");
}
