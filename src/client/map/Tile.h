#pragma once

#include "framework/util/Point.h"
#include "framework/util/Rect.h"
#include "framework/luaengine/LuaObject.h"
#include "framework/graphics/declarations.h"
#include "framework/ui/declarations.h"

#include "client/objects/Creature.h"
#include "client/objects/Item.h"
#include "client/objects/Position.h"
#include "client/objects/Thing.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class LightView;
class Tile;
using TilePtr = stdext::shared_object_ptr<Tile>;
using TileVector = std::vector<TilePtr>;

// An array behind an 8-bit count and an 8-bit capacity: a tile keeps three of them and most
// tiles hold one to three things, so the room starts at the first room given, grows by doubling
// and is given back only when the list empties, unless it is one that keeps its room (a list
// that empties and fills again at a high rate). Entries move within the array; a reference is
// copied only in.
template <class T> class PackedList {
public:
    static constexpr size_t kMaxSize = 255;

    explicit PackedList(uint8_t firstRoom = 2, bool keepsRoom = false)
        : m_firstRoom(firstRoom)
        , m_keepsRoom(keepsRoom)
    {
    }

    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    bool full() const { return m_size == kMaxSize; }
    const T& operator[](size_t index) const { return m_items[index]; }
    const T* begin() const { return m_items.get(); }
    const T* end() const { return m_items.get() + m_size; }
    const T& back() const { return m_items[m_size - 1]; }

    // The caller checks full() first: the count cannot go past 255.
    void insert(size_t index, const T& value)
    {
        if (m_size == m_capacity)
            grow();
        for (size_t i = m_size; i > index; --i)
            m_items[i] = std::move(m_items[i - 1]);
        m_items[index] = value;
        ++m_size;
    }
    void push_back(const T& value) { insert(m_size, value); }
    void erase(size_t index)
    {
        for (size_t i = index + 1; i < m_size; ++i)
            m_items[i - 1] = std::move(m_items[i]);
        // The last slot's reference goes now, not when the slot is next written.
        m_items[m_size - 1] = T();
        if (--m_size == 0 && !m_keepsRoom)
            clear();
    }
    // Removes the last entry and hands it over.
    T takeBack()
    {
        T value = std::move(m_items[m_size - 1]);
        if (--m_size == 0 && !m_keepsRoom)
            clear();
        return value;
    }
    void clear()
    {
        m_items.reset();
        m_size = 0;
        m_capacity = 0;
    }
    std::vector<T> toVector() const { return std::vector<T>(begin(), end()); }

private:
    void grow()
    {
        const size_t capacity = m_capacity == 0 ? m_firstRoom : std::min<size_t>(kMaxSize, size_t(m_capacity) * 2);
        auto items = std::make_unique<T[]>(capacity);
        for (size_t i = 0; i < m_size; ++i)
            items[i] = std::move(m_items[i]);
        m_items = std::move(items);
        m_capacity = static_cast<uint8_t>(capacity);
    }

    std::unique_ptr<T[]> m_items;
    uint8_t m_size = 0;
    uint8_t m_capacity = 0;
    uint8_t m_firstRoom;
    bool m_keepsRoom;
};

// A square of the map on one floor: its things in stack order (index 0 at the bottom), the
// effects playing on it and the creatures walking across it. Only the map makes tiles.
class Tile : public LuaObject {
public:
    // The tile flags this class reads itself; the others are kept for scripts.
    enum Flag : uint32_t {
        FlagHouse = 0x40,
        FlagLightFromAbove = 0x800000,
    };
    // Where a creature's direction arrow goes this frame.
    struct DirectionArrow {
        int angle = 0;
        TexturePtr texture;
        Rect rect;
    };
    // Ids of the things that are used before any other on the square.
    static const std::vector<uint32_t> kPreferredUseIds;
    // The highest the upper things of a square are raised, in pixels.
    static constexpr int kMaxDrawElevation = 24;

    explicit Tile(const Position& position);
    ~Tile() override;

    void addThing(const ThingPtr& thing, int stackPos);
    bool removeThing(const ThingPtr& thing);
    void clean();
    void addWalkingCreature(const CreaturePtr& creature);
    void removeWalkingCreature(const CreaturePtr& creature);

    std::vector<ThingPtr> getThings() const { return m_things.toVector(); }
    // The stack itself, for loops that only read it and must not pay for a copy.
    const PackedList<ThingPtr>& things() const { return m_things; }
    CreatureVector getWalkingCreatures() const { return m_walkingCreatures.toVector(); }
    std::vector<ThingPtr> getEffects() const { return m_effects.toVector(); }
    int getThingCount() const { return static_cast<int>(m_things.size() + m_effects.size()); }
    ThingPtr getThing(int stackPos) const;
    ThingPtr getThingById(uint32_t id) const;
    ThingPtr getEffect(uint16_t id) const;
    int getThingStackPos(const Thing* thing) const;
    ItemVector getItems() const;
    CreatureVector getCreatures() const;
    // Appends the creatures top first, without a list of the tile's own.
    void appendCreaturesTopFirst(CreatureVector& out) const;
    ItemPtr getGround() const;
    bool hasGround() const;

    ThingPtr getTopThing() const;
    ThingPtr getTopLookThing() const;
    ThingPtr getTopUseThing() const;
    CreaturePtr getTopCreature() const { return findTopCreature(nullptr); }
    CreaturePtr getTopCreatureWhitelisted(const std::vector<std::string>& names) const { return findTopCreature(&names); }
    ThingPtr getTopMoveThing() const;
    ThingPtr getTopMultiUseThing() const;

