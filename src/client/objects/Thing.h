#pragma once

#include "framework/util/Point.h"
#include "framework/luaengine/LuaObject.h"
#include "framework/graphics/declarations.h"

#include "client/things/ThingType.h"
#include "client/objects/Position.h"

#include <cstdint>

class Container;
class LightView;
class Thing;
class Tile;
using ThingPtr = stdext::shared_object_ptr<Thing>;
using ContainerPtr = stdext::shared_object_ptr<Container>;

// Whatever stands on a square or in a container window: items, creatures, effects, missiles and
// texts. It knows its position and its thing type; where it lies in a stack and which container
// holds it are read from the map and the open containers.
class Thing : public LuaObject {
public:
    // The map answers for the things below it what their square holds; it installs itself.
    class TileSource {
    public:
        virtual ~TileSource() = default;
        virtual Tile* getTileOf(const Position& pos) const = 0;
        virtual int getStackPosIn(const Tile* tile, const Thing* thing) const = 0;
        virtual bool tileHasAttribute(const Tile* tile, Kzn::ThingAttr attr) const = 0;
        // A thing on the square changed its type in place; the square keeps what its types allow.
        virtual void thingTypeChanged(const Position&) const { }
    };
    static void setTileSource(const TileSource* source);
    static const TileSource* getTileSource();

    // The classes of a tile's stack, lowest first.
    enum StackPriority { GroundPriority = 0, GroundBorderPriority, OnBottomPriority, OnTopPriority, CreaturePriority, CommonPriority };

    Thing() = default;
    ~Thing() override;

    virtual void draw(const Point& dest, float scaleFactor, bool animate, LightView* lightView);
    virtual void drawToImage(const Point& dest, const ImagePtr& image);

    virtual void setId(uint32_t id);
    virtual uint32_t getId() const { return 0; }

    virtual bool isItem() const { return false; }
    virtual bool isEffect() const { return false; }
    virtual bool isMissile() const { return false; }
    virtual bool isCreature() const { return false; }
    virtual bool isNpc() const { return false; }
    virtual bool isMonster() const { return false; }
    virtual bool isPlayer() const { return false; }
    virtual bool isLocalPlayer() const { return false; }
    virtual bool isAnimatedText() const { return false; }
    virtual bool isStaticText() const { return false; }

    virtual const ThingTypePtr& getThingType() const;
    virtual ThingType* getRawThingType() const;

    virtual Point getDisplacement() const { return getRawThingType()->getDisplacement(); }
    virtual int getDisplacementX() const { return getRawThingType()->getDisplacementX(); }
    virtual int getDisplacementY() const { return getRawThingType()->getDisplacementY(); }
    virtual int getExactSize(
        int layer, int xPattern, int yPattern, int zPattern, int animationPhase, uint8_t frameGroupType = Kzn::FrameGroupIdle);

    virtual void onPositionChange(const Position& newPos, const Position& oldPos);
    virtual void onAppear() { }
    virtual void onDisappear() { }

    void setPosition(const Position& position);
    Position getPosition() const { return m_position; }
    // The same without a copy: a position is a script object, whose making and ending are calls.
    const Position& position() const { return m_position; }

    int getStackPriority() const;
    // The index in the tile's stack; the slot for an item outside the map. -1 when unknown.
    int getStackPos() const;
    // The map's tile at the position, or none.
    Tile* getTile() const;
    ContainerPtr getParentContainer() const;
    int getAnimationPhases(uint8_t frameGroupType = Kzn::FrameGroupIdle) const;

    bool isGround() const { return getRawThingType()->isGround(); }
    bool isGroundBorder() const { return getRawThingType()->isGroundBorder(); }
    bool isOnBottom() const { return getRawThingType()->isOnBottom(); }
    bool isOnTop() const { return getRawThingType()->isOnTop(); }
    bool isContainer() const { return getRawThingType()->isContainer(); }
    bool isForceUse() const { return getRawThingType()->isForceUse(); }
    bool isMultiUse() const { return getRawThingType()->isMultiUse(); }
    bool isRotateable() const { return getRawThingType()->isRotateable(); }
    bool isNotMoveable() const { return getRawThingType()->isNotMoveable(); }
    bool isPickupable() const { return getRawThingType()->isPickupable(); }
    bool isIgnoreLook() const { return getRawThingType()->isIgnoreLook(); }
    bool isStackable() const { return getRawThingType()->isStackable(); }
    bool isHookSouth() const { return getRawThingType()->isHookSouth(); }
    bool isTranslucent() const { return getRawThingType()->isTranslucent(); }
    bool isFullGround() const { return getRawThingType()->isFullGround(); }
    bool isMarketable() const { return getRawThingType()->isMarketable(); }
    bool isLyingCorpse() const { return getRawThingType()->isLyingCorpse(); }
    bool isFluidContainer() const { return getRawThingType()->isFluidContainer(); }
    MarketData getMarketData() const { return getRawThingType()->getMarketData(); }
    int getClothSlot() const { return getRawThingType()->getClothSlot(); }

    bool hasTileParent() const { return m_hasTileParent; }
    void setHasTileParent(bool hasTileParent) { m_hasTileParent = hasTileParent; }

protected:
    Position m_position;
    bool m_hasTileParent = false;
};
