/*
 * Keeps thing types and item types in tables indexed by id and answers lookups on them. init puts
 * the shared null types in slot 0 of the tables and must run before the loaders, which fill gaps
 * with those same null types. loadDat then rebuilds the thing tables from a binary file, and
 * loadKsml changes types that are already there, so it belongs after loadDat. Lookups by id are a
 * bounds check and an index, while searches by name, text, category or attribute walk a table from
 * its start.
 */
#include "client/things/ThingTypeManager.h"

#include "framework/stdext/cast.h"
#include "framework/stdext/exception.h"
#include "framework/stdext/format.h"
#include "framework/core/FileStream.h"
#include "framework/core/Logger.h"
#include "framework/core/ResourceManager.h"
#include "framework/ksml/KSMLDocument.h"
#include "framework/ksml/KSMLException.h"
#include "framework/luaengine/LuaCallbacks.h"

#include <exception>
#include <string_view>

ThingTypeManager g_things;

namespace {

// Item ids below 100 are never in the file; the other categories start at 1.
constexpr uint16_t kFirstClientId[Kzn::ThingLastCategory] = { 100, 1, 1, 1 };

// The tags view string literals, which live as long as the program, so the views cannot dangle.
struct KsmlCategory {
    std::string_view tag;
    Kzn::ThingCategory category;
};

constexpr KsmlCategory kKsmlCategories[] = {
    { "items", Kzn::ThingCategoryItem },
    { "creatures", Kzn::ThingCategoryCreature },
    { "effects", Kzn::ThingCategoryEffect },
    { "missiles", Kzn::ThingCategoryMissile },
};

// Returns a pointer into the constant table, or null for a tag outside it. The match is exact, so
// "Items" finds nothing.
const KsmlCategory* ksmlCategory(const std::string& tag)
{
    for (const KsmlCategory& entry : kKsmlCategories) {
        if (entry.tag == tag)
            return &entry;
    }
    return nullptr;
}

} // namespace

void ThingTypeManager::init()
{
    // Raised and not reset, so that a generation remembered from before a terminate and a new init
    // cannot look current.
    ++m_generation;
    m_nullThingType = ThingTypePtr(new ThingType);
    m_nullItemType = ItemTypePtr(new ItemType);
    m_datLoaded = m_xmlLoaded = m_ksbLoaded = false;
    m_ksbMajorVersion = m_ksbMinorVersion = 0;
    m_datSignature = 0;
    m_contentRevision = 0;
    for (ThingTypeList& table : m_thingTypes)
        table.assign(1, m_nullThingType);
    m_itemTypes.assign(1, m_nullItemType);
    m_reverseItemTypes.clear();
}

// Afterwards even the null types are empty pointers, so init must run again before any lookup.
void ThingTypeManager::terminate()
{
    ++m_generation;
    for (ThingTypeList& table : m_thingTypes)
        table.clear();
    m_itemTypes.clear();
    m_reverseItemTypes.clear();
    m_nullThingType = nullptr;
    m_nullItemType = nullptr;
}

// Reads in a fixed order: the signature, one count per category, then the types of each category
// in turn. A failure after the counts is logged and leaves the types read so far in their tables,
// with the null type in the slots not reached.
bool ThingTypeManager::loadDat(const std::string& name)
{
    ++m_generation;
    // Declared outside the try so that the error can name the guessed path, or the given name if
    // guessing itself threw.
    std::string file = name;
    m_datLoaded = false;
    m_datSignature = 0;
    m_contentRevision = 0;
    try {
        file = g_resources.guessFilePath(name, "edpx");
        FileStreamPtr fin = g_resources.openDecodedFile(file);
        if (!fin)
            stdext::throw_exception(stdext::format("unable to open file '%s'", file));

        m_datSignature = fin->getU32();
        // The cast keeps the low 16 bits: a signature of 0x00012345 gives revision 0x2345.
        m_contentRevision = static_cast<uint16_t>(m_datSignature);

        // The counts lie together ahead of the first type. A count is the last id, not the number
        // of types, hence the extra slot: an item count of 105 makes 106 slots, and ids 100 to 105
        // are read below.
        for (ThingTypeList& table : m_thingTypes) {
            uint16_t count = fin->getU16();
            table.clear();
            table.resize(size_t(count) + 1, m_nullThingType);
        }

        for (int category = 0; category < Kzn::ThingLastCategory; ++category) {
            ThingTypeList& table = m_thingTypes[category];
            // The counter is wider than an id because a full table has 65536 slots, an end that a
            // 16-bit counter would wrap before reaching.
            for (size_t id = kFirstClientId[category]; id < table.size(); ++id) {
                ThingTypePtr type(new ThingType);
                type->unserialize(static_cast<uint16_t>(id), static_cast<Kzn::ThingCategory>(category), fin);
                table[id] = type;
            }
        }

        m_datLoaded = true;
        g_lua.callGlobalHandler("g_things", "onLoadDat", file);
        return true;
    } catch (const std::exception& e) {
        g_logger.error(stdext::format("Failed to read dat '%s': %s'", file, e.what()));
        return false;
    }
}

