// The Creature and LocalPlayer tables on real creatures and a real local player, with the other
// creature kinds reaching them through their class chain.
#include "framework/core/EventDispatcher.h"

#include "client/objects/Creature.h"
#include "client/objects/Item.h"
#include "client/objects/LocalPlayer.h"
#include "client/objects/Monster.h"
#include "client/objects/Npc.h"
#include "client/objects/Player.h"
#include "client/map/Tile.h"

#include "CreatureBindingsFixture.h"
#include "support/LogCapture.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using embr::test::LogCapture;

// No thing data is loaded: the inventory's items have the null type. The step timers run on a
// settable clock.
class CreatureBindingsTest : public embr::test::CreatureBindingsFixture {
protected:
    // The settable clock is in place before the base fixture and before any creature, because a
    // creature's step timer starts when it is built and must start on this clock.
    void SetUp() override
    {
        m_clock = std::make_unique<embr::test::ManualClock>();
        ASSERT_NO_FATAL_FAILURE(CreatureBindingsFixture::SetUp());
    }

    // Releases the creatures before the base fixture closes the map, and the clock last, so the
    // whole of the base tear-down still runs on the settable clock.
    void TearDown() override
    {
        m_creature = nullptr;
        m_player = nullptr;
        CreatureBindingsFixture::TearDown();
        m_clock.reset();
    }

    // A creature "c" and a local player "p" in the script state.
    void makeCreatures()
    {
        m_creature = CreaturePtr(new Creature);
        m_player = LocalPlayerPtr(new LocalPlayer);
        global("c", m_creature);
        global("p", m_player);
    }

    // Tests move time only by advancing this clock, which keeps the expected tick counts exact.
    std::unique_ptr<embr::test::ManualClock> m_clock;
    CreaturePtr m_creature;
    LocalPlayerPtr m_player;
};

// The values are set from C++ and read back through Lua, nearly all of them different from one
// another, so a getter bound to the wrong field gives a visible mismatch.
TEST_F(CreatureBindingsTest, AccessorsAnswerWhatTheServerLastSet)
{
    makeCreatures();
    // Lua prints the id in decimal: 0x10000042 is 268435456 + 66, which is 268435522.
    m_creature->setId(0x10000042);
    m_creature->setName("Rat");
    m_creature->setHealthPercent(37);
    m_creature->setLevel(513);
    m_creature->setSpeed(220);
    m_creature->setBaseSpeed(110.5);
    m_creature->setSkull(3);
    m_creature->setShield(4);
    m_creature->setPartyId(77);
    // Set as a number but read by scripts as a boolean: 1 answers true here, and 0 answers false
    // at the end of the test.
    m_creature->setSupport(1);
    m_creature->setEmblem(2);
    m_creature->setIcon(9);
    m_creature->setBarrier(45);
    m_creature->setEnergyPercent(61);
    m_creature->setBossStatsBar(true);
    m_creature->setPvpRankType(5);
    m_creature->setDirection(Kzn::West);
    expectCases({
        { "c:getId()", "268435522" },
        { "c:getName()", "Rat" },
        { "c:getHealthPercent()", "37" },
        { "c:getLevel()", "513" },
        { "c:getSpeed()", "220" },
        { "c:getBaseSpeed()", "110.5" },
        { "c:getSkull()", "3" },
        { "c:getShield()", "4" },
        { "c:getPartyId()", "77" },
        { "c:getSupport()", "true" },
        { "c:getEmblem()", "2" },
        { "c:getIcon()", "9" },
        { "c:getDirection()", "3" },
        { "c:getBarrierPercent()", "45" },
        { "c:getEnergyPercent()", "61" },
        { "c:hasBossStatsBar()", "true" },
        { "c:getPvpRankType()", "5" },
        { "c:isDead()", "false" },
        { "c:isRemoved()", "true" },
        { "c:isWalking()", "false" },
        { "c:isInvisible()", "false" },
        { "c:canBeSeen()", "true" },
        { "c:getWalkOffset().x .. ',' .. c:getWalkOffset().y", "0,0" },
        // The kind tests of Thing answer for the creature's own class.
        { "c:isCreature()", "true" },
        { "c:isItem()", "false" },
    });
    // Death follows from the health percent alone: no other call is made between the "false"
    // expected above and the "true" expected below.
    m_creature->setHealthPercent(0);
    m_creature->setSupport(0);
    expectCases({ { "c:isDead()", "true" }, { "c:getSupport()", "false" } });
}

