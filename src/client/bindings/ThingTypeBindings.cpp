#include "framework/luaengine/luabinder/luabinder.h"

#include "client/things/ThingType.h"
#include "client/objects/luavaluecasts_client.h"
#include "client/bindings/ClientBindingAreas.h"

// The appearance record of one thing kind. A frame-group question about a group the type lacks
// answers 0, 0 by 0 or an empty list; an absent attribute answers its empty value.
void registerThingTypeClass()
{
    g_lua.exposeClass<ThingType, LuaObject>();
    // ThingType.create() -> a type of the invalid category, id 0
    g_lua.exposeClassStatic<ThingType>("create", [] { return ThingTypePtr(new ThingType); });

    g_lua.exposeClassMethod<ThingType>("getId", &ThingType::getId);
    // type:getClothSlot() -> the cloth attribute's slot, 0 without it
    g_lua.exposeClassMethod<ThingType>("getClothSlot", &ThingType::getClothSlot);
    // type:getCategory() -> ThingCategory number
    g_lua.exposeClassMethod<ThingType>("getCategory", &ThingType::getCategory);
    // type:getSize(frameGroupType) -> {width, height} in squares
    g_lua.exposeClassMethod<ThingType>("getSize", &ThingType::getSize);
    // type:f(frameGroupType) -> int
    g_lua.exposeClassMethod<ThingType>("getWidth", &ThingType::getWidth);
    g_lua.exposeClassMethod<ThingType>("getHeight", &ThingType::getHeight);
    // type:getDisplacement() -> {x, y}
    g_lua.exposeClassMethod<ThingType>("getDisplacement", &ThingType::getDisplacement);
    g_lua.exposeClassMethod<ThingType>("getDisplacementX", &ThingType::getDisplacementX);
    g_lua.exposeClassMethod<ThingType>("getDisplacementY", &ThingType::getDisplacementY);
    // type:getExactSize(layer, xPattern, yPattern, zPattern, animationPhase, frameGroupType) -> int
    g_lua.exposeClassMethod<ThingType>("getExactSize", &ThingType::getExactSize);
    // type:f(frameGroupType) -> int
    g_lua.exposeClassMethod<ThingType>("getRealSize", &ThingType::getRealSize);
    g_lua.exposeClassMethod<ThingType>("getLayers", &ThingType::getLayers);
    g_lua.exposeClassMethod<ThingType>("getNumPatternX", &ThingType::getNumPatternX);
    g_lua.exposeClassMethod<ThingType>("getNumPatternY", &ThingType::getNumPatternY);
    g_lua.exposeClassMethod<ThingType>("getNumPatternZ", &ThingType::getNumPatternZ);
    g_lua.exposeClassMethod<ThingType>("getAnimationPhases", &ThingType::getAnimationPhases);
    // type:f() -> the attribute's value, 0 without it
    g_lua.exposeClassMethod<ThingType>("getGroundSpeed", &ThingType::getGroundSpeed);
    // type:getMaxTextLength() -> the write-once length, else the writable one
    g_lua.exposeClassMethod<ThingType>("getMaxTextLength", &ThingType::getMaxTextLength);
    // type:getLight() -> {color, intensity}; {215, 0} without a light
    g_lua.exposeClassMethod<ThingType>("getLight", &ThingType::getLight);
    g_lua.exposeClassMethod<ThingType>("getMinimapColor", &ThingType::getMinimapColor);
    g_lua.exposeClassMethod<ThingType>("getLensHelp", &ThingType::getLensHelp);
    // type:getClothSlot() once more: the name keeps this later callable
    g_lua.exposeClassMethod<ThingType>("getClothSlot", &ThingType::getClothSlot);
    g_lua.exposeClassMethod<ThingType>("getElevation", &ThingType::getElevation);
    // type:f() -> bool: whether the attribute is present
    g_lua.exposeClassMethod<ThingType>("isGround", &ThingType::isGround);
    g_lua.exposeClassMethod<ThingType>("isGroundBorder", &ThingType::isGroundBorder);
    g_lua.exposeClassMethod<ThingType>("isOnBottom", &ThingType::isOnBottom);
    g_lua.exposeClassMethod<ThingType>("isOnTop", &ThingType::isOnTop);
    g_lua.exposeClassMethod<ThingType>("isContainer", &ThingType::isContainer);
    g_lua.exposeClassMethod<ThingType>("isStackable", &ThingType::isStackable);
    g_lua.exposeClassMethod<ThingType>("isForceUse", &ThingType::isForceUse);
    g_lua.exposeClassMethod<ThingType>("isMultiUse", &ThingType::isMultiUse);
    g_lua.exposeClassMethod<ThingType>("isWritable", &ThingType::isWritable);
    g_lua.exposeClassMethod<ThingType>("isChargeable", &ThingType::isChargeable);
    g_lua.exposeClassMethod<ThingType>("isWritableOnce", &ThingType::isWritableOnce);
    g_lua.exposeClassMethod<ThingType>("isFluidContainer", &ThingType::isFluidContainer);
    g_lua.exposeClassMethod<ThingType>("isSplash", &ThingType::isSplash);
    g_lua.exposeClassMethod<ThingType>("isNotWalkable", &ThingType::isNotWalkable);
    g_lua.exposeClassMethod<ThingType>("isNotMoveable", &ThingType::isNotMoveable);
    g_lua.exposeClassMethod<ThingType>("blockProjectile", &ThingType::blockProjectile);
    g_lua.exposeClassMethod<ThingType>("isNotPathable", &ThingType::isNotPathable);
    g_lua.exposeClassMethod<ThingType>("isPickupable", &ThingType::isPickupable);
    g_lua.exposeClassMethod<ThingType>("isHangable", &ThingType::isHangable);
    g_lua.exposeClassMethod<ThingType>("isHookSouth", &ThingType::isHookSouth);
    g_lua.exposeClassMethod<ThingType>("isHookEast", &ThingType::isHookEast);
    g_lua.exposeClassMethod<ThingType>("isRotateable", &ThingType::isRotateable);
    g_lua.exposeClassMethod<ThingType>("hasLight", &ThingType::hasLight);
    g_lua.exposeClassMethod<ThingType>("isDontHide", &ThingType::isDontHide);
    g_lua.exposeClassMethod<ThingType>("isTranslucent", &ThingType::isTranslucent);
    g_lua.exposeClassMethod<ThingType>("hasDisplacement", &ThingType::hasDisplacement);
    g_lua.exposeClassMethod<ThingType>("hasElevation", &ThingType::hasElevation);
    g_lua.exposeClassMethod<ThingType>("isLyingCorpse", &ThingType::isLyingCorpse);
    g_lua.exposeClassMethod<ThingType>("isAnimateAlways", &ThingType::isAnimateAlways);
    g_lua.exposeClassMethod<ThingType>("hasMiniMapColor", &ThingType::hasMiniMapColor);
    g_lua.exposeClassMethod<ThingType>("hasLensHelp", &ThingType::hasLensHelp);
    g_lua.exposeClassMethod<ThingType>("isFullGround", &ThingType::isFullGround);
    g_lua.exposeClassMethod<ThingType>("isIgnoreLook", &ThingType::isIgnoreLook);
    g_lua.exposeClassMethod<ThingType>("isCloth", &ThingType::isCloth);
    g_lua.exposeClassMethod<ThingType>("isMarketable", &ThingType::isMarketable);
    // type:getMarketData() -> {category, name, requiredLevel, restrictVocation, showAs, tradeAs}
    g_lua.exposeClassMethod<ThingType>("getMarketData", &ThingType::getMarketData);
    // type:getSprites(frameGroupType) -> {spriteId, ...}
    g_lua.exposeClassMethod<ThingType>("getSprites", &ThingType::getSprites);
    // type:hasAttribute(attr): the number is taken modulo 256
    g_lua.exposeClassMethod<ThingType>("hasAttribute", &ThingType::hasAttribute);
    // The cooldown settings are stored here and read by whoever draws the cooldown.
    g_lua.exposeClassMethod<ThingType>("setCooldownDuration", &ThingType::setCooldownDuration);
    g_lua.exposeClassMethod<ThingType>("setCooldownGroup", &ThingType::setCooldownGroup);
    g_lua.exposeClassMethod<ThingType>("setDrawCooldownBg", &ThingType::setDrawCooldownBg);
    // type:setCooldownEnd(group): names the group, as setCooldownGroup does
    g_lua.exposeClassMethod<ThingType>("setCooldownEnd", &ThingType::setCooldownEnd);
}
