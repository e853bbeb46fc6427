#pragma once

// The parts of the client's script API, each defined in the file of its area and called by
// registerClientLuaApi in the order Lua modules rely on: the singleton tables, the global
// functions, then the classes (each after its base, its statics before its members).

// Singleton tables
void registerThingsTable(); // g_things
void registerHousesTable(); // g_houses
void registerTownsTable(); // g_towns
void registerSpritesTable(); // g_sprites
void registerMapTable(); // g_map
void registerMinimapTable(); // g_minimap
void registerCreaturesTable(); // g_creatures
void registerGameTable(); // g_game
void registerShadersTable(); // g_shaders

// getOufitColor, getAngleFromPos, getDirectionFromPos
void registerClientGlobals();

// Classes
void registerProtocolGameClass();
void registerProtocolLoginClass();
void registerContainerClass();
void registerThingClass();
void registerHouseClass();
void registerSpawnClass();
void registerTownClass();
void registerCreatureTypeClass();
void registerCreatureClass();
void registerItemTypeClass();
void registerThingTypeClass();
void registerItemClass();
void registerLootItemClass();
void registerEffectClass();
void registerMissileClass();
void registerStaticTextClass();
void registerAnimatedTextClass();
void registerPlayerClasses(); // Player, Npc, Monster, LocalPlayer
void registerTileClass();
void registerThingWidgetClasses(); // UIItem, UISprite, UIEffect, UICreature
void registerMapWidgetClasses(); // UIMap, UIMinimap, UIProgressRect, UIMapAnchorLayout, MapView
void registerPositionClass();
