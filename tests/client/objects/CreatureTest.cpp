/*
 * Checks a creature's state, timers and script callbacks without needing its pictures to load. The
 * fixture exposes the creature classes to Lua and installs a fake map; a test makes a creature,
 * has chosen callbacks watched, changes the creature and compares the lines the callbacks wrote
 * with the expected ones. Time stands still until a test advances the manual clock and polls the
 * dispatcher, which is how fades, squares, blinks and deferred disappearances are stepped through.
 * The map pointer is static and the session is shared, so both have to be set to suit each test.
 */
#include "client/objects/Creature.h"

#include "framework/core/EventDispatcher.h"
#include "framework/luaengine/LuaInterface.h"
#include "framework/luaengine/luabinder/luabinder.h"
#include "framework/luaengine/luavaluecasts.h"

#include "client/things/ThingDrawFixture.h"
#include "client/objects/FakeCreatureMap.h"
#include "client/objects/LocalPlayer.h"
#include "client/objects/Monster.h"
#include "client/objects/Npc.h"
#include "client/objects/Player.h"

#include "support/DispatcherScope.h"
#include "support/LogCapture.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace embr::test;

namespace {

// The movement operations are the walking code's; here they only leave a line each.
class RecordingMonster : public Monster {
public:
    // Both pointers are borrowed: the vector and the flag must outlive the creature, which may be
    // destroyed late, by a dispatcher event or a script collection. The flag may be null when a
    // test does not care about the end of the object.
    explicit RecordingMonster(std::vector<std::string>* moves, bool* destroyed = nullptr)
        : m_moves(moves)
        , m_destroyed(destroyed)
    {
    }
    ~RecordingMonster() override
    {
        if (m_destroyed)
            *m_destroyed = true;
    }

    // The base version is not called, so no walk really starts. A test sees that a movement was
    // asked for, and with which squares, but not its effects.
    void walk(const Position& oldPos, const Position& newPos) override
    {
        m_moves->push_back("walk " + oldPos.toString() + " " + newPos.toString());
    }
    void dash(const Position& oldPos, const Position& newPos) override
    {
        m_moves->push_back("dash " + oldPos.toString() + " " + newPos.toString());
    }
    void stopWalk() override { m_moves->push_back("stopWalk"); }

private:
    std::vector<std::string>* m_moves;
    bool* m_destroyed;
};

// Every watched callback appends a line to the global "calls": its name, then its arguments,
// positions as (x,y,z), outfits by type, the invalid position as nil.
class CreatureTest : public ThingDrawFixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ThingDrawFixture::SetUp());
        // Creature is exposed after Thing, and each further class after the one it derives from,
        // so that the base is known when a class is tied to it. RecordingMonster needs its own
        // entry because its objects are handed to scripts too.
        g_lua.exposeClass<Thing, LuaObject>();
        g_lua.exposeClass<Creature, Thing>();
        g_lua.exposeClass<Player, Creature>();
        g_lua.exposeClass<Monster, Creature>();
        g_lua.exposeClass<Npc, Creature>();
        g_lua.exposeClass<RecordingMonster, Monster>();
        g_lua.exposeClass<LocalPlayer, Player>();
        // The arguments are counted with select('#', ...) because a nil would cut short a loop
        // over a table; that is how "onPositionChange (10,10,7) nil" keeps its last word. The
        // extra brackets around select(i, ...) cut its results down to the one argument wanted.
        run("calls = {} "
            "local function text(v) "
            "  if type(v) == 'table' then "
            "    if v.x ~= nil then return '(' .. v.x .. ',' .. v.y .. ',' .. v.z .. ')' end "
            "    return 'outfit ' .. tostring(v.type) "
            "  end "
            "  return tostring(v) "
            "end "
            "function watch(c, ...) "
            "  for _, name in ipairs({ ... }) do "
            "    c[name] = function(self, ...) "
            "      local line = name "
            "      for i = 1, select('#', ...) do line = line .. ' ' .. text((select(i, ...))) end "
            "      calls[#calls + 1] = line "
            "    end "
            "  end "
            "end");
        Creature::setMapAccess(&m_map);
    }

    void TearDown() override
    {
        // The static pointer leads to a member of this fixture, so it is taken back before the
        // fixture is gone.
        Creature::setMapAccess(nullptr);
        ThingDrawFixture::TearDown();
    }

    // Watches the given callbacks of the creature.
    void watch(const CreaturePtr& creature, const std::vector<std::string>& names)
    {
        // A script given as text cannot name a C++ object, so the creature goes through a global.
        // That global refers to the creature last watched until another replaces it, which is why
        // the tests that wait for a destruction do not watch theirs.
        g_lua.pushValues(creature);
        g_lua.setGlobal("watched");
        // Each name brings its own leading comma, so two names make the call watch(watched,
        // 'onWalk', 'onAppear').
        std::string list;
        for (const std::string& name : names)
            list += ", '" + name + "'";
        run("watch(watched" + list + ")");
    }
    static void watchAll(const CreaturePtr& creature, CreatureTest& test)
    {
        // An expected list of calls speaks for these names alone: a callback missing here is
        // raised unnoticed, so a new one must be added before a test can claim silence about it.
        test.watch(creature,
            { "onPositionChange", "onAppear", "onWalk", "onDisappear", "onDeath", "onHealthPercentChange", "onOutfitChange",
                "onSpeedChange", "onIconChange", "onHealthBarSkinChange", "onCrownSkinChange", "onHideStaticSquare", "onBarrierChange" });
    }

    // Taking the calls also empties the list, so each use sees what was raised since the one
    // before.
    static std::vector<std::string> takeCalls()
    {
        g_lua.getGlobal("calls");
        auto calls = g_lua.popAs<std::vector<std::string>>();
        // An assignment is a statement and not an expression in Lua, so it is wrapped in a
        // function that is called on the spot. The line after it clears the whole stack, so a
        // caller must keep nothing of its own there.
        g_lua.evalExpression("(function() calls = {} end)()");
        g_lua.pop(g_lua.stackSize());
        return calls;
    }

    // The clock jumps in one go and is followed by a single poll. To look at the single steps of a
    // repeating event, a test calls this once per step.
    void passTime(int millis)
    {
        m_clock.advance(millis);
        g_dispatcher.poll();
    }

    // Blended channels are computed as fractions and need not hit a value like 0.6 exactly, hence
    // the tolerance; colours that are set outright are compared with EXPECT_EQ instead.
    static void expectColor(const Color& actual, const Color& expected)
    {
        EXPECT_NEAR(actual.r(), expected.r(), 1e-4);
        EXPECT_NEAR(actual.g(), expected.g(), 1e-4);
        EXPECT_NEAR(actual.b(), expected.b(), 1e-4);
        EXPECT_NEAR(actual.a(), expected.a(), 1e-4);
    }

    DispatcherScope m_dispatcher;
    ManualClock m_clock;
    FakeCreatureMap m_map;
};

