#include "framework/luaengine/luabinder/MethodBody.h"
#include "framework/luaengine/luabinder/luabinder.h"
#include "framework/luaengine/luavaluecasts.h"
#include "framework/ui/UIWidget.h"

#include "client/objects/Effect.h"
#include "client/objects/luavaluecasts_client.h"
#include "client/map/Tile.h"
#include "client/bindings/ClientBindingAreas.h"

#include <vector>

namespace {

int thingStackPos(Tile& tile, const ThingPtr& thing) { return tile.getThingStackPos(thing.get()); }

void registerTileMembers()
{
    // tile:clean(): every thing off, topmost first; effects and walkers stay
    g_lua.exposeClassMethod<Tile>("clean", &Tile::clean);
    // tile:addThing(thing, stackPos); a full stack refuses it with a log line
    g_lua.exposeClassMethod<Tile>("addThing", &Tile::addThing);
    // tile:getThing(stackPos) -> Thing or nil
    g_lua.exposeClassMethod<Tile>("getThing", &Tile::getThing);
    g_lua.exposeClassMethod<Tile>("getThingById", &Tile::getThingById);
    // tile:getEffect(id) -> Effect or nil
    g_lua.exposeClassMethod<Tile>("getEffect", &Tile::getEffect);
    // tile:getThings() -> the stack, bottom first; tile:getItems() -> its items
    g_lua.exposeClassMethod<Tile>("getThings", &Tile::getThings);
    g_lua.exposeClassMethod<Tile>("getItems", &Tile::getItems);
    // tile:getThingStackPos(thing) -> index, -1 when not on the tile
    luabinder::exposeMethodBody<Tile>("getThingStackPos", &thingStackPos);
    // tile:getThingCount() -> things plus effects
    g_lua.exposeClassMethod<Tile>("getThingCount", &Tile::getThingCount);
    g_lua.exposeClassMethod<Tile>("getTopThing", &Tile::getTopThing);
    // tile:removeThing(thing) -> whether it was there
    g_lua.exposeClassMethod<Tile>("removeThing", &Tile::removeThing);
    g_lua.exposeClassMethod<Tile>("getTopLookThing", &Tile::getTopLookThing);
    g_lua.exposeClassMethod<Tile>("getTopUseThing", &Tile::getTopUseThing);
    g_lua.exposeClassMethod<Tile>("getTopCreature", &Tile::getTopCreature);
    // tile:getTopCreatureWhitelisted({names}) -> Creature or nil
    g_lua.exposeClassMethod<Tile>("getTopCreatureWhitelisted", &Tile::getTopCreatureWhitelisted);
    g_lua.exposeClassMethod<Tile>("getTopMoveThing", &Tile::getTopMoveThing);
    g_lua.exposeClassMethod<Tile>("getTopMultiUseThing", &Tile::getTopMultiUseThing);
    g_lua.exposeClassMethod<Tile>("getPosition", &Tile::getPosition);
    g_lua.exposeClassMethod<Tile>("getDrawElevation", &Tile::getDrawElevation);
    // tile:getCreatures(), tile:getWalkingCreatures() -> lists of Creature
    g_lua.exposeClassMethod<Tile>("getCreatures", &Tile::getCreatures);
    g_lua.exposeClassMethod<Tile>("getWalkingCreatures", &Tile::getWalkingCreatures);
    g_lua.exposeClassMethod<Tile>("getGround", &Tile::getGround);
    // tile:isWalkable(ignoreCreatures) -> bool
    g_lua.exposeClassMethod<Tile>("isWalkable", &Tile::isWalkable);
    g_lua.exposeClassMethod<Tile>("isHouseTile", &Tile::isHouseTile);
    g_lua.exposeClassMethod<Tile>("isFullGround", &Tile::isFullGround);
    g_lua.exposeClassMethod<Tile>("isFullyOpaque", &Tile::isFullyOpaque);
    g_lua.exposeClassMethod<Tile>("isLookPossible", &Tile::isLookPossible);
    g_lua.exposeClassMethod<Tile>("hasCreature", &Tile::hasCreature);
    g_lua.exposeClassMethod<Tile>("isEmpty", &Tile::isEmpty);
    g_lua.exposeClassMethod<Tile>("isClickable", &Tile::isClickable);
    g_lua.exposeClassMethod<Tile>("isPathable", &Tile::isPathable);
    // tile:overwriteMinimapColor(color): 0 gives the things' colour back
    g_lua.exposeClassMethod<Tile>("overwriteMinimapColor", &Tile::overwriteMinimapColor);
    g_lua.exposeClassMethod<Tile>("select", &Tile::select);
    g_lua.exposeClassMethod<Tile>("unselect", &Tile::unselect);
    g_lua.exposeClassMethod<Tile>("isSelected", &Tile::isSelected);
    // Flags: tile:remFlag(bits), setFlag(bits), setFlags(flags), getFlags(), hasFlag(bits) -> all set
    g_lua.exposeClassMethod<Tile>("remFlag", &Tile::remFlag);
    g_lua.exposeClassMethod<Tile>("setFlag", &Tile::setFlag);
    g_lua.exposeClassMethod<Tile>("setFlags", &Tile::setFlags);
    g_lua.exposeClassMethod<Tile>("getFlags", &Tile::getFlags);
    g_lua.exposeClassMethod<Tile>("hasFlag", &Tile::hasFlag);
    // tile:setWidget(widget or nil) lets the earlier one go without destroying it;
    // tile:removeWidget() destroys the attached one
    g_lua.exposeClassMethod<Tile>("setWidget", &Tile::setWidget);
    g_lua.exposeClassMethod<Tile>("getWidget", &Tile::getWidget);
    g_lua.exposeClassMethod<Tile>("removeWidget", &Tile::removeWidget);
}

} // namespace

void registerTileClass()
{
    g_lua.exposeClass<Tile, LuaObject>();
    registerTileMembers();
}
