/*
 * Keeps one map square: its stack of things, its effects and the creatures walking over it, with
 * the questions asked of them and their drawing. The pickers scan the stack by index, so the place
 * addThing chooses decides what they return. What the items say about walking and ground is worked
 * out in itemFlags and kept until the stack or a thing type changes, while creatures are asked
 * afresh. The drawing passes share m_drawElevation: drawBottom starts it at zero and builds it up,
 * and later passes place things by it, so their order in draw matters.
 */
#include "client/map/Tile.h"

#include "framework/stdext/format.h"
#include "framework/core/Logger.h"
#include "framework/graphics/Painter.h"
#include "framework/graphics/Texture.h"
#include "framework/ui/UIWidget.h"

#include "client/things/GameConfig.h"
#include "client/things/ThingTypeManager.h"
#include "client/objects/Effect.h"
#include "client/objects/LightView.h"
#include "client/objects/LocalPlayer.h"
#include "client/objects/SessionLink.h"
#include "client/map/Map.h"

#include <algorithm>
#include <array>

// getTopUseThing returns a thing with one of these ids before it tries its other rules, wherever
// the thing lies in the stack.
const std::vector<uint32_t> Tile::kPreferredUseIds = { 4353, 4357, 4361, 4369, 4373, 4377, 4381, 4385, 4389 };

namespace {

// The zone kinds in the order their highlight wins over another.
constexpr std::array<uint32_t, 7> kZoneBits = { 0x40, 0x1, 0x4, 0x10, 0x20, 0x8, 0x1000000 };
// Creatures stack above those already there from this client version on.
constexpr int kCreaturesOnTopVersion = 854;
// A step that has gone this far no longer shows its creature on the square it left.
constexpr double kLeavingStepProgress = 0.75;

bool isBottomClass(const Thing& thing) { return thing.isGround() || thing.isGroundBorder() || thing.isOnBottom(); }

// A creature belongs to neither class, so a caller that wants ordinary items alone has to test
// isCreature as well.
bool isStackClass(const Thing& thing) { return isBottomClass(thing) || thing.isOnTop(); }

bool isVirtualItem(const Thing& thing) { return thing.isItem() && static_cast<const Item&>(thing).isVirtual(); }

// An effect's height counts in steps of this many pixels.
constexpr int kEffectHeightStep = 6;

// Height shows as a shift to the upper left, by the same amount on both axes. With elevation 8 and
// scale 0.5 the point moves 4 pixels left and 4 up; fractions are cut off.
Point raised(const Point& dest, int elevation, float scaleFactor)
{
    const int offset = static_cast<int>(static_cast<float>(elevation) * scaleFactor);
    return Point(dest.x - offset, dest.y - offset);
}

// A packed list refuses a 256th entry: its count is one byte and the server decides the contents.
template <class T> bool refuseWhenFull(const PackedList<T>& list, const char* what, const Position& pos)
{
    if (!list.full())
        return false;
    g_logger.error(stdext::format(
        "tile %s already holds %d %s, one more is dropped", pos.toString().c_str(), static_cast<int>(PackedList<T>::kMaxSize), what));
    return true;
}

} // namespace

Tile::Tile(const Position& position)
    : m_position(position)
{
}

Tile::~Tile() { releaseLuaFieldsTable(); }

// Effects go to the end of their own list and ignore stackPos; everything else is inserted into
// the stack. A thing refused by a full list gets no parent mark, no position and no onAppear.
void Tile::addThing(const ThingPtr& thing, int stackPos)
{
    if (!thing)
        return;

    if (thing->isEffect()) {
        if (refuseWhenFull(m_effects, "effects", m_position))
            return;
        m_effects.push_back(thing);
    } else {
        // Asked before a known creature is taken off its old square, so that a refusal leaves that
        // creature where it was.
        if (refuseWhenFull(m_things, "things", m_position))
            return;
        // A creature the server places again leaves its old square first. Only creatures: an
        // item's id is its client id and may equal a creature's.
        if (thing->isCreature()) {
            const CreaturePtr known = g_map.getCreatureById(thing->getId());
            if (known && known->hasTileParent())
                g_map.removeThing(known);
        }
        // Counted after the removal above: the creature's old square may be this very one, and its
        // list is then one shorter.
        const size_t count = m_things.size();
        size_t index = count;
        // A negative position or 255 means the place is found by priority. Appending goes behind
        // things of equal priority, otherwise the new thing goes in front of them: with priorities
        // 0, 2, 4, 4, 5 in the list, a thing of priority 4 lands at index 4 when appending and at
        // index 2 when not. A stackPos of -2 forces appending.
        if (stackPos < 0 || stackPos == 255) {
            const int priority = thing->getStackPriority();
            const bool append = stackPos == -2 || priority <= Thing::OnTopPriority
                || (priority == Thing::CreaturePriority && g_gameConfig.getClientVersion() >= kCreaturesOnTopVersion);
            for (size_t i = 0; i < count; ++i) {
                const int other = m_things[i]->getStackPriority();
                if (append ? other > priority : other >= priority) {
                    index = i;
                    break;
                }
            }
        } else {
            // A position past the end becomes the end: 7 on a stack of 3 inserts at index 3.
            index = std::min(static_cast<size_t>(stackPos), count);
        }
        m_things.insert(index, thing);
        // The walk facts are the items' and the first thing's: a creature above the first
        // changes none of them.
        const bool creature = thing->isCreature();
        if (creature)
            ++m_creatureCount;
        // Zero means not known, and itemFlags works the facts out again at the next question. A
        // creature at index 0 does count, because it pushes the former first thing, perhaps the
        // ground, up to index 1.
        if (!creature || index == 0)
            m_itemFlags = 0;
        // Only the first thing of a square can be a ground that covers the squares below.
        if (index == 0)
            g_map.noteGroundChange();
    }

    // The thing is already in its list, and gets its parent mark and position before onAppear
    // runs, so a handler sees it in place.
    thing->setHasTileParent(true);
    thing->setPosition(m_position);
    thing->onAppear();
    if (thing->isTranslucent())
        updateLightBelow();
}

