/*
 * Drives a local player through its setters and checks the stored values, the script callbacks,
 * the log, the items on map squares and the automap flags that result. Callback tests first name
 * the callbacks to watch, then act, then take the recorded lines; taking them also empties the
 * list, so each check sees only what happened since the last one. Saga marker tests do the same
 * with the session's list of flags. Map squares are filled by hand in the fixture's map, and the
 * last test works on plain positions without a player.
 */
#include "client/objects/LocalPlayer.h"

#include "client/objects/LocalPlayerFixture.h"

#include "support/LogCapture.h"
#include "support/RecordingPainter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace embr::test;

namespace {

using Strings = std::vector<std::string>;

// Adds nothing to the fixture; it gives these tests their suite name and serves as the base of the
// saga marker tests.
class LocalPlayerTest : public LocalPlayerFixture { };

// ---- statistics, skills and inventory ----

TEST_F(LocalPlayerTest, StartsWithTheDefaultsOfAFreshSession)
{
    // A separate player is needed here, because the fixture's own already has a speed, a position
    // and a speed formula.
    const LocalPlayerPtr player(new LocalPlayer);
    EXPECT_TRUE(player->isLocalPlayer());
    EXPECT_TRUE(player->isPlayer());
    EXPECT_EQ(player->getBaseSpeed(), -1.0);
    // A level of -1 stands for a value not yet received, so a first real value of 0 still differs
    // from it.
    for (int skill = 0; skill < LocalPlayer::kSkillCount; ++skill) {
        EXPECT_EQ(player->getSkillLevel(skill), -1);
        EXPECT_EQ(player->getSkillBaseLevel(skill), -1);
        EXPECT_EQ(player->getSkillLevelPercent(skill), -1);
        EXPECT_EQ(player->getPrecisionSkillPercent(skill), -1.0);
    }
    EXPECT_EQ(player->getHealth(), -1.0);
    EXPECT_EQ(player->getLevel(), -1.0);
    EXPECT_EQ(player->getExpBoost(), 0.0);
    // Starts at 0, not at -1 like the other statistics, so its first announcement below carries 0
    // as the old value.
    EXPECT_EQ(player->getExpToNextLevel(), 0.0);
    EXPECT_EQ(player->getLock(), -1);
    EXPECT_EQ(player->getRage(), -1);
    EXPECT_EQ(player->getGroupId(), 1);
    EXPECT_EQ(player->getTutorialLanguage(), 1);
    EXPECT_EQ(player->getPrewalkTimeout(), 30);
    EXPECT_EQ(player->getSagaMarkerCount(), 1);
    EXPECT_EQ(player->getSagaMarkerPositions()[0], Position(0, 0, 0));
    EXPECT_FALSE(player->getLastPrewalkDestination().isValid());
    EXPECT_FALSE(player->isAutoWalking());
    EXPECT_TRUE(player->isLastPrewalkDone());
    EXPECT_FALSE(player->isTenTimesDulvarPassive());
    EXPECT_EQ(player->getBonusSkill(3), 0.0f);
}

// Each setter announces a change once, with the new values first and the old ones after; the
// same values again raise nothing.
TEST_F(LocalPlayerTest, StatisticSettersAnnounceOnlyAChange)
{
    // Set runs twice and change once. First and second are the exact lines expected from the first
    // set and from the change.
    struct Case {
        const char* name;
        std::function<void(LocalPlayer&)> set;
        std::string first;
        std::function<void(LocalPlayer&)> change;
        std::string second;
    };
    // A change to one value of a group announces the whole group: only the percent goes from 30 to
    // 31, yet all three new and all three old values are passed. Numbers are written with %g,
    // which keeps six significant digits, so larger values that differ only beyond those would
    // look the same in a line.
    const std::vector<Case> cases = {
        { "skill", [](LocalPlayer& p) { p.setSkill(2, 50, 30, 12.5); }, "onSkillChange 2 50 30 12.5 -1 -1 -1",
            [](LocalPlayer& p) { p.setSkill(2, 50, 31, 12.5); }, "onSkillChange 2 50 31 12.5 50 30 12.5" },
        { "health", [](LocalPlayer& p) { p.setHealth(150, 200); }, "onHealthChange 150 200 -1 -1",
            [](LocalPlayer& p) { p.setHealth(150, 210); }, "onHealthChange 150 210 150 200" },
        { "free capacity", [](LocalPlayer& p) { p.setFreeCapacity(400); }, "onFreeCapacityChange 400 -1",
            [](LocalPlayer& p) { p.setFreeCapacity(399.5); }, "onFreeCapacityChange 399.5 400" },
        { "total capacity", [](LocalPlayer& p) { p.setTotalCapacity(900); }, "onTotalCapacityChange 900 -1",
            [](LocalPlayer& p) { p.setTotalCapacity(950); }, "onTotalCapacityChange 950 900" },
        { "experience", [](LocalPlayer& p) { p.setExperience(12345); }, "onExperienceChange 12345 -1",
            [](LocalPlayer& p) { p.setExperience(12346); }, "onExperienceChange 12346 12345" },
        { "to next level", [](LocalPlayer& p) { p.setExpToNextLevel(77); }, "onExperienceToNextLevelChange 77 0",
            [](LocalPlayer& p) { p.setExpToNextLevel(76); }, "onExperienceToNextLevelChange 76 77" },
        { "level", [](LocalPlayer& p) { p.setLevel(8, 40, 3); }, "onLevelChange 8 40 3 -1 -1 -1",
            [](LocalPlayer& p) { p.setLevel(8, 40, 4); }, "onLevelChange 8 40 4 8 40 3" },
        { "mana", [](LocalPlayer& p) { p.setMana(35, 90); }, "onManaChange 35 90 -1 -1", [](LocalPlayer& p) { p.setMana(36, 90); },
            "onManaChange 36 90 35 90" },
        { "magic level", [](LocalPlayer& p) { p.setMagicLevel(4, 10, 1); }, "onMagicLevelChange 4 10 1 -1 -1 -1",
            [](LocalPlayer& p) { p.setMagicLevel(5, 0, 0); }, "onMagicLevelChange 5 0 0 4 10 1" },
        { "soul", [](LocalPlayer& p) { p.setSoul(100); }, "onSoulChange 100 -1", [](LocalPlayer& p) { p.setSoul(99); },
            "onSoulChange 99 100" },
        { "stamina", [](LocalPlayer& p) { p.setStamina(2520); }, "onStaminaChange 2520 -1", [](LocalPlayer& p) { p.setStamina(2519); },
            "onStaminaChange 2519 2520" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new player for each case brings the old values back to their defaults, which the first
        // line expects. The callbacks are set on the object itself, so they have to be watched
        // again too.
        m_player = LocalPlayerPtr(new LocalPlayer);
        // All the callbacks are watched in each case, so a setter that raised another one as well
        // would add a line and fail the comparison.
        watch({ "onSkillChange", "onHealthChange", "onFreeCapacityChange", "onTotalCapacityChange", "onExperienceChange",
            "onExperienceToNextLevelChange", "onLevelChange", "onManaChange", "onMagicLevelChange", "onSoulChange", "onStaminaChange" });
        c.set(*m_player);
        EXPECT_EQ(takeCalls(), Strings { c.first });
        c.set(*m_player);
        // The second identical set must leave the list empty.
        EXPECT_EQ(takeCalls(), Strings {});
        c.change(*m_player);
        EXPECT_EQ(takeCalls(), Strings { c.second });
    }
}

TEST_F(LocalPlayerTest, StatisticSettersStoreWhatTheAccessorsRead)
{
    // The values within each call differ from one another, so an accessor that read its
    // neighbour's field would be noticed.
    m_player->setSkill(6, 70, 12, 0.25);
    m_player->setBaseSkill(6, 65);
    m_player->setHealth(10, 20);
    m_player->setLevel(30, 55, 2);
    m_player->setMana(5, 6);
    m_player->setMagicLevel(9, 8, 7);
    EXPECT_EQ(m_player->getSkillLevel(6), 70);
    EXPECT_EQ(m_player->getSkillLevelPercent(6), 12);
    EXPECT_EQ(m_player->getPrecisionSkillPercent(6), 0.25);
    EXPECT_EQ(m_player->getSkillBaseLevel(6), 65);
    EXPECT_EQ(m_player->getHealth(), 10);
    EXPECT_EQ(m_player->getMaxHealth(), 20);
    EXPECT_EQ(m_player->getLevel(), 30);
    EXPECT_EQ(m_player->getLevelPercent(), 55);
    EXPECT_EQ(m_player->getPrecisionLevelPercent(), 2);
    EXPECT_EQ(m_player->getMana(), 5);
    EXPECT_EQ(m_player->getMaxMana(), 6);
    EXPECT_EQ(m_player->getMagicLevel(), 9);
    EXPECT_EQ(m_player->getMagicLevelPercent(), 8);
    EXPECT_EQ(m_player->getPrecisionMagicLevelPercent(), 7);
    // The creature level the map reports is another value.
    EXPECT_EQ(static_cast<const Creature&>(*m_player).getLevel(), 0);
}

TEST_F(LocalPlayerTest, ASkillOrSlotOutOfRangeIsLoggedAndChangesNothing)
{
    watch({ "onSkillChange", "onInventoryChange" });
    const ItemPtr item = Item::create(100);
    // Skills run from 0 to 6, so 7 is the first index past the end.
    for (int skill : { -1, 7, 100 }) {
        SCOPED_TRACE(skill);
        // Created inside the loop, so each index has to produce its own messages.
        LogCapture log;
        m_player->setSkill(skill, 10, 10, 10);
        m_player->setBaseSkill(skill, 10);
        EXPECT_TRUE(log.contains("invalid skill"));
        EXPECT_TRUE(log.contains("LocalPlayer::setSkill"));
        // Reading with an invalid index is allowed as well and answers -1, the same as a skill
        // never set.
        EXPECT_EQ(m_player->getSkillLevel(skill), -1);
    }
    // Slots run from 0 to 19, so 20 is the first one past the end.
    for (int slot : { -1, 20, 255 }) {
        SCOPED_TRACE(slot);
        LogCapture log;
        m_player->setInventoryItem(slot, item);
        EXPECT_TRUE(log.contains("invalid slot"));
        EXPECT_TRUE(log.contains("LocalPlayer::setInventoryItem"));
        // The accessor answers an invalid slot with no item.
        EXPECT_FALSE(m_player->getInventoryItem(slot));
    }
    // A rejected call must return before it raises its callback.
    EXPECT_EQ(takeCalls(), Strings {});
    // The stored skills are checked too, since a write past the range could land in a neighbouring
    // one.
    for (int skill = 0; skill < LocalPlayer::kSkillCount; ++skill)
        EXPECT_EQ(m_player->getSkillLevel(skill), -1);
}

TEST_F(LocalPlayerTest, InventoryAnnouncesANewItemOnceWithTheOldOne)
{
    watch({ "onInventoryChange" });
    const ItemPtr sword = Item::create(100);
    const ItemPtr shield = Item::create(101);
    m_player->setInventoryItem(0, sword);
    // The same item in the same slot raises nothing, which is why three lines are expected from
    // four calls.
    m_player->setInventoryItem(0, sword);
    m_player->setInventoryItem(19, shield);
    m_player->setInventoryItem(0, nullptr);
    // The arguments are the slot, the new item and the old one, with nil for an empty slot.
    // Removing the sword therefore reads "0 nil object".
    EXPECT_EQ(
        takeCalls(), (Strings { "onInventoryChange 0 object nil", "onInventoryChange 19 object nil", "onInventoryChange 0 nil object" }));
    EXPECT_FALSE(m_player->getInventoryItem(0));
    EXPECT_EQ(m_player->getInventoryItem(19), shield);
}

TEST_F(LocalPlayerTest, TheCooldownPairGoesToTheSessionsScriptsWithoutAComparison)
{
    // The update is sent to a function in the global g_game table and not to a callback on the
    // player, so watch would not see it. The function takes the two values alone, without a self
    // argument.
    run("g_game = { onSkivaneCooldownUpdate = function(a, b) record('cooldown', a, b) end }");
    m_player->setSkivaneCooldown(3, 4);
    m_player->setSkivaneCooldown(3, 4);
    // Two lines for two equal calls: unlike the statistics, the pair is passed on without checking
    // for a change.
    EXPECT_EQ(takeCalls(), (Strings { "cooldown 3 4", "cooldown 3 4" }));
    EXPECT_EQ(m_player->getSkivaneCooldownFirst(), 3);
    EXPECT_EQ(m_player->getSkivaneCooldownSecond(), 4);
}

TEST_F(LocalPlayerTest, BlindnessIsAnnouncedEveryTimeAndLeavesTheUnblindedMarker)
{
    watch({ "onBlindChange" });
    m_player->setBlinded(true);
    EXPECT_TRUE(m_player->isBlinded());
    // Becoming blind does not set the marker; it appears only once blindness has been lifted.
    EXPECT_FALSE(m_player->wasUnblinded());
    // Repeating the same state is announced again, so three calls leave three lines.
    m_player->setBlinded(true);
    m_player->setBlinded(false);
    EXPECT_FALSE(m_player->isBlinded());
    EXPECT_TRUE(m_player->wasUnblinded());
    EXPECT_EQ(takeCalls(), (Strings { "onBlindChange true", "onBlindChange true", "onBlindChange false" }));
}

// Other creatures vanish while the session's player is blind, and it still sees itself.
TEST_F(LocalPlayerTest, OtherCreaturesAreHiddenFromTheBlindedPlayer)
{
    // The monster has no link to the player. It finds the blinded one through the session, where
    // the fixture registered it.
    const CreaturePtr monster(new Monster);
    EXPECT_TRUE(monster->canBeSeen());
    m_player->setBlinded(true);
    EXPECT_FALSE(monster->canBeSeen());
    EXPECT_TRUE(m_player->canBeSeen());
    m_player->setBlinded(false);
    EXPECT_TRUE(monster->canBeSeen());
}

// A monster's level text compares with the level of the player's statistics.
TEST_F(LocalPlayerTest, MonsterLevelTextsFollowTheStatisticLevel)
{
    struct Case {
        double playerLevel;
        uint16_t monsterLevel;
        const char* font;
    };
    // Against level 60, a monster at 120 is red, one at 90 yellow and one at 61 green.
    const Case cases[] = {
        { 60, 120, "creature-name-font-red" },
        { 60, 90, "creature-name-font-yellow" },
        { 60, 61, "creature-name-font-green" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.monsterLevel);
        m_player->setLevel(c.playerLevel, 0, 0);
        // Gives the creature level a misleading value. Compared with 1 instead of 60, a monster of
        // level 61 would be far above the player and not one level over it.
        m_player->Creature::setLevel(1);
        const CreaturePtr monster(new Monster);
        monster->setLevel(c.monsterLevel);
        EXPECT_EQ(monster->getLevelTextFontName(), c.font);
    }
}

TEST_F(LocalPlayerTest, BonusesAnswerZeroUntilTheServerReportsThem)
{
    EXPECT_EQ(m_player->getBonusSkill(0), 0.0f);
    // Keys may be negative; -7 is stored and found like any other.
    m_player->setBonuses({ { 0, 1.5f }, { -7, 2.25f } });
    EXPECT_EQ(m_player->getBonusSkill(0), 1.5f);
    EXPECT_EQ(m_player->getBonusSkill(-7), 2.25f);
    EXPECT_EQ(m_player->getBonusSkill(1), 0.0f);
    // A new report replaces the whole set and is not merged into it, so skill 0, missing here,
    // falls back to 0.
    m_player->setBonuses({ { 1, 3.0f } });
    EXPECT_EQ(m_player->getBonusSkill(0), 0.0f);
    EXPECT_EQ(m_player->getBonusSkill(1), 3.0f);
}

TEST_F(LocalPlayerTest, ChestStatesAreKeptByKey)
{
    m_player->setChestState(7, 1);
    m_player->setChestState(9, 2);
    // A second state for key 7 overwrites the first, so two entries remain after three calls.
    m_player->setChestState(7, 3);
    EXPECT_EQ(m_player->getChestStates(), (std::map<uint16_t, uint8_t> { { 7, 3 }, { 9, 2 } }));
    m_player->clearChestStates();
    EXPECT_TRUE(m_player->getChestStates().empty());
}

// ---- what the player sees ----

TEST_F(LocalPlayerTest, SightReachesOneSquareShortOfTheAwareRangeOnItsFloor)
{
    // Offsets from the player's square at (100, 100, 7); dz changes the floor.
    struct Case {
        int dx;
        int dy;
        int dz;
        bool seen;
    };
    // The default range: 12 to the left and 10 to the top.
    const Case cases[] = {
        { 0, 0, 0, true },
        { 11, 0, 0, true },
        { -11, 0, 0, true },
        { 12, 0, 0, false },
        { -12, 0, 0, false },
        { 0, 9, 0, true },
        { 0, -9, 0, true },
        { 0, 10, 0, false },
        { 0, -10, 0, false },
        { 11, 9, 0, true },
        { 0, 0, 1, false },
        { 0, 0, -1, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << " " << c.dy << " " << c.dz);
        const Position pos(kStart.x + c.dx, kStart.y + c.dy, static_cast<uint8_t>(kStart.z + c.dz));
        EXPECT_EQ(m_player->hasSight(pos), c.seen);
    }
    // The range is asked from the map at each call, so the same player follows the new one at
    // once. The limits are again one short of it: with 5, an x offset of 4 is seen and 5 is not;
    // with 3, a y offset of 2 is seen and 3 is not.
    m_map.range = AwareRange { 3, 3, 3, 5 };
    EXPECT_TRUE(m_player->hasSight(Position(kStart.x + 4, kStart.y + 2, kStart.z)));
    EXPECT_FALSE(m_player->hasSight(Position(kStart.x + 5, kStart.y, kStart.z)));
    EXPECT_FALSE(m_player->hasSight(Position(kStart.x, kStart.y + 3, kStart.z)));
}

// ---- switch tiles ----

TEST_F(LocalPlayerTest, SwitchTilesStartWithTheirTwoFixedEntries)
{
    // Each entry is keyed by its off id and holds the id for the on state and the square to look
    // at.
    const auto& tiles = m_player->getSwitchTiles();
    ASSERT_EQ(tiles.size(), 2u);
    EXPECT_EQ(tiles.at(22709).offId, 22709);
    EXPECT_EQ(tiles.at(22709).onId, 22715);
    EXPECT_EQ(tiles.at(22709).position, Position(2999, 2772, 7));
    EXPECT_FALSE(tiles.at(22709).on);
    EXPECT_EQ(tiles.at(22710).offId, 22710);
    EXPECT_EQ(tiles.at(22710).onId, 22716);
    EXPECT_EQ(tiles.at(22710).position, Position(2999, 2773, 7));
    EXPECT_FALSE(tiles.at(22710).on);
}

// Only the switched item itself changes: a creature, a ground or any other item on top of the
// square keeps its id.
TEST_F(LocalPlayerTest, SwitchTilesSwitchOnlyTheirOwnItems)
{
    const Position first(2999, 2772, 7);
    const Position second(2999, 2773, 7);
    struct Case {
        const char* name;
        // Builds the item when the case runs, so each case starts with an item whose id no earlier
        // case has changed.
        std::function<ThingPtr()> top;
        bool on;
        uint32_t expected;
    };
    // An entry swaps only between its own two ids. The last case puts the item of entry 22710 on
    // the square of entry 22709, where it stays as it is.
    const std::vector<Case> cases = {
        { "off item turned on", [] { return ThingPtr(Item::create(22709)); }, true, 22715 },
        { "on item turned off", [] { return ThingPtr(Item::create(22715)); }, false, 22709 },
        { "already on", [] { return ThingPtr(Item::create(22715)); }, true, 22715 },
        { "already off", [] { return ThingPtr(Item::create(22709)); }, false, 22709 },
        { "another item", [] { return ThingPtr(Item::create(100)); }, true, 100 },
        { "the other entry's item", [] { return ThingPtr(Item::create(22710)); }, true, 22710 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ThingPtr top = c.top();
        // Replaces the thing left by the previous case. The second entry's square is still empty,
        // so in this loop that entry finds nothing to switch.
        m_map.tops[first.toString()] = top;
        m_player->setSwitchTile(22709, c.on);
        // The state is set first and then applied to the top thing of the square, so the id is
        // checked after this call.
        m_player->updateSwitchTiles();
        EXPECT_EQ(top->getId(), c.expected);
    }

    const CreaturePtr monster(new Monster);
    // The id matches the off id exactly, so only a check of the thing's kind can keep the monster
    // unchanged.
    monster->setId(22709);
    m_map.tops[first.toString()] = monster;
    m_player->setSwitchTile(22709, true);
    m_player->updateSwitchTiles();
    EXPECT_EQ(monster->getId(), 22709u);

    // The second entry switches on its own square.
    const ItemPtr lever = Item::create(22710);
    m_map.tops[second.toString()] = lever;
    m_player->setSwitchTile(22710, true);
    m_player->updateSwitchTiles();
    EXPECT_EQ(lever->getId(), 22716u);
    // With both squares empty the map answers with a null thing, and the update has to cope with
    // that.
    m_map.tops.clear();
    m_player->updateSwitchTiles();
}

TEST_F(LocalPlayerTest, AnUnknownSwitchKeyGetsAnEntryThatSwitchesNothing)
{
    // An entry made on the fly has no ids or square of its own. An item with id 0 on the default
    // position is therefore the one it would be most likely to take for its own.
    const ItemPtr item = Item::create(0);
    m_map.tops[Position().toString()] = item;
    m_player->setSwitchTile(500, true);
    // The two fixed entries and the new one; an unknown key is neither refused nor mapped to an
    // existing entry.
    EXPECT_EQ(m_player->getSwitchTiles().size(), 3u);
    EXPECT_TRUE(m_player->getSwitchTiles().at(500).on);
    m_player->updateSwitchTiles();
    EXPECT_EQ(item->getId(), 0u);
}

TEST_F(LocalPlayerTest, SwitchTilesAreUpdatedWhenThePlayerIsDrawn)
{
    RecordingPainter painter;
    const ItemPtr item = Item::create(22709);
    m_map.tops[Position(2999, 2772, 7).toString()] = item;
    m_player->setSwitchTile(22709, true);
    // No direct call to updateSwitchTiles here: drawing the player has to reach it. The painter
    // above takes the drawing calls.
    m_player->draw(Point(0, 0), 1.0f, false, nullptr);
    EXPECT_EQ(item->getId(), 22715u);
}

// ---- saga markers ----

class SagaMarkerTest : public LocalPlayerTest {
protected:
    // Builds the lines expected for one marker: one for each floor from 0 to 15, in that order,
    // with + for a flag added and - for one removed. The z of the given position is not used, so a
    // marker on floor 7 still gives 16 lines.
    static Strings flags(char sign, const Position& pos, const std::string& description)
    {
        Strings lines;
        for (int z = 0; z < 16; ++z)
            lines.push_back(sign + Position(pos.x, pos.y, uint8_t(z)).toString() + " 20 " + description);
        return lines;
    }
    // Chains the lists in the order given, and the comparison is exact, so the order of removals
    // and additions is tested as well.
    static Strings join(std::initializer_list<Strings> parts)
    {
        Strings all;
        for (const Strings& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    }
    // Hands over the flags recorded so far and empties the list, so the next check starts from
    // nothing.
    static Strings takeFlags()
    {
        Strings taken = session().automapFlags;
        session().automapFlags.clear();
        return taken;
    }
    const Position kFirst { 100, 200, 7 };
    const Position kSecond { 300, 400, 8 };
};

TEST_F(SagaMarkerTest, MarkersAreFlaggedOnEveryFloorAndReplacedAsAWhole)
{
    m_player->setSagaMarkers(5, 2, { kFirst, kSecond }, { "camp", "cave" });
    EXPECT_EQ(takeFlags(), join({ flags('+', kFirst, "camp"), flags('+', kSecond, "cave") }));
    EXPECT_EQ(m_player->getSaga(), 5);
    EXPECT_EQ(m_player->getSagaMarkerCount(), 2);

    // The same saga and places change nothing, whatever the descriptions.
    m_player->setSagaMarkers(5, 2, { kFirst, kSecond }, { "other", "names" });
    EXPECT_EQ(takeFlags(), Strings {});
    EXPECT_EQ(m_player->getSagaMarkerDescriptions()[0], "camp");

    const Position moved(101, 200, 7);
    // Moving the first marker by one square removes both old ones, each with its old description,
    // before anything is added. The count is now 1, so the second place passed here gets no flags.
    m_player->setSagaMarkers(5, 1, { moved, kSecond }, { "tent", "cave" });
    EXPECT_EQ(takeFlags(), join({ flags('-', kFirst, "camp"), flags('-', kSecond, "cave"), flags('+', moved, "tent") }));

    // With one marker in use the second place is not compared.
    m_player->setSagaMarkers(5, 1, { moved, Position(1, 1, 1) }, { "tent", "x" });
    EXPECT_EQ(takeFlags(), Strings {});

    m_player->clearSagaMarkers();
    // Only the marker in use is removed; the second had lost its flags when the count fell to 1.
    EXPECT_EQ(takeFlags(), flags('-', moved, "tent"));
    EXPECT_EQ(m_player->getSaga(), 0);
    EXPECT_EQ(m_player->getSagaMarkerCount(), 1);
    EXPECT_EQ(m_player->getSagaMarkerPositions()[0], Position(0, 0, 0));
    EXPECT_EQ(m_player->getSagaMarkerDescriptions()[0], "");
    // Clearing again finds a marker at (0, 0, 0), which carries no flags, so there is nothing to
    // remove.
    m_player->clearSagaMarkers();
    EXPECT_EQ(takeFlags(), Strings {});
}

// Only two markers exist: a larger count uses both, a count of 0 still one.
TEST_F(SagaMarkerTest, CountsAreKeptWithinTheTwoSlots)
{
    // Count is what the caller passes and stored is what must remain after it is held between 1
    // and 2.
    struct Case {
        uint8_t count;
        uint8_t stored;
    };
    const Case cases[] = { { 0, 1 }, { 1, 1 }, { 2, 2 }, { 3, 2 }, { 255, 2 } };
    // Goes up with each case, so no call can be taken for a repeat of the one before; it starts at
    // 1 because clearing sets the saga to 0.
    uint16_t saga = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.count));
        m_player->setSagaMarkers(saga++, c.count, { kFirst, kSecond }, { "a", "b" });
        EXPECT_EQ(m_player->getSagaMarkerCount(), c.stored);
        const Strings added = takeFlags();
        const size_t removed
            = c.count == 0 ? 0 : std::count_if(added.begin(), added.end(), [](const std::string& s) { return s[0] == '-'; });
        // Each stored marker has 16 floors, so a count of 0 gives 16 added flags and a count of
        // 255 gives 32.
        EXPECT_EQ(added.size() - removed, c.stored * 16u);
        m_player->clearSagaMarkers();
        // Throws away the removals caused by clearing, so they don't count in the next case.
        takeFlags();
    }
}

TEST_F(SagaMarkerTest, AMarkerWithAZeroCoordinateIsNotFlagged)
{
    // One zero at a time, in x, y and z, so each coordinate is shown to be enough by itself.
    for (const Position& absent : { Position(0, 5, 7), Position(5, 0, 7), Position(5, 5, 0) }) {
        SCOPED_TRACE(absent.toString());
        m_player->setSagaMarkers(9, 2, { absent, kSecond }, { "none", "cave" });
        EXPECT_EQ(takeFlags(), flags('+', kSecond, "cave"));
        m_player->clearSagaMarkers();
        // Clearing skips the same marker that adding skipped, so no flag is removed that was never
        // set.
        EXPECT_EQ(takeFlags(), flags('-', kSecond, "cave"));
    }
}

// ---- positions along a path ----

TEST(PositionPathTest, APathTurnsIntoTheSquaresAlongIt)
{
    const Position start(10, 10, 7);
    // The start is part of the result, so an empty path gives one square and not an empty list.
    EXPECT_EQ(start.translatedToDirections({}), std::vector<Position> { start });
    // From (10, 10) east leads to (11, 10), south-east to (12, 11) and north back up to (12, 10):
    // y grows to the south, and three steps give four squares.
    EXPECT_EQ(start.translatedToDirections({ Kzn::East, Kzn::SouthEast, Kzn::North }),
        (std::vector<Position> { start, Position(11, 10, 7), Position(12, 11, 7), Position(12, 10, 7) }));
    // From an invalid start not even the start itself is returned.
    EXPECT_TRUE(Position().translatedToDirections({ Kzn::East }).empty());
    // A step onto the invalid position ends the list before it.
    const Position edge(65534, 65535, 255);
    // One step east of x 65534 is (65535, 65535, 255), the invalid position. It is left out and
    // the second step is not tried, so only the start remains.
    EXPECT_EQ(edge.translatedToDirections({ Kzn::East, Kzn::East }), std::vector<Position> { edge });
}

} // namespace
