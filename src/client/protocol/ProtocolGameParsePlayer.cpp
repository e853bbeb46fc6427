// What the server tells about the player's own character: the login answer, the entry into the
// game, the statistics block, premium, vocation and spells, the unjustified kills, the saga
// markers, the largest damage taken and the switched squares.
#include "framework/luaengine/LuaCallbacks.h"
#include "framework/net/InputMessage.h"

#include "client/things/GameConfig.h"
#include "client/objects/LocalPlayer.h"
#include "client/objects/SessionLink.h"
#include "client/objects/UnjustifiedPoints.h"
#include "client/protocol/ProtocolGame.h"
#include "client/protocol/ServerEvents.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace {

constexpr auto kFeatureDoubleFreeCapacity = static_cast<Kzn::GameFeature>(6);
constexpr auto kFeatureDoubleExperience = static_cast<Kzn::GameFeature>(7);
constexpr auto kFeatureTotalCapacity = static_cast<Kzn::GameFeature>(8);
constexpr auto kFeatureBaseSkills = static_cast<Kzn::GameFeature>(9);
constexpr auto kFeatureRegenerationTime = static_cast<Kzn::GameFeature>(10);
constexpr auto kFeatureOfflineTraining = static_cast<Kzn::GameFeature>(20);
constexpr auto kFeaturePremiumExpiry = static_cast<Kzn::GameFeature>(57);
constexpr auto kFeatureStatsPrefix = static_cast<Kzn::GameFeature>(66);

// Capacities arrive in hundredths, gains in tenths.
constexpr double kCapacityScale = 100.0;
constexpr double kGainScale = 10.0;
// Only 1 sets the flag bytes of the block; any other value clears them.
constexpr uint8_t kFlagOn = 1;

// The statistics block as it stands on the wire, read whole before the player is touched so that
// a short message changes nothing. readPlayerStats writes every field, those of absent features
// too: the block arrives with every statistics message and zeroing it first cost a block fill.
struct PlayerStats {
    double health, maxHealth, energy, maxEnergy;
    double freeCapacity, totalCapacity, experience;
    double level, levelPercent, precisionLevelPercent, expToNextLevel;
    double mana, maxMana;
    double magicLevel, baseMagicLevel, magicLevelPercent, precisionMagicLevelPercent;
    double soul;
    bool soulFlag;
    double expBoost, baseSpeed;
    int attackSpeed;
    double regenerationTime, healthGain, healthTicks, manaGain, manaTicks;
    int movementSpeed;
    int64_t lock;
    double stamina, trainingStamina, movementSteps;
    double pvpPoints, pvpPointsMonthly;
    uint16_t pvpEvents;
    double pvePoints, pvePointsMonthly;
    std::array<double, 4> ranks;
    int rage, rageLimit;
    uint8_t groupId, tutorialLanguage;
    bool partyLeader;
    uint32_t partyId;
    int fireOpals;
    int cooldownA, cooldownB;
};

