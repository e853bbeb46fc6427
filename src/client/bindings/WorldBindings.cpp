#include "framework/luaengine/luabinder/luabinder.h"

#include "client/objects/luavaluecasts_client.h"
#include "client/map/CreatureManager.h"
#include "client/map/CreatureType.h"
#include "client/map/House.h"
#include "client/map/HouseManager.h"
#include "client/map/Spawn.h"
#include "client/map/Town.h"
#include "client/map/TownManager.h"
#include "client/bindings/ClientBindingAreas.h"

void registerHousesTable()
{
    g_lua.declareSingleton("g_houses");
    // g_houses.clear()
    g_lua.exposeSingletonMethod("g_houses", "clear", &HouseManager::clear, &g_houses);
    // g_houses.load(file), g_houses.save(file)
    g_lua.exposeSingletonMethod("g_houses", "load", &HouseManager::load, &g_houses);
    g_lua.exposeSingletonMethod("g_houses", "save", &HouseManager::save, &g_houses);
    // g_houses.getHouse(id) -> House or nil; g_houses.getHouseByName(name) -> House or nil
    g_lua.exposeSingletonMethod("g_houses", "getHouse", &HouseManager::getHouse, &g_houses);
    g_lua.exposeSingletonMethod("g_houses", "getHouseByName", &HouseManager::getHouseByName, &g_houses);
    // g_houses.addHouse(house), g_houses.removeHouse(id)
    g_lua.exposeSingletonMethod("g_houses", "addHouse", &HouseManager::addHouse, &g_houses);
    g_lua.exposeSingletonMethod("g_houses", "removeHouse", &HouseManager::removeHouse, &g_houses);
    // g_houses.getHouseList() -> {House, ...} in list order
    g_lua.exposeSingletonMethod("g_houses", "getHouseList", &HouseManager::getHouseList, &g_houses);
    // g_houses.filterHouses(townId) -> {House, ...} in list order
    g_lua.exposeSingletonMethod("g_houses", "filterHouses", &HouseManager::filterHouses, &g_houses);
    // g_houses.sort(): by name
    g_lua.exposeSingletonMethod("g_houses", "sort", &HouseManager::sort, &g_houses);
}

void registerTownsTable()
{
    g_lua.declareSingleton("g_towns");
    // g_towns.getTown(id) -> Town; g_towns.getTownByName(name) -> Town: an empty one until the list is first cleared, then nil
    g_lua.exposeSingletonMethod("g_towns", "getTown", &TownManager::getTown, &g_towns);
    g_lua.exposeSingletonMethod("g_towns", "getTownByName", &TownManager::getTownByName, &g_towns);
    // g_towns.addTown(town), g_towns.removeTown(id)
    g_lua.exposeSingletonMethod("g_towns", "addTown", &TownManager::addTown, &g_towns);
    g_lua.exposeSingletonMethod("g_towns", "removeTown", &TownManager::removeTown, &g_towns);
    // g_towns.getTowns() -> {Town, ...} in list order
    g_lua.exposeSingletonMethod("g_towns", "getTowns", &TownManager::getTowns, &g_towns);
    // g_towns.sort(): by name
    g_lua.exposeSingletonMethod("g_towns", "sort", &TownManager::sort, &g_towns);
}

