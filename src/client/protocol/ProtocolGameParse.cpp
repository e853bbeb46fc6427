// The readers of the building blocks many server messages share: positions, outfits, things,
// items, static texts and the tile runs of map, floor and tile descriptions.
#include "framework/stdext/exception.h"
#include "framework/stdext/format.h"
#include "framework/core/Logger.h"
#include "framework/net/InputMessage.h"

#include "client/things/GameConfig.h"
#include "client/things/ThingTypeManager.h"
#include "client/objects/LocalPlayer.h"
#include "client/objects/LootItem.h"
#include "client/objects/StaticText.h"
#include "client/map/Map.h"
#include "client/protocol/ProtocolCodes.h"
#include "client/protocol/ProtocolGame.h"

namespace {

bool isValidTypeId(int id, uint8_t category) { return id >= 1 && static_cast<size_t>(id) < g_things.getThingTypes(category).size(); }

// Items whose animation the server restarts each time it sends them.
bool restartsAnimation(int id) { return (id >= 21819 && id <= 21827) || (id >= 21846 && id <= 21854); }
constexpr int kFullRestartItem = 22942;

// Items the local player's progress shows in another form.
constexpr uint16_t kSagaItem = 2754, kSagaItemDone = 2753;
constexpr int kSagaThreshold = 32;
constexpr uint16_t kClosedChest = 22722, kOpenedChest = 22726;
constexpr uint8_t kChestOpened = 1;

} // namespace

// u16 x, u16 y, u8 z.
Position ProtocolGame::getPosition(const InputMessagePtr& msg)
{
    const uint16_t x = msg->getU16();
    const uint16_t y = msg->getU16();
    const uint8_t z = msg->getU8();
    return Position(x, y, z);
}

// Look type (u16 with feature 42, else u8); then, for a look type, u8 head, body, legs, feet and
// [u8 addons with feature 44]; for look type 0, u16 item look type instead. [u16 mount with
// feature 12].
Outfit ProtocolGame::getOutfit(const InputMessagePtr& msg)
{
    Outfit outfit;
    int lookType = g_gameConfig.getFeature(Proto::feature(Proto::FeatureLooktypeU16)) ? msg->getU16() : msg->getU8();
    if (lookType != 0) {
        outfit.setCategory(Kzn::ThingCategoryCreature);
        const int head = msg->getU8();
        const int body = msg->getU8();
        const int legs = msg->getU8();
        const int feet = msg->getU8();
        const int addons = g_gameConfig.getFeature(Proto::feature(Proto::FeatureAddons)) ? msg->getU8() : 0;
        if (!isValidTypeId(lookType, Kzn::ThingCategoryCreature)) {
            g_logger.logWithTrace(Fw::LogError, stdext::format("invalid outfit looktype %d", lookType), "ProtocolGame::getOutfit");
            lookType = 0;
        }
        outfit.setId(lookType);
        outfit.setHead(head);
        outfit.setBody(body);
        outfit.setLegs(legs);
        outfit.setFeet(feet);
        outfit.setAddons(addons);
    } else {
        int lookTypeEx = msg->getU16();
        if (lookTypeEx == 0) {
            outfit.setCategory(Kzn::ThingCategoryEffect);
            outfit.setAuxId(13);
        } else {
            if (!isValidTypeId(lookTypeEx, Kzn::ThingCategoryItem)) {
                g_logger.logWithTrace(Fw::LogError, stdext::format("invalid outfit looktypeex %d", lookTypeEx), "ProtocolGame::getOutfit");
                lookTypeEx = 0;
            }
            outfit.setCategory(Kzn::ThingCategoryItem);
            outfit.setAuxId(lookTypeEx);
            outfit.setId(0);
        }
    }
    if (g_gameConfig.getFeature(Proto::feature(Proto::FeatureMounts)))
        outfit.setMount(msg->getU16());
    return outfit;
}

// u16 id: a creature marker (97, 98, 99), the static-text marker (96) or an item id.
ThingPtr ProtocolGame::getThing(const InputMessagePtr& msg)
{
    const int id = msg->getU16();
    switch (id) {
    case 0:
        stdext::throw_exception("invalid thing id");
    case Proto::UnknownCreature:
    case Proto::OutdatedCreature:
    case Proto::CreatureTurn:
        return getCreature(msg, id);
    case Proto::StaticTextMarker:
        return getStaticText(msg, id);
    default:
        return getItem(msg, id);
    }
}

// u16 x; x != 0xFFFF: u16 y, u8 z, u8 stack position; x == 0xFFFF: u32 creature id.
ThingPtr ProtocolGame::getMappedThing(const InputMessagePtr& msg)
{
    const uint16_t x = msg->getU16();
    if (x != Proto::kCreatureReference) {
        const uint16_t y = msg->getU16();
        const uint8_t z = msg->getU8();
        const int stackPos = msg->getU8();
        const Position pos(x, y, z);
        ThingPtr thing;
        // 255 is no stack position at all; a tile never holds that many things.
        if (stackPos != 255) {
            if (const TilePtr& tile = g_map.getTile(pos))
                thing = tile->getThing(stackPos);
        }
        if (!thing && !m_replayPreloading)
            g_logger.logWithTrace(
                Fw::LogError, stdext::format("no thing at pos:%s, stackpos:%d", pos.toString(), stackPos), "ProtocolGame::getMappedThing");
        return thing;
    }
    const uint32_t id = msg->getU32();
    CreaturePtr creature = g_map.getCreatureById(id);
    if (!creature)
        g_logger.logWithTrace(Fw::LogError, stdext::format("no creature with id %u", id), "ProtocolGame::getMappedThing");
    return creature;
}