PlayerStats readPlayerStats(const InputMessagePtr& msg)
{
    PlayerStats s;
    s.health = msg->getU32();
    s.maxHealth = msg->getU32();
    s.energy = msg->getU32();
    s.maxEnergy = msg->getU32();
    s.freeCapacity = (g_gameConfig.getFeature(kFeatureDoubleFreeCapacity) ? msg->getU32() : msg->getU16()) / kCapacityScale;
    s.totalCapacity = g_gameConfig.getFeature(kFeatureTotalCapacity) ? msg->getU32() / kCapacityScale : 0;
    s.experience = g_gameConfig.getFeature(kFeatureDoubleExperience) ? static_cast<double>(msg->getU64()) : msg->getU32();
    s.level = msg->getU16();
    s.levelPercent = msg->getU8();
    s.precisionLevelPercent = msg->getDouble();
    s.expToNextLevel = static_cast<double>(msg->getU64());
    if (g_gameConfig.getFeature(kFeatureStatsPrefix)) {
        msg->getU8();
        msg->getU32();
    }
    s.mana = msg->getU32();
    s.maxMana = msg->getU32();
    s.magicLevel = msg->getU8();
    s.baseMagicLevel = g_gameConfig.getFeature(kFeatureBaseSkills) ? msg->getU8() : s.magicLevel;
    s.magicLevelPercent = msg->getU8();
    s.precisionMagicLevelPercent = msg->getDouble();
    s.soul = msg->getU8();
    s.soulFlag = msg->getU8() == kFlagOn;
    s.expBoost = msg->getU16();
    s.baseSpeed = g_gameConfig.getFeature(kFeatureBaseSkills) ? msg->getU16() : 0;
    s.attackSpeed = static_cast<int>(msg->getU32());
    s.regenerationTime = g_gameConfig.getFeature(kFeatureRegenerationTime) ? msg->getU16() : 0;
    s.healthGain = msg->getU32() / kGainScale;
    s.healthTicks = msg->getU32();
    s.manaGain = msg->getU32() / kGainScale;
    s.manaTicks = msg->getU32();
    s.movementSpeed = static_cast<int>(msg->getU32());
    s.lock = msg->getI64();
    s.stamina = msg->getU16();
    s.trainingStamina = g_gameConfig.getFeature(kFeatureOfflineTraining) ? msg->getU16() : 0;
    s.movementSteps = msg->getU16();
    s.pvpPoints = msg->getU32();
    s.pvpPointsMonthly = msg->getU32();
    s.pvpEvents = msg->getU16();
    s.pvePoints = msg->getU32();
    s.pvePointsMonthly = msg->getU32();
    for (double& rank : s.ranks)
        rank = msg->getU32();
    s.rage = static_cast<int>(msg->getU32());
    s.rageLimit = static_cast<int>(msg->getU32());
    s.groupId = msg->getU8();
    s.tutorialLanguage = msg->getU8();
    s.partyLeader = msg->getU8() == kFlagOn;
    msg->getU16();
    s.partyId = msg->getU32();
    s.fireOpals = static_cast<int>(msg->getU32());
    s.cooldownA = static_cast<int>(msg->getU32());
    s.cooldownB = static_cast<int>(msg->getU32());
    return s;
}

// Stores a changed value and tells the player's script the new value and the old one; an equal
// value neither stores nor tells.
template <typename T, typename Store> void changeValue(LocalPlayer& player, const char* callback, T oldValue, T newValue, Store store)
{
    if (newValue == oldValue)
        return;
    store(newValue);
    player.callScriptField(callback, newValue, oldValue);
}