bool Tile::removeThing(const ThingPtr& target)
{
    if (!target)
        return false;
    // The caller's reference may be the list's own slot, which the erase frees.
    const ThingPtr thing = target;
    PackedList<ThingPtr>& list = thing->isEffect() ? m_effects : m_things;
    bool found = false;
    size_t index = 0;
    for (; index < list.size(); ++index) {
        if (list[index] == thing) {
            list.erase(index);
            found = true;
            break;
        }
    }
    // For an effect or a thing that was not found, leftStack is false and the walk facts are left
    // alone. wasFirst is then ignored, which is needed because index is also 0 after a search of
    // an empty list.
    tellRemoved(*thing, found && &list == &m_things, index == 0);
    return found;
}

// Top first, each thing told as removeThing tells it; a script answering onDisappear may change
// the stack, so the top is taken anew each time.
void Tile::clean()
{
    // The effects and the walking creatures have their own lists and stay.
    while (!m_things.empty()) {
        const ThingPtr thing = m_things.takeBack();
        // The thing taken from the back was at index 0 exactly when nothing is left after it.
        tellRemoved(*thing, true, m_things.empty());
    }
}

// Runs after the thing has left its list, so that updateLightBelow judges what remains. The caller
// must hold a reference of its own to the thing, as the list's one is gone by now.
void Tile::tellRemoved(Thing& thing, bool leftStack, bool wasFirst)
{
    if (leftStack) {
        const bool creature = thing.isCreature();
        if (creature)
            --m_creatureCount;
        // As in addThing: a creature that was not the first leaves the walk facts as they were.
        if (!creature || wasFirst)
            m_itemFlags = 0;
        // Only the first thing of a square can be a ground that covers the squares below.
        if (wasFirst)
            g_map.noteGroundChange();
    }
    thing.setHasTileParent(false);
    thing.onDisappear();
    if (thing.isTranslucent())
        updateLightBelow();
}

// This list is apart from the stack: a creature in it is not counted in m_creatureCount and has no
// say in whether the square can be walked.
void Tile::addWalkingCreature(const CreaturePtr& creature)
{
    if (refuseWhenFull(m_walkingCreatures, "walking creatures", m_position))
        return;
    m_walkingCreatures.push_back(creature);
}

// Takes out the first match and stops, so a creature added twice needs two removals. One that is
// not in the list is ignored.
void Tile::removeWalkingCreature(const CreaturePtr& creature)
{
    for (size_t i = 0; i < m_walkingCreatures.size(); ++i) {
        if (m_walkingCreatures[i] == creature) {
            m_walkingCreatures.erase(i);
            return;
        }
    }
}

ThingPtr Tile::getThing(int stackPos) const
{
    if (stackPos < 0 || static_cast<size_t>(stackPos) >= m_things.size())
        return nullptr;
    return m_things[static_cast<size_t>(stackPos)];
}

// Items and creatures are compared alike, and the match with the lowest index is returned. Effects
// are searched by getEffect instead.
ThingPtr Tile::getThingById(uint32_t id) const
{
    for (const ThingPtr& thing : m_things)
        if (thing->getId() == id)
            return thing;
    return nullptr;
}

ThingPtr Tile::getEffect(uint16_t id) const
{
    for (const ThingPtr& effect : m_effects)
        if (effect->getId() == id)
            return effect;
    return nullptr;
}

// Compares addresses, not ids, and gives -1 for a thing that is not in the stack, which includes
// effects.
int Tile::getThingStackPos(const Thing* thing) const
{
    for (size_t i = 0; i < m_things.size(); ++i)
        if (m_things[i].get() == thing)
            return static_cast<int>(i);
    return -1;
}

