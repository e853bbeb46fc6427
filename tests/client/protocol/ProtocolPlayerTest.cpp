// The messages about the player's own character: the login answer and the entry into the game,
// the statistics block with its feature-dependent widths, apply order and change-only
// notification, premium, vocation and spells, unjustified kills, saga markers, the largest
// damage taken and the switched squares.
#include "client/things/GameConfig.h"
#include "client/protocol/ProtocolPlayerFixture.h"
#include "client/session/Game.h"

#include <cmath>

using namespace embr::test;

namespace {

using B = ServerMessageBuilder;

// The first seven of these features and the last one are handled together in setFeatures.
// kPremiumExpiry does not touch the statistics block but adds a field to the player information,
// opcode 159.
constexpr auto kDoubleFreeCapacity = static_cast<Kzn::GameFeature>(6);
constexpr auto kDoubleExperience = static_cast<Kzn::GameFeature>(7);
constexpr auto kTotalCapacity = static_cast<Kzn::GameFeature>(8);
constexpr auto kBaseSkills = static_cast<Kzn::GameFeature>(9);
constexpr auto kRegenerationTime = static_cast<Kzn::GameFeature>(10);
constexpr auto kOfflineTraining = static_cast<Kzn::GameFeature>(20);
constexpr auto kPremiumExpiry = static_cast<Kzn::GameFeature>(57);
constexpr auto kStatsPrefix = static_cast<Kzn::GameFeature>(66);

// The statistics block as the server writes it, field by field.
struct WireStats {
    // Neighbouring fields of the same width hold different values, so two that were read in the
    // wrong order would show up in the checks.
    uint32_t health = 150, maxHealth = 200, energy = 40, maxEnergy = 60;
    // Capacities travel in hundredths: 12345 is stored as 123.45 and 50050 as 500.5. The free
    // capacity must stay below 65536 here, because it is also written as a u16 and has to give the
    // same result in both widths.
    uint32_t freeCapacity = 12345, totalCapacity = 50050;
    // This value fits into 32 bits, so it reads the same with and without kDoubleExperience. A
    // test of the width has to set a larger one.
    uint64_t experience = 1234567;
    uint16_t level = 33;
    uint8_t levelPercent = 44;
    // The builder takes the scaled integer and the number of decimals apart: 4455 with precision 2
    // is read as 44.55.
    int32_t precisionLevelPercent = 4455; // precision 2
    uint64_t expToNextLevel = 98765;
    uint32_t mana = 300, maxMana = 400;
    uint8_t magicLevel = 12, baseMagicLevel = 10, magicLevelPercent = 70;
    int32_t precisionMagicLevelPercent = 705; // precision 1
    uint8_t soul = 100, soulFlag = 1;
    uint16_t expBoost = 150, baseSpeed = 220;
    uint32_t attackSpeed = 2000;
    uint16_t regenerationTime = 300;
    // The two gains travel in tenths, 125 for 12.5 and 35 for 3.5, while the ticks are plain
    // numbers.
    uint32_t healthGain = 125, healthTicks = 6, manaGain = 35, manaTicks = 4;
    uint32_t movementSpeed = 333;
    uint64_t lock = 77;
    uint16_t stamina = 2520, trainingStamina = 600, movementSteps = 9;
    uint32_t pvpPoints = 11, pvpPointsMonthly = 12;
    uint16_t pvpEvents = 13;
    uint32_t pvePoints = 14, pvePointsMonthly = 15;
    uint32_t ranks[4] = { 1, 2, 3, 4 };
    uint32_t rage = 50, rageLimit = 100;
    uint8_t groupId = 2, tutorialLanguage = 3, partyLeader = 1;
    uint32_t partyId = 9000, fireOpals = 21, cooldownA = 5, cooldownB = 6;
};

// Writes the block by the features that are on at the moment of the call, the same ones the parser
// consults. Features must therefore be set before the message is built and stay unchanged until it
// is parsed.
B statsMessage(const WireStats& s)
{
    const auto on = [](Kzn::GameFeature f) { return g_gameConfig.getFeature(f); };
    B b;
    b.opcode(160).u32(s.health).u32(s.maxHealth).u32(s.energy).u32(s.maxEnergy);
    // This feature only widens a field that is present in either case, as kDoubleExperience does
    // below. The other features add fields that are otherwise missing from the wire altogether.
    if (on(kDoubleFreeCapacity))
        b.u32(s.freeCapacity);
    else
        b.u16(static_cast<uint16_t>(s.freeCapacity));
    if (on(kTotalCapacity))
        b.u32(s.totalCapacity);
    if (on(kDoubleExperience))
        b.u64(s.experience);
    else
        b.u32(static_cast<uint32_t>(s.experience));
    b.u16(s.level).u8(s.levelPercent).doubleField(2, s.precisionLevelPercent).u64(s.expToNextLevel);
    // Five filler bytes that the parser has to skip. If it did not, the mana and everything after
    // it would be read from the wrong place.
    if (on(kStatsPrefix))
        b.u8(0xEE).u32(0xEEEEEEEE);
    b.u32(s.mana).u32(s.maxMana).u8(s.magicLevel);
    if (on(kBaseSkills))
        b.u8(s.baseMagicLevel);
    b.u8(s.magicLevelPercent).doubleField(1, s.precisionMagicLevelPercent).u8(s.soul).u8(s.soulFlag).u16(s.expBoost);
    // The same feature that added the base magic level adds this field further on, so a parser has
    // to test it at both places.
    if (on(kBaseSkills))
        b.u16(s.baseSpeed);
    b.u32(s.attackSpeed);
    if (on(kRegenerationTime))
        b.u16(s.regenerationTime);
    b.u32(s.healthGain).u32(s.healthTicks).u32(s.manaGain).u32(s.manaTicks).u32(s.movementSpeed).u64(s.lock).u16(s.stamina);
    if (on(kOfflineTraining))
        b.u16(s.trainingStamina);
    b.u16(s.movementSteps).u32(s.pvpPoints).u32(s.pvpPointsMonthly).u16(s.pvpEvents).u32(s.pvePoints).u32(s.pvePointsMonthly);
    for (uint32_t rank : s.ranks)
        b.u32(rank);
    // The u16 at the end of this line stands for no field of WireStats. It still has to be
    // written, or the four u32 values that follow would be read two bytes off.
    b.u32(s.rage).u32(s.rageLimit).u8(s.groupId).u8(s.tutorialLanguage).u8(s.partyLeader).u16(0xBEEF);
    b.u32(s.partyId).u32(s.fireOpals).u32(s.cooldownA).u32(s.cooldownB);
    return b;
}

// A script field that is missing here is not recorded, and an exact comparison of events would not
// notice it being raised. onSkivaneCooldownUpdate is expected by the tests without standing in
// this list, as it is not one of the player's fields watched here. The last three names serve the
// tests of other messages than the statistics.
const std::vector<std::string> kStatsCallbacks = { "onHealthChange", "onEnergyChange", "onFreeCapacityChange", "onTotalCapacityChange",
    "onExperienceChange", "onExperienceToNextLevelChange", "onLevelChange", "onManaChange", "onMagicLevelChange", "onBaseMagicLevelChange",
    "onSoulChange", "onIsSoulChange", "onExpBoostChange", "onBaseSpeedChange", "onRegenerationChange", "onLockChange", "onStaminaChange",
    "onTrainingStaminaChange", "onMovementStepsChange", "onAttackSpeedChange", "onHealthGainChange", "onHealthTicksChange",
    "onManaGainChange", "onManaTicksChange", "onPvpPointsChange", "onPvpPointsMonthlyChange", "onPvpEventsChange", "onPvePointsChange",
    "onPvePointsMonthlyChange", "onRageChange", "onTutorialLangChange", "onPartyChange", "onFireOpalsChange", "onMovementSpeedChange",
    "onRanksChange", "onPremiumChange", "onVocationChange", "onMaxDamageReceive" };

class ProtocolPlayerTest : public ProtocolPlayerFixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ProtocolPlayerFixture::SetUp());
        watchPlayer(kStatsCallbacks);
        // This callback receives two tables, so it gets its own recorder that joins them. Going
        // from 30,20,10 to 30,20 is recorded as "onSpellsChange 30,20 30,20,10", the new list
        // first.
        run("LocalPlayer.onSpellsChange = function(self, new, old)\n"
            "  record('onSpellsChange', table.concat(new, ','), table.concat(old, ','))\n"
            "end");
        // The setup may have recorded events of its own; the tests compare whole lists and need to
        // start from an empty one.
        takeEvents();
    }
    // Clears the eight features first and then sets the wanted ones, so a case does not depend on
    // its predecessor. A feature outside the eight would be switched on but not off again by the
    // next call.
    void setFeatures(const std::vector<Kzn::GameFeature>& features)
    {
        for (Kzn::GameFeature f : { kDoubleFreeCapacity, kDoubleExperience, kTotalCapacity, kBaseSkills, kRegenerationTime,
                 kOfflineTraining, kPremiumExpiry, kStatsPrefix })
            m_game.setFeature(f, false);
        for (Kzn::GameFeature f : features)
            m_game.setFeature(f, true);
    }
};

} // namespace

