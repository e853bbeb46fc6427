#include "framework/luaengine/luabinder/MethodBody.h"
#include "framework/luaengine/luabinder/luabinder.h"

#include "client/objects/Creature.h"
#include "client/objects/Item.h"
#include "client/objects/luavaluecasts_client.h"
#include "client/widgets/UICreature.h"
#include "client/widgets/UIEffect.h"
#include "client/widgets/UIItem.h"
#include "client/widgets/UISprite.h"
#include "client/bindings/ClientBindingAreas.h"

#include <cstdint>

namespace {

// Scripts hand counts and subtypes over as the item's 16-bit field, so a script's -1 is 65535
// as the item stores it.
void setItemCount(UIItem& widget, uint16_t count) { widget.setItemCount(count); }
void setItemSubType(UIItem& widget, uint16_t subType) { widget.setItemSubType(subType); }

} // namespace

void registerThingWidgetClasses()
{
    g_lua.exposeClass<UIItem, UIWidget>();
    // UIItem.create() -> a widget without parent and without item
    g_lua.exposeClassStatic<UIItem>("create", [] { return UIItemPtr(new UIItem); });
    // item:setItemId(id): 0 drops the item; every change raises onChangeItem(widget)
    g_lua.exposeClassMethod<UIItem>("setItemId", &UIItem::setItemId);
    // item:setItemCount(n), item:setItemSubType(n): one field of the item; nothing without one
    luabinder::exposeMethodBody<UIItem>("setItemCount", &setItemCount);
    luabinder::exposeMethodBody<UIItem>("setItemSubType", &setItemSubType);
    g_lua.exposeClassMethod<UIItem>("setItemVisible", &UIItem::setItemVisible);
    g_lua.exposeClassMethod<UIItem>("setItemCountForceVisible", &UIItem::setItemCountForceVisible);
    // item:setItem(Item or nil), item:clearItem(): both raise onChangeItem(widget)
    g_lua.exposeClassMethod<UIItem>("setItem", &UIItem::setItem);
    g_lua.exposeClassMethod<UIItem>("setVirtual", &UIItem::setVirtual);
    g_lua.exposeClassMethod<UIItem>("clearItem", &UIItem::clearItem);
    // item:getItemId(), :getItemCount(), :getItemSubType() -> int, 0 without an item
    g_lua.exposeClassMethod<UIItem>("getItemId", &UIItem::getItemId);
    g_lua.exposeClassMethod<UIItem>("getItemCount", &UIItem::getItemCount);
    g_lua.exposeClassMethod<UIItem>("getItemSubType", &UIItem::getItemSubType);
    // item:getItem() -> Item or nil
    g_lua.exposeClassMethod<UIItem>("getItem", &UIItem::getItem);
    g_lua.exposeClassMethod<UIItem>("isVirtual", &UIItem::isVirtual);
    g_lua.exposeClassMethod<UIItem>("isItemVisible", &UIItem::isItemVisible);
    // item:setItemOffset({x, y}); item:getItemOffset() -> {x, y}
    g_lua.exposeClassMethod<UIItem>("setItemOffset", &UIItem::setItemOffset);
    g_lua.exposeClassMethod<UIItem>("getItemOffset", &UIItem::getItemOffset);
    g_lua.exposeClassMethod<UIItem>("setItemScale", &UIItem::setItemScale);
    g_lua.exposeClassMethod<UIItem>("getItemScale", &UIItem::getItemScale);

    g_lua.exposeClass<UISprite, UIWidget>();
    // UISprite.create() -> a widget without parent: no sprite, drawn in white
    g_lua.exposeClassStatic<UISprite>("create", [] { return UISpritePtr(new UISprite); });
    // sprite:setSpriteId(id), sprite:clearSprite(): nothing until a sprite file is loaded
    g_lua.exposeClassMethod<UISprite>("setSpriteId", &UISprite::setSpriteId);
    g_lua.exposeClassMethod<UISprite>("clearSprite", &UISprite::clearSprite);
    g_lua.exposeClassMethod<UISprite>("getSpriteId", &UISprite::getSpriteId);
    // sprite:setSpriteColor({r, g, b, a}): kept whether a sprite is loaded or not
    g_lua.exposeClassMethod<UISprite>("setSpriteColor", &UISprite::setSpriteColor);
    g_lua.exposeClassMethod<UISprite>("hasSprite", &UISprite::hasSprite);

    g_lua.exposeClass<UIEffect, UIWidget>();
    // UIEffect.create() -> a widget without parent: effect 0, looping, inactive, no duration
    g_lua.exposeClassStatic<UIEffect>("create", [] { return UIEffectPtr(new UIEffect); });
    // effect:setEffectId(id): the animation starts at the next draw, with no end time
    g_lua.exposeClassMethod<UIEffect>("setEffectId", &UIEffect::setEffectId);
    g_lua.exposeClassMethod<UIEffect>("getEffectId", &UIEffect::getEffectId);
    g_lua.exposeClassMethod<UIEffect>("setEffectOffset", &UIEffect::setEffectOffset);
    g_lua.exposeClassMethod<UIEffect>("setEffectScale", &UIEffect::setEffectScale);
    // effect:setDuration(ms): the widget hides itself at its first draw past now + ms
    g_lua.exposeClassMethod<UIEffect>("setDuration", &UIEffect::setDuration);
    g_lua.exposeClassMethod<UIEffect>("getDuration", &UIEffect::getDuration);
    // effect:isActive() -> whether the animation runs; the widget state of the same name is
    // another thing, which scripts do not reach here
    g_lua.exposeClassMethod<UIEffect>("isActive", &UIEffect::isEffectActive);

    g_lua.exposeClass<UICreature, UIWidget>();
    // UICreature.create() -> a widget without parent showing no creature
    g_lua.exposeClassStatic<UICreature>("create", [] { return UICreaturePtr(new UICreature); });
    // creature:setCreature(Creature or nil)
    g_lua.exposeClassMethod<UICreature>("setCreature", &UICreature::setCreature);
    // creature:setOutfit(outfit), creature:setOutfitId(lookType): a creature of the widget's own
    // when it shows none, facing South
    g_lua.exposeClassMethod<UICreature>("setOutfit", &UICreature::setOutfit);
    g_lua.exposeClassMethod<UICreature>("setOutfitId", &UICreature::setOutfitId);
    g_lua.exposeClassMethod<UICreature>("setFixedCreatureSize", &UICreature::setFixedCreatureSize);
    // creature:getCreature() -> Creature or nil
    g_lua.exposeClassMethod<UICreature>("getCreature", &UICreature::getCreature);
    g_lua.exposeClassMethod<UICreature>("isFixedCreatureSize", &UICreature::isFixedCreatureSize);
    g_lua.exposeClassMethod<UICreature>("setCreatureOffset", &UICreature::setCreatureOffset);
    g_lua.exposeClassMethod<UICreature>("setCreatureScale", &UICreature::setCreatureScale);
    // creature:getForcedDirection() -> direction; creature:setForcedDirection(direction), the
    // invalid direction (8) drawing the creature the way it faces
    g_lua.exposeClassMethod<UICreature>("getForcedDirection", &UICreature::getForcedDirection);
    g_lua.exposeClassMethod<UICreature>("setForcedDirection", &UICreature::setForcedDirection);
}