ItemVector Tile::getItems() const
{
    ItemVector items;
    for (const ThingPtr& thing : m_things)
        if (thing->isItem())
            items.push_back(stdext::static_pointer_cast<Item>(thing));
    return items;
}

CreatureVector Tile::getCreatures() const
{
    CreatureVector creatures;
    for (const ThingPtr& thing : m_things)
        if (thing->isCreature())
            creatures.push_back(stdext::static_pointer_cast<Creature>(thing));
    return creatures;
}

// Adds to what out already holds and doesn't clear it, so a caller can gather several squares into
// one list. The index is tested before it is lowered, which lets an unsigned counter run down to 0
// and copes with an empty stack.
void Tile::appendCreaturesTopFirst(CreatureVector& out) const
{
    for (size_t i = m_things.size(); i-- > 0;)
        if (m_things[i]->isCreature())
            out.push_back(stdext::static_pointer_cast<Creature>(m_things[i]));
}

// itemFlags sets the ground flag only when the first thing is an item, which is what makes both
// the index 0 and the cast to Item valid here.
ItemPtr Tile::getGround() const
{
    if (!hasGround())
        return nullptr;
    return stdext::static_pointer_cast<Item>(m_things[0]);
}

bool Tile::hasGround() const { return (itemFlags() & ItemFlagGround) != 0; }

void Tile::onThingTypeChange()
{
    // Which item changed is not known here: the ground's answers are compared instead, so that
    // an animated item on top does not make every view ask its covered squares again.
    const uint8_t before = m_itemFlags;
    m_itemFlags = 0;
    constexpr uint8_t kGroundFlags = ItemFlagGround | ItemFlagFullGround | ItemFlagFirstFullGround;
    // The xor leaves the bits that differ between the old and new answers. With no earlier answer
    // there is nothing to compare, so a change is assumed, and the facts stay unknown until
    // someone asks.
    if (before == 0 || ((before ^ itemFlags()) & kGroundFlags) != 0)
        g_map.noteGroundChange();
}

// The kept flags hold as long as they are not zero and the thing types are still of the generation
// they were read from. ItemFlagsKnown goes into the result so that a square with no other flag
// still counts as worked out.
uint8_t Tile::itemFlags() const
{
    if (m_itemFlags != 0 && m_itemFlagsGeneration == g_things.getGeneration())
        return m_itemFlags;
    m_itemFlagsGeneration = g_things.getGeneration();
    uint8_t flags = ItemFlagsKnown;
    // Cleared first, so that the speed of a ground that has since gone is not kept.
    m_groundSpeed = 0;
    if (!m_things.empty() && m_things[0]->isItem()) {
        const ThingType* type = m_things[0]->getRawThingType();
        flags |= ItemFlagFirstIsItem;
        // The two full ground flags differ: this one asks just whether the first item fills its
        // square, and serves isFullyOpaque, while ItemFlagFullGround also needs that item to be a
        // ground.
        if (type->isFullGround())
            flags |= ItemFlagFirstFullGround;
        if (type->isGround()) {
            flags |= ItemFlagGround;
            m_groundSpeed = type->getGroundSpeed();
            if (type->isFullGround())
                flags |= ItemFlagFullGround;
        }
    }
    // Creatures are left out because their looks and walking state change without the stack
    // changing. isWalkable and isPathable ask them separately.
    for (const ThingPtr& thing : m_things) {
        if (thing->isCreature())
            continue;
        const ThingType* type = thing->getRawThingType();
        if (type->isNotWalkable())
            flags |= ItemFlagNotWalkable;
        if (type->hasAttribute(Kzn::ThingAttrNotPathable))
            flags |= ItemFlagNotPathable;
    }
    m_itemFlags = flags;
    return flags;
}

// A creature whose type is not walkable blocks the square in any case. Otherwise it blocks when it
// is not passable, except for a monster that is walking at the moment: the same monster standing
// still would block.
bool Tile::creaturesAllowWalk() const
{
    for (const ThingPtr& thing : m_things) {
        if (!thing->isCreature())
            continue;
        const auto& creature = static_cast<const Creature&>(*thing);
        if (creature.getRawThingType()->isNotWalkable())
            return false;
        if (!creature.isPassable() && !(creature.isMonster() && creature.isWalking()))
            return false;
    }
    return true;
}

bool Tile::creaturesArePathable() const
{
    return std::none_of(m_things.begin(), m_things.end(),
        [](const ThingPtr& thing) { return thing->isCreature() && thing->getRawThingType()->hasAttribute(Kzn::ThingAttrNotPathable); });
}

bool Tile::isPathable() const
{
    if ((itemFlags() & ItemFlagNotPathable) != 0)
        return false;
    // The count spares the scan of the stack on squares without creatures.
    return m_creatureCount == 0 || creaturesArePathable();
}

