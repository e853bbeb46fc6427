/*
 * Reads creature definitions and spawn lists from XML, keeps them in memory and writes the spawns
 * back. loadMonsters, loadNpcs and loadSingleCreature all end in loadCreatureBuffer, which appends
 * a CreatureType to m_creatures. loadSpawns comes after them, refusing to run until m_loaded is
 * set, and places those types by name in Spawn objects that m_spawns keeps by center. The
 * placements share the listed types, so spawn time, direction and race belong to a type and not to
 * one placement. The creature loaders let exceptions reach the caller, while loadSpawns and
 * saveSpawns catch and log them.
 */
#include "client/map/CreatureManager.h"

#include "framework/stdext/exception.h"
#include "framework/stdext/format.h"
#include "framework/stdext/text.h"
#include "framework/core/FileStream.h"
#include "framework/core/Logger.h"
#include "framework/core/ResourceManager.h"

#include <tinyxml.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>

CreatureManager g_creatures;

namespace {

// A missing attribute or one that is not a number reads as 0.
int intAttribute(const TiXmlElement* element, const char* name)
{
    int value = 0;
    if (element->QueryIntAttribute(name, &value) != TIXML_SUCCESS)
        return 0;
    return value;
}

std::string textAttribute(const TiXmlElement* element, const char* name)
{
    const char* value = element->Attribute(name);
    return value ? value : "";
}

// The document's first element. A text that does not parse throws what parseError makes of the
// parser's message; a first element of none of the names throws wrongRoot.
template <class ParseError>
const TiXmlElement* parseRoot(
    TiXmlDocument& doc, const std::string& text, ParseError&& parseError, std::initializer_list<const char*> names, const char* wrongRoot)
{
    // TinyXML copies the text into its own nodes, so a temporary string will do. The element
    // returned belongs to doc, which the caller has to keep alive while it walks the tree.
    doc.Parse(text.c_str());
    if (doc.Error())
        stdext::throw_exception(parseError(doc.ErrorDesc()));
    const TiXmlElement* root = doc.FirstChildElement();
    if (!root || std::none_of(names.begin(), names.end(), [root](const char* name) { return root->ValueStr() == name; }))
        stdext::throw_exception(wrongRoot);
    return root;
}

// XML files are UTF-8 unless their declaration names another encoding, which is then taken to
// be the engine's own Latin-1.
bool isUtf8(const TiXmlDocument& doc)
{
    // A declaration can only stand before the root element, so the search ends at the first
    // element.
    for (const TiXmlNode* node = doc.FirstChild(); node && !node->ToElement(); node = node->NextSibling()) {
        if (const TiXmlDeclaration* declaration = node->ToDeclaration()) {
            std::string encoding = declaration->Encoding();
            // Lowercased so that "UTF-8" and "utf-8" compare alike.
            stdext::tolower(encoding);
            return encoding.empty() || encoding == "utf-8" || encoding == "utf8";
        }
    }
    return true;
}

// A creature's name as the engine keeps its text.
std::string nameAttribute(const TiXmlElement* element, bool utf8)
{
    const std::string name = textAttribute(element, "name");
    return utf8 ? stdext::utf8_to_latin1(name) : name;
}

// The look's type decides what the outfit draws. With type="35" it is a creature of id 35; with
// type missing, 0 or negative it is an item whose id comes from typeex and goes into the auxiliary
// id. Colours, addons and mount are read in both cases.
Outfit readLook(const TiXmlElement* look)
{
    Outfit outfit;
    const int type = intAttribute(look, "type");
    if (type > 0) {
        outfit.setCategory(Kzn::ThingCategoryCreature);
        outfit.setId(type);
    } else {
        outfit.setCategory(Kzn::ThingCategoryItem);
        outfit.setAuxId(intAttribute(look, "typeex"));
    }
    outfit.setHead(intAttribute(look, "head"));
    outfit.setBody(intAttribute(look, "body"));
    outfit.setLegs(intAttribute(look, "legs"));
    outfit.setFeet(intAttribute(look, "feet"));
    outfit.setAddons(intAttribute(look, "addons"));
    outfit.setMount(intAttribute(look, "mount"));
    return outfit;
}

// The element names of placed creatures, by race.
struct RaceName {
    const char* name;
    uint8_t race;
};
constexpr std::array<RaceName, 2> kRaceNames = { { { "monster", CreatureType::kRaceMonster }, { "npc", CreatureType::kRaceNpc } } };

// The result points into the constant table, so it stays valid; null means the element is no known
// race.
const RaceName* raceNamed(const std::string& name)
{
    const auto it = std::find_if(kRaceNames.begin(), kRaceNames.end(), [&name](const RaceName& entry) { return name == entry.name; });
    return it == kRaceNames.end() ? nullptr : &*it;
}

// The reverse of raceNamed, used for saving. A race other than kRaceMonster is written as "npc".
const char* elementOfRace(uint8_t race) { return race == CreatureType::kRaceMonster ? "monster" : "npc"; }

// Only east, south and west are written; anything else, a word included, faces north.
Kzn::Direction spawnDirection(const TiXmlElement* element)
{
    const auto value = static_cast<int16_t>(intAttribute(element, "direction"));
    return value >= static_cast<int>(Kzn::East) && value <= static_cast<int>(Kzn::West) ? static_cast<Kzn::Direction>(value) : Kzn::North;
}

// Tells whether a 64-bit sum can be narrowed to a 32-bit coordinate without changing its value.
bool fitsCoordinate(int64_t value) { return value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max(); }

} // namespace

