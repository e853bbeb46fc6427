/*
 * Binds the client's script API in one call by running each area's registration function in a
 * fixed sequence.
 */
#include "client/bindings/ClientLuaApi.h"

#include "client/bindings/ClientBindingAreas.h"

void registerClientLuaApi()
{
    // The things, sprites and shaders functions declare their own singleton before binding methods
    // to it, so they don't depend on an earlier declaration.
    registerThingsTable();
    registerHousesTable();
    registerTownsTable();
    registerSpritesTable();
    registerMapTable();
    registerMinimapTable();
    registerCreaturesTable();
    registerGameTable();
    registerShadersTable();

    registerClientGlobals();

    registerProtocolGameClass();
    registerProtocolLoginClass();
    registerContainerClass();
    registerThingClass();
    registerHouseClass();
    registerSpawnClass();
    registerTownClass();
    registerCreatureTypeClass();
    registerCreatureClass();
    registerItemTypeClass();
    registerThingTypeClass();
    registerItemClass();
    registerLootItemClass();
    registerEffectClass();
    registerMissileClass();
    registerStaticTextClass();
    registerAnimatedTextClass();
    registerPlayerClasses();
    registerTileClass();
    registerThingWidgetClasses();
    registerMapWidgetClasses();
    // Shares a source file with registerClientGlobals but runs separately, among the classes.
    registerPositionClass();
}