TEST_F(CreatureBindingsTest, SettersStoreAndRaiseTheirChangeFields)
{
    makeCreatures();
    // The handlers are plain functions set on the script's "c", and each appends one line to the
    // global list "calls". Joined at the end, the list shows which handlers ran, with what values
    // and in what order.
    run("calls = {} "
        "function c:onOutfitChange(new, old) calls[#calls + 1] = 'outfit ' .. new.head .. ' ' .. old.head end "
        "function c:onHideStaticSquare() calls[#calls + 1] = 'hide' end "
        "function c:onHealthBarSkinChange(skin) calls[#calls + 1] = 'skin ' .. skin end "
        "function c:onCrownSkinChange(crown) calls[#calls + 1] = 'crown ' .. crown end");
    run("c:setName('Wolf') c:setDirection(1) c:setShowDirectionArrow(true) "
        "c:setOutfit({type = 128, head = 1, body = 2, legs = 3, feet = 4}, true) "
        "c:setCustomHpBarImage('/bars/red') c:setCustomHpBarFont('verdana')");
    EXPECT_EQ(m_creature->getName(), "Wolf");
    EXPECT_EQ(m_creature->getDirection(), Kzn::East);
    EXPECT_TRUE(m_creature->isShowingDirectionArrow());
    EXPECT_EQ(m_creature->getOutfit().getId(), 128);
    EXPECT_TRUE(m_creature->hasOutfitAnimationRestart());
    EXPECT_EQ(m_creature->getCustomHpBarImage(), "/bars/red");
    EXPECT_EQ(m_creature->getCustomHpBarFont(), "verdana");
    // The outfit goes in as a Lua table and comes back as one, so the fields are read from the
    // returned table and joined into a single string.
    expectCases({ { "c:getOutfit().type .. ' ' .. c:getOutfit().body .. ' ' .. c:getOutfit().feet", "128 2 4" } });
    // A direction past a byte or below 0 is no direction: refused, never the one it wraps to.
    for (const char* direction : { "256", "257", "-1" }) {
        SCOPED_TRACE(direction);
        // The stored direction is still East from the call above. Narrowed to a byte, 256 would
        // become 0, 257 would become 1 and -1 would become 255. Since 1 is East itself, it is 256
        // and -1 that would show a wrapped value being stored.
        run(std::string("c:setDirection(") + direction + ")");
        EXPECT_EQ(m_creature->getDirection(), Kzn::East);
    }

    run("c:showStaticSquare({r = 255, g = 0, b = 0, a = 255})");
    expectCases({ { "c:hasStaticSquare()", "true" } });
    EXPECT_EQ(m_creature->getStaticSquareColor(), Color(255, 0, 0, 255));
    // Only hiding has a handler in the list, so showing the square adds nothing to "calls" and
    // this line adds "hide".
    run("c:hideStaticSquare()");
    expectCases({ { "c:hasStaticSquare()", "false" } });

    // The setter takes a number, but the getter only tells whether one is set: 7 reads as true and
    // 0 as false.
    run("c:setBossBarColor(7)");
    expectCases({ { "c:getBossBarColor()", "true" } });
    run("c:setBossBarColor(0)");
    expectCases({ { "c:getBossBarColor()", "false" } });

    run("c:setHealthBarSkin(3) c:setRankedCrown(6) c:setOutfitColor({r = 0, g = 255, b = 0, a = 255}, 0)");
    EXPECT_EQ(m_creature->getOutfitColor(), Color(0, 255, 0, 255));
    // The exact string also proves that each handler ran once. "outfit 1 0" is the new head 1
    // followed by the old head 0.
    EXPECT_EQ(eval<std::string>("table.concat(calls, '; ')"), "outfit 1 0; hide; skin 3; crown 6");
    // The two bytes are read through the LocalPlayer table, which serves any creature.
    expectCases({ { "LocalPlayer.getHealthBarSkin(c)", "3" }, { "LocalPlayer.getRankedCrown(c)", "6" } });
}

