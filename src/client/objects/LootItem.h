#pragma once

#include "client/objects/Item.h"

#include <map>
#include <string>

class LootItem;
using LootItemPtr = stdext::shared_object_ptr<LootItem>;

// An item that comes with named texts about it from the server; scripts read them.
class LootItem : public Item {
public:
    static LootItemPtr create(int clientId);
    ItemPtr clone() override;

    bool isLootItem() const override { return true; }
    void setInfoMap(const std::map<std::string, std::string>& infoMap) override { m_infoMap = infoMap; }
    std::map<std::string, std::string> getInfoMap() const override { return m_infoMap; }

private:
    std::map<std::string, std::string> m_infoMap;
};