TEST_F(ProtocolPlayerTest, TheLoginStoresTheSessionValuesAndThePlayerIdBeforeOnLoginRuns)
{
    // The handler records how many arguments it got and the id the player has at that moment. The
    // global player is the same object as m_player, so the event proves that the id was stored
    // before the script ran: 268437367 is 0x10000777.
    run("function g_game.onLogin(...) record('onLogin', select('#', ...), player:getId()) end");
    // The coefficients are sent with three decimals, so 857360 becomes 857.36 and the negative
    // -4795010 becomes -4795.01.
    EXPECT_TRUE(parsedWhole(
        B().opcode(23).u32(0x10000777).u16(75).u8(2).doubleField(3, 857360).doubleField(3, 261290).doubleField(3, -4795010).u8(5).u32(60)));
    EXPECT_EQ(takeEvents(), (std::vector<std::string> { "onLogin 0 268437367" }));
    EXPECT_EQ(m_player->getId(), 0x10000777u);
    EXPECT_DOUBLE_EQ(m_player->getSpeedCoefA(), 857.36);
    EXPECT_DOUBLE_EQ(m_player->getSpeedCoefB(), 261.29);
    EXPECT_DOUBLE_EQ(m_player->getSpeedCoefC(), -4795.01);
    EXPECT_EQ(g_gameConfig.getServerBeat(), 75);
    EXPECT_EQ(FakeServerSession::events().getWorldPvPMode(), 2);
    EXPECT_EQ(FakeServerSession::events().getAccountType(), 5);
    EXPECT_EQ(FakeServerSession::events().getLevelThreshold(), 60);

    // Cut short before the level threshold: nothing is stored and no script hears of it.
    takeEvents();
    // The level threshold is a u32, and only two of its bytes are sent. The new id and the beat of
    // 99 were complete in the message, yet the old values must remain.
    parse(B().opcode(23).u32(0x10000888).u16(99).u8(0).doubleField(0, 1).doubleField(0, 1).doubleField(0, 1).u8(1).u16(0));
    EXPECT_TRUE(endedEarly());
    EXPECT_TRUE(takeEvents().empty());
    EXPECT_EQ(m_player->getId(), 0x10000777u);
    EXPECT_EQ(g_gameConfig.getServerBeat(), 75);
}