// itemFlags has to run before m_groundSpeed is read, since it is what fills it in. -1 stands for
// no ground, which keeps it apart from a ground of speed 0.
int Tile::getGroundSpeed() const { return (itemFlags() & ItemFlagGround) != 0 ? m_groundSpeed : -1; }

bool Tile::hasThingWithAttribute(Kzn::ThingAttr attr) const
{
    return std::any_of(
        m_things.begin(), m_things.end(), [attr](const ThingPtr& thing) { return thing->getRawThingType()->hasAttribute(attr); });
}

// Prefers the ordinary item with the lowest index. With none there, the last thing of the stack is
// returned, which may be a creature.
ThingPtr Tile::getTopThing() const
{
    if (m_things.empty())
        return nullptr;
    for (const ThingPtr& thing : m_things)
        if (!isStackClass(*thing) && !thing->isCreature())
            return thing;
    return m_things.back();
}

// Unlike getTopThing this doesn't pass over creatures, so a creature ahead of the ordinary items
// is the one looked at. The fallback is the first thing, even if it is marked to be ignored.
ThingPtr Tile::getTopLookThing() const
{
    if (m_things.empty())
        return nullptr;
    for (const ThingPtr& thing : m_things)
        if (!thing->isIgnoreLook() && !isStackClass(*thing))
            return thing;
    return m_things[0];
}

ThingPtr Tile::getTopUseThing() const
{
    if (m_things.empty())
        return nullptr;
    for (const ThingPtr& thing : m_things)
        if (std::find(kPreferredUseIds.begin(), kPreferredUseIds.end(), thing->getId()) != kPreferredUseIds.end())
            return thing;
    // Second choice: a thing marked for forced use, of whatever class, or an ordinary item that is
    // not a splash. Virtual items are passed over here and in the next loop.
    for (const ThingPtr& thing : m_things) {
        if (isVirtualItem(*thing))
            continue;
        if (thing->isForceUse() || (!isStackClass(*thing) && !thing->isCreature() && !thing->getRawThingType()->isSplash()))
            return thing;
    }
    // Third choice: things on the bottom or on top, such as were refused above, now count too.
    // Grounds, borders, creatures and splashes still don't, and if nothing else is there the first
    // thing is returned.
    for (const ThingPtr& thing : m_things) {
        if (isVirtualItem(*thing))
            continue;
        if (!thing->isGround() && !thing->isGroundBorder() && !thing->isCreature() && !thing->getRawThingType()->isSplash())
            return thing;
    }
    return m_things[0];
}

// Candidates are tried in order: another creature of the stack, the local player, the last walking
// creature, then one that is just leaving for a neighbouring square. The local player is held back
// so that someone sharing the square is picked first.
CreaturePtr Tile::findTopCreature(const std::vector<std::string>* whitelist) const
{
    CreaturePtr localPlayer;
    for (const ThingPtr& thing : m_things) {
        if (!thing->isCreature())
            continue;
        if (thing->isLocalPlayer()) {
            localPlayer = stdext::static_pointer_cast<Creature>(thing);
            continue;
        }
        // A name on the list makes a creature be passed over, not picked; players are accepted
        // whatever their name, and without a list any creature is.
        const CreaturePtr creature = stdext::static_pointer_cast<Creature>(thing);
        if (!whitelist || creature->isPlayer() || std::find(whitelist->begin(), whitelist->end(), creature->getName()) == whitelist->end())
            return creature;
    }
    if (localPlayer)
        return localPlayer;
    if (!m_walkingCreatures.empty())
        return m_walkingCreatures.back();

    // A creature that has just stepped off a neighbour onto its next square still shows here.
    CreaturePtr leaving;
    for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) {
            if (dx == 0 && dy == 0)
                continue;
            const TilePtr& tile = g_map.getTile(Position(m_position.x + dx, m_position.y + dy, m_position.z));
            if (!tile)
                continue;
            // There is no early exit, so a later match replaces an earlier one. If creatures left
            // for both the west and the east neighbour, the one now on the east is returned,
            // because dx runs from -1 to 1.
            for (const CreaturePtr& creature : tile->getCreatures())
                if (creature->isWalking() && creature->getLastStepFromPosition() == m_position
                    && creature->getStepProgress() < kLeavingStepProgress)
                    leaving = creature;
        }
    }
    return leaving;
}

