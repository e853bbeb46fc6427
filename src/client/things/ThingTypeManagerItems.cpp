// The item-type half of g_things: the items file (a node tree of item types by server id) and
// the items XML that completes their names, descriptions and categories.
#include "framework/stdext/exception.h"
#include "framework/stdext/format.h"
#include "framework/stdext/text.h"
#include "framework/core/BinaryTree.h"
#include "framework/core/FileStream.h"
#include "framework/core/Logger.h"
#include "framework/core/ResourceManager.h"
#include "framework/luaengine/LuaCallbacks.h"
#include "framework/luaengine/LuaInterface.h"

#include "client/things/ItemType.h"
#include "client/things/ThingTypeManager.h"

#include <tinyxml.h>

#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

namespace {

// The size the root must state for its version block: major, minor and build number at 4 bytes
// each plus the description, 4 + 4 + 4 + 128 = 140. loadKsb reads the block in those pieces, so
// both constants and the reads must change together.
constexpr uint16_t kKsbVersionSize = 140;
constexpr uint32_t kKsbDescriptionSize = 128;

// One row of the tables that turn XML text into an item category. Keys are in lower case, and the
// lookup expects text already lowered.
struct PropertyCategory {
    const char* key;
    Kzn::ItemCategory category;
};

// Keys whose mere presence sorts the item.
constexpr PropertyCategory kCategoryKeys[] = {
    { "weapontype", Kzn::ItemCategoryWeapon },
    { "ammotype", Kzn::ItemCategoryAmmunition },
    { "armor", Kzn::ItemCategoryArmor },
    { "charges", Kzn::ItemCategoryCharges },
};

// The values of the "type" key that sort the item.
constexpr PropertyCategory kTypeValues[] = {
    { "key", Kzn::ItemCategoryKey },
    { "magicfield", Kzn::ItemCategoryMagicField },
    { "teleport", Kzn::ItemCategoryTeleport },
    { "door", Kzn::ItemCategoryDoor },
};

// Taking the array by reference keeps its length N, which the loop needs. The result points into
// the constant table, or is null when no key matches.
template <size_t N> const PropertyCategory* findCategory(const PropertyCategory (&table)[N], const std::string& name)
{
    for (const PropertyCategory& entry : table) {
        if (name == entry.key)
            return &entry;
    }
    return nullptr;
}

std::string attributeText(const TiXmlElement* element, const char* name)
{
    // Attribute gives null when the attribute is absent, and a std::string must not be built from
    // null, so absent and empty read the same to callers.
    const char* value = element->Attribute(name);
    return value ? value : "";
}

// The id a "name" text begins with, as atoi reads it; ids outside the 16-bit range name no item.
bool idOf(const std::string& text, uint16_t& id)
{
    // Reading stops at the first character that is no digit, so "100;105-107" gives 100 and text
    // without a leading number gives 0. A number too large for a long is pinned to its limit,
    // which the range check then refuses.
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (value < 0 || value > 0xFFFF)
        return false;
    id = static_cast<uint16_t>(value);
    return true;
}

}

// Checks the header, reads the version block, then turns each child of the root into an item type
// filed by server id and by client id. Any failure is logged here and goes no further; item types
// stored before it remain.
void ThingTypeManager::loadKsb(const std::string& file)
{
    try {
        FileStreamPtr fin = g_resources.openFile(file);
        // The node tree is read byte by byte: from memory, not through the file handle.
        fin->cache();
        if (fin->getU32() != 0)
            stdext::throw_exception("invalid ksb file");

        BinaryTreePtr root = fin->getBinaryTree();
        root->skip(1); // the node type
        if (root->getU32() != 0)
            stdext::throw_exception("invalid ksb file");
        // The version block is optional: with another value here the versions keep what they held.
        if (root->getU8() == 1) {
            if (root->getU16() != kKsbVersionSize)
                stdext::throw_exception("invalid ksb root attr version size");
            m_ksbMajorVersion = root->getU32();
            m_ksbMinorVersion = root->getU32();
            root->skip(4); // build number
            root->skip(kKsbDescriptionSize);
        }

        const std::vector<BinaryTreePtr> children = root->getChildren();
        // Cleared first because resize fills just the slots it adds; without this, client ids of
        // an earlier load would still point at their old item types.
        m_reverseItemTypes.clear();
        // The node count is a starting size, not a limit. Three nodes with server ids 100 to 102
        // start from 4 slots, and addItemType grows the table to 103.
        m_itemTypes.resize(children.size() + 1, m_nullItemType);
        m_reverseItemTypes.resize(children.size() + 1, m_nullItemType);

        KsbReadState state;
        for (const BinaryTreePtr& node : children) {
            ItemTypePtr itemType(new ItemType);
            itemType->unserialize(node, state);
            // Must follow unserialize, since the item type is filed under the server id it
            // reports.
            addItemType(itemType);
            const uint16_t clientId = itemType->getClientId();
            // The slots added here are empty pointers, not null item types; findItemTypeByClientId
            // allows for that. The sum is done as int, so client id 65535 gives 65536 and does not
            // wrap.
            if (clientId >= m_reverseItemTypes.size())
                m_reverseItemTypes.resize(clientId + 1);
            // When several item types share a client id, the last one in the file is the one found
            // by it.
            m_reverseItemTypes[clientId] = itemType;
        }

        // Set before the handler runs, so that a script called from it may go on to loadXml, which
        // refuses to work without this flag.
        m_ksbLoaded = true;
        g_lua.callGlobalHandler("g_things", "onLoadKsb", file);
    } catch (const std::exception& e) {
        g_logger.error(stdext::format("Failed to load '%s' (KSB file): %s", file, e.what()));
    }
}