TEST_F(CreatureBindingsTest, StepProgressCountsWholeStepsAndTicksLeftGoNegative)
{
    makeCreatures();
    // The duration is asked of the creature rather than written down, so the test holds for
    // whatever the step formula gives for the default speed.
    const int duration = eval<int>("c:getStepDuration(false, 8, true)");
    // With at least 2 ticks, half the duration is neither 0 nor a full step, which the first
    // checks rely on.
    ASSERT_GT(duration, 1);
    // The step timer began with the creature; half a step is no whole step.
    m_clock->advance(duration / 2);
    expectCases({ { "c:getStepProgress()", "0" } });
    EXPECT_EQ(eval<int>("c:getWalkTicksElapsed()"), duration / 2);
    // The rest is taken by subtraction because integer halving drops a remainder: of 301 ticks,
    // 150 would have passed and 151 would be left.
    EXPECT_EQ(eval<int>("c:getStepTicksLeft()"), duration - duration / 2);
    // Brings the elapsed time to exactly one duration, the boundary where the step counts as whole
    // and no ticks are left.
    m_clock->advance(duration - duration / 2);
    expectCases({ { "c:getStepProgress()", "1" }, { "c:getStepTicksLeft()", "0" } });
    // The elapsed time is now twice the duration plus 5. That makes two whole steps, and one
    // duration minus the elapsed time is -(duration + 5).
    m_clock->advance(duration + 5);
    expectCases({ { "c:getStepProgress()", "2" }, { "c:getStepTicksLeft()", std::to_string(-(duration + 5)) } });
}

// A creature of speed 0 takes no time per step: it has done no step, whatever the time.
TEST_F(CreatureBindingsTest, AStandingCreatureHasDoneNoStep)
{
    makeCreatures();
    // Speed 0 gives a step duration of 0, so there is nothing to divide the elapsed time by, and
    // the progress must still be a plain 0. The ticks left are then 0 - 5000.
    m_creature->setSpeed(0);
    m_clock->advance(5000);
    expectCases({
        { "c:getStepDuration(false, 8, true)", "0" },
        { "c:getStepProgress()", "0" },
        { "c:getStepTicksLeft()", "-5000" },
    });
}

// The jump is moved on by dispatcher events, so each advance of the clock is followed by a poll;
// without the poll the offset would stay where the last event left it.
TEST_F(CreatureBindingsTest, AJumpRisesToItsHeightHalfWayAndIsNotRestartedWhileItRuns)
{
    makeCreatures();
    run("c:jump(20, 400)");
    m_clock->advance(200);
    g_dispatcher.poll();
    // Half of the 400 ticks have passed, so the curve is at its top, the full height of 20. The
    // tolerance of 1 leaves room for the steps in which the offset is updated.
    EXPECT_NEAR(m_creature->getJumpOffset().y, 20.0f, 1.0f);
    // A second hop while one runs is ignored: the first one's curve goes on.
    run("c:jump(80, 1000)");
    m_clock->advance(100);
    g_dispatcher.poll();
    // At 300 of 400 ticks a parabola of height 20 gives 4 * 20 * 0.75 * 0.25 = 15. Had the second
    // jump taken over, it would be 100 ticks into its 1000, at 4 * 80 * 0.1 * 0.9 = 28.8.
    EXPECT_NEAR(m_creature->getJumpOffset().y, 15.0f, 1.0f);
    // Makes 450 ticks in all, past the end of the first jump. A second jump started at 200 would
    // still be running, so this also shows that it was dropped and not queued.
    m_clock->advance(150);
    g_dispatcher.poll();
    EXPECT_FALSE(m_creature->isJumping());
}

// Both Npc flags are tested on separate objects, so each answers true for its own test and false
// for the other, while the remaining kinds answer false to both.
TEST_F(CreatureBindingsTest, TheCreatureKindsAnswerTheVirtualTests)
{
    const NpcPtr tobble(new Npc);
    tobble->setTobble(true);
    const NpcPtr camera(new Npc);
    camera->setCamera(true);
    global("tobble", tobble);
    global("camera", camera);
    global("monster", MonsterPtr(new Monster));
    global("player", PlayerPtr(new Player));
    global("me", LocalPlayerPtr(new LocalPlayer));
    expectCases({
        { "tobble:isTobble()", "true" },
        { "tobble:isCamera()", "false" },
        { "camera:isTobble()", "false" },
        { "camera:isCamera()", "true" },
        { "monster:isTobble() or monster:isCamera()", "false" },
        { "player:isTobble() or player:isCamera()", "false" },
        { "me:isTobble() or me:isCamera()", "false" },
        { "monster:isMonster()", "true" },
        { "player:isPlayer() and not player:isLocalPlayer()", "true" },
        { "me:isPlayer() and me:isLocalPlayer()", "true" },
        // The create of the kinds is Creature's, giving a plain creature.
        { "Player.create():isPlayer()", "false" },
        { "Monster.create():isCreature()", "true" },
        { "rawget(Player, 'create')", "nil" },
    });
    // One nil on the right is enough: Lua fills the missing values with nil, so all five globals
    // let go of their objects.
    run("tobble, camera, monster, player, me = nil");
}