ThingPtr Tile::getTopMoveThing() const
{
    if (m_things.empty())
        return nullptr;
    for (size_t i = 0; i < m_things.size(); ++i) {
        const ThingPtr& thing = m_things[i];
        // An ordinary item that can't be moved gives way to the thing just before it in the stack:
        // with a ground at index 0 and a fixed item at index 1, the ground is returned. The check
        // on i keeps the index from going below 0.
        if (!isStackClass(*thing) && !thing->isCreature()) {
            if (i > 0 && thing->isNotMoveable())
                return m_things[i - 1];
            return thing;
        }
    }
    // Reached when the stack has no ordinary item, so a creature is picked only then.
    for (const ThingPtr& thing : m_things)
        if (thing->isCreature())
            return thing;
    return m_things[0];
}

ThingPtr Tile::getTopMultiUseThing() const
{
    if (m_things.empty())
        return nullptr;
    // A creature comes before any item here, the reverse of getTopMoveThing.
    if (const CreaturePtr creature = getTopCreature())
        return creature;
    for (const ThingPtr& thing : m_things)
        if (thing->isForceUse())
            return thing;
    for (size_t i = 0; i < m_things.size(); ++i) {
        const ThingPtr& thing = m_things[i];
        // Ground borders are not excluded by this test, though isStackClass would exclude them. A
        // splash is replaced by the thing before it, if there is one.
        if (!thing->isGround() && !thing->isOnBottom() && !thing->isOnTop()) {
            if (i > 0 && thing->getRawThingType()->isSplash())
                return m_things[i - 1];
            return thing;
        }
    }
    for (const ThingPtr& thing : m_things)
        if (!thing->isGround() && !thing->isOnTop())
            return thing;
    return m_things[0];
}

// The facts about items are tested first since they are already kept; creatures are scanned only
// if the items allow the step. A square without a ground can't be walked, whatever else lies on
// it.
bool Tile::isWalkable(bool ignoreCreatures) const
{
    const uint8_t flags = itemFlags();
    if ((flags & ItemFlagGround) == 0 || (flags & ItemFlagNotWalkable) != 0)
        return false;
    if (m_creatureCount == 0)
        return true;
    // A creature's own look may forbid the square even where creatures are ignored.
    if (ignoreCreatures)
        return std::none_of(m_things.begin(), m_things.end(),
            [](const ThingPtr& thing) { return thing->isCreature() && thing->getRawThingType()->isNotWalkable(); });
    return creaturesAllowWalk();
}

bool Tile::isFullGround() const { return (itemFlags() & ItemFlagFullGround) != 0; }

bool Tile::isFullyOpaque() const
{
    if (m_things.empty())
        return false;
    const uint8_t flags = itemFlags();
    // A creature first is asked each time: its looks change without the square hearing of it.
    if ((flags & ItemFlagFirstIsItem) == 0)
        return m_things[0]->isFullGround();
    return (flags & ItemFlagFirstFullGround) != 0;
}

bool Tile::keepsWithinItsSquare() const
{
    if (hasWalkingCreatures())
        return false;
    // The size is that of each thing's type, counted in squares, and one of 2 x 1 is enough to
    // fail. An empty stack passes. Effects are not asked.
    return std::all_of(m_things.begin(), m_things.end(), [](const ThingPtr& thing) {
        const Size size = thing->getRawThingType()->getSize();
        return size.width() == 1 && size.height() == 1;
    });
}

bool Tile::isClickable() const
{
    return std::any_of(m_things.begin(), m_things.end(), [](const ThingPtr& thing) { return thing->isGround() || thing->isOnBottom(); });
}

bool Tile::isFullGroundWalkable() const
{
    // A full ground or a border that is not walkable is excused; any other blocking thing decides
    // the answer at once.
    for (const ThingPtr& thing : m_things)
        if (thing->getRawThingType()->isNotWalkable() && !thing->isFullGround() && !thing->isGroundBorder())
            return false;
    const ItemPtr ground = getGround();
    // A square without a ground passes this last test.
    return !ground || ground->isFullGround();
}

bool Tile::hasElevation() const
{
    // At least three raised things are needed: two give false, three give true, however high each
    // of them is.
    return std::count_if(m_things.begin(), m_things.end(), [](const ThingPtr& thing) {
        return thing->getRawThingType()->getElevation() > 0;
    }) > 2;
}

// Only the first thing of the stack decides. With freeView a thing on the bottom blocks the view
// as a ground does; without it, that thing must also block projectiles.
bool Tile::blocksFloorView(bool freeView) const
{
    if (m_things.empty())
        return false;
    const Thing& first = *m_things[0];
    if (first.getRawThingType()->isDontHide())
        return false;
    if (freeView)
        return first.isGround() || first.isOnBottom();
    return first.isGround() || (first.isOnBottom() && first.getRawThingType()->blockProjectile());
}

