#include "framework/luaengine/luabinder/MethodBody.h"
#include "framework/luaengine/luabinder/luabinder.h"

#include "client/objects/Item.h"
#include "client/objects/LootItem.h"
#include "client/objects/luavaluecasts_client.h"
#include "client/bindings/ClientBindingAreas.h"

namespace {

// An item without a special effect answers the "none" effect, which is 0 on the wire too.
int getSpecialEffectType(Item& item) { return item.getSpecialEffect() ? item.getSpecialEffectType() : Kzn::SpecialEffectNone; }

} // namespace

void registerItemClass()
{
    g_lua.exposeClass<Item, Thing>();
    // Item.create(clientId) -> Item
    g_lua.exposeClassStatic<Item>("create", &Item::create);
    // Item.createKsb(serverId) -> Item; an id of 0 or beyond the item types gives server id 0
    g_lua.exposeClassStatic<Item>("createKsb", &Item::createKsb);

    // item:clone() -> a new Item sharing the contents of this one
    g_lua.exposeClassMethod<Item>("clone", &Item::clone);
    g_lua.exposeClassMethod<Item>("isLootItem", &Item::isLootItem);
    // item:getInfoMap() -> {} for an item, the loot texts for a loot item
    g_lua.exposeClassMethod<Item>("getInfoMap", &Item::getInfoMap);
    // item:getContainerItems() -> {Item or nil, ...}: an emptied entry stays as a hole
    g_lua.exposeClassMethod<Item>("getContainerItems", &Item::getContainerItems);
    // item:getContainerItem(index from 0) -> Item or nil
    g_lua.exposeClassMethod<Item>("getContainerItem", &Item::getContainerItem);
    // item:addContainerItem(item) appends
    g_lua.exposeClassMethod<Item>("addContainerItem", &Item::addContainerItem);
    // item:addContainerItemIndexed(item, index) replaces an entry; the contents never grow
    g_lua.exposeClassMethod<Item>("addContainerItemIndexed", &Item::addContainerItemIndexed);
    // item:removeContainerItem(index) empties the entry and keeps it
    g_lua.exposeClassMethod<Item>("removeContainerItem", &Item::removeContainerItem);
    g_lua.exposeClassMethod<Item>("clearContainerItems", &Item::clearContainerItems);
    // item:getContainerItem(index) once more: the name keeps this later callable
    g_lua.exposeClassMethod<Item>("getContainerItem", &Item::getContainerItem);
    // item:setCount(countOrSubType)
    g_lua.exposeClassMethod<Item>("setCount", &Item::setCount);
    // item:getCount() -> the count of a stackable item, else 1
    g_lua.exposeClassMethod<Item>("getCount", &Item::getCount);
    // item:getSubType() -> the fluid of a splash or fluid container, else 1 up to version 862 and 0 after
    g_lua.exposeClassMethod<Item>("getSubType", &Item::getSubType);
    // item:getId() -> the client id
    g_lua.exposeClassMethod<Item>("getId", &Item::getId);
    g_lua.exposeClassMethod<Item>("getServerId", &Item::getServerId);
    // item:getName() -> its own name, else its item type's
    g_lua.exposeClassMethod<Item>("getName", &Item::getName);
    // item:f() -> string; item:f(string): the text attributes
    g_lua.exposeClassMethod<Item>("getDescription", &Item::getDescription);
    g_lua.exposeClassMethod<Item>("getText", &Item::getText);
    g_lua.exposeClassMethod<Item>("setDescription", &Item::setDescription);
    g_lua.exposeClassMethod<Item>("setText", &Item::setText);
    // item:f() -> number, 0 when unset; item:f(number)
    g_lua.exposeClassMethod<Item>("getUniqueId", &Item::getUniqueId);
    g_lua.exposeClassMethod<Item>("getActionId", &Item::getActionId);
    g_lua.exposeClassMethod<Item>("setUniqueId", &Item::setUniqueId);
    g_lua.exposeClassMethod<Item>("setActionId", &Item::setActionId);
    // item:getTeleportDestination() -> position or nil; item:setTeleportDestination(pos)
    g_lua.exposeClassMethod<Item>("getTeleportDestination", &Item::getTeleportDestination);
    g_lua.exposeClassMethod<Item>("setTeleportDestination", &Item::setTeleportDestination);
    // thing:f() of any kind, looked up on Item: the Thing members serve every thing kind
    g_lua.exposeClassMethod<Item>("isStackable", &Thing::isStackable);
    g_lua.exposeClassMethod<Item>("isMarketable", &Thing::isMarketable);
    g_lua.exposeClassMethod<Item>("isFluidContainer", &Thing::isFluidContainer);
    g_lua.exposeClassMethod<Item>("getMarketData", &Thing::getMarketData);
    g_lua.exposeClassMethod<Item>("getClothSlot", &Thing::getClothSlot);
    // item:getLockState() -> ItemLockAttribute number
    g_lua.exposeClassMethod<Item>("getLockState", &Item::getLockState);
    g_lua.exposeClassMethod<Item>("canBeOpened", &Item::canBeOpened);
    // item:getSpecialEffectType() -> SpecialEffects number, 0 without an effect
    luabinder::exposeMethodBody<Item>("getSpecialEffectType", &getSpecialEffectType);
    g_lua.exposeClassMethod<Item>("isStash", &Item::isStash);
    g_lua.exposeClassMethod<Item>("isVirtual", &Item::isVirtual);
}

void registerLootItemClass()
{
    g_lua.exposeClass<LootItem, Item>();
    // LootItem.create(clientId) -> LootItem with no texts
    g_lua.exposeClassStatic<LootItem>("create", &LootItem::create);
    // lootItem:getInfoMap() -> {name = text, ...}
    g_lua.exposeClassMethod<LootItem>("getInfoMap", &LootItem::getInfoMap);
}