TEST_F(CreatureBindingsTest, TheLocalPlayerReportsItsStatisticsAndItsOwnLevel)
{
    makeCreatures();
    // The qualified call reaches the level kept by Creature, which the LocalPlayer's own setLevel
    // hides. Giving 57 here and 81 from the script keeps the two levels apart in the checks below.
    m_player->Creature::setLevel(57);
    // The script sets most values together, and the getters then read them in groups. In setSkill
    // the arguments are the skill, its level, its percent and its precise percent, so skill 2 must
    // answer 61, 48 and 7.25.
    run("p:setLevel(81, 42, 4.5) p:setHealth(150, 200) p:setMana(30, 90) p:setMagicLevel(12, 33, 1.5) "
        "p:setFreeCapacity(340.5) p:setTotalCapacity(400) p:setExperience(123456) p:setExpToNextLevel(789) "
        "p:setSoul(100) p:setStamina(2520) p:setSkill(2, 61, 48, 7.25) p:setKnown(true) p:setPrewalkTimeout(70) "
        "p:setComboQueueTiles(4) p:setComboQueueStates(5) p:setTenTimesDulvarPassive(true)");
    // The state is a number in C++ and a boolean to scripts, so 2 is expected to read as true.
    m_player->setGossamState(2);
    // As an unsigned 32-bit number, -1 is 4294967296 - 1, which gives the 4294967295 expected
    // below.
    m_player->setAttackSpeed(-1);
    expectCases({
        // Nearest registration wins: the statistics' level, while Creature's table gives the creature's.
        { "p:getLevel()", "81" },
        { "Creature.getLevel(p)", "57" },
        { "p:getLevelPercent()", "42" },
        { "p:getPrecisionLevelPercent()", "4.5" },
        { "p:getHealth() .. '/' .. p:getMaxHealth()", "150/200" },
        { "p:getMana() .. '/' .. p:getMaxMana()", "30/90" },
        { "p:getMagicLevel() .. ' ' .. p:getMagicLevelPercent() .. ' ' .. p:getPrecisionMagicLevelPercent()", "12 33 1.5" },
        { "p:getFreeCapacity() .. ' ' .. p:getTotalCapacity()", "340.5 400" },
        { "p:getExperience() .. ' ' .. p:getExpToNextLevel()", "123456 789" },
        { "p:getSoul() .. ' ' .. p:getStamina()", "100 2520" },
        { "p:getSkillLevel(2) .. ' ' .. p:getSkillLevelPercent(2) .. ' ' .. p:getPrecisionSkillPercent(2)", "61 48 7.25" },
        { "p:isKnown()", "true" },
        { "p:getGossamState()", "true" },
        // An unreported attack speed crosses as the 32-bit unsigned value it is on the wire.
        { "p:getAttackSpeed()", "4294967295" },
        { "p:getBonusSkill(0) .. ' ' .. p:getBonusSkill(3) .. ' ' .. p:getBonusSkill(-9)", "0 0 0" },
        { "p:getInHeaven()", "false" },
        { "p:isSoul() or p:isPremium() or p:isPartyLeader() or p:isInPvPSituation()", "false" },
        { "p:isPreWalking() or p:isAutoWalking() or p:isServerWalking()", "false" },
        { "p:getSaga() .. ' ' .. p:getVocation() .. ' ' .. p:getBlessings() .. ' ' .. p:getGroupId()", "0 0 0 1" },
        // The name is Creature's, found two class levels up.
        { "p:getName()", "" },
    });
    // These values were set by the script and are read straight from the player in C++.
    EXPECT_EQ(m_player->getPrewalkTimeout(), 70);
    EXPECT_EQ(m_player->getComboQueueTiles(), 4);
    EXPECT_EQ(m_player->getComboQueueStates(), 5);
    EXPECT_TRUE(m_player->isTenTimesDulvarPassive());
    run("p:startServerWalking()");
    expectCases({ { "p:isServerWalking()", "true" } });
    run("p:finishServerWalking()");
    expectCases({ { "p:isServerWalking()", "false" } });
}