// [u16 id], u8 virtual flag, [u8 count or subtype for stackables, fluids, splashes and
// chargeables]; without the virtual flag: u16 unique id, u8 lock state, u8 special-effect kind,
// [u32 value when the kind is not 0], string label.
ItemPtr ProtocolGame::getItem(const InputMessagePtr& msg, int id, bool asLootItem)
{
    if (id == 0)
        id = msg->getU16();
    const uint8_t virtualFlag = msg->getU8();
    if (static_cast<size_t>(id) >= g_things.getThingTypes(Kzn::ThingCategoryItem).size())
        stdext::throw_exception(
            stdext::format("unable to create item with invalid id %d - number out of range (outdated sprites or invalid packet)", id));

    ItemPtr item = asLootItem ? ItemPtr(LootItem::create(id)) : Item::create(id);
    if (!item || item->getId() == 0)
        stdext::throw_exception(stdext::format("unable to create item with invalid id %d", id));

    const ThingType* type = item->getRawThingType();
    if (type->isStackable() || type->isFluidContainer() || type->isSplash() || type->isChargeable())
        item->setCount(msg->getU8());
    item->setVirtual(virtualFlag != 0);

    if (restartsAnimation(id) || id == kFullRestartItem) {
        if (const AnimatorPtr animator = type->getAnimator()) {
            if (id == kFullRestartItem)
                animator->resetAnimation();
            else
                animator->setPhase(0);
        }
    }

    if (virtualFlag == 0) {
        if (const uint16_t uniqueId = msg->getU16(); uniqueId != 0)
            item->setUniqueId(uniqueId);
        item->setLockState(msg->getU8());
        if (const uint8_t effect = msg->getU8(); effect != 0)
            item->setSpecialEffect(effect, msg->getU32());
        if (const std::string label = msg->getString(); !label.empty())
            item->setLabel(label);
    }
    return item;
}

// u8 colour, string font name, string text.
ThingPtr ProtocolGame::getStaticText(const InputMessagePtr& msg, int)
{
    const uint8_t color = msg->getU8();
    const std::string font = msg->getString();
    const std::string text = msg->getString();
    StaticTextPtr staticText(new StaticText);
    staticText->setText(text);
    staticText->setFont(font);
    staticText->setColor(Color::from8bit(color));
    return staticText;
}

// Floors 7 down to 0 above ground, z - 2 to z + 2 (at most 15) below it; the skip count runs
// on across floors.
void ProtocolGame::setMapDescription(const InputMessagePtr& msg, int x, int y, int z, int width, int height)
{
    int startz, endz, zstep;
    if (z > Map::kSeaFloor) {
        startz = z - 2;
        endz = std::min<int>(z + 2, Map::kMaxZ);
        zstep = 1;
    } else {
        startz = Map::kSeaFloor;
        endz = 0;
        zstep = -1;
    }
    int skip = 0;
    // Bounded both ways: a floor beyond the deepest (from a script or a bad position) reads none.
    for (int nz = startz; zstep > 0 ? nz <= endz : nz >= endz; nz += zstep)
        skip = setFloorDescription(msg, x, y, nz, width, height, z - nz, skip);
}

// Columns outer, rows inner; a floor further up is shifted by its offset towards the lower right.
int ProtocolGame::setFloorDescription(const InputMessagePtr& msg, int x, int y, int z, int width, int height, int offset, int skip)
{
    for (int nx = 0; nx < width; ++nx) {
        for (int ny = 0; ny < height; ++ny) {
            const Position pos(static_cast<uint16_t>(x + nx + offset), static_cast<uint16_t>(y + ny + offset), static_cast<uint8_t>(z));
            if (skip == 0) {
                skip = setTileDescription(msg, pos);
            } else {
                g_map.cleanTile(pos);
                --skip;
            }
        }
    }
    return skip;
}

// Only items change: a creature whose id happens to match stays as it is.
void ProtocolGame::substitute(const ThingPtr& thing) const
{
    if (!thing || !thing->isItem() || !m_localPlayer)
        return;
    Item* item = static_cast<Item*>(thing.get());
    if (item->getId() == kSagaItem && m_localPlayer->getSaga() > kSagaThreshold) {
        item->setId(kSagaItemDone);
    } else if (item->getId() == kClosedChest && item->getUniqueId() != 0) {
        const auto& chests = m_localPlayer->getChestStates();
        if (const auto it = chests.find(item->getUniqueId()); it != chests.end() && (it->second & kChestOpened) != 0)
            item->setId(kOpenedChest);
    }
}

// Things until a u16 of 0xFF00 or more, whose low byte is the count of tiles to skip; at most
// 256 things, after which the tile ends without a marker.
int ProtocolGame::setTileDescription(const InputMessagePtr& msg, Position position)
{
    g_map.cleanTile(position);
    for (int stackPos = 0; stackPos < 256; ++stackPos) {
        if (const uint16_t marker = msg->peekU16(); marker >= Proto::kTileEndMarker) {
            msg->getU16();
            return marker & 0xFF;
        }
        ThingPtr thing = getThing(msg);
        substitute(thing);
        // The tile refuses what it cannot hold; the message still demands every thing be read.
        g_map.addThing(thing, position, stackPos);
    }
    return 0;
}