    const Position& getPosition() const { return m_position; }
    int getDrawElevation() const { return m_drawElevation; }
    bool isEmpty() const { return m_things.empty(); }
    bool hasEffects() const { return !m_effects.empty(); }
    bool hasWalkingCreatures() const { return !m_walkingCreatures.empty(); }
    bool hasCreature() const { return m_creatureCount != 0; }
    // A path search about to read a square: the creature count and the items' walk facts share a
    // cache line.
    void prefetchWalkFacts() const { __builtin_prefetch(&m_creatureCount); }
    // What a path search asks of a square, as isWalkable(false), isPathable() and getGroundSpeed()
    // answer, with the items' facts read once.
    struct WalkFacts {
        bool walkable;
        bool pathable;
        int groundSpeed;
    };
    WalkFacts getWalkFacts() const
    {
        if (m_creatureCount != 0)
            return { isWalkable(false), isPathable(), getGroundSpeed() };
        const uint8_t flags = itemFlags();
        const bool ground = (flags & ItemFlagGround) != 0;
        return { ground && (flags & ItemFlagNotWalkable) == 0, (flags & ItemFlagNotPathable) == 0, ground ? m_groundSpeed : -1 };
    }
    bool hasThingWithAttribute(Kzn::ThingAttr attr) const;

    bool isWalkable(bool ignoreCreatures = false) const;
    bool isPathable() const;
    // The ground's speed, -1 without a ground.
    int getGroundSpeed() const;
    // An item of the stack changed its type in place: what the square's items allow is read again.
    void onThingTypeChange();
    bool isFullGround() const;
    bool isFullyOpaque() const;
    // No walking creature crosses the square and every thing is one square large.
    bool keepsWithinItsSquare() const;
    bool isLookPossible() const { return !hasThingWithAttribute(Kzn::ThingAttrBlockProjectile); }
    bool isClickable() const;
    bool isFullGroundWalkable() const;
    bool hasElevation() const;
    bool blocksFloorView(bool freeView) const;
    uint8_t getMinimapColor() const;
    // Every part of the square is empty: nothing in the lists, no flags, no minimap colour.
    bool isBare() const;

    void setFlag(uint32_t bits) { m_flags |= bits; }
    void remFlag(uint32_t bits) { m_flags &= ~bits; }
    void setFlags(uint32_t flags) { m_flags = flags; }
    uint32_t getFlags() const { return m_flags; }
    bool hasFlag(uint32_t bits) const { return (m_flags & bits) == bits; }
    void setHouseId(uint32_t houseId) { m_houseId = houseId; }
    uint32_t getHouseId() const { return m_houseId; }
    bool isHouseTile() const { return (m_flags & FlagHouse) != 0 && m_houseId != 0; }
    void overwriteMinimapColor(uint8_t color) { m_minimapColor = color; }
    void select() { m_selected = true; }
    void unselect() { m_selected = false; }
    bool isSelected() const { return m_selected; }
    void setWidget(const UIWidgetPtr& widget);
    const UIWidgetPtr& getWidget() const { return m_widget; }
    void removeWidget();

    void draw(const Point& dest, float scaleFactor, int drawFlags, LightView* lightView = nullptr);
    void drawFlyingShadows(const Point& dest, float scaleFactor);
    void collectDirectionArrows(std::vector<DirectionArrow>& out) const;

    // Keeps the light-from-above flag of the square below a ground-floor square up to date.
    void updateLightBelow();

private:
    CreaturePtr findTopCreature(const std::vector<std::string>* whitelist) const;
    // What a thing's leaving changes and tells, once it is out of its list; leftStack when that
    // list was the stack, wasFirst when the thing was the stack's first.
    void tellRemoved(Thing& thing, bool leftStack, bool wasFirst);
    void drawBottom(const Point& dest, float scaleFactor, int drawFlags, LightView* lightView);
    void drawItems(const Point& dest, float scaleFactor, int drawFlags, LightView* lightView);
    void drawCreatures(const Point& dest, float scaleFactor, int drawFlags, LightView* lightView);
    void drawEffects(const Point& dest, float scaleFactor, int drawFlags, LightView* lightView);
    void raiseElevation(const Thing& thing);
    void drawShadowOf(const Creature& creature, const Point& dest, float scaleFactor);

    // What the items of the stack allow, read from their types when first asked after a change
    // of the stack: path searches ask it of every square they meet.
    enum ItemFlag : uint8_t {
        ItemFlagsKnown = 0x1,
        ItemFlagGround = 0x2,
        ItemFlagNotWalkable = 0x4,
        ItemFlagNotPathable = 0x8,
        ItemFlagFullGround = 0x10,
        ItemFlagFirstIsItem = 0x20,
        ItemFlagFirstFullGround = 0x40,
    };
    uint8_t itemFlags() const;
    bool creaturesAllowWalk() const;
    bool creaturesArePathable() const;

    // A walking creature leaves each square it crosses within a step: the room of two stays.
    PackedList<CreaturePtr> m_walkingCreatures { 2, true };
    PackedList<ThingPtr> m_effects;
    // A ground, its border and a thing or two in one allocation, kept when a square's last thing
    // leaves: a creature the server moves off a square without items is put back on it at once.
    PackedList<ThingPtr> m_things { 4, true };
    Position m_position;
    uint8_t m_drawElevation = 0;
    uint8_t m_minimapColor = 0;
    uint32_t m_flags = 0;
    uint32_t m_houseId = 0;
    // Creatures come and go and change their looks and passability: only their number is kept.
    uint8_t m_creatureCount = 0;
    mutable uint8_t m_itemFlags = 0;
    mutable uint32_t m_itemFlagsGeneration = 0;
    mutable int m_groundSpeed = 0;
    bool m_selected = false;
    UIWidgetPtr m_widget;
};
