// The creature reader and the small creature messages.
#include "framework/stdext/exception.h"
#include "framework/stdext/format.h"
#include "framework/util/Color.h"
#include "framework/core/Logger.h"
#include "framework/luaengine/LuaCallbacks.h"
#include "framework/graphics/FontManager.h"
#include "framework/net/InputMessage.h"

#include "client/things/GameConfig.h"
#include "client/objects/Monster.h"
#include "client/objects/Npc.h"
#include "client/objects/Player.h"
#include "client/objects/SessionLink.h"
#include "client/map/Map.h"
#include "client/protocol/ProtocolCodes.h"
#include "client/protocol/ProtocolGame.h"
#include "client/protocol/ServerEvents.h"

#include <optional>

namespace {

// Creature kinds as the unknown-creature record names them; 3, 4 and above 6 are none.
CreaturePtr makeCreature(int creatureType)
{
    switch (creatureType) {
    case 0:
        return CreaturePtr(new Player);
    case 1:
        return CreaturePtr(new Monster);
    case 2:
        return CreaturePtr(new Npc);
    case 5: {
        CreaturePtr npc(new Npc);
        npc->setTobble(true);
        return npc;
    }
    case 6: {
        CreaturePtr npc(new Npc);
        npc->setCamera(true);
        return npc;
    }
    default:
        return nullptr;
    }
}

// A direction byte outside the eight leaves the facing as it is.
void turn(const CreaturePtr& creature, uint8_t direction)
{
    if (direction >= Kzn::InvalidDirection)
        return;
    creature->setDirection(static_cast<Kzn::Direction>(direction));
}

} // namespace

// u16 marker (unless given), then by marker:
//   99 turn:             u32 id, u8 direction, u8 passable
//   98 known creature:   u32 id, creature body
//   97 unknown creature: u32 id to remove, u32 id, u8 creature type, string name, creature body
CreaturePtr ProtocolGame::getCreature(const InputMessagePtr& msg, int marker)
{
    if (marker == 0)
        marker = msg->getU16();

    if (marker == Proto::CreatureTurn) {
        const uint32_t id = msg->getU32();
        CreaturePtr creature = g_map.getCreatureById(id);
        if (!creature)
            g_logger.logWithTrace(Fw::LogError, "invalid creature", "ProtocolGame::getCreature");
        const uint8_t direction = msg->getU8();
        const bool passable = msg->getU8() != 0;
        // Direction 8 is no direction: the facing stays.
        if (creature && direction < Kzn::InvalidDirection) {
            if (creature->isWalking()) {
                // Shown once the running step ends.
                creature->setTurnDirectionAfterStep(static_cast<Kzn::Direction>(direction));
            } else {
                creature->setDirection(static_cast<Kzn::Direction>(direction));
                creature->callScriptField("onInPlaceDirectionChange", static_cast<int>(direction));
            }
        }
        if (creature)
            creature->setPassable(passable);
        return creature;
    }

    CreaturePtr creature;
    if (marker == Proto::OutdatedCreature) {
        const uint32_t id = msg->getU32();
        creature = g_map.getCreatureById(id);
        if (!creature)
            g_logger.error("server said that a creature is known, but it's not, cid: " + std::to_string(id));
    } else if (marker == Proto::UnknownCreature) {
        const uint32_t removeId = msg->getU32();
        if (!m_replayMode)
            g_map.removeCreatureById(removeId);
        const uint32_t id = msg->getU32();
        const int creatureType = msg->getU8();
        const std::string name = g_gameConfig.formatCreatureName(msg->getString());

        const bool isOwn = m_localPlayer
            && ((SessionLink::current().isRemoteView() && id == ServerEvents::current().getRemoteViewValue())
                || (!SessionLink::current().isRemoteView() && id == m_localPlayer->getId()));
        if (isOwn) {
            creature = CreaturePtr(m_localPlayer.get());
        } else {
            creature = makeCreature(creatureType);
            if (!creature)
                g_logger.error("creature type is invalid");
        }
        if (creature) {
            creature->setId(id);
            creature->setName(name);
            g_map.addCreature(creature);
        }
    } else {
        stdext::throw_exception("invalid creature opcode");
    }

    readCreatureBody(msg, creature, marker);
    return creature;
}