uint8_t Tile::getMinimapColor() const
{
    // A colour set on the square itself wins over those of its things; 0 means that none was set.
    if (m_minimapColor != 0)
        return m_minimapColor;
    uint8_t color = 255;
    // The last colour other than 0 among the leading things wins: ground 24, border 0 and a bottom
    // thing 86 give 86. The scan ends at the first creature or ordinary item, and 255 is left when
    // no type has a colour, the value of MinimapTile::kNoColor.
    for (const ThingPtr& thing : m_things) {
        if (!isStackClass(*thing))
            break;
        if (const int typeColor = thing->getRawThingType()->getMinimapColor() & 0xff; typeColor != 0)
            color = static_cast<uint8_t>(typeColor);
    }
    return color;
}

bool Tile::isBare() const
{
    return m_walkingCreatures.empty() && m_effects.empty() && m_things.empty() && m_flags == 0 && m_minimapColor == 0;
}

void Tile::setWidget(const UIWidgetPtr& widget) { m_widget = widget; }

void Tile::removeWidget()
{
    if (!m_widget)
        return;
    // The member is emptied before destroy runs, so that a call coming back here in the meantime
    // finds no widget and returns.
    const UIWidgetPtr widget = std::move(m_widget);
    m_widget = nullptr;
    widget->destroy();
}

// Looks at the whole stack again instead of at the thing that came or went, because another thing
// may still let the light through. The flag lands on the square one floor down, where draw turns
// it into a light source.
void Tile::updateLightBelow()
{
    if (m_position.z != Map::kSeaFloor)
        return;
    const TilePtr& below = g_map.getOrCreateTile(Position(m_position.x, m_position.y, m_position.z + 1));
    if (!below)
        return;
    const bool lit = std::any_of(m_things.begin(), m_things.end(),
        [](const ThingPtr& thing) { return thing->isTranslucent() || thing->getRawThingType()->hasLensHelp(); });
    if (lit)
        below->setFlag(FlagLightFromAbove);
    else
        below->remFlag(FlagLightFromAbove);
}

// The sum is made and capped as an int before it is narrowed to the single byte of the member.
void Tile::raiseElevation(const Thing& thing)
{
    const int elevation = std::min(kMaxDrawElevation, m_drawElevation + thing.getRawThingType()->getElevation());
    m_drawElevation = static_cast<uint8_t>(elevation);
}

// A call without the bottom flags skips drawBottom and so places things by the elevation left from
// the square's previous drawing. The redraw in drawItems relies on this for the neighbouring
// squares.
void Tile::draw(const Point& dest, float scaleFactor, int drawFlags, LightView* lightView)
{
    if (drawFlags & (Kzn::DrawGround | Kzn::DrawGroundBorders | Kzn::DrawOnBottom))
        drawBottom(dest, scaleFactor, drawFlags, lightView);
    if (drawFlags & Kzn::DrawItems)
        drawItems(dest, scaleFactor, drawFlags, lightView);
    if (drawFlags & Kzn::DrawCreatures)
        drawCreatures(dest, scaleFactor, drawFlags, lightView);
    if (drawFlags & Kzn::DrawEffects)
        drawEffects(dest, scaleFactor, drawFlags, lightView);
    const bool animate = (drawFlags & Kzn::DrawAnimations) != 0;
    if (drawFlags & Kzn::DrawOnTop)
        for (const ThingPtr& thing : m_things)
            if (thing->isOnTop())
                thing->draw(dest, scaleFactor, animate, lightView);
    if (hasFlag(FlagLightFromAbove) && lightView && !(drawFlags & Kzn::DrawEffects)) {
        // Half of a 32 pixel square, which puts the light at its middle.
        const int offset = static_cast<int>(16 * scaleFactor);
        lightView->addLightSource(Point(dest.x + offset, dest.y + offset), scaleFactor, Light { 1, 215 });
    }
}

void Tile::drawBottom(const Point& dest, float scaleFactor, int drawFlags, LightView* lightView)
{
    const bool animate = (drawFlags & Kzn::DrawAnimations) != 0;
    m_drawElevation = 0;
    for (const ThingPtr& thing : m_things) {
        if (!isBottomClass(*thing))
            break;
        bool highlighted = false;
        if (g_map.showZones() && thing->isGround()) {
            // The order of kZoneBits settles which highlight shows when several zones apply: the
            // first bit set both on the square and in the zones the map shows.
            for (const uint32_t bit : kZoneBits) {
                if ((m_flags & bit) && (g_map.getZoneFlags() & bit)) {
                    g_painter->setOpacity(g_map.getZoneOpacity());
                    g_painter->setColor(g_map.getZoneColor(bit));
                    highlighted = true;
                    break;
                }
            }
        }
        // Comes after the zone colour and replaces it, while the zone's opacity stays in force for
        // a square that is both.
        if (m_selected)
            g_painter->setColor(Color(0.0f, 1.0f, 1.0f, 1.0f));
        const bool wanted = (thing->isGround() && (drawFlags & Kzn::DrawGround))
            || (thing->isGroundBorder() && (drawFlags & Kzn::DrawGroundBorders))
            || (thing->isOnBottom() && (drawFlags & Kzn::DrawOnBottom));
        if (wanted)
            thing->draw(raised(dest, m_drawElevation, scaleFactor), scaleFactor, animate, lightView);
        // The painter's state is shared, so colour and opacity are put back before the next thing
        // is drawn.
        if (highlighted) {
            g_painter->setOpacity(1.0f);
            g_painter->setColor(Color());
        }
        if (m_selected)
            g_painter->setColor(Color());
        // Raised even for a thing these flags left out, so that a pass drawing just the borders
        // puts them at the same height as a pass drawing everything.
        raiseElevation(*thing);
    }
}