void applyPlayerStats(LocalPlayer& p, const PlayerStats& s)
{
    p.setHealth(s.health, s.maxHealth);
    const double oldEnergy = p.getEnergy();
    const double oldMaxEnergy = p.getMaxEnergy();
    if (s.energy != oldEnergy || s.maxEnergy != oldMaxEnergy) {
        p.setEnergy(s.energy, s.maxEnergy);
        p.callScriptField("onEnergyChange", s.energy, s.maxEnergy, oldEnergy, oldMaxEnergy);
    }
    p.setFreeCapacity(s.freeCapacity);
    p.setTotalCapacity(s.totalCapacity);
    p.setExperience(s.experience);
    p.setExpToNextLevel(s.expToNextLevel);
    p.setLevel(s.level, s.levelPercent, s.precisionLevelPercent);
    p.setMana(s.mana, s.maxMana);
    p.setMagicLevel(s.magicLevel, s.magicLevelPercent, s.precisionMagicLevelPercent);
    changeValue(p, "onBaseMagicLevelChange", p.getBaseMagicLevel(), s.baseMagicLevel, [&](double v) { p.setBaseMagicLevel(v); });
    p.setSoul(s.soul);
    if (s.soulFlag != p.isSoul()) {
        p.setSoulState(s.soulFlag);
        p.callScriptField("onIsSoulChange", s.soulFlag, p.getSoul() != 0);
    }
    changeValue(p, "onExpBoostChange", p.getExpBoost(), s.expBoost, [&](double v) { p.setExpBoost(v); });
    changeValue(p, "onBaseSpeedChange", p.getBaseSpeed(), s.baseSpeed, [&](double v) { p.setBaseSpeed(v); });
    changeValue(p, "onRegenerationChange", p.getRegenerationTime(), s.regenerationTime, [&](double v) { p.setRegenerationTime(v); });
    changeValue(p, "onLockChange", p.getLock(), s.lock, [&](int64_t v) { p.setLock(v); });
    p.setStamina(s.stamina);
    changeValue(p, "onTrainingStaminaChange", p.getTrainingStamina(), s.trainingStamina, [&](double v) { p.setTrainingStamina(v); });
    changeValue(p, "onMovementStepsChange", p.getMovementSteps(), s.movementSteps, [&](double v) { p.setMovementSteps(v); });
    changeValue(p, "onAttackSpeedChange", p.getAttackSpeed(), s.attackSpeed, [&](int v) { p.setAttackSpeed(v); });
    changeValue(p, "onHealthGainChange", p.getHealthGain(), s.healthGain, [&](double v) { p.setHealthGain(v, p.getHealthTicks()); });
    changeValue(p, "onHealthTicksChange", p.getHealthTicks(), s.healthTicks, [&](double v) { p.setHealthGain(p.getHealthGain(), v); });
    changeValue(p, "onManaGainChange", p.getManaGain(), s.manaGain, [&](double v) { p.setManaGain(v, p.getManaTicks()); });
    changeValue(p, "onManaTicksChange", p.getManaTicks(), s.manaTicks, [&](double v) { p.setManaGain(p.getManaGain(), v); });
    changeValue(p, "onPvpPointsChange", p.getPvpPoints(), s.pvpPoints,
        [&](double v) { p.setPvpPoints(v, p.getPvpPointsMonthly(), p.getPvpEvents()); });
    changeValue(p, "onPvpPointsMonthlyChange", p.getPvpPointsMonthly(), s.pvpPointsMonthly,
        [&](double v) { p.setPvpPoints(p.getPvpPoints(), v, p.getPvpEvents()); });
    changeValue(p, "onPvpEventsChange", int(p.getPvpEvents()), int(s.pvpEvents),
        [&](int v) { p.setPvpPoints(p.getPvpPoints(), p.getPvpPointsMonthly(), static_cast<uint16_t>(v)); });
    changeValue(p, "onPvePointsChange", p.getPvePoints(), s.pvePoints, [&](double v) { p.setPvePoints(v, p.getPvePointsMonthly()); });
    changeValue(
        p, "onPvePointsMonthlyChange", p.getPvePointsMonthly(), s.pvePointsMonthly, [&](double v) { p.setPvePoints(p.getPvePoints(), v); });
    const int oldRage = p.getRage();
    const int oldRageLimit = p.getRageLimit();
    if (s.rage != oldRage || s.rageLimit != oldRageLimit) {
        p.setRage(s.rage, s.rageLimit);
        p.callScriptField("onRageChange", s.rage, s.rageLimit, oldRage, oldRageLimit);
    }
    p.setGroupId(s.groupId);
    changeValue(p, "onTutorialLangChange", int(p.getTutorialLanguage()), int(s.tutorialLanguage),
        [&](int v) { p.setTutorialLanguage(static_cast<uint8_t>(v)); });
    p.setPartyLeader(s.partyLeader);
    if (s.partyId != p.getPartyId()) {
        p.setPartyId(s.partyId);
        p.callScriptField("onPartyChange", s.partyId);
    }
    changeValue(p, "onFireOpalsChange", p.getFireOpals(), s.fireOpals, [&](int v) { p.setFireOpals(v); });
    p.setSkivaneCooldown(s.cooldownA, s.cooldownB);
    changeValue(p, "onMovementSpeedChange", p.getMovementSpeed(), s.movementSpeed, [&](int v) { p.setMovementSpeed(v); });
    // Told every time: scripts refresh the rank display on each block.
    p.callScriptField("onRanksChange", s.ranks[0], s.ranks[1], s.ranks[2], s.ranks[3]);
}

} // namespace

// 23: u32 player id, u16 server beat, u8 world PvP mode, three doubles (the speed formula's
//     coefficients a, b, c), u8 account type, u32 level threshold
void ProtocolGame::parseLogin(const InputMessagePtr& msg)
{
    const uint32_t playerId = msg->getU32();
    const int serverBeat = msg->getU16();
    const int pvpMode = msg->getU8();
    const double coefA = msg->getDouble();
    const double coefB = msg->getDouble();
    const double coefC = msg->getDouble();
    const uint8_t accountType = msg->getU8();
    const uint32_t levelThreshold = msg->getU32();
    if (m_localPlayer) {
        m_localPlayer->setSpeedFormula(coefA, coefB, coefC);
        // Scripts answering the login ask the player for its id.
        m_localPlayer->setId(playerId);
    }
    g_gameConfig.setServerBeat(serverBeat);
    ServerEvents::current().setWorldPvPMode(pvpMode);
    ServerEvents::current().setAccountType(accountType);
    ServerEvents::current().setLevelThreshold(static_cast<int>(levelThreshold));
    g_lua.callGlobalHandler("g_game", "onLogin");
}

// 15: nothing; the game begins, and with it the session's start unless the dispatcher has run it
void ProtocolGame::parseEnterGame(const InputMessagePtr&)
{
    if (const LocalPlayerPtr player = SessionLink::current().getLocalPlayer())
        player->setPending(false);
    g_lua.callGlobalHandler("g_game", "onEnterGame");
    if (!m_gameStartProcessed) {
        m_gameStartProcessed = true;
        ServerEvents::current().processGameStart();
    }
}

