#include "framework/luaengine/luabinder/luabinder.h"

#include "client/objects/luavaluecasts_client.h"
#include "client/map/Map.h"
#include "client/map/MapView.h"
#include "client/map/Minimap.h"
#include "client/bindings/ClientBindingAreas.h"
#include "client/bindings/ClientValueCasts.h"

#include <string>
#include <vector>

namespace {

// Scripts always get at least one line: a map without a description reads as one empty line.
std::vector<std::string> descriptionLines()
{
    std::vector<std::string> lines = g_map.getDescriptions();
    if (lines.empty())
        lines.emplace_back();
    return lines;
}

} // namespace

void registerMapTable()
{
    g_lua.declareSingleton("g_map");
    // g_map.isLookPossible(pos) -> bool
    g_lua.exposeSingletonMethod("g_map", "isLookPossible", &Map::isLookPossible, &g_map);
    // g_map.isCovered(pos, firstFloor) -> bool; g_map.isCompletelyCovered(pos, firstFloor) -> bool
    g_lua.exposeSingletonMethod("g_map", "isCovered", &Map::isCovered, &g_map);
    g_lua.exposeSingletonMethod("g_map", "isCompletelyCovered", &Map::isCompletelyCovered, &g_map);
    // g_map.addThing(thing, pos, stackPos)
    g_lua.exposeSingletonMethod("g_map", "addThing", &Map::addThing, &g_map);
    // g_map.getThing(pos, stackPos) -> Thing or nil
    g_lua.exposeSingletonMethod("g_map", "getThing", &Map::getThing, &g_map);
    // g_map.removeThingByPos(pos, stackPos) -> bool; g_map.removeThing(thing) -> bool
    g_lua.exposeSingletonMethod("g_map", "removeThingByPos", &Map::removeThingByPos, &g_map);
    g_lua.exposeSingletonMethod("g_map", "removeThing", &Map::removeThing, &g_map);
    // g_map.colorizeThing(thing, color); g_map.removeThingColor(thing)
    g_lua.exposeSingletonMethod("g_map", "colorizeThing", &Map::colorizeThing, &g_map);
    g_lua.exposeSingletonMethod("g_map", "removeThingColor", &Map::removeThingColor, &g_map);
    // g_map.clean(), g_map.cleanTile(pos), g_map.cleanTexts(), g_map.cleanDynamicThings()
    g_lua.exposeSingletonMethod("g_map", "clean", &Map::clean, &g_map);
    g_lua.exposeSingletonMethod("g_map", "cleanTile", &Map::cleanTile, &g_map);
    g_lua.exposeSingletonMethod("g_map", "cleanTexts", &Map::cleanTexts, &g_map);
    g_lua.exposeSingletonMethod("g_map", "cleanDynamicThings", &Map::cleanDynamicThings, &g_map);
    // g_map.getTile(pos) -> Tile or nil
    g_lua.exposeSingletonMethod("g_map", "getTile", &Map::getTile, &g_map);
    // g_map.getTiles(floor) -> {Tile, ...}: every floor for a negative one, none above 15
    g_lua.exposeSingletonMethod("g_map", "getTiles", &Map::getTiles, &g_map);
    // g_map.setCentralPosition(pos); g_map.getCentralPosition() -> pos or nil
    g_lua.exposeSingletonMethod("g_map", "setCentralPosition", &Map::setCentralPosition, &g_map);
    g_lua.exposeSingletonMethod("g_map", "getCentralPosition", &Map::getCentralPosition, &g_map);
    // g_map.getCreatureById(id) -> Creature or nil; g_map.removeCreatureById(id)
    g_lua.exposeSingletonMethod("g_map", "getCreatureById", &Map::getCreatureById, &g_map);
    g_lua.exposeSingletonMethod("g_map", "removeCreatureById", &Map::removeCreatureById, &g_map);
    // g_map.getSpectators(pos, multiFloor) -> {Creature, ...} within the aware range
    g_lua.exposeSingletonMethod("g_map", "getSpectators", &Map::getSpectators, &g_map);
    // g_map.getSpectatorsInRange(pos, multiFloor, xRange, yRange) -> {Creature, ...}
    g_lua.exposeSingletonMethod("g_map", "getSpectatorsInRange", &Map::getSpectatorsInRange, &g_map);
    // g_map.getSpectatorsInRangeEx(pos, multiFloor, minX, maxX, minY, maxY) -> {Creature, ...}
    g_lua.exposeSingletonMethod("g_map", "getSpectatorsInRangeEx", &Map::getSpectatorsInRangeEx, &g_map);
    // g_map.findPath(start, goal, maxComplexity, flags) -> {direction, ...}, result
    g_lua.exposeSingletonMethod("g_map", "findPath", &Map::findPath, &g_map);
    // g_map.loadKsbm(file), g_map.saveKsbm(file), g_map.loadKscm(file) -> bool, g_map.saveKscm(file)
    g_lua.exposeSingletonMethod("g_map", "loadKsbm", &Map::loadKsbm, &g_map);
    g_lua.exposeSingletonMethod("g_map", "saveKsbm", &Map::saveKsbm, &g_map);
    g_lua.exposeSingletonMethod("g_map", "loadKscm", &Map::loadKscm, &g_map);
    g_lua.exposeSingletonMethod("g_map", "saveKscm", &Map::saveKscm, &g_map);
    // g_map.getHouseFile() -> file, "" when the map names none; g_map.setHouseFile(file)
    g_lua.exposeSingletonMethod("g_map", "getHouseFile", &Map::getHouseFile, &g_map);
    g_lua.exposeSingletonMethod("g_map", "setHouseFile", &Map::setHouseFile, &g_map);
    // g_map.getSpawnFile() -> file, "" when the map names none; g_map.setSpawnFile(file)
    g_lua.exposeSingletonMethod("g_map", "getSpawnFile", &Map::getSpawnFile, &g_map);
    g_lua.exposeSingletonMethod("g_map", "setSpawnFile", &Map::setSpawnFile, &g_map);
    // g_map.createTile(pos) -> Tile or nil
    g_lua.exposeSingletonMethod("g_map", "createTile", &Map::createTile, &g_map);
    // g_map.setWidth(width), g_map.setHeight(height); g_map.getSize() -> {width, height}
    g_lua.exposeSingletonMethod("g_map", "setWidth", &Map::setWidth, &g_map);
    g_lua.exposeSingletonMethod("g_map", "setHeight", &Map::setHeight, &g_map);
    g_lua.exposeSingletonMethod("g_map", "getSize", &Map::getSize, &g_map);
    // g_map.setDescription(text) replaces it; g_map.getDescriptions() -> {line, ...}; g_map.clearDescriptions()
    g_lua.exposeSingletonMethod("g_map", "setDescription", &Map::setDescription, &g_map);
    luabinder::exposeTableFunction("g_map", "getDescriptions", &descriptionLines);
    g_lua.exposeSingletonMethod("g_map", "clearDescriptions", &Map::clearDescriptions, &g_map);
    // g_map.setShowZone(zone, show), g_map.setShowZones(show), g_map.setZoneColor(zone, color)
    g_lua.exposeSingletonMethod("g_map", "setShowZone", &Map::setShowZone, &g_map);
    g_lua.exposeSingletonMethod("g_map", "setShowZones", &Map::setShowZones, &g_map);
    g_lua.exposeSingletonMethod("g_map", "setZoneColor", &Map::setZoneColor, &g_map);
    // g_map.setZoneOpacity(opacity), stored unclamped; g_map.getZoneOpacity() -> opacity
    g_lua.exposeSingletonMethod("g_map", "setZoneOpacity", &Map::setZoneOpacity, &g_map);
    g_lua.exposeSingletonMethod("g_map", "getZoneOpacity", &Map::getZoneOpacity, &g_map);
    // g_map.getZoneColor(zone) -> color
    g_lua.exposeSingletonMethod("g_map", "getZoneColor", &Map::getZoneColor, &g_map);
    // g_map.showZones() -> bool, any zone shown; g_map.showZone(zone) -> bool, all of its bits shown
    g_lua.exposeSingletonMethod("g_map", "showZones", &Map::showZones, &g_map);
    g_lua.exposeSingletonMethod("g_map", "showZone", &Map::showZone, &g_map);
    // g_map.setForceShowAnimations(force) does nothing; g_map.isForcingAnimations() -> true
    g_lua.exposeSingletonMethod("g_map", "setForceShowAnimations", &Map::setForceShowAnimations, &g_map);
    g_lua.exposeSingletonMethod("g_map", "isForcingAnimations", &Map::isForcingAnimations, &g_map);
    // g_map.isShowingAnimations() -> bool; g_map.setShowAnimations(show)
    g_lua.exposeSingletonMethod("g_map", "isShowingAnimations", &Map::isShowingAnimations, &g_map);
    g_lua.exposeSingletonMethod("g_map", "setShowAnimations", &Map::setShowAnimations, &g_map);
    // g_map.beginGhostMode(opacity); g_map.endGhostMode()
    g_lua.exposeSingletonMethod("g_map", "beginGhostMode", &Map::beginGhostMode, &g_map);
    g_lua.exposeSingletonMethod("g_map", "endGhostMode", &Map::endGhostMode, &g_map);
    // g_map.findItemsById(itemId, max) -> {[pos] = Item, ...}, the first such item of each square
    g_lua.exposeSingletonMethod("g_map", "findItemsById", &Map::findItemsById, &g_map);
    // g_map.debugEffects()
    g_lua.exposeSingletonMethod("g_map", "debugEffects", &Map::debugEffects, &g_map);
    // g_map.removeMapView(view): the view no longer hears of changed squares
    luabinder::exposeTableFunction("g_map", "removeMapView", [](const MapViewPtr& view) { g_map.removeMapView(view.get()); });
    // g_map.getAwareRange() -> {top, bottom, left, right, vertical, horizontal}
    g_lua.exposeSingletonMethod("g_map", "getAwareRange", &Map::getAwareRange, &g_map);
}

void registerMinimapTable()
{
    g_lua.declareSingleton("g_minimap");
    // g_minimap.clean()
    g_lua.exposeSingletonMethod("g_minimap", "clean", &Minimap::clean, &g_minimap);
    // g_minimap.loadImage(file, topLeft, colorFactor) -> bool
    g_lua.exposeSingletonMethod("g_minimap", "loadImage", &Minimap::loadImage, &g_minimap);
    // g_minimap.saveImage(file, rect) writes nothing
    g_lua.exposeSingletonMethod("g_minimap", "saveImage", &Minimap::saveImage, &g_minimap);
    // g_minimap.loadKsmm(file) -> bool; g_minimap.saveKsmm(file, base)
    g_lua.exposeSingletonMethod("g_minimap", "loadKsmm", &Minimap::loadKsmm, &g_minimap);
    g_lua.exposeSingletonMethod("g_minimap", "saveKsmm", &Minimap::saveKsmm, &g_minimap);
}