void Tile::drawItems(const Point& dest, float scaleFactor, int drawFlags, LightView* lightView)
{
    const bool animate = (drawFlags & Kzn::DrawAnimations) != 0;
    int corpseWidth = 0;
    int corpseHeight = 0;
    // Runs from the back of the stack, so the ordinary item with the lowest index, the one
    // getTopThing returns, is drawn last and over the others. Each item lifts those drawn after
    // it.
    for (size_t i = m_things.size(); i-- > 0;) {
        const ThingPtr& thing = m_things[i];
        if (isStackClass(*thing) || thing->isCreature())
            break;
        thing->draw(raised(dest, m_drawElevation, scaleFactor), scaleFactor, animate, lightView);
        raiseElevation(*thing);
        if (thing->isLyingCorpse()) {
            const Size size = thing->getRawThingType()->getSize();
            corpseWidth = std::max(corpseWidth, size.width());
            corpseHeight = std::max(corpseHeight, size.height());
        }
    }

    // A large corpse was drawn across the squares to the upper left: their creatures and top
    // things go over it again.
    const int redrawFlags = drawFlags & (Kzn::DrawCreatures | Kzn::DrawOnTop | Kzn::DrawAnimations);
    if ((corpseWidth == 0 && corpseHeight == 0) || (drawFlags & Kzn::DrawEffects) || redrawFlags == 0)
        return;
    // A corpse of 2 x 2 covers x and y from -2 to 0 here, eight squares without this one. The
    // redraw flags leave out DrawItems, so a neighbour can't start a redraw of its own, and the
    // null light view keeps its lights from being added twice.
    for (int x = -corpseWidth; x <= 0; ++x) {
        for (int y = -corpseHeight; y <= 0; ++y) {
            if (x == 0 && y == 0)
                continue;
            const TilePtr& tile = g_map.getTile(Position(m_position.x + x, m_position.y + y, m_position.z));
            if (tile)
                tile->draw(Point(dest.x + static_cast<int>(static_cast<float>(x * 32) * scaleFactor),
                               dest.y + static_cast<int>(static_cast<float>(y * 32) * scaleFactor)),
                    scaleFactor, redrawFlags, nullptr);
        }
    }
}

void Tile::drawCreatures(const Point& dest, float scaleFactor, int drawFlags, LightView* lightView)
{
    const bool animate = (drawFlags & Kzn::DrawAnimations) != 0;
    if (animate) {
        // A walking creature may stand on another square than the one that lists it, so it is
        // drawn at the distance between the two. With the creature one square to the east,
        // elevation 8 and scale 1, x is 1 * 32 - 8 = 24.
        for (const CreaturePtr& creature : m_walkingCreatures) {
            const Position pos = creature->getPosition();
            const int x = static_cast<int>(static_cast<float>((pos.x - m_position.x) * 32 - m_drawElevation) * scaleFactor);
            const int y = static_cast<int>(static_cast<float>((pos.y - m_position.y) * 32 - m_drawElevation) * scaleFactor);
            creature->draw(Point(dest.x + x, dest.y + y), scaleFactor, animate, lightView);
        }
    }
    for (size_t i = m_things.size(); i-- > 0;) {
        const ThingPtr& thing = m_things[i];
        if (!thing->isCreature())
            continue;
        // While animating, walking creatures are left to the loop over m_walkingCreatures. Without
        // animation that loop doesn't run, and they are drawn here like standing ones.
        if (animate && static_cast<const Creature&>(*thing).isWalking())
            continue;
        thing->draw(raised(dest, m_drawElevation, scaleFactor), scaleFactor, animate, lightView);
    }
}

void Tile::drawEffects(const Point& dest, float scaleFactor, int drawFlags, LightView* lightView)
{
    const bool animate = (drawFlags & Kzn::DrawAnimations) != 0;
    // The patterns follow the square's place from the camera's centre, so that an effect larger
    // than a square shows on each square the part of its picture that falls there.
    const Position& centre = g_map.getCentralPosition();
    for (const ThingPtr& thing : m_effects) {
        auto* effect = dynamic_cast<Effect*>(thing.get());
        if (!effect) {
            thing->draw(raised(dest, m_drawElevation, scaleFactor), scaleFactor, animate, lightView);
            continue;
        }
        // One that follows a creature is drawn with it by the map view.
        if (effect->getAttachedId() != 0)
            continue;
        const int height = effect->getAttachment();
        // An effect with a height of its own ignores the stack below it: height 3 raises it by 3 *
        // 6 = 18 pixels before scaling.
        const Point point = raised(dest, height != Effect::kNoHeight ? height * kEffectHeightStep : m_drawElevation, scaleFactor);
        effect->drawEffect(point, scaleFactor, animate, m_position.x - centre.x, m_position.y - centre.y, lightView);
    }
}