// The skill tables hold seven entries and the inventory twenty: anything outside answers 0 and nil.
TEST_F(CreatureBindingsTest, SkillsAndSlotsOutsideTheTablesAnswerZeroAndNil)
{
    makeCreatures();
    // Each skill gets its own numbers, level 10 + skill and percent 20 + skill, and none of them
    // is 0. A read that slipped to a neighbouring entry could therefore not pass for the 0 of a
    // refused index.
    for (int skill = 0; skill < LocalPlayer::kSkillCount; ++skill)
        m_player->setSkill(skill, 10 + skill, 20 + skill, 0.5);
    // The indexes cover both edges, -1 and 7, then one past the edge, a far one, and the lowest
    // 32-bit integer.
    for (const char* index : { "-1", "7", "8", "100000", "-2147483648" }) {
        SCOPED_TRACE(index);
        const std::string i(index);
        EXPECT_EQ(eval<std::string>("tostring(p:getSkillLevel(" + i + "))"), "0");
        EXPECT_EQ(eval<std::string>("tostring(p:getSkillBaseLevel(" + i + "))"), "0");
        EXPECT_EQ(eval<std::string>("tostring(p:getSkillLevelPercent(" + i + "))"), "0");
        EXPECT_EQ(eval<std::string>("tostring(p:getPrecisionSkillPercent(" + i + "))"), "0");
    }
    expectCases({ { "p:getSkillLevel(0) .. ' ' .. p:getSkillLevel(6)", "10 16" } });

    const ItemPtr item = Item::create(100);
    // The item is also a script global, so the slot can be compared with it by identity and it can
    // be passed to the setter again further down.
    global("item", item);
    // 19 is the last of the twenty slots, and the check of slot 20 below is the first one past
    // them.
    run("p:setInventoryItem(19, item)");
    EXPECT_EQ(m_player->getInventoryItem(19), item);
    expectCases({
        { "p:getInventoryItem(19) == item", "true" },
        { "p:getInventoryItem(1)", "nil" },
        { "p:getInventoryItem(20)", "nil" },
        { "p:getInventoryItem(-1)", "nil" },
    });
    // Passing nil empties the slot, which then answers like one that was never filled.
    run("p:setInventoryItem(19, nil)");
    expectCases({ { "p:getInventoryItem(19)", "nil" } });

    // Setting outside the tables is refused by the player itself.
    LogCapture log;
    // Both calls use the first index past their table. The script goes on without an error: the
    // refusal shows only in the captured log, and skill 6, the last valid one, keeps its 10 + 6 =
    // 16.
    run("p:setSkill(7, 99, 99, 99) p:setInventoryItem(20, item)");
    EXPECT_EQ(m_player->getSkillLevel(6), 16);
    EXPECT_FALSE(log.text().empty());
    run("item = nil");
}

TEST_F(CreatureBindingsTest, BlindnessIsAnnouncedEvenWhenItDoesNotChange)
{
    makeCreatures();
    run("blinds = {} function p:onBlindChange(blinded) blinds[#blinds + 1] = tostring(blinded) end");
    // The first call sets the value the player already has, and it must still reach the handler.
    // Comparing with the old value before announcing would lose the first "false" from the list.
    run("p:setBlinded(false) p:setBlinded(true)");
    EXPECT_TRUE(m_player->isBlinded());
    run("p:setBlinded(false)");
    // True once the player has gone from blinded to not blinded, a change made by the call just
    // above.
    EXPECT_TRUE(m_player->wasUnblinded());
    EXPECT_EQ(eval<std::string>("table.concat(blinds, ' ')"), "false true false");
}

// The clock is never advanced here, so the lock of 1000 ticks cannot run out before it is checked.
TEST_F(CreatureBindingsTest, WalkingIsLockedAndUnlocked)
{
    makeCreatures();
    // Sight is judged from the player's own position, so the expected answers below depend on this
    // one: another floor is out of sight, one tile diagonally is in sight, and 100 tiles to the
    // side is not.
    m_player->setPosition(Position(100, 100, 7));
    run("p:lockWalk(1000)");
    EXPECT_GT(m_player->getWalkLockExpiration(), 0);
    expectCases({ { "p:canWalk(1, false)", "false" } });
    run("p:unlockWalk()");
    // Unlocking sets the expiration back to exactly 0, so 0 stands for "no lock" and a positive
    // value for a lock that was set.
    EXPECT_EQ(m_player->getWalkLockExpiration(), 0);
    expectCases({ { "p:hasSight({x = 100, y = 100, z = 6})", "false" }, { "p:hasSight({x = 101, y = 99, z = 7})", "true" },
        { "p:hasSight({x = 200, y = 100, z = 7})", "false" } });
    // No automatic walk was started, so this checks that stopping without one raises no error and
    // leaves the flag false.
    run("p:stopAutoWalk()");
    expectCases({ { "p:isAutoWalking()", "false" } });
}

