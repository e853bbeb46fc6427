#include "framework/luaengine/luabinder/luabinder.h"

#include "client/AnimatedText.h"
#include "client/Container.h"
#include "client/Effect.h"
#include "client/Item.h"
#include "client/ItemType.h"
#include "client/LootItem.h"
#include "client/Missile.h"
#include "client/StaticText.h"
#include "client/Thing.h"
#include "client/ThingType.h"
#include "client/bindings/ClientBindingAreas.h"

void registerContainerClass() { g_lua.exposeClass<Container, LuaObject>(); }

void registerThingClass() { g_lua.exposeClass<Thing, LuaObject>(); }

void registerItemTypeClass() { g_lua.exposeClass<ItemType, LuaObject>(); }

void registerThingTypeClass() { g_lua.exposeClass<ThingType, LuaObject>(); }

void registerItemClass() { g_lua.exposeClass<Item, Thing>(); }

void registerLootItemClass() { g_lua.exposeClass<LootItem, Item>(); }

void registerEffectClass() { g_lua.exposeClass<Effect, Thing>(); }

void registerMissileClass() { g_lua.exposeClass<Missile, Thing>(); }

void registerStaticTextClass() { g_lua.exposeClass<StaticText, Thing>(); }

void registerAnimatedTextClass() { g_lua.exposeClass<AnimatedText, Thing>(); }
