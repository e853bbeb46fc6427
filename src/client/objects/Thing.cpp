/*
 * Implements what things share: moving, ranking within a stack, and finding their tile, stack
 * index or parent container. Type questions go through the virtual getRawThingType, whose result
 * is dereferenced unchecked, so an override must not return null. Map questions go to one tile
 * source shared by all things, null until setTileSource installs it.
 */
#include "client/objects/Thing.h"

#include "framework/core/Logger.h"

#include "client/things/ThingTypeManager.h"
#include "client/objects/Container.h"
#include "client/objects/SessionLink.h"

namespace {
const Thing::TileSource* s_tileSource = nullptr;
}

void Thing::setTileSource(const TileSource* source) { s_tileSource = source; }

const Thing::TileSource* Thing::getTileSource() { return s_tileSource; }

Tile* Thing::getTile() const { return s_tileSource ? s_tileSource->getTileOf(m_position) : nullptr; }

Thing::~Thing()
{
    releaseLuaFieldsTable();
    m_position.releaseLuaFieldsTable();
}

void Thing::draw(const Point&, float, bool, LightView*) { }

void Thing::drawToImage(const Point&, const ImagePtr&) { }

void Thing::setId(uint32_t) { }

const ThingTypePtr& Thing::getThingType() const { return g_things.getNullThingType(); }

ThingType* Thing::getRawThingType() const { return g_things.getNullThingType().get(); }

int Thing::getExactSize(int layer, int xPattern, int yPattern, int zPattern, int animationPhase, uint8_t frameGroupType)
{
    return getRawThingType()->getExactSize(
        layer, xPattern, yPattern, zPattern, animationPhase, static_cast<Kzn::FrameGroupType>(frameGroupType));
}

void Thing::onPositionChange(const Position&, const Position&) { }

void Thing::setPosition(const Position& position)
{
    if (position == m_position)
        return;
    // The old value is copied before it is overwritten, and the hook runs last, so an override
    // already finds the new position in m_position.
    const Position oldPosition = m_position;
    m_position = position;
    onPositionChange(position, oldPosition);
}

int Thing::getStackPriority() const
{
    // The first match wins: a type flagged both ground and on top ranks 0, and a creature gets 4
    // only when its type has none of the four flags.
    const ThingType* type = getRawThingType();
    if (type->isGround())
        return GroundPriority;
    if (type->isGroundBorder())
        return GroundBorderPriority;
    if (type->isOnBottom())
        return OnBottomPriority;
    if (type->isOnTop())
        return OnTopPriority;
    return isCreature() ? CreaturePriority : CommonPriority;
}

int Thing::getStackPos() const
{
    // Off the map an item keeps its slot in z, so z = 3 gives 3 without asking for a tile.
    if (m_position.x == Position::kInvalidCoordinate && isItem())
        return m_position.z;
    const Tile* tile = getTile();
    if (!tile) {
        g_logger.logWithTrace(Fw::LogError, "got a thing with invalid stackpos", "Thing::getStackPos");
        return -1;
    }
    return s_tileSource->getStackPosIn(tile, this);
}

ContainerPtr Thing::getParentContainer() const
{
    // Clearing the flag from y leaves the container id; without the flag there is no parent
    // container.
    if (m_position.x == Position::kInvalidCoordinate && (m_position.y & Position::kContainerFlag))
        return SessionLink::current().getContainer(m_position.y & ~Position::kContainerFlag);
    return nullptr;
}

int Thing::getAnimationPhases(uint8_t frameGroupType) const
{
    const ThingType* type = getRawThingType();
    const auto group = static_cast<Kzn::FrameGroupType>(frameGroupType);
    return type->hasFrameGroup(group) ? type->getAnimationPhases(group) : 0;
}