void Tile::drawFlyingShadows(const Point& dest, float scaleFactor)
{
    if (!hasGround())
        return;
    if (const LocalPlayerPtr player = SessionLink::current().getLocalPlayer())
        drawShadowOf(*player, dest, scaleFactor);
    // z is an int so that it can drop below 0 and end the loop; it is narrowed to a byte just for
    // the lookup.
    for (int z = m_position.z - 1; z >= 0; --z) {
        const TilePtr& above = g_map.getTile(Position(m_position.x, m_position.y, static_cast<uint8_t>(z)));
        if (!above || !above->hasCreature())
            continue;
        for (const CreaturePtr& creature : above->getCreatures())
            drawShadowOf(*creature, dest, scaleFactor);
    }
}

void Tile::drawShadowOf(const Creature& creature, const Point& dest, float scaleFactor)
{
    const Position pos = creature.getPosition();
    if (pos.x != m_position.x || pos.y != m_position.y || pos.z >= m_position.z)
        return;
    // The creature's own floor is included, so one standing on a ground casts nothing. From floor
    // 4 to a square on floor 7, floors 4, 5 and 6 must all be without ground, which lets the
    // shadow fall on the first ground below.
    for (int z = pos.z; z < m_position.z; ++z) {
        const TilePtr& tile = g_map.getTile(Position(pos.x, pos.y, static_cast<uint8_t>(z)));
        if (tile && tile->hasGround())
            return;
    }
    // The shadow is drawn from the picture of the mount, so a creature without one has none.
    const int mountId = creature.getOutfit().getMount();
    if (mountId == 0)
        return;
    const ThingTypePtr& mount = g_things.getThingType(static_cast<uint16_t>(mountId), Kzn::ThingCategoryCreature);
    if (!mount || mount->isNull() || !mount->hasFrameGroup(Kzn::FrameGroupIdle))
        return;

    // Indexed by the creature's direction: the last four entries turn the remaining directions
    // into East or West, and a value beyond the table falls back to South.
    static constexpr std::array<Kzn::Direction, 8> kFacing
        = { Kzn::North, Kzn::East, Kzn::South, Kzn::West, Kzn::East, Kzn::East, Kzn::West, Kzn::West };
    const Kzn::Direction direction = creature.getDirection();
    const int facing = direction < kFacing.size() ? kFacing[direction] : Kzn::South;

    auto scaled = [scaleFactor](int value) { return static_cast<int>(static_cast<float>(value) * scaleFactor); };
    const Point& walkOffset = creature.getWalkOffset();
    const Point base(dest.x + scaled(walkOffset.x) - scaled(mount->getDisplacementX()) - scaled(m_drawElevation),
        dest.y + scaled(walkOffset.y) - scaled(mount->getDisplacementY()) - scaled(m_drawElevation));

    // Five faint copies, shifted by a pixel, give a dark middle with softer edges: with ordinary
    // blending, black at 0.11 laid down five times covers 1 - 0.89^5, about 44 percent. Below
    // scale 1 the shifts are cut to 0 and the copies coincide.
    static constexpr std::array<std::array<int, 2>, 5> kSpread = { { { 0, 0 }, { 1, 0 }, { -1, 0 }, { 0, 1 }, { 0, -1 } } };
    g_painter->setColor(Color(0.0f, 0.0f, 0.0f, 1.0f));
    for (const auto& offset : kSpread) {
        g_painter->setOpacity(0.11f);
        mount->draw(Point(base.x + scaled(offset[0]), base.y + scaled(offset[1])), scaleFactor, 0, facing, 0, 0, 0);
    }
    g_painter->setOpacity(1.0f);
    g_painter->setColor(Color());
}

// Adds to out without clearing it, so arrows of many squares can be gathered first and drawn
// together. Creatures in the walking list are not asked, just those in the stack.
void Tile::collectDirectionArrows(std::vector<DirectionArrow>& out) const
{
    for (const ThingPtr& thing : m_things) {
        if (!thing->isCreature())
            continue;
        const auto& creature = static_cast<const Creature&>(*thing);
        if (creature.getDirectionArrowTexture())
            out.push_back({ creature.getDirectionArrowAngle(), creature.getDirectionArrowTexture(), creature.getDirectionArrowRect() });
    }
}