void registerCreaturesTable()
{
    g_lua.declareSingleton("g_creatures");
    // g_creatures.getCreatures() -> {CreatureType, ...} in load order
    g_lua.exposeSingletonMethod("g_creatures", "getCreatures", &CreatureManager::getCreatures, &g_creatures);
    // g_creatures.getCreatureByName(name), g_creatures.getCreatureByLook(lookType) -> CreatureType, an empty one for none
    g_lua.exposeSingletonMethod("g_creatures", "getCreatureByName", &CreatureManager::getCreatureByName, &g_creatures);
    g_lua.exposeSingletonMethod("g_creatures", "getCreatureByLook", &CreatureManager::getCreatureByLook, &g_creatures);
    // g_creatures.getSpawn(center), g_creatures.getSpawnForPlacePos(pos) -> Spawn or nil
    g_lua.exposeSingletonMethod("g_creatures", "getSpawn", &CreatureManager::getSpawn, &g_creatures);
    g_lua.exposeSingletonMethod("g_creatures", "getSpawnForPlacePos", &CreatureManager::getSpawnForPlacePos, &g_creatures);
    // g_creatures.addSpawn(center, radius) -> Spawn
    g_lua.exposeSingletonMethod("g_creatures", "addSpawn", &CreatureManager::addSpawn, &g_creatures);
    // g_creatures.loadMonsters(file), loadNpcs(folder), loadSingleCreature(file), loadSpawns(file), saveSpawns(file)
    g_lua.exposeSingletonMethod("g_creatures", "loadMonsters", &CreatureManager::loadMonsters, &g_creatures);
    g_lua.exposeSingletonMethod("g_creatures", "loadNpcs", &CreatureManager::loadNpcs, &g_creatures);
    g_lua.exposeSingletonMethod("g_creatures", "loadSingleCreature", &CreatureManager::loadSingleCreature, &g_creatures);
    g_lua.exposeSingletonMethod("g_creatures", "loadSpawns", &CreatureManager::loadSpawns, &g_creatures);
    g_lua.exposeSingletonMethod("g_creatures", "saveSpawns", &CreatureManager::saveSpawns, &g_creatures);
    // g_creatures.isLoaded() -> bool; g_creatures.isSpawnLoaded() -> bool
    g_lua.exposeSingletonMethod("g_creatures", "isLoaded", &CreatureManager::isLoaded, &g_creatures);
    g_lua.exposeSingletonMethod("g_creatures", "isSpawnLoaded", &CreatureManager::isSpawnLoaded, &g_creatures);
    // g_creatures.clear(): the types go; the spawns and both flags stay
    g_lua.exposeSingletonMethod("g_creatures", "clear", &CreatureManager::clear, &g_creatures);
    // g_creatures.clearSpawns(); g_creatures.getSpawns() -> {Spawn, ...}; g_creatures.deleteSpawn(spawn)
    g_lua.exposeSingletonMethod("g_creatures", "clearSpawns", &CreatureManager::clearSpawns, &g_creatures);
    g_lua.exposeSingletonMethod("g_creatures", "getSpawns", &CreatureManager::getSpawns, &g_creatures);
    g_lua.exposeSingletonMethod("g_creatures", "deleteSpawn", &CreatureManager::deleteSpawn, &g_creatures);
}

void registerHouseClass()
{
    g_lua.exposeClass<House, LuaObject>();
    // House.create() -> a house of no manager, id 0
    g_lua.exposeClassStatic<House>("create", [] { return HousePtr(new House); });
    // house:setId(id), getId(), setName(name), getName(), setTownId(id), getTownId()
    g_lua.exposeClassMethod<House>("setId", &House::setId);
    g_lua.exposeClassMethod<House>("getId", &House::getId);
    g_lua.exposeClassMethod<House>("setName", &House::setName);
    g_lua.exposeClassMethod<House>("getName", &House::getName);
    g_lua.exposeClassMethod<House>("setTownId", &House::setTownId);
    g_lua.exposeClassMethod<House>("getTownId", &House::getTownId);
    // house:setTile(tile); house:getTile(pos) -> Tile or nil; house:getTiles() -> {Tile, ...}
    g_lua.exposeClassMethod<House>("setTile", &House::setTile);
    g_lua.exposeClassMethod<House>("getTile", &House::getTile);
    g_lua.exposeClassMethod<House>("getTiles", &House::getTiles);
    // house:setEntry(pos); house:getEntry() -> pos or nil
    g_lua.exposeClassMethod<House>("setEntry", &House::setEntry);
    g_lua.exposeClassMethod<House>("getEntry", &House::getEntry);
    // house:addDoor(item), house:removeDoor(item), house:removeDoorById(doorId); nil doors are ignored
    g_lua.exposeClassMethod<House>("addDoor", &House::addDoor);
    g_lua.exposeClassMethod<House>("removeDoor", &House::removeDoor);
    g_lua.exposeClassMethod<House>("removeDoorById", &House::removeDoorById);
    // house:setSize(size), getSize(), setRent(rent), getRent()
    g_lua.exposeClassMethod<House>("setSize", &House::setSize);
    g_lua.exposeClassMethod<House>("getSize", &House::getSize);
    g_lua.exposeClassMethod<House>("setRent", &House::setRent);
    g_lua.exposeClassMethod<House>("getRent", &House::getRent);
}