// Health is kept with the player's statistics: a plain creature reached through the LocalPlayer
// table reports none, and its own chain holds no such name.
TEST_F(CreatureBindingsTest, TheHealthOfAPlainCreatureIsReadOnlyThroughTheLocalPlayerTable)
{
    makeCreatures();
    expectCases({
        { "LocalPlayer.getHealth(c)", "-1" },
        { "LocalPlayer.getMaxHealth(c)", "-1" },
        { "c.getHealth", "nil" },
    });
    // The name is missing from the creature's chain, so Lua itself fails on calling nil and no
    // binding is reached. That is why the expected text is Lua's and not that of the nil receiver.
    EXPECT_NE(failure("c:getHealth()").find("attempt to call"), std::string::npos);
}

// Decision of the receivers: an object of an unrelated class is refused as nil, a value that is
// no object at all as a cast.
TEST_F(CreatureBindingsTest, ReceiversOfOtherClassesAndNonObjectsAreRefused)
{
    makeCreatures();
    // A tile and an item are valid objects, but neither is a creature. With them the table below
    // can tell a wrong class, reported as nil, from a plain Lua value, reported as a failed cast.
    global("tile", TilePtr(new Tile(Position(100, 100, 7))));
    global("item", Item::create(100));
    expectRefusals({
        { "Creature.getName(nil)", kNilObject },
        { "Creature.getName()", kNilObject },
        { "Creature.getName(tile)", kNilObject },
        { "Creature.getName(item)", kNilObject },
        { "Creature.getStepProgress(item)", kNilObject },
        { "LocalPlayer.getMana(c)", kNilObject },
        { "LocalPlayer.getSkillLevel(c, 1)", kNilObject },
        { "LocalPlayer.getHealth(item)", kNilObject },
        { "LocalPlayer.getRankedCrown(tile)", kNilObject },
        { "Creature.getName(5)", "attempt to cast a 'number' lua value to" },
        { "Creature.getName('c')", "attempt to cast a 'string' lua value to" },
        { "Creature.getSupport({})", "attempt to cast a 'table' lua value to" },
        { "LocalPlayer.getLevel(true)", "attempt to cast a 'boolean' lua value to" },
        { "c:setOutfitColor('not a colour', 0)", "attempt to cast" },
    });
    // A cast error names the receiver the binding takes: a creature for the bindings of the
    // LocalPlayer table that serve any creature.
    const struct {
        // The snippet passes the number 5 as receiver, which always ends in a cast error, whose
        // text carries the type name.
        const char* code;
        // Only part of the name in the error, matched by search, so any further text around the
        // class name does not matter.
        const char* type;
    } castTypes[] = {
        { "LocalPlayer.getHealth(5)", "Creature" },
        { "LocalPlayer.getHealthBarSkin(5)", "Creature" },
        { "LocalPlayer.getMana(5)", "LocalPlayer" },
        { "Creature.getStepProgress(5)", "Creature" },
    };
    for (const auto& c : castTypes) {
        SCOPED_TRACE(c.code);
        const std::string error = failure(c.code);
        const size_t to = error.find("lua value to '");
        // Fatal, because the positions below are counted from this match and would be meaningless
        // without it.
        ASSERT_NE(to, std::string::npos) << error;
        // The searched text is 14 characters long, so the type name starts at to + 14 and runs up
        // to the next quote. With to = 30 it starts at 44, and a closing quote at 52 gives a
        // length of 52 - 30 - 14 = 8.
        const std::string type = error.substr(to + 14, error.find('\'', to + 14) - to - 14);
        EXPECT_NE(type.find(c.type), std::string::npos) << type;
        // A binding that serves any creature must not name the narrower LocalPlayer, so for those
        // rows its absence is checked as well.
        if (std::string(c.type) == "Creature") {
            EXPECT_EQ(type.find("LocalPlayer"), std::string::npos) << type;
        }
    }
    // The derived kinds are served by the Creature bindings they inherit.
    expectCases({ { "Creature.getName(p)", "" }, { "LocalPlayer.getHealth(p)", "-1" } });
    // Clears both script globals, the second through the nil that Lua supplies for the missing
    // value.
    run("tile, item = nil");
}

} // namespace