TEST_F(CreatureTest, StartsWithItsDefaults)
{
    const CreaturePtr creature(new Monster);
    EXPECT_EQ(creature->getId(), 0u);
    EXPECT_EQ(creature->getHealthPercent(), 100);
    EXPECT_FALSE(creature->isDead());
    EXPECT_EQ(creature->getDirection(), Kzn::South);
    EXPECT_EQ(creature->getSpeed(), 200);
    EXPECT_EQ(creature->getLight().intensity, 0);
    EXPECT_EQ(creature->getLight().color, 215);
    EXPECT_DOUBLE_EQ(creature->getSpeedCoefA(), -1);
    EXPECT_TRUE(creature->isRemoved());
    EXPECT_TRUE(creature->isShowingShield());
    EXPECT_FALSE(creature->isShieldBlinking());
    EXPECT_FALSE(creature->hasTimedSquare());
    EXPECT_FALSE(creature->hasStaticSquare());
    EXPECT_FALSE(creature->isWalking());
    EXPECT_EQ(creature->getLevelTextFontName(), "creature-name-font-red");
    EXPECT_EQ(creature->getInformationColor(), Color());
    EXPECT_EQ(creature->getOutfitColor(), Color());
    EXPECT_TRUE(creature->isCreature());
    EXPECT_FALSE(creature->getBossBarColor());
    // The colour is checked here only for being zero or not, so any other non-zero value would
    // pass as well.
    creature->setBossBarColor(3);
    EXPECT_TRUE(creature->getBossBarColor());
}