// The creature body; "monster" and "player" blocks only for a creature of that kind:
//   monster: u16 level, u8 hide level, u16 flags (support, boss bar, dynamic difficulty),
//            u8 boss bar colour, string monster text, u8 difficulty
//   u8 health, u8 barrier, u32 (unused), u8 direction, outfit, u8 light intensity, u8 light
//   colour, u16 speed
//   player:  u8 skull, u8 shield, u8 pvp rank, u8 rank flag, u8 rank type, u8 health bar skin,
//            u8 ranked crown
//   [u8 emblem, feature 14 and marker 97], [u8 icon, feature 54], [u8 square colour, feature 41],
//   u8 passable, u8 progress bar shown, player: string level label
void ProtocolGame::readCreatureBody(const InputMessagePtr& msg, const CreaturePtr& creature, int marker)
{
    const bool monster = creature && creature->isMonster();
    const bool player = creature && creature->isPlayer();

    uint16_t level = 0;
    bool hideLevel = false;
    uint16_t flags = 0;
    uint8_t bossBarColor = 0;
    std::string monsterText;
    uint8_t difficulty = 0;
    if (monster) {
        level = msg->getU16();
        hideLevel = msg->getU8() != 0;
        flags = msg->getU16();
        bossBarColor = msg->getU8();
        monsterText = msg->getString();
        difficulty = msg->getU8();
    }
    const uint8_t healthPercent = msg->getU8();
    const uint8_t barrierPercent = msg->getU8();
    msg->getU32();
    const uint8_t direction = msg->getU8();
    const Outfit outfit = getOutfit(msg);
    Light light;
    light.intensity = msg->getU8();
    light.color = msg->getU8();
    const uint16_t speed = msg->getU16();

    uint8_t skull = 0, shield = 0, pvpRank = 0, pvpRankType = 1, healthBarSkin = 0, rankedCrown = 0;
    bool pvpRankFlag = false;
    if (player) {
        skull = msg->getU8();
        shield = msg->getU8();
        pvpRank = msg->getU8();
        pvpRankFlag = msg->getU8() != 0;
        pvpRankType = msg->getU8();
        healthBarSkin = msg->getU8();
        rankedCrown = msg->getU8();
    }
    std::optional<uint8_t> emblem;
    if (g_gameConfig.getFeature(Proto::feature(Proto::FeatureCreatureEmblems)) && marker == Proto::UnknownCreature)
        emblem = msg->getU8();
    std::optional<uint8_t> icon;
    if (g_gameConfig.getFeature(Proto::feature(Proto::FeatureCreatureIcons)))
        icon = msg->getU8();
    if (g_gameConfig.getFeature(Proto::feature(Proto::FeatureCreatureSquareColor))) {
        const uint8_t square = msg->getU8();
        if (creature && square != 255)
            creature->showStaticSquare(Color::from8bit(square));
    }
    const bool passable = msg->getU8() != 0;
    const bool progressBarShown = msg->getU8() != 0;
    std::string levelLabel;
    if (player)
        levelLabel = msg->getString();

    if (!creature)
        return;

    creature->setHealthPercent(healthPercent);
    turn(creature, direction);
    creature->setOutfit(outfit, true);
    creature->setSpeed(speed);
    creature->setSkull(skull);
    creature->callScriptField("onSkullChange", static_cast<int>(skull));
    creature->setMonsterText(monsterText);
    creature->setSupport(flags & 0x1);
    creature->callScriptField("onIsSupportChange", (flags & 0x1) != 0);
    creature->setBossStatsBar((flags & 0x2) != 0);
    creature->setDynamicDifficulty((flags & 0x4) != 0);
    creature->setBossBarColor(bossBarColor);
    creature->setShield(shield);
    creature->callScriptField("onShieldChange", static_cast<int>(shield));
    creature->setPvpRank(pvpRank);
    creature->setPvpRankType(pvpRankType);
    creature->callScriptField("onPvpRankChange", static_cast<int>(pvpRank), pvpRankFlag, static_cast<int>(pvpRankType));
    creature->setPassable(passable);
    creature->setLight(light);
    creature->setBarrier(barrierPercent);
    creature->setDifficulty(difficulty);
    creature->setHideLevel(hideLevel);
    creature->setLevel(level);
    creature->setProgressBarShown(progressBarShown);
    creature->setHealthBarSkin(healthBarSkin);
    creature->setRankedCrown(rankedCrown);
    if (emblem) {
        creature->setEmblem(*emblem);
        creature->callScriptField("onEmblemChange", static_cast<int>(*emblem));
    }
    if (icon)
        creature->setIcon(*icon);
    if (creature->isLocalPlayer() && m_localPlayer && creature.get() == m_localPlayer.get() && !m_localPlayer->isKnown())
        m_localPlayer->setKnown(true);
    if (player) {
        const std::string font = levelLabel == "BLUE" ? "creature-name-font-blue" : "creature-name-font-red";
        creature->setLevelLabel(levelLabel, font, g_fonts.getFont(font));
    }
}