// The lookups return references, so they need an object to refer to when nothing matches. This one
// empty type serves all failed lookups, and callers recognise a miss by comparing with it.
CreatureManager::CreatureManager()
    : m_nullCreature(new CreatureType)
{
}

// Spawns go first because their tables refer to the types. Once m_nullCreature is dropped, a
// failed lookup yields a null pointer instead of the empty type, which is why loadSpawns tests for
// both.
void CreatureManager::terminate()
{
    clearSpawns();
    clear();
    m_nullCreature = nullptr;
}

void CreatureManager::loadMonsters(const std::string& file)
{
    TiXmlDocument doc;
    const TiXmlElement* root = parseRoot(
        doc, g_resources.readFileContents(file),
        [&file](const char* error) { return stdext::format("cannot open monsters file '%s': '%s'", file, error); }, { "monsters" },
        "malformed monsters xml file");

    // A list named without a folder has its creature files beside it, under the same rules of
    // a relative name.
    const size_t slash = file.rfind('/');
    // The slash is kept: "data/monsters.xml" gives "data/", and an entry with file="orc" then
    // loads "data/orc.xml". An entry that already ends in ".xml" is left as it is.
    const std::string folder = slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
    for (const TiXmlElement* entry = root->FirstChildElement(); entry; entry = entry->NextSiblingElement()) {
        std::string path = folder + textAttribute(entry, "file");
        if (!path.ends_with(".xml"))
            path += ".xml";
        loadSingleCreature(path);
    }
    // Reached only when every listed file was loaded. If one throws, the types read before it stay
    // in the list but the flag is not set here.
    m_loaded = true;
}

void CreatureManager::loadSingleCreature(const std::string& file) { loadCreatureBuffer(g_resources.readFileContents(file)); }

// Loads every file the folder lists, so one that is not a creature document throws and ends the
// loop. It does not set m_loaded, which loadSpawns requires and loadMonsters sets.
void CreatureManager::loadNpcs(const std::string& folder)
{
    std::string path = folder;
    if (!path.ends_with('/'))
        path += '/';
    if (!g_resources.directoryExists(path))
        stdext::throw_exception(stdext::format("NPCs folder '%s' was not found.", folder));
    for (const std::string& name : g_resources.listDirectoryFiles(path))
        loadSingleCreature(path + name);
}

void CreatureManager::loadCreatureBuffer(const std::string& buffer)
{
    TiXmlDocument doc;
    const TiXmlElement* root = parseRoot(
        doc, buffer, [](const char* error) { return stdext::format("cannot load creature buffer: %s", error); }, { "monster", "npc" },
        "invalid root tag name");

    const TiXmlElement* look = root->FirstChildElement("look");
    // A creature without a look is passed over silently and adds no type.
    if (!look)
        return;
    // The name is stored normalized because getCreatureByName normalizes its argument and compares
    // for equality. Duplicates are not checked: a second type of the same name is appended, and
    // lookups by name keep finding the first.
    CreatureTypePtr type(new CreatureType(CreatureType::normalizeName(nameAttribute(root, isUtf8(doc)))));
    type->setOutfit(readLook(look));
    m_creatures.push_back(type);
}

