#include "framework/luaengine/luabinder/luabinder.h"

#include "client/things/ItemType.h"
#include "client/objects/AnimatedText.h"
#include "client/objects/Container.h"
#include "client/objects/Effect.h"
#include "client/objects/Item.h"
#include "client/objects/Missile.h"
#include "client/objects/StaticText.h"
#include "client/objects/Thing.h"
#include "client/objects/luavaluecasts_client.h"
#include "client/map/Tile.h"
#include "client/bindings/ClientBindingAreas.h"

// The map objects that are no items: the container window, the members every thing kind
// shares, the item file's records and the short-lived things the map shows. Items and thing
// types have files of their own.

void registerContainerClass()
{
    g_lua.exposeClass<Container, LuaObject>();
    // container:getItem(slot) -> Item or nil; container:getItems() -> {Item, ...} first slot first
    g_lua.exposeClassMethod<Container>("getItem", &Container::getItem);
    g_lua.exposeClassMethod<Container>("getItems", &Container::getItems);
    g_lua.exposeClassMethod<Container>("getItemsCount", &Container::getItemsCount);
    // container:getSlotPosition(slot) -> {x = 65535, y = 64 | id, z = slot}
    g_lua.exposeClassMethod<Container>("getSlotPosition", &Container::getSlotPosition);
    g_lua.exposeClassMethod<Container>("getName", &Container::getName);
    g_lua.exposeClassMethod<Container>("getId", &Container::getId);
    g_lua.exposeClassMethod<Container>("getCapacity", &Container::getCapacity);
    // container:getContainerItem() -> the Item the window shows, or nil
    g_lua.exposeClassMethod<Container>("getContainerItem", &Container::getContainerItem);
    // container:f() -> bool
    g_lua.exposeClassMethod<Container>("hasParent", &Container::hasParent);
    g_lua.exposeClassMethod<Container>("isClosed", &Container::isClosed);
    g_lua.exposeClassMethod<Container>("isUnlocked", &Container::isUnlocked);
    g_lua.exposeClassMethod<Container>("hasPages", &Container::hasPages);
    // container:getSize(), container:getFirstIndex(): the paging the server sent
    g_lua.exposeClassMethod<Container>("getSize", &Container::getSize);
    g_lua.exposeClassMethod<Container>("getFirstIndex", &Container::getFirstIndex);
    g_lua.exposeClassMethod<Container>("isStash", &Container::isStash);
    g_lua.exposeClassMethod<Container>("isGuildStash", &Container::isGuildStash);
}

// Every thing kind reaches these through its class chain; the virtual ones answer for the
// object's own kind.
void registerThingClass()
{
    g_lua.exposeClass<Thing, LuaObject>();
    // thing:setId(id): an item's client id, an effect's or missile's type, a creature's id
    g_lua.exposeClassMethod<Thing>("setId", &Thing::setId);
    // thing:setPosition(pos): a changed position runs the kind's position-change hook
    g_lua.exposeClassMethod<Thing>("setPosition", &Thing::setPosition);
    g_lua.exposeClassMethod<Thing>("getId", &Thing::getId);
    g_lua.exposeClassMethod<Thing>("getPosition", &Thing::getPosition);
    // thing:getStackPriority() -> 0 ground .. 4 creature, 5 common
    g_lua.exposeClassMethod<Thing>("getStackPriority", &Thing::getStackPriority);
    // thing:getStackPos() -> the slot outside the map, the index on the tile, or -1
    g_lua.exposeClassMethod<Thing>("getStackPos", &Thing::getStackPos);
    // thing:getAnimationPhases(frameGroupType) -> 0 for a group the type lacks
    g_lua.exposeClassMethod<Thing>("getAnimationPhases", &Thing::getAnimationPhases);
    // thing:getTile() -> the map's Tile at the position, or nil
    g_lua.exposeClassMethod<Thing>("getTile", &Thing::getTile);
    // thing:f() -> bool: the kind tests
    g_lua.exposeClassMethod<Thing>("isItem", &Thing::isItem);
    g_lua.exposeClassMethod<Thing>("isMonster", &Thing::isMonster);
    g_lua.exposeClassMethod<Thing>("isNpc", &Thing::isNpc);
    g_lua.exposeClassMethod<Thing>("isCreature", &Thing::isCreature);
    g_lua.exposeClassMethod<Thing>("isEffect", &Thing::isEffect);
    g_lua.exposeClassMethod<Thing>("isMissile", &Thing::isMissile);
    g_lua.exposeClassMethod<Thing>("isPlayer", &Thing::isPlayer);
    g_lua.exposeClassMethod<Thing>("isLocalPlayer", &Thing::isLocalPlayer);
    g_lua.exposeClassMethod<Thing>("isAnimatedText", &Thing::isAnimatedText);
    g_lua.exposeClassMethod<Thing>("isStaticText", &Thing::isStaticText);
    // thing:f() -> bool: the attributes of the thing's own type
    g_lua.exposeClassMethod<Thing>("isGround", &Thing::isGround);
    g_lua.exposeClassMethod<Thing>("isGroundBorder", &Thing::isGroundBorder);
    g_lua.exposeClassMethod<Thing>("isOnBottom", &Thing::isOnBottom);
    g_lua.exposeClassMethod<Thing>("isOnTop", &Thing::isOnTop);
    g_lua.exposeClassMethod<Thing>("isContainer", &Thing::isContainer);
    g_lua.exposeClassMethod<Thing>("isForceUse", &Thing::isForceUse);
    g_lua.exposeClassMethod<Thing>("isMultiUse", &Thing::isMultiUse);
    g_lua.exposeClassMethod<Thing>("isRotateable", &Thing::isRotateable);
    g_lua.exposeClassMethod<Thing>("isNotMoveable", &Thing::isNotMoveable);
    g_lua.exposeClassMethod<Thing>("isPickupable", &Thing::isPickupable);
    g_lua.exposeClassMethod<Thing>("isIgnoreLook", &Thing::isIgnoreLook);
    g_lua.exposeClassMethod<Thing>("isStackable", &Thing::isStackable);
    g_lua.exposeClassMethod<Thing>("isHookSouth", &Thing::isHookSouth);
    g_lua.exposeClassMethod<Thing>("isTranslucent", &Thing::isTranslucent);
    g_lua.exposeClassMethod<Thing>("isFullGround", &Thing::isFullGround);
    g_lua.exposeClassMethod<Thing>("isMarketable", &Thing::isMarketable);
    g_lua.exposeClassMethod<Thing>("isLyingCorpse", &Thing::isLyingCorpse);
    // thing:getParentContainer() -> the open Container the slot position names, or nil
    g_lua.exposeClassMethod<Thing>("getParentContainer", &Thing::getParentContainer);
    // thing:getMarketData() -> {category, name, requiredLevel, restrictVocation, showAs, tradeAs}
    g_lua.exposeClassMethod<Thing>("getMarketData", &Thing::getMarketData);
    g_lua.exposeClassMethod<Thing>("hasTileParent", &Thing::hasTileParent);
}