// 160: the statistics block (health, energy, capacities, experience, level, mana, magic level,
//      soul, speeds, regeneration, gains, lock, stamina, PvP and PvE points, ranks, rage, group,
//      tutorial language, party, fire opals and the Skivane cooldown pair); the widths of some
//      fields follow features 6, 7, 8, 9, 10, 20 and 66
void ProtocolGame::parsePlayerStats(const InputMessagePtr& msg)
{
    const PlayerStats stats = readPlayerStats(msg);
    if (m_localPlayer)
        applyPlayerStats(*m_localPlayer, stats);
}

// 159: u8 premium, u8 vocation, u32 (feature 57, unused), u16 count, count x u8 spell id
void ProtocolGame::parsePlayerInfo(const InputMessagePtr& msg)
{
    const bool premium = msg->getU8() != 0;
    const int vocation = msg->getU8();
    if (g_gameConfig.getFeature(kFeaturePremiumExpiry))
        msg->getU32();
    const uint16_t count = msg->getU16();
    std::vector<int> spells;
    // One byte per spell: a count beyond the unread bytes ends in the read error, not a large
    // allocation.
    spells.reserve(std::min<size_t>(count, static_cast<size_t>(std::max(msg->getUnreadSize(), 0))));
    for (uint16_t i = 0; i < count; ++i)
        spells.push_back(msg->getU8());
    if (!m_localPlayer)
        return;
    LocalPlayer& player = *m_localPlayer;
    if (premium != player.isPremium()) {
        player.setPremium(premium);
        player.callScriptField("onPremiumChange", premium);
    }
    const int oldVocation = player.getVocation();
    if (vocation != oldVocation) {
        player.setVocation(vocation);
        player.callScriptField("onVocationChange", vocation, oldVocation);
    }
    // The order counts: the same spells in another order are another list.
    if (spells != player.getSpells()) {
        const std::vector<int> oldSpells = player.getSpells();
        player.setSpells(spells);
        player.callScriptField("onSpellsChange", spells, oldSpells);
    }
}

// 183: u8 kills today, u8 remaining today, u8 kills this week, u8 remaining this week, u8 kills
//      this month, u8 remaining this month, u8 skull time
void ProtocolGame::parseUnjustifiedPoints(const InputMessagePtr& msg)
{
    UnjustifiedPoints points;
    points.killsDay = msg->getU8();
    points.killsDayRemaining = msg->getU8();
    points.killsWeek = msg->getU8();
    points.killsWeekRemaining = msg->getU8();
    points.killsMonth = msg->getU8();
    points.killsMonthRemaining = msg->getU8();
    points.skullTime = msg->getU8();
    ServerEvents::current().setUnjustifiedPoints(points);
}

// 85: u16 saga id, u8 count, count x (position, string description)
void ProtocolGame::parseSagaMarkers(const InputMessagePtr& msg)
{
    const uint16_t saga = msg->getU16();
    const uint8_t count = msg->getU8();
    std::array<Position, 2> positions { Position(0, 0, 0), Position(0, 0, 0) };
    std::array<std::string, 2> descriptions;
    // The player holds two markers: the entries after them are read to keep the message in step
    // and dropped, and the count handed on says two.
    for (uint8_t i = 0; i < count; ++i) {
        const Position position = getPosition(msg);
        std::string description = msg->getString();
        if (i < positions.size()) {
            positions[i] = position;
            descriptions[i] = std::move(description);
        }
    }
    if (m_localPlayer)
        m_localPlayer->setSagaMarkers(saga, std::min<uint8_t>(count, positions.size()), positions, descriptions);
}

// 231: u8 first value, u16 second value; only the scripts see them
void ProtocolGame::parseMaxDamageReceive(const InputMessagePtr& msg)
{
    const int first = msg->getU8();
    const int second = msg->getU16();
    if (const LocalPlayerPtr player = SessionLink::current().getLocalPlayer())
        player->callScriptField("onMaxDamageReceive", first, second);
}

// 98: u16 key, u8 on
void ProtocolGame::parseSwitchTileState(const InputMessagePtr& msg)
{
    const uint16_t key = msg->getU16();
    const bool on = msg->getU8() != 0;
    if (const LocalPlayerPtr player = SessionLink::current().getLocalPlayer())
        player->setSwitchTile(key, on);
}

// 97: u32 value, which the client does not use
void ProtocolGame::parsePlayerValue(const InputMessagePtr& msg) { msg->getU32(); }
