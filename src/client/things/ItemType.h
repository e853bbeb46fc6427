#pragma once

#include "framework/stdext/dynamic_storage.h"
#include "framework/luaengine/LuaObject.h"

#include "client/things/const.h"

#include <cstdint>
#include <string>

class BinaryTree;
class ItemType;
using BinaryTreePtr = stdext::shared_object_ptr<BinaryTree>;
using ItemTypePtr = stdext::shared_object_ptr<ItemType>;

// What the items file's reader carries from one item node to the next; a fresh one per load.
struct KsbReadState {
    uint16_t lastServerId = 99;
    uint16_t highestServerId = 0;
};

// One entry of the items file: an item type named by server id, with the client id of the thing
// type that draws it, a category and a name. The items XML completes names, descriptions and
// categories afterwards. Placeholders for server ids that the file skips keep the null flag.
class ItemType : public LuaObject {
public:
    ItemType();
    ~ItemType() override;

    // Reads one item node of the items file; a server id past a gap first adds placeholders for
    // the ids skipped.
    void unserialize(const BinaryTreePtr& node, KsbReadState& state);
    // Server ids in one short band stand for the low ids 1 to 99 (the band moved with client
    // version 960): lowers such an id and answers true.
    static bool lowerRemappedServerId(uint16_t& id);

    uint16_t getServerId() const { return m_attribs.get<uint16_t>(Kzn::ItemTypeAttrServerId); }
    uint16_t getClientId() const { return m_attribs.get<uint16_t>(Kzn::ItemTypeAttrClientId); }
    std::string getName() const { return m_attribs.get<std::string>(Kzn::ItemTypeAttrName); }
    std::string getDesc() const { return m_attribs.get<std::string>(Kzn::ItemTypeAttrDesc); }
    Kzn::ItemCategory getCategory() const { return m_category; }
    bool isWritable() const { return m_attribs.get<bool>(Kzn::ItemTypeAttrWritable); }
    bool isNull() const { return m_null; }

    void setServerId(uint16_t id) { m_attribs.set(Kzn::ItemTypeAttrServerId, id); }
    void setClientId(uint16_t id) { m_attribs.set(Kzn::ItemTypeAttrClientId, id); }
    void setName(const std::string& name) { m_attribs.set(Kzn::ItemTypeAttrName, name); }
    void setDesc(const std::string& desc) { m_attribs.set(Kzn::ItemTypeAttrDesc, desc); }
    void setCategory(Kzn::ItemCategory category) { m_category = category; }
    void setNull(bool null) { m_null = null; }

private:
    static void fillGap(const KsbReadState& state, uint16_t serverId);

    Kzn::ItemCategory m_category = Kzn::ItemCategoryInvalid;
    bool m_null = true;
    stdext::dynamic_storage<uint8_t> m_attribs;
};