// An item element names its server ids either in "id", as single ids and ranges, or in the paired
// lists "fromid" and "toid". parseItemType is run for each id named. An error is logged, and
// entries applied before it stay applied.
void ThingTypeManager::loadXml(const std::string& file)
{
    try {
        if (!m_ksbLoaded)
            stdext::throw_exception("KSB must be loaded before XML");

        TiXmlDocument doc;
        doc.Parse(g_resources.readFileContents(file).c_str());
        if (doc.Error())
            stdext::throw_exception(stdext::format("failed to parse '%s': '%s'", file, doc.ErrorDesc()));

        const TiXmlElement* root = doc.FirstChildElement();
        if (!root || root->ValueStr() != "items")
            stdext::throw_exception("invalid root tag name");

        for (const TiXmlElement* element = root->FirstChildElement(); element; element = element->NextSiblingElement()) {
            if (element->ValueStr() != "item")
                continue;

            const std::string idText = attributeText(element, "id");
            uint16_t firstId = 0;
            // A non-zero leading number selects the "id" form: "100;105-107" covers 100, 105, 106
            // and 107. Otherwise the element falls through to the paired lists below.
            if (idOf(idText, firstId) && firstId != 0) {
                for (const std::string& part : stdext::split(idText, ";")) {
                    const std::vector<std::string> bounds = stdext::split(part, "-");
                    uint16_t from = 0;
                    uint16_t to = 0;
                    if (!idOf(bounds[0], from))
                        continue;
                    if (bounds.size() == 1)
                        to = from;
                    else if (!idOf(bounds[1], to))
                        continue;
                    // A 32-bit counter, as a 16-bit one would wrap after 65535 and never pass an
                    // upper bound of 65535. A reversed range such as 107-105 runs no times.
                    for (uint32_t id = from; id <= to; ++id)
                        parseItemType(static_cast<uint16_t>(id), element);
                }
                continue;
            }

            // The lists pair up by position: fromid "100;200" with toid "102;201" covers 100 to
            // 102, then 200 and 201. Lists of different lengths cannot be paired, so the element
            // is skipped.
            const std::vector<int> fromIds = stdext::split<int>(attributeText(element, "fromid"), ";");
            const std::vector<int> toIds = stdext::split<int>(attributeText(element, "toid"), ";");
            if (fromIds[0] == 0 || fromIds.size() != toIds.size())
                continue;
            for (size_t i = 0; i < fromIds.size(); ++i) {
                // Clamped to the id range, so that no loop runs past 65535 or wraps.
                const int from = std::max(fromIds[i], 0);
                const int to = std::min(toIds[i], 0xFFFF);
                for (int id = from; id <= to; ++id)
                    parseItemType(static_cast<uint16_t>(id), element);
            }
        }

        m_xmlLoaded = true;
        g_logger.debug("items.xml read successfully.");
    } catch (const std::exception& e) {
        g_logger.error(stdext::format("Failed to load '%s' (XML file): %s", file, e.what()));
    }
}

// Applies one XML element to one server id. For a range it runs once per id with the same element,
// so all of them get the same name and properties.
void ThingTypeManager::parseItemType(uint16_t serverId, const TiXmlElement* element)
{
    ItemTypePtr itemType;
    // These ids get a newly made item type in place of a lookup, and addItemType puts it over
    // whatever the slot held.
    if (ItemType::lowerRemappedServerId(serverId)) {
        itemType = ItemTypePtr(new ItemType);
        itemType->setNull(false);
        itemType->setServerId(serverId);
        addItemType(itemType);
    } else {
        itemType = getItemType(serverId);
        // The lookup has logged the miss; the shared null item type must not take this entry's
        // name and category for every later miss.
        if (itemType == m_nullItemType)
            return;
    }

    // Set even when the element has no name, which leaves the item type with an empty one.
    itemType->setName(attributeText(element, "name"));
    // Properties apply in file order and each match overwrites the category, so an item with
    // "armor" followed by "charges" ends in the charges category.
    for (const TiXmlElement* property = element->FirstChildElement(); property; property = property->NextSiblingElement()) {
        std::string key = attributeText(property, "key");
        if (key.empty())
            continue;
        // The tables and the comparisons below are in lower case, so "weaponType" must become
        // "weapontype" to match.
        stdext::tolower(key);
        if (key == "description") {
            itemType->setDesc(attributeText(property, "value"));
        } else if (key == "type") {
            std::string value = attributeText(property, "value");
            stdext::tolower(value);
            // A value outside the table leaves the category as it was.
            if (const PropertyCategory* entry = findCategory(kTypeValues, value))
                itemType->setCategory(entry->category);
        } else if (const PropertyCategory* entry = findCategory(kCategoryKeys, key)) {
            itemType->setCategory(entry->category);
        }
    }
}