void CreatureManager::loadSpawns(const std::string& file)
{
    if (!m_loaded) {
        g_logger.warning("creatures aren't loaded yet to load spawns.");
        return;
    }
    if (m_spawnLoaded) {
        g_logger.warning("attempt to reload spawns.");
        return;
    }

    // Spawns are stored one by one, so a failure halfway leaves the earlier ones in m_spawns and
    // m_spawnLoaded still false.
    try {
        TiXmlDocument doc;
        const TiXmlElement* root = parseRoot(
            doc, g_resources.readFileContents(file),
            [&file](const char* error) { return stdext::format("cannot load spawns xml file '%s: '%s'", file, error); }, { "spawns" },
            "malformed spawns file");
        const bool utf8 = isUtf8(doc);

        for (const TiXmlElement* node = root->FirstChildElement(); node; node = node->NextSiblingElement()) {
            if (node->ValueStr() != "spawn")
                stdext::throw_exception("invalid spawn node");

            const Position center(
                intAttribute(node, "centerx"), intAttribute(node, "centery"), static_cast<uint8_t>(intAttribute(node, "centerz")));
            SpawnPtr spawn(new Spawn(center, intAttribute(node, "radius")));
            for (const TiXmlElement* entry = node->FirstChildElement(); entry; entry = entry->NextSiblingElement()) {
                const RaceName* race = raceNamed(entry->ValueStr());
                if (!race)
                    stdext::throw_exception(stdext::format("invalid spawn-subnode %s", entry->ValueStr()));

                // The reference points into m_creatures, which nothing in this loop changes.
                const CreatureTypePtr& type = getCreatureByName(nameAttribute(entry, utf8));
                // An unknown name has been logged by the lookup and only costs its own entry.
                // Going on with m_nullCreature would write spawn data into the object that all
                // failed lookups share.
                if (!type || type == m_nullCreature)
                    continue;
                // The type is shared: the last entry that places it decides these.
                type->setSpawnTime(intAttribute(entry, "spawntime"));
                type->setDirection(spawnDirection(entry));
                type->setRace(race->race);

                // The offsets of any two numbers in 64 bits; a place they cannot name is refused
                // as one beyond the radius is.
                const int64_t x = int64_t(center.x) + intAttribute(entry, "x");
                const int64_t y = int64_t(center.y) + intAttribute(entry, "y");
                // With a center x of 2147483647 and an offset of 1 the sum is 2147483648, one more
                // than 32 bits hold, so the entry is skipped before the narrowing below.
                if (!fitsCoordinate(x) || !fitsCoordinate(y)) {
                    g_logger.warning(stdext::format("cannot place creature at offset %d, %d from %s: beyond any position",
                        intAttribute(entry, "x"), intAttribute(entry, "y"), center.toString()));
                    continue;
                }
                // Unlike x and y, z is the floor itself and not an offset from the center.
                const Position placePos(static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<uint8_t>(intAttribute(entry, "z")));
                spawn->addCreature(placePos, type);
            }
            // emplace does not overwrite, so of two spawn nodes with the same center the first is
            // kept.
            m_spawns.emplace(center, spawn);
        }
        m_spawnLoaded = true;
    } catch (const std::exception& e) {
        g_logger.error(stdext::format("Failed to load '%s': %s", file, e.what()));
    }
}

void CreatureManager::saveSpawns(const std::string& file)
{
    try {
        TiXmlDocument doc;
        // Each node passed to LinkEndChild is owned by its parent from then on, so the whole tree
        // is freed with doc.
        doc.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
        auto* root = new TiXmlElement("spawns");
        doc.LinkEndChild(root);

        for (const auto& [center, spawn] : m_spawns) {
            auto* node = new TiXmlElement("spawn");
            node->SetAttribute("centerx", center.x);
            node->SetAttribute("centery", center.y);
            node->SetAttribute("centerz", center.z);
            node->SetAttribute("radius", spawn->getRadius());
            for (const auto& [placePos, type] : spawn->getCreatureTable()) {
                auto* entry = new TiXmlElement(elementOfRace(type->getRace()));
                // The engine's Latin-1 text is turned into the encoding the declaration names;
                // loadSpawns converts it back.
                entry->SetAttribute("name", stdext::latin1_to_utf8(type->getName()));
                entry->SetAttribute("spawntime", type->getSpawnTime());
                entry->SetAttribute("direction", static_cast<int>(type->getDirection()));
                // A script may place a creature farther from its center than an int reaches.
                entry->SetAttribute("x", std::to_string(int64_t(placePos.x) - center.x));
                entry->SetAttribute("y", std::to_string(int64_t(placePos.y) - center.y));
                entry->SetAttribute("z", placePos.z);
                node->LinkEndChild(entry);
            }
            root->LinkEndChild(node);
        }

        // The whole document is printed to memory before the file is created, so a failure while
        // building it comes before the output is touched.
        TiXmlPrinter printer;
        doc.Accept(&printer);
        // Into the write directory like the map file it goes with; the resource manager refuses
        // names that would leave it.
        const FileStreamPtr out = g_resources.createFile(file);
        out->cache();
        out->write(printer.CStr(), static_cast<uint32_t>(printer.Size()));
        out->flush();
        out->close();
    } catch (const std::exception& e) {
        g_logger.error(stdext::format("Failed to save '%s': %s", file, e.what()));
    }
}