void registerItemTypeClass()
{
    g_lua.exposeClass<ItemType, LuaObject>();
    // itemType:getServerId(), itemType:getClientId() -> 0 when the file gave none
    g_lua.exposeClassMethod<ItemType>("getServerId", &ItemType::getServerId);
    g_lua.exposeClassMethod<ItemType>("getClientId", &ItemType::getClientId);
    g_lua.exposeClassMethod<ItemType>("isWritable", &ItemType::isWritable);
    g_lua.exposeClassMethod<ItemType>("getName", &ItemType::getName);
    // itemType:getCategory() -> ItemCategory number
    g_lua.exposeClassMethod<ItemType>("getCategory", &ItemType::getCategory);
}

void registerEffectClass()
{
    g_lua.exposeClass<Effect, Thing>();
    // Effect.create() -> an effect of type 0 on no square
    g_lua.exposeClassStatic<Effect>("create", [] { return EffectPtr(new Effect); });
    // effect:setId(type): 0 or a type beyond the effect types draws nothing
    g_lua.exposeClassMethod<Effect>("setId", &Effect::setId);
    // effect:setAttachedId(creatureId)
    g_lua.exposeClassMethod<Effect>("setAttachedId", &Effect::setAttachedId);
    // effect:setOffset(x, y)
    g_lua.exposeClassMethod<Effect>("setOffset", &Effect::setOffset);
    // effect:setLoopAnimation(loop): a looping effect stays until the map removes it
    g_lua.exposeClassMethod<Effect>("setLoopAnimation", &Effect::setLoopAnimation);
}

void registerMissileClass()
{
    g_lua.exposeClass<Missile, Thing>();
    // Missile.create() -> a missile of type 0 with no path
    g_lua.exposeClassStatic<Missile>("create", [] { return MissilePtr(new Missile); });
    // missile:setId(type): 0 or a type beyond the missile types draws nothing
    g_lua.exposeClassMethod<Missile>("setId", &Missile::setId);
}

void registerStaticTextClass()
{
    g_lua.exposeClass<StaticText, Thing>();
    // StaticText.create() -> an empty speech bubble
    g_lua.exposeClassStatic<StaticText>("create", [] { return StaticTextPtr(new StaticText); });
    // text:addMessage(name, mode, text, marked, timingText) -> false for another speaker or mode
    g_lua.exposeClassMethod<StaticText>("addMessage", &StaticText::addMessage);
    // text:setCid(channelOrCreatureId)
    g_lua.exposeClassMethod<StaticText>("setCid", &StaticText::setCid);
    // text:setText(text), text:setFont(fontName)
    g_lua.exposeClassMethod<StaticText>("setText", &StaticText::setText);
    g_lua.exposeClassMethod<StaticText>("setFont", &StaticText::setFont);
    // text:setColor(color); text:getColor() -> color
    g_lua.exposeClassMethod<StaticText>("setColor", &StaticText::setColor);
    g_lua.exposeClassMethod<StaticText>("getColor", &StaticText::getColor);
}

void registerAnimatedTextClass()
{
    g_lua.exposeClass<AnimatedText, Thing>();
    // AnimatedText.create() -> an empty text of 1000 ms
    g_lua.exposeClassStatic<AnimatedText>("create", [] { return AnimatedTextPtr(new AnimatedText); });
    // text:setColor(index of the 216-colour cube)
    g_lua.exposeClassMethod<AnimatedText>("setColor", static_cast<void (AnimatedText::*)(int)>(&AnimatedText::setColor));
    g_lua.exposeClassMethod<AnimatedText>("setText", &AnimatedText::setText);
    // text:setDuration(ms)
    g_lua.exposeClassMethod<AnimatedText>("setDuration", &AnimatedText::setDuration);
}