// The game may be started by the entry itself or earlier by the dispatcher, and the count must
// come to 1 either way. The pending flag and the onEnterGame event do not depend on which of the
// two did it.
TEST_F(ProtocolPlayerTest, EnteringTheGameClearsThePendingFlagRaisesOnEnterGameAndStartsTheGameOnce)
{
    struct Case {
        const char* name;
        // A message the dispatcher starts the game for, read before the entry.
        bool startedBefore;
        int starts;
    };
    const std::vector<Case> cases = { { "first entry starts the game", false, 1 }, { "the dispatcher started it", true, 1 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Whether the start was processed is remembered by the protocol object, so each case needs
        // a new one. The new one knows no player until the next line gives it one.
        renewProtocol();
        m_protocol->setLocalPlayer(m_player);
        session().gameStarts = 0;
        if (c.startedBefore)
            parse(thenLight());
        // Set by hand so that the false found afterwards can only come from the entry.
        m_player->setPending(true);
        takeEvents();
        // This calls parse and not parsedWhole, which would append the light message. The
        // dispatcher starts the game for that message too, and the count would no longer tell
        // whether the entry had done it.
        EXPECT_TRUE(parse(B().opcode(15))->getUnreadSize() == 0);
        EXPECT_FALSE(m_player->isPending());
        EXPECT_EQ(takeEvents(), (std::vector<std::string> { "onEnterGame" }));
        EXPECT_EQ(session().gameStarts, c.starts);
        EXPECT_TRUE(m_protocol->isGameStartProcessed());
        // A second entry on the same connection does not start the game again.
        parse(B().opcode(15));
        EXPECT_EQ(session().gameStarts, c.starts);
    }
}

// Each feature is tried alone and then with all the others of the block. If one width were wrong,
// the fields after it would shift, so every case checks the whole block and not only the field
// that its feature concerns.
TEST_F(ProtocolPlayerTest, TheStatisticsBlockIsLaidOutByTheFeaturesThatChangeAWidth)
{
    struct Case {
        const char* name;
        std::vector<Kzn::GameFeature> features;
        // Only the values that depend on a feature are kept per case; the rest are the same in all
        // of them and are written out in the checks below.
        double totalCapacity;
        double experience;
        double baseMagicLevel;
        double baseSpeed;
        double regeneration;
        double trainingStamina;
    };
    WireStats wire;
    // The value needs more than 32 bits. Without kDoubleExperience the builder keeps the low half
    // only, so 2^40 + 3 arrives as 3.
    wire.experience = (uint64_t(1) << 40) + 3;
    const double narrowExperience = static_cast<double>(static_cast<uint32_t>(wire.experience));
    // A field that is not on the wire is stored as 0, except the base magic level, which then
    // takes the magic level: 12 without kBaseSkills and the sent 10 with it.
    const std::vector<Case> cases = {
        { "none", {}, 0, narrowExperience, 12, 0, 0, 0 },
        { "6: u32 free capacity", { kDoubleFreeCapacity }, 0, narrowExperience, 12, 0, 0, 0 },
        { "7: u64 experience", { kDoubleExperience }, 0, double(wire.experience), 12, 0, 0, 0 },
        { "8: total capacity", { kTotalCapacity }, 500.5, narrowExperience, 12, 0, 0, 0 },
        { "9: base magic level and base speed", { kBaseSkills }, 0, narrowExperience, 10, 220, 0, 0 },
        { "10: regeneration", { kRegenerationTime }, 0, narrowExperience, 12, 0, 300, 0 },
        { "20: training stamina", { kOfflineTraining }, 0, narrowExperience, 12, 0, 0, 600 },
        { "66: the skipped pair", { kStatsPrefix }, 0, narrowExperience, 12, 0, 0, 0 },
        { "all", { kDoubleFreeCapacity, kDoubleExperience, kTotalCapacity, kBaseSkills, kRegenerationTime, kOfflineTraining, kStatsPrefix },
            500.5, double(wire.experience), 10, 220, 300, 600 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setFeatures(c.features);
        // A new player for each case, so that a value left by the case before cannot pass for one
        // that was read now. The features have to be set already, because the message is built by
        // them in the next line.
        m_player = localPlayer(kPlayerId);
        EXPECT_TRUE(parsedWhole(statsMessage(wire)));
        const LocalPlayer& p = *m_player;
        EXPECT_EQ(p.getHealth(), 150);
        EXPECT_EQ(p.getMaxHealth(), 200);
        EXPECT_EQ(p.getEnergy(), 40);
        EXPECT_EQ(p.getMaxEnergy(), 60);
        // The same in every case: 12345 fits into the narrow field as well as the wide one.
        EXPECT_DOUBLE_EQ(p.getFreeCapacity(), 123.45);
        EXPECT_DOUBLE_EQ(p.getTotalCapacity(), c.totalCapacity);
        EXPECT_EQ(p.getExperience(), c.experience);
        EXPECT_EQ(p.getLevel(), 33);
        EXPECT_EQ(p.getLevelPercent(), 44);
        EXPECT_DOUBLE_EQ(p.getPrecisionLevelPercent(), 44.55);
        EXPECT_EQ(p.getExpToNextLevel(), 98765);
        EXPECT_EQ(p.getMana(), 300);
        EXPECT_EQ(p.getMaxMana(), 400);
        EXPECT_EQ(p.getMagicLevel(), 12);
        EXPECT_EQ(p.getBaseMagicLevel(), c.baseMagicLevel);
        EXPECT_EQ(p.getMagicLevelPercent(), 70);
        EXPECT_DOUBLE_EQ(p.getPrecisionMagicLevelPercent(), 70.5);
        EXPECT_EQ(p.getSoul(), 100);
        EXPECT_TRUE(p.isSoul());
        EXPECT_EQ(p.getExpBoost(), 150);
        EXPECT_EQ(p.getBaseSpeed(), c.baseSpeed);
        EXPECT_EQ(p.getAttackSpeed(), 2000);
        EXPECT_EQ(p.getRegenerationTime(), c.regeneration);
        EXPECT_DOUBLE_EQ(p.getHealthGain(), 12.5);
        EXPECT_EQ(p.getHealthTicks(), 6);
        EXPECT_DOUBLE_EQ(p.getManaGain(), 3.5);
        EXPECT_EQ(p.getManaTicks(), 4);
        EXPECT_EQ(p.getMovementSpeed(), 333);
        EXPECT_EQ(p.getLock(), 77);
        EXPECT_EQ(p.getStamina(), 2520);
        EXPECT_EQ(p.getTrainingStamina(), c.trainingStamina);
        EXPECT_EQ(p.getMovementSteps(), 9);
        EXPECT_EQ(p.getPvpPoints(), 11);
        EXPECT_EQ(p.getPvpPointsMonthly(), 12);
        EXPECT_EQ(p.getPvpEvents(), 13);
        EXPECT_EQ(p.getPvePoints(), 14);
        EXPECT_EQ(p.getPvePointsMonthly(), 15);
        EXPECT_EQ(p.getRage(), 50);
        EXPECT_EQ(p.getRageLimit(), 100);
        EXPECT_EQ(p.getGroupId(), 2);
        EXPECT_EQ(p.getTutorialLanguage(), 3);
        EXPECT_TRUE(p.isPartyLeader());
        EXPECT_EQ(p.getPartyId(), 9000u);
        EXPECT_EQ(p.getFireOpals(), 21);
        EXPECT_EQ(p.getSkivaneCooldownFirst(), 5);
        EXPECT_EQ(p.getSkivaneCooldownSecond(), 6);
    }
}

// Pins the size of the block with no feature on, which neither the builder nor the parser could
// show alone if both made the same mistake. The test sets no features itself and relies on the
// fixture leaving them off.
TEST_F(ProtocolPlayerTest, WithoutFeaturesTheBlockIs156BytesAndOneByteLessChangesNothing)
{
    // Counted from the field list alone, not from the builder: 4 x u32, u16, u32, u16, u8, double,
    // u64, 2 x u32, u8, u8, double, u8, u8, u16, u32, 4 x u32, u32, u64, u16, u16, 2 x u32, u16,
    // 2 x u32, 4 x u32, 2 x u32, u8, u8, u8, u16, 4 x u32.
    const size_t expected
        = 16 + 2 + 4 + 2 + 1 + 5 + 8 + 8 + 1 + 1 + 5 + 1 + 1 + 2 + 4 + 16 + 4 + 8 + 2 + 2 + 8 + 2 + 8 + 16 + 8 + 1 + 1 + 1 + 2 + 16;
    ASSERT_EQ(expected, 156u);
    const std::string whole = statsMessage(WireStats()).bytes();
    // The additional byte is the opcode in front of the block.
    ASSERT_EQ(whole.size(), 1 + expected);
    EXPECT_TRUE(parsedWhole(whole));

    // The whole block has just been applied to the old player. A new one starts from -1, which
    // makes it visible that the cut block stores nothing.
    m_player = localPlayer(kPlayerId);
    takeEvents();
    m_log.clear();
    // Only the last byte of the second cooldown value is missing; every field before it could have
    // been read.
    parse(whole.substr(0, whole.size() - 1));
    EXPECT_TRUE(endedEarly());
    // Read whole before anything is applied: even the health at the front stays unknown.
    EXPECT_TRUE(takeEvents().empty());
    EXPECT_EQ(m_player->getHealth(), -1);
    EXPECT_EQ(m_player->getRage(), -1);
}

// The events are compared as one list, so both their order and the absence of further ones are
// checked. The first block meets a fresh player, the second finds every value already stored, and
// the third changes a single compared field.
TEST_F(ProtocolPlayerTest, TheStatisticsApplyInOrderAndTheSameBlockAgainRaisesOnlyTheRanksAndTheCooldownPair)
{
    WireStats wire;
    EXPECT_TRUE(parsedWhole(statsMessage(wire)));
    // An event carries the new values first and then the old ones, which are the start values of a
    // fresh player: -1 for many fields, 0 for some, 1 for the tutorial language. That is why
    // fields absent from the wire notify too, as in "onTotalCapacityChange 0 -1". The party,
    // cooldown and rank events carry no old value, and the second argument of onIsSoulChange is
    // not one either. The order here is not the order on the wire: the movement speed and the
    // ranks come last.
    const std::vector<std::string> first = {
        "onHealthChange 150 200 -1 -1",
        "onEnergyChange 40 60 -1 -1",
        "onFreeCapacityChange 123.45 -1",
        "onTotalCapacityChange 0 -1",
        "onExperienceChange 1234567 -1",
        "onExperienceToNextLevelChange 98765 0",
        "onLevelChange 33 44 44.55 -1 -1 -1",
        "onManaChange 300 400 -1 -1",
        "onMagicLevelChange 12 70 70.5 -1 -1 -1",
        "onBaseMagicLevelChange 12 -1",
        "onSoulChange 100 -1",
        "onIsSoulChange true true",
        "onExpBoostChange 150 0",
        "onBaseSpeedChange 0 -1",
        "onRegenerationChange 0 -1",
        "onLockChange 77 -1",
        "onStaminaChange 2520 -1",
        "onTrainingStaminaChange 0 -1",
        "onMovementStepsChange 9 -1",
        "onAttackSpeedChange 2000 0",
        "onHealthGainChange 12.5 -1",
        "onHealthTicksChange 6 -1",
        "onManaGainChange 3.5 -1",
        "onManaTicksChange 4 -1",
        "onPvpPointsChange 11 -1",
        "onPvpPointsMonthlyChange 12 -1",
        "onPvpEventsChange 13 0",
        "onPvePointsChange 14 -1",
        "onPvePointsMonthlyChange 15 -1",
        "onRageChange 50 100 -1 -1",
        "onTutorialLangChange 3 1",
        "onPartyChange 9000",
        "onFireOpalsChange 21 0",
        "onSkivaneCooldownUpdate 5 6",
        "onMovementSpeedChange 333 0",
        "onRanksChange 1 2 3 4",
    };
    EXPECT_EQ(takeEvents(), first);

    EXPECT_TRUE(parsedWhole(statsMessage(wire)));
    // The ranks and the cooldown pair are raised without a comparison with the stored values; a
    // script that listens to them must expect repeats.
    EXPECT_EQ(takeEvents(), (std::vector<std::string> { "onSkivaneCooldownUpdate 5 6", "onRanksChange 1 2 3 4" }));

    // One field changed: only its callback joins the two that are raised every time.
    wire.pvpEvents = 14;
    // The changed rank adds no event, since the ranks are raised in any case. It shows only in the
    // values, 1 2 3 40.
    wire.ranks[3] = 40;
    EXPECT_TRUE(parsedWhole(statsMessage(wire)));
    EXPECT_EQ(
        takeEvents(), (std::vector<std::string> { "onPvpEventsChange 14 13", "onSkivaneCooldownUpdate 5 6", "onRanksChange 1 2 3 40" }));
}

// A pair such as the energy and its maximum is reported by one event with four values, so a
// comparison of the first part alone would miss a new maximum. The values above 2^31 must not turn
// negative on the way through the player to the script.
TEST_F(ProtocolPlayerTest, PairsNotifyWhenEitherPartChangesAndUnsigned32BitFieldsStayPositive)
{
    WireStats wire;
    // Stores the starting values first, so that each case differs from them in exactly one field,
    // and drops the events this raises.
    parsedWhole(statsMessage(wire));
    takeEvents();
    struct Case {
        const char* name;
        // Both function pointers are filled by lambdas without captures, the only ones that
        // convert to a plain pointer. One edits the block to send, the other reads the field back
        // from the player.
        void (*change)(WireStats&);
        std::string event;
        double (*stored)(const LocalPlayer&);
        double expected;
    };
    // With the maximum raised from 60 to 61 the event reads 40 61 40 60, the new pair and then the
    // old pair. As a signed 32-bit number 4000000000 would arrive as -294967296, and 0x80000001
    // would be negative too.
    const std::vector<Case> cases = {
        { "max energy only", [](WireStats& s) { s.maxEnergy = 61; }, "onEnergyChange 40 61 40 60",
            [](const LocalPlayer& p) { return p.getMaxEnergy(); }, 61 },
        { "rage limit only", [](WireStats& s) { s.rageLimit = 101; }, "onRageChange 50 101 50 100",
            [](const LocalPlayer& p) { return double(p.getRageLimit()); }, 101 },
        { "health ticks only", [](WireStats& s) { s.healthTicks = 7; }, "onHealthTicksChange 7 6",
            [](const LocalPlayer& p) { return p.getHealthTicks(); }, 7 },
        { "pve points above 2^31", [](WireStats& s) { s.pvePoints = 4000000000u; }, "onPvePointsChange 4000000000 14",
            [](const LocalPlayer& p) { return p.getPvePoints(); }, 4000000000.0 },
        { "party id above 2^31", [](WireStats& s) { s.partyId = 0x80000001u; }, "onPartyChange 2147483649",
            [](const LocalPlayer& p) { return double(p.getPartyId()); }, 2147483649.0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The change goes into a copy, because the unchanged block is needed again to restore the
        // player at the end of the round.
        WireStats changed = wire;
        c.change(changed);
        EXPECT_TRUE(parsedWhole(statsMessage(changed)));
        std::vector<std::string> events = takeEvents();
        // These two come with every block, changed or not, and would hide that only one other
        // event was raised.
        std::erase_if(events, [](const std::string& e) { return e.starts_with("onRanksChange") || e.starts_with("onSkivane"); });
        EXPECT_EQ(events, (std::vector<std::string> { c.event }));
        EXPECT_EQ(c.stored(*m_player), c.expected);
        // Back to the start for the next case.
        parsedWhole(statsMessage(wire));
        takeEvents();
    }
}

// The flag is stored as true for a byte of exactly 1, unlike the flags for which any value but 0
// will do. The event is raised only when the stored flag changes, and its second argument tells
// whether the soul value is above 0, not what the flag was before.
TEST_F(ProtocolPlayerTest, OnlyAFlagByteOf1CountsAndTheSoulFlagNotifiesWithWhetherThereIsSoul)
{
    struct Case {
        uint8_t soul;
        uint8_t flagByte;
        bool stored;
        std::vector<std::string> events;
    };
    // The cases run in turn on one player, so their order matters. The byte 2 leaves the flag
    // false and raises nothing; 1 turns it on while the soul is 0; the third case changes only the
    // soul and stays silent; 255 turns the flag off again while the soul is 5.
    const std::vector<Case> cases = {
        { 0, 2, false, {} },
        { 0, 1, true, { "onIsSoulChange true false" } },
        { 5, 1, true, {} },
        { 5, 255, false, { "onIsSoulChange false true" } },
    };
    for (const Case& c : cases) {
        // As a uint8_t the byte would be printed as a character in the trace.
        SCOPED_TRACE(int(c.flagByte));
        WireStats wire;
        wire.soul = c.soul;
        wire.soulFlag = c.flagByte;
        wire.partyLeader = c.flagByte;
        EXPECT_TRUE(parsedWhole(statsMessage(wire)));
        std::vector<std::string> events = takeEvents();
        std::erase_if(events, [](const std::string& e) { return !e.starts_with("onIsSoulChange"); });
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(m_player->isSoul(), c.stored);
        // The party-leader byte follows the same rule and tells no script.
        EXPECT_EQ(m_player->isPartyLeader(), c.stored);
    }
}

// The lists of spells are compared element by element in their order, so the same spells arranged
// differently count as a change. Premium and vocation notify only when their own value differs.
TEST_F(ProtocolPlayerTest, PlayerInformationNotifiesPremiumVocationAndAnySpellListThatDiffersInLengthOrOrder)
{
    struct Case {
        const char* name;
        bool premiumExpiry;
        uint8_t premium;
        uint8_t vocation;
        std::vector<uint8_t> spells;
        std::vector<std::string> events;
    };
    // Each case starts from the state the one before it left. The premium byte 7 in the second
    // case raises nothing after the 1 of the first, so values other than 0 and 1 count as premium.
    // The empty lists explain the odd spaces: the first event ends with one because the old list
    // is empty, and the last has two in a row because the new one is.
    const std::vector<Case> cases = {
        { "first", false, 1, 4, { 10, 20, 30 }, { "onPremiumChange true", "onVocationChange 4 0", "onSpellsChange 10,20,30 " } },
        { "the same again", false, 7, 4, { 10, 20, 30 }, {} },
        { "another order", false, 1, 4, { 30, 20, 10 }, { "onSpellsChange 30,20,10 10,20,30" } },
        { "one spell less", false, 1, 4, { 30, 20 }, { "onSpellsChange 30,20 30,20,10" } },
        { "feature 57 skips a u32", true, 0, 5, { 30, 20 }, { "onPremiumChange false", "onVocationChange 5 4" } },
        { "no spells", false, 0, 5, {}, { "onSpellsChange  30,20" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_game.setFeature(kPremiumExpiry, c.premiumExpiry);
        B b;
        b.opcode(159).u8(c.premium).u8(c.vocation);
        // The u32 stands between the vocation and the spell count. If it were left unread, its
        // first two bytes would be taken for the count.
        if (c.premiumExpiry)
            b.u32(0xDDDDDDDD);
        b.u16(static_cast<uint16_t>(c.spells.size()));
        for (uint8_t spell : c.spells)
            b.u8(spell);
        EXPECT_TRUE(parsedWhole(b));
        EXPECT_EQ(takeEvents(), c.events);
        // The spells are bytes on the wire and ints in the player, so the expected list is widened
        // before the comparison.
        EXPECT_EQ(m_player->getSpells(), std::vector<int>(c.spells.begin(), c.spells.end()));
    }

    // A count far beyond the message ends in the read error and changes nothing.
    m_log.clear();
    parse(B().opcode(159).u8(1).u8(9).u16(65535).u8(1).u8(2));
    EXPECT_TRUE(endedEarly());
    EXPECT_TRUE(takeEvents().empty());
    // Vocation 9 had already been read when the message ended; the player keeps the 5 of the last
    // case.
    EXPECT_EQ(m_player->getVocation(), 5);
}

// The seven bytes differ from one another, so a swap between a count and its remainder would be
// found. The record is checked in the session, through the number of calls and in the script
// event.
TEST_F(ProtocolPlayerTest, UnjustifiedPointsGoToTheSessionAsOneRecord)
{
    EXPECT_TRUE(parsedWhole(B().opcode(183).u8(1).u8(2).u8(3).u8(4).u8(5).u8(6).u8(7)));
    const Game::UnjustifiedPoints points = FakeServerSession::events().getUnjustifiedPoints();
    EXPECT_EQ(points.killsDay, 1);
    EXPECT_EQ(points.killsDayRemaining, 2);
    EXPECT_EQ(points.killsWeek, 3);
    EXPECT_EQ(points.killsWeekRemaining, 4);
    EXPECT_EQ(points.killsMonth, 5);
    EXPECT_EQ(points.killsMonthRemaining, 6);
    EXPECT_EQ(points.skullTime, 7);
    EXPECT_EQ(FakeServerSession::playerSide().unjustifiedPointsCalls, 1);
    EXPECT_EQ(takeEvents(), (std::vector<std::string> { "onUnjustifiedPointsChange 1 2 3 4 5 6 7" }));

    // One byte short of the seven. The unchanged number of calls shows that no partly filled
    // record was handed over.
    parse(B().opcode(183).u8(9).u8(9).u8(9).u8(9).u8(9).u8(9));
    EXPECT_TRUE(endedEarly());
    EXPECT_EQ(FakeServerSession::playerSide().unjustifiedPointsCalls, 1);
}

// The player takes two markers at most, but the parser must still read the others, or the next
// message would start in the middle of an entry.
TEST_F(ProtocolPlayerTest, SagaMarkersReadEveryEntryAndHandAtMostTwoToThePlayer)
{
    struct Case {
        const char* name;
        uint8_t count;
        uint8_t storedCount;
        std::vector<std::string> flags;
    };
    // The stored count reads 1 after a message without markers as well as after one with a single
    // marker. Only the map flags tell these two cases apart.
    const std::vector<Case> cases = {
        { "none", 0, 1, {} },
        { "one", 1, 1, { "+101 201 7 20 marker 1" } },
        { "two", 2, 2, { "+101 201 7 20 marker 1", "+102 202 7 20 marker 2" } },
        { "five, three dropped", 5, 2, { "+101 201 7 20 marker 1", "+102 202 7 20 marker 2" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both the player and the recorded flags start anew, since a marker left by the case
        // before would look like one of this message.
        m_player = localPlayer(kPlayerId);
        FakeServerSession::localSide().automapFlags.clear();
        B b;
        // The saga number depends on the case, 40 for none and 45 for five, so a number left over
        // from another case would not match.
        b.opcode(85).u16(static_cast<uint16_t>(40 + c.count)).u8(c.count);
        for (int i = 1; i <= c.count; ++i)
            b.position(100 + i, 200 + i, 7).string("marker " + std::to_string(i));
        // For five markers this is the proof that the three dropped ones were read: the light
        // message behind them could not take effect otherwise.
        EXPECT_TRUE(parsedWhole(b));
        EXPECT_EQ(m_player->getSaga(), 40 + c.count);
        EXPECT_EQ(m_player->getSagaMarkerCount(), c.storedCount);
        if (c.count >= 2) {
            EXPECT_EQ(m_player->getSagaMarkerPositions()[1], Position(102, 202, 7));
            EXPECT_EQ(m_player->getSagaMarkerDescriptions()[1], "marker 2");
        }
        // Each flag is put on every floor: the first floor's flags show the markers handed over.
        std::vector<std::string> floorSeven;
        for (const std::string& flag : FakeServerSession::localSide().automapFlags)
            if (flag.find(" 7 20 ") != std::string::npos)
                floorSeven.push_back(flag);
        EXPECT_EQ(floorSeven, c.flags);
    }
}

// These messages look for their player in the session and not on the protocol. The last part takes
// the player away from the session only and expects nothing to change.
TEST_F(ProtocolPlayerTest, MaxDamageSwitchTilesAndTheUnusedValueActOnTheSessionsPlayerOnly)
{
    EXPECT_TRUE(parsedWhole(B().opcode(231).u8(5).u16(300)));
    EXPECT_EQ(takeEvents(), (std::vector<std::string> { "onMaxDamageReceive 5 300" }));

    EXPECT_TRUE(parsedWhole(B().opcode(98).u16(22709).u8(3)));
    // Entries for 22709 and 22710 exist without any message having made them; at would throw for a
    // missing key. The second is checked so that the switch is known to reach its own key alone.
    EXPECT_TRUE(m_player->getSwitchTiles().at(22709).on);
    EXPECT_FALSE(m_player->getSwitchTiles().at(22710).on);
    EXPECT_TRUE(parsedWhole(B().opcode(98).u16(22709).u8(0)));
    EXPECT_FALSE(m_player->getSwitchTiles().at(22709).on);
    // A key without an entry gets a default one.
    EXPECT_TRUE(parsedWhole(B().opcode(98).u16(500).u8(1)));
    // Asserted first, because at in the next line would throw if the entry had not been created.
    ASSERT_EQ(m_player->getSwitchTiles().count(500), 1u);
    EXPECT_TRUE(m_player->getSwitchTiles().at(500).on);
    EXPECT_EQ(m_player->getSwitchTiles().at(500).onId, 0);

    EXPECT_TRUE(parsedWhole(B().opcode(97).u32(123)));
    // The value of opcode 97 is read and raises no event.
    EXPECT_TRUE(takeEvents().empty());

    // Without a player of the session both read their fields and change nothing.
    m_game.setLocalPlayer(nullptr);
    EXPECT_TRUE(parsedWhole(B().opcode(231).u8(5).u16(300)));
    EXPECT_TRUE(parsedWhole(B().opcode(98).u16(22710).u8(1)));
    // The test still holds the player through m_player, so it can see that the 1 sent for 22710
    // did not arrive.
    EXPECT_FALSE(m_player->getSwitchTiles().at(22710).on);
    EXPECT_TRUE(takeEvents().empty());
    EXPECT_TRUE(errorLines().empty());
}

// Messages cannot be left unread because there is no player: what remained of one would be taken
// for the next opcode. Each is therefore followed by the light message inside parsedWhole.
TEST_F(ProtocolPlayerTest, WithoutAPlayerOnTheProtocolThePlayersMessagesAreReadWholeAndTouchNoPlayer)
{
    // A renewed protocol has no player until one is set, and the next line takes the player from
    // the session as well. Both steps are needed, since some messages look on the protocol and
    // others in the session.
    renewProtocol();
    m_game.setLocalPlayer(nullptr);
    B skills;
    // The message has no count in front: it is seven entries of two bytes and a double each, and
    // fewer would end it early.
    skills.opcode(161);
    for (int i = 0; i < 7; ++i)
        skills.u8(5).u8(1).doubleField(0, 0);
    const std::vector<std::pair<const char*, B>> cases = {
        { "statistics", statsMessage(WireStats()) },
        { "information", B().opcode(159).u8(1).u8(2).u16(1).u8(3) },
        { "saga markers", B().opcode(85).u16(1).u8(1).position(1, 2, 7).string("m") },
        { "skills", skills },
        { "bonuses", B().opcode(186).u8(1).u8(1).doubleField(0, 1).u8(0) },
        { "angle", B().opcode(59).u16(1).u32(2).u8(1).string("s") },
        { "arrow", B().opcode(70).u16(1) },
        { "Skivane cooldown", B().opcode(56).u32(1).u32(2) },
        { "technique 52", B().opcode(62).string("t").u32(0).u32(0).u8(0).u32(0).u8(0).u8(52).u8(0).u8(1).u8(0) },
    };
    // One protocol object reads all of them in turn, so a message that left it in a bad state
    // would also disturb the ones after it.
    for (const auto& [name, message] : cases) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(parsedWhole(message));
    }
    // The session's values still arrive with the login.
    EXPECT_TRUE(parsedWhole(B().opcode(23).u32(1).u16(80).u8(0).doubleField(0, 1).doubleField(0, 1).doubleField(0, 1).u8(3).u32(20)));
    // The beat belongs to the session and not to the player, so it is stored although there is
    // nobody to take the id.
    EXPECT_EQ(g_gameConfig.getServerBeat(), 80);
    // The player is still held by the fixture but known neither to the protocol nor to the
    // session. Its start values, -1 and no spells, show that the messages did not reach it.
    EXPECT_EQ(m_player->getHealth(), -1);
    EXPECT_EQ(m_player->getSpells(), std::vector<int>());
    EXPECT_TRUE(errorLines().empty());
}