// A linear search in load order. The reference is to an element of m_creatures, so a later load
// may invalidate it; copy the pointer to keep the type.
const CreatureTypePtr& CreatureManager::getCreatureByName(const std::string& name) const
{
    const std::string normalized = CreatureType::normalizeName(name);
    const auto it = std::find_if(
        m_creatures.begin(), m_creatures.end(), [&normalized](const CreatureTypePtr& type) { return type->getName() == normalized; });
    if (it != m_creatures.end())
        return *it;
    g_logger.warning(stdext::format("could not find creature with name: %s", normalized));
    return m_nullCreature;
}

const CreatureTypePtr& CreatureManager::getCreatureByLook(int lookType) const
{
    const auto it = std::find_if(m_creatures.begin(), m_creatures.end(), [lookType](const CreatureTypePtr& type) {
        // Both ids are compared, so 35 finds a creature look 35 as well as an item look 35,
        // whichever was loaded first.
        return type->getOutfit().getId() == lookType || type->getOutfit().getAuxId() == lookType;
    });
    if (it != m_creatures.end())
        return *it;
    g_logger.warning(stdext::format("could not find creature with looktype: %d", lookType));
    return m_nullCreature;
}

SpawnPtr CreatureManager::getSpawn(const Position& center) const
{
    const auto it = m_spawns.find(center);
    if (it != m_spawns.end())
        return it->second;
    g_logger.debug(stdext::format("failed to find spawn at center %s", center.toString()));
    return nullptr;
}

// Scans the spawns and returns the first whose contains accepts the position, so where areas
// overlap the map's iteration order decides. Unlike getSpawn it logs nothing on a miss.
SpawnPtr CreatureManager::getSpawnForPlacePos(const Position& pos) const
{
    for (const auto& [center, spawn] : m_spawns) {
        if (spawn->contains(pos))
            return spawn;
    }
    return nullptr;
}

SpawnPtr CreatureManager::addSpawn(const Position& center, int32_t radius)
{
    const auto it = m_spawns.find(center);
    if (it != m_spawns.end()) {
        // A center holds one spawn. Adding at a taken center changes the radius of the existing
        // spawn and returns that object, so pointers held elsewhere see the new radius.
        it->second->setRadius(radius);
        return it->second;
    }
    SpawnPtr spawn(new Spawn(center, radius));
    m_spawns.emplace(center, spawn);
    return spawn;
}

void CreatureManager::deleteSpawn(const SpawnPtr& spawn)
{
    // The entry is found by the spawn's current center and not by comparing pointers. A null spawn
    // is ignored.
    if (spawn)
        m_spawns.erase(spawn->getCenterPos());
}

// Returns a new list, so spawns can be added or deleted while a caller walks it; the Spawn objects
// themselves are shared.
std::vector<SpawnPtr> CreatureManager::getSpawns() const
{
    std::vector<SpawnPtr> spawns;
    spawns.reserve(m_spawns.size());
    for (const auto& [center, spawn] : m_spawns)
        spawns.push_back(spawn);
    return spawns;
}

void CreatureManager::clearSpawns()
{
    // Scripts may still hold a spawn after the map lets go of it, so each one is emptied first and
    // no longer refers to any creature types.
    for (const auto& [center, spawn] : m_spawns)
        spawn->clearCreatures();
    m_spawns.clear();
}
