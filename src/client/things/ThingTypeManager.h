#pragma once

#include "client/things/ItemType.h"
#include "client/things/ThingType.h"
#include "client/things/const.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class TiXmlElement;

using ItemTypeList = std::vector<ItemTypePtr>;

// Owns every thing type (one table per category, indexed by client id) and every item type (by
// server id and by client id). Missing entries are the shared null thing type and null item
// type, so lookups never hand out an empty reference.
class ThingTypeManager {
public:
    void init();
    void terminate();

    bool loadDat(const std::string& file);
    bool loadKsml(const std::string& file);
    void loadKsb(const std::string& file);
    void loadXml(const std::string& file);

    // Stores the item type at its server id, growing the table with null item types.
    void addItemType(const ItemTypePtr& itemType);

    const ThingTypePtr& getNullThingType() const { return m_nullThingType; }
    const ItemTypePtr& getNullItemType() const { return m_nullItemType; }

    const ThingTypePtr& getThingType(uint16_t id, uint8_t category) const;
    const ThingTypeList& getThingTypes(uint8_t category) const;
    const ItemTypePtr& getItemType(uint16_t serverId) const;
    const ItemTypePtr& findItemTypeByClientId(uint16_t id) const;
    const ItemTypePtr& findItemTypeByName(const std::string& name) const;
    ItemTypeList findItemTypesByName(const std::string& name) const;
    ItemTypeList findItemTypesByString(const std::string& text) const;
    ItemTypeList findItemTypeByCategory(Kzn::ItemCategory category) const;
    // Only categories 0 to 3 name a table; any other answers an empty list.
    ThingTypeList findThingTypeByAttr(Kzn::ThingAttr attr, uint8_t category) const;

    const ItemTypeList& getItemTypes() const { return m_itemTypes; }
    const ItemTypeList& getReverseItemTypes() const { return m_reverseItemTypes; }

    bool isDatLoaded() const { return m_datLoaded; }
    // Grows whenever the thing types are made, loaded or let go as a whole: what others keep
    // worked out from the types (a square's walk facts) is stale once it differs.
    uint32_t getGeneration() const { return m_generation; }
    bool isKsbLoaded() const { return m_ksbLoaded; }
    bool isXmlLoaded() const { return m_xmlLoaded; }
    uint32_t getDatSignature() const { return m_datSignature; }
    uint16_t getContentRevision() const { return m_contentRevision; }
    uint32_t getKsbMajorVersion() const { return m_ksbMajorVersion; }
    uint32_t getKsbMinorVersion() const { return m_ksbMinorVersion; }

private:
    void parseItemType(uint16_t serverId, const TiXmlElement* element);

    std::array<ThingTypeList, Kzn::ThingLastCategory> m_thingTypes;
    // By server id: every entry set. By client id: entries past the server ids' range stay
    // empty until an item type claims them.
    ItemTypeList m_itemTypes;
    ItemTypeList m_reverseItemTypes;

    ThingTypePtr m_nullThingType;
    ItemTypePtr m_nullItemType;

    bool m_datLoaded = false;
    uint32_t m_generation = 0;
    bool m_xmlLoaded = false;
    bool m_ksbLoaded = false;
    uint32_t m_ksbMajorVersion = 0;
    uint32_t m_ksbMinorVersion = 0;
    uint32_t m_datSignature = 0;
    uint16_t m_contentRevision = 0;
};

extern ThingTypeManager g_things;