// Each child of a category node has the thing's id as its tag. An unknown category or an
// unreadable id throws and ends the load, but the types changed before it stay changed.
bool ThingTypeManager::loadKsml(const std::string& name)
{
    ++m_generation;
    std::string file = name;
    try {
        file = g_resources.guessFilePath(name, "ekx");
        KSMLDocumentPtr doc = KSMLDocument::parse(file);
        for (const KSMLNodePtr& categoryNode : doc->children()) {
            const KsmlCategory* category = ksmlCategory(categoryNode->tag());
            if (!category)
                throw KSMLException(categoryNode, "not a valid thing category");
            for (const KSMLNodePtr& thingNode : categoryNode->children()) {
                auto id = stdext::castOrThrow<uint16_t>(thingNode->tag());
                const ThingTypePtr& type = getThingType(id, category->category);
                // The lookup has logged the missing id; the shared null type must stay bare.
                if (type == m_nullThingType)
                    continue;
                type->unserializeKsml(thingNode);
            }
        }
        return true;
    } catch (const std::exception& e) {
        g_logger.error(stdext::format("Failed to read dat ksml '%s': %s'", file, e.what()));
        return false;
    }
}

// Replaces whatever the slot held. With 3 slots and server id 5 the table grows to 6, and slots 3
// and 4 get the null item type.
void ThingTypeManager::addItemType(const ItemTypePtr& itemType)
{
    uint16_t serverId = itemType->getServerId();
    if (serverId >= m_itemTypes.size())
        m_itemTypes.resize(size_t(serverId) + 1, m_nullItemType);
    m_itemTypes[serverId] = itemType;
}

// Logs just for an id or category out of bounds; a gap inside the table answers the null type
// silently. The result refers to the table's own slot, so copy the pointer if it must outlive a
// reload.
const ThingTypePtr& ThingTypeManager::getThingType(uint16_t id, uint8_t category) const
{
    if (category >= Kzn::ThingLastCategory || id >= m_thingTypes[category].size()) {
        g_logger.error(stdext::format("invalid thing type client id %d in category %d", id, static_cast<int>(category)));
        return m_nullThingType;
    }
    return m_thingTypes[category][id];
}

// Throws on a bad category, as there is no shared empty table to refer to.
const ThingTypeList& ThingTypeManager::getThingTypes(uint8_t category) const
{
    if (category >= Kzn::ThingLastCategory)
        stdext::throw_exception(stdext::format("invalid thing type category %d", static_cast<int>(category)));
    return m_thingTypes[category];
}

const ItemTypePtr& ThingTypeManager::getItemType(uint16_t serverId) const
{
    // A gap counts as a miss here, found by comparing with the shared null item type, so it is
    // logged like an id past the end.
    if (serverId >= m_itemTypes.size() || m_itemTypes[serverId] == m_nullItemType) {
        g_logger.error(stdext::format("invalid thing type, server id: %d", serverId));
        return m_nullItemType;
    }
    return m_itemTypes[serverId];
}

const ItemTypePtr& ThingTypeManager::findItemTypeByClientId(uint16_t id) const
{
    // Slots of the client id table can be empty pointers, which are turned into the null item type
    // here. A miss is not logged.
    if (id == 0 || id >= m_reverseItemTypes.size() || !m_reverseItemTypes[id])
        return m_nullItemType;
    return m_reverseItemTypes[id];
}

// Linear, and the lowest server id wins when several item types share the name.
const ItemTypePtr& ThingTypeManager::findItemTypeByName(const std::string& name) const
{
    for (const ItemTypePtr& itemType : m_itemTypes) {
        if (itemType->getName() == name)
            return itemType;
    }
    return m_nullItemType;
}

ItemTypeList ThingTypeManager::findItemTypesByName(const std::string& name) const
{
    ItemTypeList found;
    for (const ItemTypePtr& itemType : m_itemTypes) {
        if (itemType->getName() == name)
            found.push_back(itemType);
    }
    return found;
}

// Matches the text anywhere in the name, case included.
ItemTypeList ThingTypeManager::findItemTypesByString(const std::string& text) const
{
    ItemTypeList found;
    for (const ItemTypePtr& itemType : m_itemTypes) {
        if (itemType->getName().find(text) != std::string::npos)
            found.push_back(itemType);
    }
    return found;
}

ItemTypeList ThingTypeManager::findItemTypeByCategory(Kzn::ItemCategory category) const
{
    ItemTypeList found;
    for (const ItemTypePtr& itemType : m_itemTypes) {
        if (itemType->getCategory() == category)
            found.push_back(itemType);
    }
    return found;
}

ThingTypeList ThingTypeManager::findThingTypeByAttr(Kzn::ThingAttr attr, uint8_t category) const
{
    ThingTypeList found;
    // Checked before indexing, since the table array has no slot for such a category.
    if (category >= Kzn::ThingLastCategory)
        return found;
    for (const ThingTypePtr& type : m_thingTypes[category]) {
        if (type->hasAttribute(attr))
            found.push_back(type);
    }
    return found;
}