void registerSpawnClass()
{
    g_lua.exposeClass<Spawn, LuaObject>();
    // Spawn.create() -> a spawn of radius 0 at the invalid position, of no manager
    g_lua.exposeClassStatic<Spawn>("create", [] { return SpawnPtr(new Spawn); });
    // spawn:setRadius(radius), getRadius(), setCenterPos(pos), getCenterPos()
    g_lua.exposeClassMethod<Spawn>("setRadius", &Spawn::setRadius);
    g_lua.exposeClassMethod<Spawn>("getRadius", &Spawn::getRadius);
    g_lua.exposeClassMethod<Spawn>("setCenterPos", &Spawn::setCenterPos);
    g_lua.exposeClassMethod<Spawn>("getCenterPos", &Spawn::getCenterPos);
    // spawn:addCreature(placePos, type), spawn:removeCreature(placePos); spawn:getCreatures() -> {CreatureType, ...}
    g_lua.exposeClassMethod<Spawn>("addCreature", &Spawn::addCreature);
    g_lua.exposeClassMethod<Spawn>("removeCreature", &Spawn::removeCreature);
    g_lua.exposeClassMethod<Spawn>("getCreatures", &Spawn::getCreatures);
}

void registerTownClass()
{
    g_lua.exposeClass<Town, LuaObject>();
    // Town.create() -> a town of no manager, id 0 until setId
    g_lua.exposeClassStatic<Town>("create", [] { return TownPtr(new Town); });
    // town:setId(id), setName(name); setPos(pos) and setTemplePos(pos) write the one temple position
    g_lua.exposeClassMethod<Town>("setId", &Town::setId);
    g_lua.exposeClassMethod<Town>("setName", &Town::setName);
    g_lua.exposeClassMethod<Town>("setPos", &Town::setTemplePos);
    g_lua.exposeClassMethod<Town>("setTemplePos", &Town::setTemplePos);
    // town:getId(), getName(); getPos() and getTemplePos() read the temple position
    g_lua.exposeClassMethod<Town>("getId", &Town::getId);
    g_lua.exposeClassMethod<Town>("getName", &Town::getName);
    g_lua.exposeClassMethod<Town>("getPos", &Town::getTemplePos);
    g_lua.exposeClassMethod<Town>("getTemplePos", &Town::getTemplePos);
}

void registerCreatureTypeClass()
{
    g_lua.exposeClass<CreatureType, LuaObject>();
    // CreatureType.create() -> a type without name or look
    g_lua.exposeClassStatic<CreatureType>("create", [] { return CreatureTypePtr(new CreatureType); });
    // type:setName(name), setOutfit(outfit), setSpawnTime(seconds)
    g_lua.exposeClassMethod<CreatureType>("setName", &CreatureType::setName);
    g_lua.exposeClassMethod<CreatureType>("setOutfit", &CreatureType::setOutfit);
    g_lua.exposeClassMethod<CreatureType>("setSpawnTime", &CreatureType::setSpawnTime);
    // type:getName(), getOutfit(), getSpawnTime()
    g_lua.exposeClassMethod<CreatureType>("getName", &CreatureType::getName);
    g_lua.exposeClassMethod<CreatureType>("getOutfit", &CreatureType::getOutfit);
    g_lua.exposeClassMethod<CreatureType>("getSpawnTime", &CreatureType::getSpawnTime);
    // type:cast() -> a new creature of this look
    g_lua.exposeClassMethod<CreatureType>("cast", &CreatureType::cast);
}