TEST_F(CreatureTest, EachKindAnswersItsOwnQuestionsAndOnlyNpcsKeepTheCompanionAndCameraFlags)
{
    struct Case {
        const char* name;
        std::function<CreaturePtr()> make;
        bool player, monster, npc;
    };
    const Case cases[] = {
        { "player", [] { return CreaturePtr(new Player); }, true, false, false },
        { "monster", [] { return CreaturePtr(new Monster); }, false, true, false },
        { "npc", [] { return CreaturePtr(new Npc); }, false, false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CreaturePtr creature = c.make();
        EXPECT_TRUE(creature->isCreature());
        EXPECT_EQ(creature->isPlayer(), c.player);
        EXPECT_EQ(creature->isMonster(), c.monster);
        EXPECT_EQ(creature->isNpc(), c.npc);
        EXPECT_FALSE(creature->isLocalPlayer());
        EXPECT_FALSE(creature->isItem());
        EXPECT_FALSE(creature->isTobble());
        EXPECT_FALSE(creature->isCamera());
        // The setter can be called on every kind through the base class; a player and a monster
        // accept the call and go on answering false.
        creature->setTobble(true);
        EXPECT_EQ(creature->isTobble(), c.npc);
        // The two flags are separate: an npc that has just been given the first one must not
        // answer for the second.
        EXPECT_FALSE(creature->isCamera());
        creature->setCamera(true);
        EXPECT_EQ(creature->isCamera(), c.npc);
        creature->setTobble(false);
        EXPECT_FALSE(creature->isTobble());
    }
    // A local player counts as a player too, whereas the plain player in the table above must not
    // count as local.
    const CreaturePtr own(new LocalPlayer);
    EXPECT_TRUE(own->isPlayer());
    EXPECT_TRUE(own->isLocalPlayer());
}

TEST_F(CreatureTest, SettersRaiseTheirCallbacksWithNewAndOldValues)
{
    struct Case {
        const char* name;
        std::function<void(Creature&)> change;
        std::vector<std::string> calls;
    };
    Outfit outfit;
    outfit.setId(130);
    // Where a callback carries two values, the new one comes first. Health 0 raises two callbacks,
    // the change before the death. The barrier reports even when its value stays the same, so "0
    // 0" is expected, and an invalid old position arrives as nil.
    const Case cases[] = {
        { "health", [](Creature& c) { c.setHealthPercent(50); }, { "onHealthPercentChange 50 100" } },
        { "death", [](Creature& c) { c.setHealthPercent(0); }, { "onHealthPercentChange 0 100", "onDeath" } },
        { "outfit", [&](Creature& c) { c.setOutfit(outfit, false); }, { "onOutfitChange outfit 130 outfit 128" } },
        { "speed", [](Creature& c) { c.setSpeed(320); }, { "onSpeedChange 320 200" } },
        { "icon", [](Creature& c) { c.setIcon(3); }, { "onIconChange 3" } },
        { "health bar skin", [](Creature& c) { c.setHealthBarSkin(2); }, { "onHealthBarSkinChange 2" } },
        { "crown", [](Creature& c) { c.setRankedCrown(4); }, { "onCrownSkinChange 4" } },
        { "static square", [](Creature& c) { c.hideStaticSquare(); }, { "onHideStaticSquare" } },
        { "barrier", [](Creature& c) { c.setBarrier(40); }, { "onBarrierChange 40 0" } },
        { "barrier unchanged", [](Creature& c) { c.setBarrier(0); }, { "onBarrierChange 0 0" } },
        { "position", [](Creature& c) { c.setPosition(Position(100, 200, 7)); }, { "onPositionChange (100,200,7) nil" } },
        { "skull, emblem and other bytes",
            [](Creature& c) {
                // None of these four raises a watched callback, so the expected list is empty.
                c.setSkull(1);
                c.setShield(2);
                c.setEmblem(3);
                c.setPvpRankType(4);
            },
            {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new creature for each case keeps the old values at their defaults: health 100, speed
        // 200 and outfit 128. With a shared one the expected lines would depend on the order of
        // the table.
        const CreaturePtr creature(new Monster);
        watchAll(creature, *this);
        c.change(*creature);
        EXPECT_EQ(takeCalls(), c.calls);
    }
}

TEST_F(CreatureTest, SettersStoreWhatTheyAreGiven)
{
    const CreaturePtr creature(new Monster);
    creature->setBarrier(40);
    // Setting the same value twice must leave it as it is; the percentage is stored and not added
    // up to 80.
    creature->setBarrier(40);
    EXPECT_EQ(creature->getBarrierPercent(), 40);
    creature->setIcon(3);
    creature->setRankedCrown(4);
    creature->setHealthBarSkin(2);
    EXPECT_EQ(creature->getIcon(), 3);
    EXPECT_EQ(creature->getRankedCrown(), 4);
    EXPECT_EQ(creature->getHealthBarSkin(), 2);
    creature->setSpeed(320);
    EXPECT_EQ(creature->getSpeed(), 320);
    creature->showStaticSquare(Color(10, 20, 30));
    EXPECT_TRUE(creature->hasStaticSquare());
    EXPECT_EQ(creature->getStaticSquareColor(), Color(10, 20, 30));
    creature->hideStaticSquare();
    EXPECT_FALSE(creature->hasStaticSquare());

    Outfit outfit;
    outfit.setId(131);
    creature->setOutfit(outfit, false);
    EXPECT_EQ(creature->getOutfit().getId(), 131);
    EXPECT_FALSE(creature->hasOutfitAnimationRestart());
    // The outfit is the same as before, yet the request to restart the animation is still taken
    // and the walk phase stands at 0.
    creature->setOutfit(outfit, true);
    EXPECT_TRUE(creature->hasOutfitAnimationRestart());
    EXPECT_EQ(creature->getWalkAnimationPhase(), 0);
}

TEST_F(CreatureTest, HealthPercentChoosesTheInformationColourByItsBand)
{
    struct Case {
        int percent;
        Color color;
    };
    // Each band is tested at both of its ends: 93 to 100, 61 to 92, 31 to 60, 9 to 30, 4 to 8 and
    // 0 to 3. A limit moved by one therefore fails a case; 92, for example, would take the colour
    // of 93.
    const Case cases[] = {
        { 100, Color(0, 188, 0) },
        { 93, Color(0, 188, 0) },
        { 92, Color(80, 161, 80) },
        { 61, Color(80, 161, 80) },
        { 60, Color(161, 161, 0) },
        { 31, Color(161, 161, 0) },
        { 30, Color(191, 10, 10) },
        { 9, Color(191, 10, 10) },
        { 8, Color(145, 15, 15) },
        { 4, Color(145, 15, 15) },
        { 3, Color(133, 12, 12) },
        { 0, Color(133, 12, 12) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percent);
        const CreaturePtr creature(new Monster);
        creature->setHealthPercent(uint8_t(c.percent));
        EXPECT_EQ(creature->getInformationColor(), c.color);
        EXPECT_EQ(creature->getHealthPercent(), c.percent);
        // The lowest band has one colour from 3 down to 0, but only 0 counts as dead, so the
        // colour cannot be used to tell a dead creature.
        EXPECT_EQ(creature->isDead(), c.percent == 0);
    }
}

TEST_F(CreatureTest, AMonstersLevelTextTakesTheFontOfItsDistanceToThePlayersLevel)
{
    struct Case {
        const char* name;
        int ownLevel; // -1: no local player
        int level;
        const char* font;
    };
    // Both the ratio and the distance count. For a player of level 60, level 84 is 24 above but
    // only 1.4 times as high and stays green, while 90, at one and a half times, is yellow and
    // 120, at twice, is red. For a player of level 10, level 30 is three times as high but only 20
    // above, so it is yellow; 31 is 21 above and turns red. Without a player, 5, 15 and 25 give
    // the three fonts in turn.
    const Case cases[] = {
        { "no player, low", -1, 5, "creature-name-font-green" },
        { "no player, above 10", -1, 15, "creature-name-font-yellow" },
        { "no player, above 20", -1, 25, "creature-name-font-red" },
        { "twice the player", 60, 120, "creature-name-font-red" },
        { "1.8 times the player", 60, 108, "creature-name-font-yellow" },
        { "one and a half times", 60, 90, "creature-name-font-yellow" },
        { "1.4 times the player", 60, 84, "creature-name-font-green" },
        { "just 10 above", 60, 70, "creature-name-font-green" },
        { "below the player", 60, 30, "creature-name-font-green" },
        { "low player, 21 above", 10, 31, "creature-name-font-red" },
        { "low player, 20 above", 10, 30, "creature-name-font-yellow" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.ownLevel >= 0) {
            // Other creatures compare with the level of the player's statistics.
            const LocalPlayerPtr own(new LocalPlayer);
            own->setLevel(c.ownLevel, 0, 0);
            FakeSession::session().localPlayer = own;
        } else {
            // The session outlives the single case, so a player left from an earlier one has to be
            // removed for the cases without a player.
            FakeSession::session().localPlayer = nullptr;
        }
        const CreaturePtr monster(new Monster);
        monster->setLevel(uint16_t(c.level));
        EXPECT_EQ(monster->getLevel(), c.level);
        EXPECT_EQ(monster->getLevelTextFontName(), c.font);
        EXPECT_EQ(monster->getLevelText().getText(), "[" + std::to_string(c.level) + "]");
    }
}

TEST_F(CreatureTest, OnlyMonstersWithALevelAndNoHiddenLevelShowALevelText)
{
    const CreaturePtr monster(new Monster);
    monster->setLevel(50);
    ASSERT_EQ(monster->getLevelText().getText(), "[50]");
    // Level 0 empties the text and does not show "[0]"; the number itself is stored all the same.
    monster->setLevel(0);
    EXPECT_EQ(monster->getLevelText().getText(), "");
    EXPECT_EQ(monster->getLevel(), 0);

    const CreaturePtr hidden(new Monster);
    EXPECT_FALSE(hidden->isHideLevel());
    hidden->setLevel(50);
    hidden->setHideLevel(true);
    // The flag is honoured when the level is set: 60 is stored, but the text that 50 had brought
    // is gone. What the text is between the two calls is not checked.
    hidden->setLevel(60);
    EXPECT_EQ(hidden->getLevelText().getText(), "");
    EXPECT_EQ(hidden->getLevel(), 60);

    // Other kinds keep the number too but get no text, and even a level as high as 500 leaves
    // their font at the default they were made with.
    for (const CreaturePtr& other : { CreaturePtr(new Player), CreaturePtr(new Npc) }) {
        other->setLevel(500);
        EXPECT_EQ(other->getLevel(), 500);
        EXPECT_EQ(other->getLevelText().getText(), "");
        EXPECT_EQ(other->getLevelTextFontName(), "creature-name-font-red");
    }
}

TEST_F(CreatureTest, TestDummiesShowTheirStatisticsInTheirNameText)
{
    struct Case {
        const char* kind;
        std::string given;
        std::string name;
        std::string nameText;
    };
    // This is the text of a dummy whose name brings none of its own, with the counters still at
    // zero.
    const std::string stats = "Last Hit: 0\nDPS: 0\nTotal: 0";
    // One bar splits the given name into name and text. With two bars nothing is split: the name
    // stays whole and the statistics are shown. The start of the name decides, so "Dummy
    // Monsters|x" is split as well, and each kind knows its own start alone. For a player a number
    // at the end goes, so "Dummy Player7" becomes "Dummy Player", but the 9 of "Hit 9" belongs to
    // the text and stays. Any other name is taken as it is, bar or digits included.
    const Case cases[] = {
        { "monster", "Dummy Monster|Hits: 5", "Dummy Monster", "Hits: 5" },
        { "monster", "Dummy Monster", "Dummy Monster", stats },
        { "monster", "Dummy Monster|a|b", "Dummy Monster|a|b", stats },
        { "monster", "Dummy Monsters|x", "Dummy Monsters", "x" },
        { "monster", "Rat|x", "Rat|x", "Rat|x" },
        { "monster", "Dummy Player|x", "Dummy Player|x", "Dummy Player|x" },
        { "player", "Dummy Player7", "Dummy Player", stats },
        { "player", "Dummy Player|DPS: 3", "Dummy Player", "DPS: 3" },
        { "player", "Dummy Player|Hit 9", "Dummy Player", "Hit 9" },
        { "player", "Dummy Player|x|y", "Dummy Player|x|y", stats },
        { "player", "Dummy Monster|x", "Dummy Monster|x", "Dummy Monster|x" },
        { "player", "Knight 2", "Knight 2", "Knight 2" },
        { "npc", "Dummy Monster|x", "Dummy Monster|x", "Dummy Monster|x" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        const std::string kind = c.kind;
        // The branches make pointers to three different classes, which have no common type by
        // themselves, so each is cast to the base.
        const CreaturePtr creature(kind == "monster" ? static_cast<Creature*>(new Monster)
                : kind == "player"                   ? static_cast<Creature*>(new Player)
                                                     : static_cast<Creature*>(new Npc));
        creature->setName(c.given);
        EXPECT_EQ(creature->getName(), c.name);
        EXPECT_EQ(creature->getNameText().getText(), c.nameText);
    }
}

TEST_F(CreatureTest, AnInvalidDirectionIsRefusedAndLogged)
{
    const CreaturePtr creature(new Monster);
    for (Kzn::Direction direction :
        { Kzn::North, Kzn::East, Kzn::South, Kzn::West, Kzn::NorthEast, Kzn::SouthEast, Kzn::SouthWest, Kzn::NorthWest }) {
        creature->setDirection(direction);
        EXPECT_EQ(creature->getDirection(), direction);
    }
    // East is neither the last direction of the loop nor the default South, so still finding it
    // shows that the refused call changed nothing, rather than falling back to a default.
    creature->setDirection(Kzn::East);
    LogCapture log;
    creature->setDirection(Kzn::InvalidDirection);
    EXPECT_EQ(creature->getDirection(), Kzn::East);
    EXPECT_TRUE(log.contains("Creature::setDirection")) << log.text();
    // A number outside the enumeration, as a cast can produce, must be refused just like the named
    // invalid direction.
    creature->setDirection(static_cast<Kzn::Direction>(200));
    EXPECT_EQ(creature->getDirection(), Kzn::East);
}

TEST_F(CreatureTest, OutfitColourFadesInStepsOfAHundredMillisecondsUntilTheDuration)
{
    const CreaturePtr creature(new Monster);
    const Color red(1.0f, 0.0f, 0.0f, 1.0f);
    // With a duration of 0, or a negative one as in the next call, there is no fade: the colour is
    // there at once without a poll.
    creature->setOutfitColor(red, 0);
    EXPECT_EQ(creature->getOutfitColor(), red);
    creature->setOutfitColor(Color(), -5);
    EXPECT_EQ(creature->getOutfitColor(), Color());

    // Red is reached from white. After 100 of 250 ms the share is 0.4, which leaves green and blue
    // at 1 - 0.4 = 0.6; after 200 ms it is 0.8 and leaves 0.2. The next step falls at 300 ms, past
    // the duration, and sets the target exactly.
    creature->setOutfitColor(red, 250);
    expectColor(creature->getOutfitColor(), Color());
    passTime(99);
    // At 99 ms the colour has not moved at all: it changes in steps and not with every poll.
    expectColor(creature->getOutfitColor(), Color());
    passTime(1);
    expectColor(creature->getOutfitColor(), Color(1.0f, 0.6f, 0.6f, 1.0f));
    passTime(100);
    expectColor(creature->getOutfitColor(), Color(1.0f, 0.2f, 0.2f, 1.0f));
    passTime(100);
    EXPECT_EQ(creature->getOutfitColor(), red);
    // Nothing is left to run once the target is reached.
    creature->setOutfitColor(Color(0.0f, 0.0f, 1.0f, 1.0f), 0);
    passTime(1000);
    EXPECT_EQ(creature->getOutfitColor(), Color(0.0f, 0.0f, 1.0f, 1.0f));
}

TEST_F(CreatureTest, ANewOutfitColourCancelsTheRunningFade)
{
    const CreaturePtr creature(new Monster);
    const Color blue(0.0f, 0.0f, 1.0f, 1.0f);
    creature->setOutfitColor(Color(1.0f, 0.0f, 0.0f, 1.0f), 1000);
    passTime(100);
    // The first fade still has 900 ms to go. If its next step were left in the dispatcher, it
    // would paint over the blue during the second that follows.
    creature->setOutfitColor(blue, 0);
    passTime(1000);
    EXPECT_EQ(creature->getOutfitColor(), blue);

    // A second fade starts from where the first one had got to.
    creature->setOutfitColor(Color(), 1000);
    passTime(500);
    // The colour is read and not worked out, because the test needs just the starting point of the
    // next fade, whatever the first one had made of it.
    const Color halfway = creature->getOutfitColor();
    creature->setOutfitColor(Color(0.0f, 0.0f, 0.0f, 1.0f), 100);
    // The new fade shows its starting colour before any time has passed, so there is no jump at
    // the change from one fade to the other.
    expectColor(creature->getOutfitColor(), halfway);
    passTime(100);
    expectColor(creature->getOutfitColor(), Color(0.0f, 0.0f, 0.0f, 1.0f));
}

TEST_F(CreatureTest, ATimedSquareHidesASecondAfterTheFirstCallEvenWhenCalledAgain)
{
    const CreaturePtr creature(new Monster);
    creature->addTimedSquare(215);
    EXPECT_TRUE(creature->hasTimedSquare());
    EXPECT_EQ(creature->getTimedSquareColor(), Color::from8bit(215));
    passTime(600);
    // The second call changes the colour but not the end. 600 and 399 ms make 999 since the first
    // call, with the square still there; the next millisecond completes the second and hides it.
    creature->addTimedSquare(5);
    EXPECT_EQ(creature->getTimedSquareColor(), Color::from8bit(5));
    passTime(399);
    EXPECT_TRUE(creature->hasTimedSquare());
    passTime(1);
    EXPECT_FALSE(creature->hasTimedSquare());
    // This reaches 1600 ms, when a timer started by the second call would have run out. The square
    // simply stays hidden.
    passTime(600);
    EXPECT_FALSE(creature->hasTimedSquare());
}

TEST_F(CreatureTest, TheShieldBlinksByItsModeWhileItsShieldByteIsSet)
{
    struct Step {
        bool showShield;
        bool phase;
        bool running;
    };
    struct Case {
        const char* mode;
        std::vector<Step> every500ms;
    };
    // The first entry is the state at 500 ms, each later one 500 ms further on. In mode "true" the
    // shield itself goes off and on while the phase stays false. With a file name the shield stays
    // visible and the phase flips, so the two pictures can take turns. In mode "false" nothing
    // runs.
    const Case cases[] = {
        { "true", { { false, false, true }, { true, false, true }, { false, false, true } } },
        { "/images/game/shields/blink", { { true, true, true }, { true, false, true }, { true, true, true } } },
        { "false", { { true, false, false }, { true, false, false } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const CreaturePtr creature(new Monster);
        creature->setShield(3);
        // The shield's own picture is left empty, since only the timing and the flags are looked
        // at here.
        creature->setShieldTexture("", c.mode);
        EXPECT_EQ(creature->getShieldBlinkMode(), c.mode);
        EXPECT_TRUE(creature->isShowingShield());
        // The mode is a C string, and comparing it with a literal directly would compare
        // addresses, so it is turned into a string first.
        EXPECT_EQ(creature->isShieldBlinking(), std::string(c.mode) != "false");
        passTime(499);
        EXPECT_TRUE(creature->isShowingShield());
        EXPECT_FALSE(creature->getShieldBlinkPhase());
        passTime(1);
        for (const Step& step : c.every500ms) {
            EXPECT_EQ(creature->isShowingShield(), step.showShield);
            EXPECT_EQ(creature->getShieldBlinkPhase(), step.phase);
            EXPECT_EQ(creature->isShieldBlinking(), step.running);
            passTime(500);
        }
        // A zero byte does not stop the blink by itself; the next tick notices it and schedules no
        // other, hence the 500 ms before the check.
        creature->setShield(0);
        passTime(500);
        EXPECT_FALSE(creature->isShieldBlinking());
        // The blink may stop with the shield on or off, depending on the mode and the tick it had
        // reached. The state is therefore taken as found and only has to stay the same over three
        // more intervals.
        const bool shown = creature->isShowingShield();
        passTime(1500);
        EXPECT_EQ(creature->isShowingShield(), shown);
    }
}

TEST_F(CreatureTest, TheShieldBlinkStopsOnFalseAndIsNotStartedTwice)
{
    const CreaturePtr creature(new Monster);
    creature->setShield(1);
    creature->setShieldTexture("", "true");
    passTime(500);
    EXPECT_FALSE(creature->isShowingShield());
    // A second start while running schedules no second blink: the shield flips once per 500 ms.
    creature->setShieldTexture("", "/images/other");
    // The new mode shows the shield at once, although the old one had just hidden it; from here on
    // the ticks flip the phase and not the shield.
    EXPECT_TRUE(creature->isShowingShield());
    passTime(500);
    EXPECT_TRUE(creature->isShowingShield());
    // With two blinks running, the phase would flip twice within these 500 ms and be back at
    // false.
    EXPECT_TRUE(creature->getShieldBlinkPhase());
    passTime(500);
    EXPECT_FALSE(creature->getShieldBlinkPhase());

    // Changing the mode ends a running blink as well, even though the shield byte is still 1.
    creature->setShieldTexture("", "false");
    passTime(500);
    EXPECT_TRUE(creature->isShowingShield());
    EXPECT_FALSE(creature->isShieldBlinking());
    passTime(500);
    EXPECT_FALSE(creature->getShieldBlinkPhase());
}

TEST_F(CreatureTest, AShieldBlinkKeepsACreatureThatLeftTheMapAliveWhileItsShieldByteIsSet)
{
    std::vector<std::string> moves;
    bool destroyed = false;
    Creature* raw = nullptr;
    {
        const CreaturePtr creature(new RecordingMonster(&moves, &destroyed));
        // A plain pointer, because a counted one would itself keep the creature alive and hide
        // what is tested. It may be used only as long as the blink holds the creature.
        raw = creature.get();
        creature->setShield(2);
        creature->setShieldTexture("", "true");
    }
    // Nobody but the blink's own event refers to the creature any more, and each tick hands it on
    // to the next for as long as the byte is set.
    passTime(5000);
    EXPECT_FALSE(destroyed);
    raw->setShield(0);
    // The next tick sees the zero byte, schedules nothing and lets go of the last reference, after
    // which the plain pointer must not be touched.
    passTime(500);
    EXPECT_TRUE(destroyed);
}

TEST_F(CreatureTest, ATextureEffectWhosePictureIsMissingIsLoggedAndLeavesNoEffect)
{
    const CreaturePtr creature(new Monster);
    creature->setId(7);
    m_map.creatures[7] = creature;
    // Id 0 needs no picture and just sets the light. This gives the creature a light of its own,
    // by which the failed call below can be told from one that resets it.
    creature->setTextureEffect(0, 0, Light { 3, 100 });
    EXPECT_EQ(creature->getTextureEffectLight().intensity, 3);
    EXPECT_EQ(creature->getTextureEffectLight().color, 100);

    LogCapture log;
    creature->setTextureEffect(12, 1000, Light { 5, 20 });
    EXPECT_TRUE(log.contains("TextureEffect with id 12 does not exist. File path: /images/game/textureeffects/12")) << log.text();
    EXPECT_EQ(creature->getTextureEffectId(), 0);
    EXPECT_EQ(creature->getTextureEffectPath(), "");
    EXPECT_EQ(creature->getTextureEffectDuration(), 0);
    // The light is still the one from before: the 5 and 20 of the failed call are not taken over,
    // just as its duration and timer are not.
    EXPECT_EQ(creature->getTextureEffectLight().intensity, 3);
    EXPECT_FALSE(creature->getTextureEffectTimer().running());
    EXPECT_EQ(creature->getTextureEffectTexture(), nullptr);
}

TEST_F(CreatureTest, MarkTexturesWithAnEmptyOrUnknownFileLeaveTheirSlotEmpty)
{
    const CreaturePtr creature(new Monster);
    // The shield's setter takes a blink mode as well, so it is wrapped with "false" to fit the
    // shape of the others without starting a blink.
    const std::vector<std::pair<std::function<void(const std::string&)>, std::function<TexturePtr()>>> slots {
        { [&](const std::string& f) { creature->setSkullTexture(f); }, [&] { return creature->getSkullTexture(); } },
        { [&](const std::string& f) { creature->setCrownTexture(f); }, [&] { return creature->getCrownTexture(); } },
        { [&](const std::string& f) { creature->setHpBarSkinTexture(f); }, [&] { return creature->getHpBarSkinTexture(); } },
        { [&](const std::string& f) { creature->setDirectionArrowTexture(f); }, [&] { return creature->getDirectionArrowTexture(); } },
        { [&](const std::string& f) { creature->setPvpIconTexture(f); }, [&] { return creature->getPvpIconTexture(); } },
        { [&](const std::string& f) { creature->setEmblemTexture(f); }, [&] { return creature->getEmblemTexture(); } },
        { [&](const std::string& f) { creature->setIconTexture(f); }, [&] { return creature->getIconTexture(); } },
        { [&](const std::string& f) { creature->setShieldTexture(f, "false"); }, [&] { return creature->getShieldTexture(); } },
    };
    for (const auto& [set, get] : slots) {
        set("");
        EXPECT_EQ(get(), nullptr);
        set("/images/not-there");
        EXPECT_EQ(get(), nullptr);
    }
    // This slot has no setter in the list; it is filled when the creature is made and stays empty
    // because no such picture was written.
    EXPECT_EQ(creature->getDifficultyLevelsTexture(), nullptr);
}

TEST_F(CreatureTest, InvisibilityAndWhoCanBeSeen)
{
    struct Case {
        const char* name;
        bool player;
        bool flag;
        uint8_t category;
        int auxId;
        int id;
        bool invisible;
    };
    // Any one of three things is enough: the flag, outfit 600, or the effect category together
    // with aux id 13. The last needs both parts, so aux 12 as an effect and aux 13 as a creature
    // both stay visible.
    const Case cases[] = {
        { "plain monster", false, false, Kzn::ThingCategoryCreature, 0, 128, false },
        { "flagged monster", false, true, Kzn::ThingCategoryCreature, 0, 128, true },
        { "effect aux 13", false, false, Kzn::ThingCategoryEffect, 13, 128, true },
        { "effect aux 12", false, false, Kzn::ThingCategoryEffect, 12, 128, false },
        { "creature aux 13", false, false, Kzn::ThingCategoryCreature, 13, 128, false },
        { "outfit 600", false, false, Kzn::ThingCategoryCreature, 0, 600, true },
        { "flagged player", true, true, Kzn::ThingCategoryCreature, 0, 128, true },
        { "player in outfit 600", true, false, Kzn::ThingCategoryCreature, 0, 600, true },
        { "plain player", true, false, Kzn::ThingCategoryCreature, 0, 128, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CreaturePtr creature(c.player ? static_cast<Creature*>(new Player) : static_cast<Creature*>(new Monster));
        Outfit outfit;
        outfit.setCategory(c.category);
        outfit.setAuxId(c.auxId);
        outfit.setId(c.id);
        creature->setOutfit(outfit);
        creature->setInvisible(c.flag);
        EXPECT_EQ(creature->isInvisible(), c.invisible);
        // An invisible creature shows only when it is a player.
        EXPECT_EQ(creature->canBeSeen(), !c.invisible || c.player);
    }
}

TEST_F(CreatureTest, ABlindedPlayerSeesOnlyItself)
{
    const LocalPlayerPtr own(new LocalPlayer);
    own->setBlinded(true);
    FakeSession::session().localPlayer = own;
    // The blinded local player hides every kind from view, other players included, and the next
    // check leaves the player itself as the one exception.
    for (const CreaturePtr& other : { CreaturePtr(new Player), CreaturePtr(new Monster), CreaturePtr(new Npc) })
        EXPECT_FALSE(other->canBeSeen());
    EXPECT_TRUE(own->canBeSeen());
    // The answer depends on the local player the session holds at the time of the question, so
    // exchanging it for one who is not blinded is enough to see again.
    FakeSession::session().localPlayer = LocalPlayerPtr(new LocalPlayer);
    EXPECT_TRUE(CreaturePtr(new Monster)->canBeSeen());
}

TEST_F(CreatureTest, DisplacementFollowsTheOutfitsCategoryAndTheMountOnlyForTheSingleAxes)
{
    Group group;
    // The attribute's data are two 16-bit numbers, x and then y. Body and mount get different
    // pairs, (4,6) and (10,12), so that each answer shows which of the two it came from.
    const int body
        = addCreature(recordOf(group, { { uint8_t(Kzn::ThingAttrDisplacement), ThingDataWriter::u16(4) + ThingDataWriter::u16(6) } }));
    const int mount
        = addCreature(recordOf(group, { { uint8_t(Kzn::ThingAttrDisplacement), ThingDataWriter::u16(10) + ThingDataWriter::u16(12) } }));
    ASSERT_NO_FATAL_FAILURE(load());

    struct Case {
        const char* name;
        uint8_t category;
        int mount;
        Point displacement;
        int x, y;
    };
    // The point is that of the body even when mounted, while the single axes take the mount's
    // numbers: (4,6) stands beside 10 and 12. An effect has a fixed 8 on both axes and an item 0,
    // and for these a mount changes nothing.
    const Case cases[] = {
        { "creature", Kzn::ThingCategoryCreature, 0, Point(4, 6), 4, 6 },
        { "mounted creature", Kzn::ThingCategoryCreature, mount, Point(4, 6), 10, 12 },
        { "effect", Kzn::ThingCategoryEffect, 0, Point(8, 8), 8, 8 },
        { "mounted effect", Kzn::ThingCategoryEffect, mount, Point(8, 8), 8, 8 },
        { "item", Kzn::ThingCategoryItem, 0, Point(0, 0), 0, 0 },
        { "mounted item", Kzn::ThingCategoryItem, mount, Point(0, 0), 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CreaturePtr creature(new Monster);
        Outfit outfit;
        outfit.setId(body);
        outfit.setCategory(c.category);
        outfit.setMount(c.mount);
        creature->setOutfit(outfit);
        // The type is that of the body whatever the category, so the differences below do not come
        // from another type being looked up.
        EXPECT_EQ(creature->getThingType(), ThingDrawFixture::creature(body));
        EXPECT_EQ(creature->getDisplacement(), c.displacement);
        EXPECT_EQ(creature->getDisplacementX(), c.x);
        EXPECT_EQ(creature->getDisplacementY(), c.y);
    }
}

TEST_F(CreatureTest, TheExactSizeIsTheLargestSouthFacingPictureOverTheAddonsWorn)
{
    // Four directions, the body and two addons, unmounted and mounted. A dot at (k, k) gives a
    // frame of exact size 32 - k; every cell not named is 12.
    Group group;
    group.patternX = 4;
    group.patternY = 3;
    group.patternZ = 2;
    // The keys are direction, layer and mount state. The cell { 0, 0, 0 } is a decoy: its size of
    // 32 would beat all others if a direction other than south, which is 2, were looked at.
    std::map<std::array<int, 3>, int> dots { { { 2, 0, 0 }, 16 }, { { 2, 1, 0 }, 8 }, { { 2, 2, 0 }, 4 }, { { 2, 0, 1 }, 2 },
        { { 0, 0, 0 }, 0 }, { { 2, 1, 1 }, 6 } };
    // The sprites are appended with the direction running fastest, then the layers, then the mount
    // state; in another order the dots would land in the wrong cells.
    for (int z = 0; z < 2; ++z)
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) {
                const auto it = dots.find({ x, y, z });
                const int k = it == dots.end() ? 20 : it->second;
                group.sprites.push_back(uint32_t(dotSprite(k, k, { 255, 255, 255, 255 })));
            }
    const int body = addCreature(recordOf(group));
    ASSERT_NO_FATAL_FAILURE(load());

    struct Case {
        int addons;
        bool mounted;
        int exactSize;
    };
    // The value is a bit mask: 1 wears the first addon, 2 the second, 3 both. Unmounted, the body
    // gives 32 - 16 = 16, the first addon 24 and the second 28, and the largest one worn counts.
    // Mounted, the body alone gives 30, which the first addon with 32 - 6 = 26 does not exceed.
    const Case cases[] = {
        { 0, false, 16 },
        { 1, false, 24 },
        { 2, false, 28 },
        { 3, false, 28 },
        { 0, true, 30 },
        { 1, true, 30 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.addons) + (c.mounted ? " mounted" : ""));
        const CreaturePtr creature(new Monster);
        Outfit outfit;
        outfit.setId(body);
        outfit.setAddons(c.addons);
        outfit.setMount(c.mounted ? 1 : 0);
        creature->setOutfit(outfit);
        // The pattern and phase arguments are not looked at.
        EXPECT_EQ(creature->getExactSize(0, 0, 0, 0, 0), c.exactSize);
        EXPECT_EQ(creature->getExactSize(3, 1, 2, 1, 4), c.exactSize);
        // The record holds a single group, which is not the moving one, so there is nothing to
        // measure for it and the size is 0.
        EXPECT_EQ(creature->getExactSize(0, 0, 0, 0, 0, Kzn::FrameGroupMoving), 0);
    }
}

// Appearing again after a disappearance within one dispatcher pass.
TEST_F(CreatureTest, AppearingAgainWithinAPassStepsDashesOrJumps)
{
    struct Case {
        const char* name;
        Position to;
        bool forceWalk;
        bool forceDash;
        std::vector<std::string> moves;
        std::vector<std::string> calls;
    };
    const Position from(100, 100, 7);
    // A neighbouring square on the same floor is a step, diagonals included. Farther away, or on
    // another floor, it is a jump: the walk is stopped and the creature leaves and appears again,
    // with true marking this kind of disappearance. A forced walk covers any distance and even the
    // same square. The dash flag works for two squares, but a single step is walked in spite of
    // it.
    const Case cases[] = {
        { "a step", Position(101, 100, 7), false, false, { "walk " + from.toString() + " " + Position(101, 100, 7).toString() },
            { "onPositionChange (101,100,7) (100,100,7)", "onWalk (100,100,7) (101,100,7)" } },
        { "a diagonal step", Position(99, 99, 7), false, false, { "walk " + from.toString() + " " + Position(99, 99, 7).toString() },
            { "onPositionChange (99,99,7) (100,100,7)", "onWalk (100,100,7) (99,99,7)" } },
        { "the same square", from, false, false, {}, {} },
        { "the same square, walk forced", from, true, false, { "walk " + from.toString() + " " + from.toString() },
            { "onWalk (100,100,7) (100,100,7)" } },
        { "a jump", Position(105, 100, 7), false, false, { "stopWalk" },
            { "onPositionChange (105,100,7) (100,100,7)", "onDisappear true", "onAppear" } },
        { "a floor up", Position(100, 100, 6), false, false, { "stopWalk" },
            { "onPositionChange (100,100,6) (100,100,7)", "onDisappear true", "onAppear" } },
        { "a forced walk", Position(103, 100, 7), true, false, { "walk " + from.toString() + " " + Position(103, 100, 7).toString() },
            { "onPositionChange (103,100,7) (100,100,7)", "onWalk (100,100,7) (103,100,7)" } },
        { "a dash", Position(102, 100, 7), false, true, { "dash " + from.toString() + " " + Position(102, 100, 7).toString() },
            { "onPositionChange (102,100,7) (100,100,7)" } },
        { "a dash flag on a step", Position(101, 101, 7), false, true,
            { "walk " + from.toString() + " " + Position(101, 101, 7).toString() },
            { "onPositionChange (101,101,7) (100,100,7)", "onWalk (100,100,7) (101,101,7)" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> moves;
        const CreaturePtr creature(new RecordingMonster(&moves));
        creature->setPosition(from);
        // The creature has to be on the map first. It is watched, and the list of moves cleared,
        // only afterwards, so that this first appearance does not show up in the results.
        creature->onAppear();
        ASSERT_FALSE(creature->isRemoved());
        watchAll(creature, *this);
        moves.clear();

        // The disappearance is only noted here and carried out by the dispatcher; everything up to
        // the poll happens before that and can still undo it.
        creature->onDisappear();
        creature->setPosition(c.to);
        creature->setForceWalk(c.forceWalk);
        creature->setForceDash(c.forceDash);
        creature->onAppear();
        // The deferred disappearance now gets its turn and must do nothing, since the creature has
        // appeared again: no further calls, and the new position is kept.
        g_dispatcher.poll();
        EXPECT_EQ(moves, c.moves);
        EXPECT_EQ(takeCalls(), c.calls);
        EXPECT_FALSE(creature->isRemoved());
        EXPECT_EQ(creature->getPosition(), c.to);
        // Forcing holds for one appearance; a flag left standing would turn the next jump into a
        // walk.
        if (c.forceWalk) {
            EXPECT_FALSE(creature->isForceWalk());
        }
        // The flag is checked only where a dash took place, not for the single step that was
        // walked instead. Both cases with the dash flag expect a move, so there is a first entry
        // to look at.
        if (c.forceDash && c.moves.front().starts_with("dash")) {
            EXPECT_FALSE(creature->isForceDash());
        }
    }
}

TEST_F(CreatureTest, AFirstAppearanceStopsTheWalkAndRaisesOnAppear)
{
    std::vector<std::string> moves;
    const CreaturePtr creature(new RecordingMonster(&moves));
    watchAll(creature, *this);
    creature->setPosition(Position(10, 10, 7));
    creature->onAppear();
    EXPECT_FALSE(creature->isRemoved());
    EXPECT_EQ(moves, std::vector<std::string> { "stopWalk" });
    // The position is set before the appearance, so its callback comes first, with nil for the old
    // position because the creature had none.
    EXPECT_EQ(takeCalls(), (std::vector<std::string> { "onPositionChange (10,10,7) nil", "onAppear" }));
}

TEST_F(CreatureTest, ADisappearanceNotUndoneWithinThePassRemovesTheCreature)
{
    std::vector<std::string> moves;
    const CreaturePtr creature(new RecordingMonster(&moves));
    creature->setId(44);
    creature->setPosition(Position(10, 10, 7));
    creature->onAppear();
    watchAll(creature, *this);
    moves.clear();

    creature->onDisappear();
    // Until the poll nothing has changed for the outside: the creature still counts as present and
    // no callback has been raised.
    EXPECT_FALSE(creature->isRemoved());
    EXPECT_EQ(takeCalls(), std::vector<std::string> {});
    g_dispatcher.poll();
    EXPECT_TRUE(creature->isRemoved());
    EXPECT_EQ(moves, std::vector<std::string> { "stopWalk" });
    // The scripts hear of the disappearance while the position is still known, and only then that
    // it became invalid. Unlike in a jump, onDisappear comes without an argument here.
    EXPECT_EQ(takeCalls(), (std::vector<std::string> { "onDisappear", "onPositionChange nil (10,10,7)" }));
    EXPECT_FALSE(creature->getPosition().isValid());
    EXPECT_FALSE(creature->getOldPosition().isValid());
    // The removal was a single event, so another pass must not report it again.
    g_dispatcher.poll();
    EXPECT_EQ(takeCalls(), std::vector<std::string> {});

    // Back on the map far away: a first appearance again, not a jump.
    moves.clear();
    creature->setPosition(Position(50, 50, 7));
    creature->onAppear();
    EXPECT_EQ(moves, std::vector<std::string> { "stopWalk" });
    EXPECT_EQ(takeCalls(), (std::vector<std::string> { "onPositionChange (50,50,7) nil", "onAppear" }));
}

TEST_F(CreatureTest, TheDeferredDisappearanceCancelsTheAttackOnlyOnTheAttackedCreature)
{
    struct Case {
        const char* name;
        uint32_t attackedId; // 0: nobody attacked
        int cancels;
    };
    const Case cases[] = { { "attacked", 44, 1 }, { "another attacked", 45, 0 }, { "nobody attacked", 0, 0 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The session is shared by the cases, so it is put back to its initial state; otherwise
        // the count and the attacked creature of one case would run over into the next.
        FakeSession::session() = {};
        std::vector<std::string> moves;
        const CreaturePtr creature(new RecordingMonster(&moves));
        creature->setId(44);
        if (c.attackedId == 44) {
            FakeSession::session().attacked = creature;
        } else if (c.attackedId != 0) {
            // The session keeps this other creature alive after the block ends, so at the poll
            // there is a real one to compare with.
            const CreaturePtr other(new Monster);
            other->setId(c.attackedId);
            FakeSession::session().attacked = other;
        }
        creature->setPosition(Position(10, 10, 7));
        creature->onAppear();
        creature->onDisappear();
        g_dispatcher.poll();
        EXPECT_EQ(FakeSession::session().cancelAttackAndFollowCalls, c.cancels);
        // The removal itself does not depend on the attack; all three cases end with the creature
        // gone.
        EXPECT_TRUE(creature->isRemoved());
    }
}

TEST_F(CreatureTest, TheLocalPlayerKeepsItsPositionWhenItDisappears)
{
    const CreaturePtr own(new LocalPlayer);
    own->setPosition(Position(10, 10, 7));
    own->onAppear();
    own->onDisappear();
    g_dispatcher.poll();
    EXPECT_TRUE(own->isRemoved());
    // For other creatures the position turns invalid at this point; the local player's stays, and
    // only the old position is forgotten.
    EXPECT_EQ(own->getPosition(), Position(10, 10, 7));
    EXPECT_FALSE(own->getOldPosition().isValid());
}

TEST_F(CreatureTest, ADisappearanceTakesEffect893OffTheSquareLeftByThePreviousOne)
{
    std::vector<std::string> moves;
    const CreaturePtr creature(new RecordingMonster(&moves));
    creature->setPosition(Position(10, 10, 7));
    creature->onAppear();
    creature->onDisappear();
    // The first disappearance knows of no earlier square, so the map is not asked for anything.
    EXPECT_EQ(m_map.removed, std::vector<std::string> {});
    creature->setPosition(Position(11, 10, 7));
    creature->onAppear();
    creature->onDisappear();
    // No poll came between the two disappearances, so the first square was still remembered. The
    // second one, from (11,10,7), has the effect removed from (10,10,7) and not from the square it
    // is leaving now.
    EXPECT_EQ(m_map.removed, std::vector<std::string> { Position(10, 10, 7).toString() + " 893" });
    // A completed disappearance forgets the square.
    g_dispatcher.poll();
    creature->setPosition(Position(30, 30, 7));
    creature->onAppear();
    creature->onDisappear();
    // The count is still 1: a remembered square would have added a second entry at this
    // disappearance.
    EXPECT_EQ(m_map.removed.size(), 1u);

    // Without a map nothing is asked.
    Creature::setMapAccess(nullptr);
    creature->setPosition(Position(31, 30, 7));
    creature->onAppear();
    // The square (30,30,7) is remembered this time, since no poll followed that disappearance.
    // With a map there would be a request for it, so it is the missing map alone that keeps the
    // count at 1.
    creature->onDisappear();
    EXPECT_EQ(m_map.removed.size(), 1u);
}

TEST_F(CreatureTest, ACreatureOutlivesItsPendingDisappearance)
{
    std::vector<std::string> moves;
    bool destroyed = false;
    {
        const CreaturePtr creature(new RecordingMonster(&moves, &destroyed));
        creature->setPosition(Position(10, 10, 7));
        creature->onAppear();
        creature->onDisappear();
    }
    // The callbacks handed the creature to the scripts, whose copies go with the collection.
    run("collectgarbage('collect')");
    // The first collection has taken the scripts' copies and the local pointer is gone, so what
    // still holds the creature is the waiting event.
    EXPECT_FALSE(destroyed);
    g_dispatcher.poll();
    // Carrying out the removal raised callbacks and so handed out the creature once more; without
    // a second collection such a copy could keep it alive after the event is done.
    run("collectgarbage('collect')");
    EXPECT_TRUE(destroyed);
    // The vector outlives the creature, so it can still tell that the removal was carried out in
    // full, walk stopped, before the object went.
    EXPECT_EQ(moves.back(), "stopWalk");
}

} // namespace