// 137: u32 creature id, u8 barrier percent.
void ProtocolGame::parseCreatureBarrier(const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    const uint8_t barrier = msg->getU8();
    if (CreaturePtr creature = g_map.getCreatureById(id))
        creature->setBarrier(barrier);
}

// 139: u32 creature id, u8 icon.
void ProtocolGame::parseCreatureIcon(const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    const uint8_t icon = msg->getU8();
    if (CreaturePtr creature = g_map.getCreatureById(id))
        creature->setIcon(icon);
}

// 140: u32 creature id, u8 health percent.
void ProtocolGame::parseCreatureHealth(const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    const uint8_t health = msg->getU8();
    if (CreaturePtr creature = g_map.getCreatureById(id))
        creature->setHealthPercent(health);
}

// 142: u32 creature id, outfit.
void ProtocolGame::parseCreatureOutfit(const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    const Outfit outfit = getOutfit(msg);
    if (CreaturePtr creature = g_map.getCreatureById(id))
        creature->setOutfit(outfit, true);
    else
        g_logger.logWithTrace(Fw::LogError, "could not get creature", "ProtocolGame::parseCreatureOutfit");
}

// 196: u32 creature id, u8 health bar style, u8 hide names.
void ProtocolGame::parseCreatureHealthBar(const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    const uint8_t style = msg->getU8();
    const uint8_t hideNames = msg->getU8();
    if (CreaturePtr creature = g_map.getCreatureById(id)) {
        creature->setHealthBarStyle(style);
        creature->setHideNames(hideNames);
    }
}

// 222: string name, creature record (u16 marker first).
void ProtocolGame::parseCreatureName(const InputMessagePtr& msg)
{
    const std::string name = msg->getString();
    if (CreaturePtr creature = getCreature(msg, 0))
        creature->setName(name);
}

// 237: u32 creature id, u8 energy percent; announced even when unchanged.
void ProtocolGame::parseCreatureEnergy(const InputMessagePtr& msg)
{
    const uint32_t id = msg->getU32();
    const uint8_t energy = msg->getU8();
    if (CreaturePtr creature = g_map.getCreatureById(id)) {
        const uint8_t old = creature->getEnergyPercent();
        creature->setEnergyPercent(energy);
        creature->callScriptField("onEnergyPercentChange", static_cast<int>(energy), static_cast<int>(old));
    }
}

// 163: u32 sequence, u8 kind (0 attack, else follow). Sequence 0 cancels whatever is current;
// another sequence only the request it belongs to.
void ProtocolGame::parseCancelTarget(const InputMessagePtr& msg)
{
    const uint32_t seq = msg->getU32();
    const uint8_t kind = msg->getU8();
    const CreaturePtr target = kind != 0 ? ServerEvents::current().getFollowingCreature() : SessionLink::current().getAttackingCreature();
    if (!target || target->isRemoved() || (seq != 0 && seq != ServerEvents::current().getSeq()))
        return;
    if (kind != 0)
        ServerEvents::current().cancelFollow();
    else
        ServerEvents::current().attack(nullptr);
}
