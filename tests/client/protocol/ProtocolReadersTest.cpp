// The readers of positions, outfits, things, items, creatures and tile runs.
#include "client/objects/Monster.h"
#include "client/objects/Npc.h"
#include "client/objects/Player.h"
#include "client/objects/StaticText.h"
#include "client/protocol/ProtocolFixture.h"

using namespace embr::test;

namespace {

using B = ServerMessageBuilder;

// These tests build server messages byte by byte with the message builder, feed them to the
// protocol's readers, and check the resulting objects, the map, the log and the raised callbacks.
// The read helpers also require the message to be used up to its last byte, so a reader that takes
// too much or too little fails even if its values look right. Wire layout and game features must
// agree: setFeatures sets both, and has to run before a creature message is built. Later tests
// read tile runs straight into the map, and a second fixture with a larger item table covers items
// shown under another id.
class ProtocolReadersTest : public ProtocolFixture {
protected:
    // Builds a full record for a creature the client has not met, marker 97; tests of marker 98
    // start from it and overwrite the marker. The outfit gets look type 2 so that it is a valid
    // creature look.
    static B::Creature newCreature(uint32_t id, uint8_t type, const std::string& name)
    {
        B::Creature c;
        c.marker = 97;
        c.id = id;
        c.type = type;
        c.name = name;
        // The extra blocks go with the type: 1 writes the monster block, 0 the player block, and
        // other types neither. A block that disagrees with the type would shift every byte after
        // it.
        c.monsterBlock = type == 1;
        c.playerBlock = type == 0;
        c.outfit.lookType = 2;
        return c;
    }
    // Writes the record in the layout held by m_wire and reads it back. The result may be null,
    // which some tests expect, so callers check it themselves.
    CreaturePtr readCreature(const B::Creature& c)
    {
        const InputMessagePtr msg = message(B::creatureBytes(c, m_wire));
        CreaturePtr creature = m_protocol->getCreature(msg);
        // Checked for refused creatures too: a record that yields null must still be read to its
        // end, or the next opcode would start in the middle of it.
        EXPECT_EQ(msg->getUnreadSize(), 0);
        return creature;
    }
    // For things that are expected to read well. An exception from getThing passes straight
    // through, so the tests of refused ids call the reader directly.
    ThingPtr readThing(const std::string& bytes)
    {
        const InputMessagePtr msg = message(bytes);
        ThingPtr thing = m_protocol->getThing(msg);
        EXPECT_EQ(msg->getUnreadSize(), 0);
        return thing;
    }
    // Lists the ids on a tile in stack order. A missing tile and a tile without things both give
    // an empty list, so an empty result does not tell them apart.
    std::vector<uint32_t> idsAt(int x, int y, int z)
    {
        std::vector<uint32_t> ids;
        if (const TilePtr& tile = g_map.getTile(Position(x, y, static_cast<uint8_t>(z))))
            for (const ThingPtr& thing : tile->getThings())
                ids.push_back(thing->getId());
        return ids;
    }
    // Switches builder and reader together. All six flags are written each time, so a flag left on
    // by an earlier case is turned off by the next one.
    void setFeatures(const WireFeatures& wire)
    {
        m_wire = wire;
        m_game.setFeature(Proto::feature(Proto::FeatureLooktypeU16), wire.looktypeU16);
        m_game.setFeature(Proto::feature(Proto::FeatureAddons), wire.addons);
        m_game.setFeature(Proto::feature(Proto::FeatureMounts), wire.mounts);
        m_game.setFeature(Proto::feature(Proto::FeatureCreatureEmblems), wire.emblems);
        m_game.setFeature(Proto::feature(Proto::FeatureCreatureIcons), wire.icons);
        m_game.setFeature(Proto::feature(Proto::FeatureCreatureSquareColor), wire.squareColor);
    }
};

} // namespace

// 65535 and 255 are the largest values of their fields, so a signed or narrower read would show,
// and the differing x and y reveal a swap.
TEST_F(ProtocolReadersTest, APositionIsTwoU16AndAU8)
{
    const InputMessagePtr msg = message(B().position(65535, 1, 255).bytes());
    const Position pos = m_protocol->getPosition(msg);
    EXPECT_EQ(pos.x, 65535);
    EXPECT_EQ(pos.y, 1);
    EXPECT_EQ(pos.z, 255);
}

TEST_F(ProtocolReadersTest, OutfitsFollowTheFeatures)
{
    // One row of the table: the layout, the outfit sent and the values expected back. A null
    // logged means that no error line may appear.
    struct Case {
        const char* name;
        WireFeatures wire;
        B::Outfit in;
        uint8_t category;
        int id, auxId, addons, mount;
        const char* logged;
    };
    // The four colours differ, so reading them in the wrong order shows. Addons 3 and mount 2 are
    // set even for the first case, which expects 0 for both because its layout does not carry
    // them.
    B::Outfit dressed;
    dressed.lookType = 3;
    dressed.head = 1;
    dressed.body = 2;
    dressed.legs = 3;
    dressed.feet = 4;
    dressed.addons = 3;
    dressed.mount = 2;
    // With look type 0 the item id in lookTypeEx decides. Left unset it means an invisible
    // creature, which is expected as an effect with id 128 and aux id 13.
    B::Outfit invisible;
    invisible.lookType = 0;
    B::Outfit asItem = invisible;
    asItem.lookTypeEx = Common;
    B::Outfit badItem = invisible;
    // LastItem is 106, so this is 107, the first id past the loaded items. In the same way badLook
    // below gets 4, one past the three creature types.
    badItem.lookTypeEx = LastItem + 1;
    B::Outfit badLook = dressed;
    badLook.lookType = kCreatureTypes + 1;
    // Unknown ids in an outfit do not throw: the outfit falls back to id 0 and an error is logged,
    // and the message is still read to its end.
    const std::vector<Case> cases = {
        { "u8 look type, nothing else", {}, dressed, Kzn::ThingCategoryCreature, 3, 0, 0, 0, nullptr },
        { "u16 look type, addons, mount", { true, true, true }, dressed, Kzn::ThingCategoryCreature, 3, 0, 3, 2, nullptr },
        { "look type 0 and no item", {}, invisible, Kzn::ThingCategoryEffect, 128, 13, 0, 0, nullptr },
        { "an item", {}, asItem, Kzn::ThingCategoryItem, 0, Common, 0, 0, nullptr },
        { "an unknown item", {}, badItem, Kzn::ThingCategoryItem, 0, 0, 0, 0, "invalid outfit looktypeex 107" },
        { "an unknown look type", { true }, badLook, Kzn::ThingCategoryCreature, 0, 0, 0, 0, "invalid outfit looktype 4" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setFeatures(c.wire);
        // Cleared for each case, since the check for no error lines would otherwise see those of
        // an earlier case.
        m_log.clear();
        const InputMessagePtr msg = message(B().outfit(c.in, c.wire).bytes());
        const Outfit outfit = m_protocol->getOutfit(msg);
        EXPECT_EQ(msg->getUnreadSize(), 0);
        EXPECT_EQ(outfit.getCategory(), c.category);
        EXPECT_EQ(outfit.getId(), c.id);
        EXPECT_EQ(outfit.getAuxId(), c.auxId);
        EXPECT_EQ(outfit.getAddons(), c.addons);
        EXPECT_EQ(outfit.getMount(), c.mount);
        if (c.logged)
            EXPECT_TRUE(m_log.contains(c.logged)) << m_log.text();
        else
            EXPECT_TRUE(errorLines().empty()) << m_log.text();
        // Colours are compared just for creature looks that were accepted; the item, effect and
        // fallback outfits have none to compare.
        if (c.category == Kzn::ThingCategoryCreature && c.id != 0) {
            EXPECT_EQ(outfit.getHead(), 1);
            EXPECT_EQ(outfit.getFeet(), 4);
            EXPECT_EQ(outfit.getBodyColor(), Outfit::getColor(2));
        }
    }
}

TEST_F(ProtocolReadersTest, ItemsCarryACountByTypeAndExtraDataUnlessVirtual)
{
    // Whether a count follows depends on the item type, so hasCount has to match the type chosen
    // here; otherwise the reader would take the count for the next field, or the reverse.
    B::Item stack = item(Stackable);
    stack.hasCount = true;
    stack.count = 42;
    stack.uniqueId = 700;
    stack.lockState = 2;
    stack.label = "mine";
    ItemPtr read = stdext::static_pointer_cast<Item>(readThing(B::itemBytes(stack)));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->getId(), Stackable);
    EXPECT_EQ(read->getCountOrSubType(), 42);
    EXPECT_FALSE(read->isVirtual());
    EXPECT_EQ(read->getUniqueId(), 700);
    EXPECT_EQ(read->getLockState(), 2);
    EXPECT_EQ(read->getLabel(), "mine");

    B::Item fluid = item(Fluid);
    fluid.hasCount = true;
    fluid.count = 5;
    // A virtual item is sent without the extra data, so the unique id must be absent as an
    // attribute, not merely zero. The count by type is still read.
    fluid.isVirtual = true;
    read = stdext::static_pointer_cast<Item>(readThing(B::itemBytes(fluid)));
    EXPECT_EQ(read->getCountOrSubType(), 5);
    EXPECT_TRUE(read->isVirtual());
    EXPECT_FALSE(read->hasAttribute(Item::AttrUniqueId));

    // The effect adds a value to the record. That the reader takes it is proved by the unread size
    // check in readThing, and the label must stay empty when none was sent.
    B::Item shaking = item(Common);
    shaking.effect = Kzn::SpecialEffectShake;
    shaking.effectValue = 1000;
    read = stdext::static_pointer_cast<Item>(readThing(B::itemBytes(shaking)));
    EXPECT_EQ(read->getSpecialEffectType(), Kzn::SpecialEffectShake);
    EXPECT_TRUE(read->getLabel().empty());
}

TEST_F(ProtocolReadersTest, AnItemIdBeyondTheTypesIsRefusedAndTheLastOneAccepted)
{
    EXPECT_TRUE(readThing(B::itemBytes(item(LastItem))));
    const InputMessagePtr msg = message(B::itemBytes(item(LastItem + 1)));
    // The text of the exception matters here, which EXPECT_THROW cannot compare. If nothing is
    // thrown, FAIL records the failure and leaves the test.
    try {
        m_protocol->getThing(msg);
        FAIL() << "no exception";
    } catch (const stdext::exception& e) {
        EXPECT_EQ(
            std::string(e.what()), "unable to create item with invalid id 107 - number out of range (outdated sprites or invalid packet)");
    }
    // Id 0 lies below the valid range and is refused as well.
    EXPECT_THROW(m_protocol->getThing(message(B().u16(0).bytes())), stdext::exception);
}

TEST_F(ProtocolReadersTest, AStaticTextTakesItsColourFontAndText)
{
    const ThingPtr thing = readThing(B().staticText(215, "verdana-11px-rounded", "hello").bytes());
    ASSERT_TRUE(thing);
    // Has to hold before the static cast below, which does not check the type itself.
    ASSERT_TRUE(thing->isStaticText());
    const auto text = stdext::static_pointer_cast<StaticText>(thing);
    EXPECT_EQ(text->getText(), "hello");
    EXPECT_EQ(text->getColor(), Color::from8bit(215));
}

TEST_F(ProtocolReadersTest, ANewPlayerRecordMakesAPlayerAndRaisesItsCallbacksInOrder)
{
    // Must come before the record is read, because the callbacks are raised during the read.
    watchCreatures({ "onHealthPercentChange", "onOutfitChange", "onSpeedChange", "onSkullChange", "onIsSupportChange", "onShieldChange",
        "onPvpRankChange", "onBarrierChange", "onHealthBarSkinChange", "onCrownSkinChange", "onEmblemChange", "onIconChange" });
    // Turns on emblems, icons and the square colour, whose values are set below. Look type stays
    // one byte, with no addons or mount.
    setFeatures({ false, false, false, true, true, true });
    // Neighbouring small fields mostly get different numbers, so that two fields read in the wrong
    // order give a wrong value or event.
    B::Creature c = newCreature(0x10000001, 0, "ann");
    c.health = 80;
    c.barrier = 5;
    c.direction = Kzn::West;
    c.speed = 300;
    c.skull = 2;
    c.shield = 3;
    c.pvpRank = 4;
    c.pvpRankFlag = 1;
    c.pvpRankType = 6;
    c.healthBarSkin = 7;
    c.rankedCrown = 8;
    c.emblem = 1;
    c.icon = 9;
    c.squareColor = 180;
    c.passable = 1;
    c.progressBar = 1;
    c.levelLabel = "BLUE";
    c.lightIntensity = 4;
    c.lightColor = 100;
    const CreaturePtr creature = readCreature(c);
    ASSERT_TRUE(creature);
    EXPECT_TRUE(creature->isPlayer());
    EXPECT_EQ(creature->getName(), "ann");
    EXPECT_EQ(g_map.getCreatureById(0x10000001), creature);
    EXPECT_EQ(creature->getHealthPercent(), 80);
    EXPECT_EQ(creature->getDirection(), Kzn::West);
    EXPECT_EQ(creature->getOutfit().getId(), 2);
    EXPECT_EQ(creature->getSpeed(), 300);
    EXPECT_EQ(creature->getLight().intensity, 4);
    EXPECT_TRUE(creature->isPassable());
    EXPECT_TRUE(creature->isProgressBarShown());
    EXPECT_TRUE(creature->hasStaticSquare());
    EXPECT_EQ(creature->getStaticSquareColor(), Color::from8bit(180));
    // The label "BLUE" is expected in two places: as the level text and in the choice of the blue
    // name font.
    EXPECT_EQ(creature->getLevelText().getText(), "BLUE");
    EXPECT_EQ(creature->getLevelTextFontName(), "creature-name-font-blue");
    // The events print the id in decimal, so 0x10000001 appears as 268435457.
    const std::string id = std::to_string(0x10000001);
    // The whole list is compared, so a changed order, a missing callback and an extra one all
    // fail. Health, speed and barrier report the new value and then the previous one, as in 80
    // after 100. The support callback comes even though its value is false.
    EXPECT_EQ(takeEvents(),
        (std::vector<std::string> {
            "onHealthPercentChange " + id + " 80 100",
            "onOutfitChange " + id + " table table",
            "onSpeedChange " + id + " 300 200",
            "onSkullChange " + id + " 2",
            "onIsSupportChange " + id + " false",
            "onShieldChange " + id + " 3",
            "onPvpRankChange " + id + " 4 true 6",
            "onBarrierChange " + id + " 5 0",
            "onHealthBarSkinChange " + id + " 7",
            "onCrownSkinChange " + id + " 8",
            "onEmblemChange " + id + " 1",
            "onIconChange " + id + " 9",
        }));
}

TEST_F(ProtocolReadersTest, AMonsterRecordCarriesItsOwnBlockAndTheKindsFollowTheType)
{
    B::Creature c = newCreature(5, 1, "rat");
    c.level = 12;
    c.hideLevel = 1;
    // Sets the three lowest bits at once; support, the boss stats bar and dynamic difficulty are
    // all expected on below.
    c.flags = 0x7;
    c.bossBarColor = 3;
    c.monsterText = "boss";
    c.difficulty = 2;
    const CreaturePtr monster = readCreature(c);
    ASSERT_TRUE(monster && monster->isMonster());
    EXPECT_EQ(monster->getLevel(), 12);
    EXPECT_TRUE(monster->isHideLevel());
    EXPECT_EQ(monster->getSupport(), 1);
    EXPECT_TRUE(monster->hasBossStatsBar());
    EXPECT_TRUE(monster->isDynamicDifficulty());
    EXPECT_EQ(monster->getBossBarColorByte(), 3);
    EXPECT_EQ(monster->getMonsterText(), "boss");
    EXPECT_EQ(monster->getDifficulty(), 2);

    // Types 2, 5 and 6 have neither a monster nor a player block. The unread size check in
    // readCreature proves that the reader does not look for one.
    const CreaturePtr npc = readCreature(newCreature(6, 2, "sam"));
    ASSERT_TRUE(npc && npc->isNpc());
    const CreaturePtr tobble = readCreature(newCreature(7, 5, "tob"));
    EXPECT_TRUE(tobble && tobble->isTobble());
    const CreaturePtr camera = readCreature(newCreature(8, 6, "cam"));
    EXPECT_TRUE(camera && camera->isCamera());
}

// Types 3, 4 and 7 have no creature class. Reading must log one error, return null and leave
// nothing in the map, yet consume the record.
TEST_F(ProtocolReadersTest, AnInvalidCreatureTypeGivesNoCreatureAndReadsTheCommonBodyOnly)
{
    for (uint8_t type : { 3, 4, 7 }) {
        // Converted to int because a uint8_t would be printed as a character.
        SCOPED_TRACE(int(type));
        m_log.clear();
        B::Creature c = newCreature(9, type, "ghost");
        EXPECT_FALSE(readCreature(c));
        EXPECT_EQ(m_log.lines(), (std::vector<std::string> { "ERROR: creature type is invalid" }));
        EXPECT_FALSE(g_map.getCreatureById(9));
    }
}

TEST_F(ProtocolReadersTest, ANewRecordRemovesTheCreatureItReplacesUnlessInAReplay)
{
    readCreature(newCreature(20, 2, "old"));
    B::Creature replacing = newCreature(21, 2, "new");
    // A new record can name a creature to drop from the map. Here 21 replaces 20, and in replay
    // mode below 22 names 21, which must stay.
    replacing.removeId = 20;
    readCreature(replacing);
    EXPECT_FALSE(g_map.getCreatureById(20));
    EXPECT_TRUE(g_map.getCreatureById(21));

    m_protocol->setReplayMode(true);
    replacing = newCreature(22, 2, "newer");
    replacing.removeId = 21;
    readCreature(replacing);
    EXPECT_TRUE(g_map.getCreatureById(21));
}

TEST_F(ProtocolReadersTest, AKnownCreatureRecordUpdatesAndAnUnknownOneIsLoggedAndReadToItsEnd)
{
    const CreaturePtr npc = readCreature(newCreature(30, 2, "sam"));
    B::Creature known = newCreature(30, 2, "");
    // Marker 98 is for a creature the client already has. The same object must come back with its
    // health changed, not a second creature with id 30.
    known.marker = 98;
    known.health = 10;
    EXPECT_EQ(readCreature(known), npc);
    EXPECT_EQ(npc->getHealthPercent(), 10);

    // No creature has id 31. The reader returns null and logs one line, but must still read the
    // whole body to reach the next message.
    known.id = 31;
    m_log.clear();
    EXPECT_FALSE(readCreature(known));
    EXPECT_EQ(m_log.lines(), (std::vector<std::string> { "ERROR: server said that a creature is known, but it's not, cid: 31" }));
}

TEST_F(ProtocolReadersTest, ATurnChangesAStandingCreatureAndLeavesAWalkingOneAndDirectionEight)
{
    watchCreatures({ "onInPlaceDirectionChange" });
    const CreaturePtr npc = readCreature(newCreature(40, 2, "sam"));
    // Empties the event list, so that later checks see just what the turn raised.
    takeEvents();
    B::Creature turn;
    // Marker 99 is the short record for a turn; the test fills in an id, a direction and the
    // passable flag.
    turn.marker = 99;
    turn.id = 40;
    turn.direction = Kzn::North;
    turn.passable = 1;
    EXPECT_EQ(readCreature(turn), npc);
    EXPECT_EQ(npc->getDirection(), Kzn::North);
    EXPECT_TRUE(npc->isPassable());
    // The event gives the creature's id and then the new direction, North being 0.
    EXPECT_EQ(takeEvents(), (std::vector<std::string> { "onInPlaceDirectionChange 40 0" }));

    // This is direction 8. It leaves the facing at North and raises no event.
    turn.direction = Kzn::InvalidDirection;
    readCreature(turn);
    EXPECT_EQ(npc->getDirection(), Kzn::North);
    EXPECT_TRUE(takeEvents().empty());

    turn.id = 41;
    m_log.clear();
    EXPECT_FALSE(readCreature(turn));
    // Of the reader's three creature faults only this one names its function.
    const std::vector<std::string> lines = m_log.lines();
    // Guards the index size() - 2 below. The trace may hold more lines in between, so just the
    // first and the last two are compared.
    ASSERT_GE(lines.size(), 3u) << m_log.text();
    EXPECT_EQ(lines.front(), "ERROR: invalid creature");
    EXPECT_EQ(lines[lines.size() - 2], "at:");
    EXPECT_EQ(lines.back(), "\t[C++]: ProtocolGame::getCreature");
}

TEST_F(ProtocolReadersTest, AWalkingCreatureTurnsOnceItsStepEnds)
{
    watchCreatures({ "onInPlaceDirectionChange" });
    const CreaturePtr npc = readCreature(newCreature(42, 2, "sam"));
    g_map.addThing(npc, Position(100, 100, 7));
    g_map.addThing(Item::create(Ground), Position(101, 100, 7));
    // The step leads one tile east, so the creature faces East while it walks.
    npc->walk(Position(100, 100, 7), Position(101, 100, 7));
    ASSERT_TRUE(npc->isWalking());
    takeEvents();
    B::Creature turn;
    turn.marker = 99;
    turn.id = 42;
    turn.direction = Kzn::North;
    readCreature(turn);
    EXPECT_EQ(npc->getDirection(), Kzn::East);
    // A turn that arrives in mid-step is put aside, not applied: the facing stays East and no
    // event comes. Once stopWalk ends the step, the creature takes the stored North.
    EXPECT_EQ(npc->getTurnDirectionAfterStep(), Kzn::North);
    EXPECT_TRUE(takeEvents().empty());
    npc->stopWalk();
    EXPECT_EQ(npc->getDirection(), Kzn::North);
}

TEST_F(ProtocolReadersTest, ABodyWithDirectionEightKeepsTheFacing)
{
    const CreaturePtr npc = readCreature(newCreature(45, 2, "sam"));
    // East is set by hand, so that a kept facing can be told from one overwritten by the record.
    npc->setDirection(Kzn::East);
    B::Creature known = newCreature(45, 2, "");
    known.marker = 98;
    known.direction = Kzn::InvalidDirection;
    readCreature(known);
    EXPECT_EQ(npc->getDirection(), Kzn::East);
}

TEST_F(ProtocolReadersTest, TheLocalPlayersRecordIsTheLocalPlayerAndMakesItKnown)
{
    // A record with the local player's id must fill this existing object and register it in the
    // map. Were a second player made, the game would hold two objects for one id.
    const LocalPlayerPtr player = localPlayer(50);
    B::Creature own = newCreature(50, 0, "me");
    const CreaturePtr read = readCreature(own);
    EXPECT_EQ(read.get(), player.get());
    EXPECT_TRUE(player->isKnown());
    EXPECT_EQ(g_map.getCreatureById(50).get(), player.get());

    // While viewing remotely the viewed creature is the player's own, its id is not.
    FakeSession::session().remoteView = true;
    // From here on a record with id 77 resolves to the local player, while one with the player's
    // own id 50 gives a different object.
    FakeSession::session().remoteViewValue = 77;
    own.id = 77;
    EXPECT_EQ(readCreature(own).get(), player.get());
    own.id = 50;
    own.name = "other";
    EXPECT_NE(readCreature(own).get(), player.get());
}

TEST_F(ProtocolReadersTest, ANameIsFormattedWithFeature22)
{
    // Without this feature names stay as sent, as with "ann" in the player test. With it each word
    // starts with a capital.
    m_game.setFeature(Proto::feature(Proto::FeatureFormatCreatureName), true);
    EXPECT_EQ(readCreature(newCreature(60, 2, "old tom"))->getName(), "Old Tom");
}

TEST_F(ProtocolReadersTest, AMarkerThatIsNoCreatureIsRefused)
{
    // Creature markers are 97, 98 and 99, so 100 is the first value past them. A wrong marker
    // throws, unlike a wrong type or id, which logs and returns null.
    const InputMessagePtr msg = message(B().u16(100).bytes());
    EXPECT_THROW(m_protocol->getCreature(msg), stdext::exception);
}

// A thing is named either by position and stack position or by creature id. A miss gives null and
// an error line, except while a replay is preloading, when the miss stays silent.
TEST_F(ProtocolReadersTest, AMappedThingIsFoundByPositionOrCreatureAndStackPosition255FindsNone)
{
    const ItemPtr ground = Item::create(Ground);
    g_map.addThing(ground, Position(100, 100, 7));
    EXPECT_EQ(m_protocol->getMappedThing(message(B().mappedThing(100, 100, 7, 0).bytes())), ground);
    EXPECT_FALSE(m_protocol->getMappedThing(message(B().mappedThing(100, 100, 7, 255).bytes())));
    EXPECT_TRUE(m_log.contains("no thing at pos:100 100 7, stackpos:255")) << m_log.text();
    EXPECT_FALSE(m_protocol->getMappedThing(message(B().mappedCreature(99).bytes())));
    EXPECT_TRUE(m_log.contains("no creature with id 99"));

    // The two misses above have logged errors, which the check for no error lines would otherwise
    // find.
    m_log.clear();
    m_protocol->setReplayPreloading(true);
    EXPECT_FALSE(m_protocol->getMappedThing(message(B().mappedThing(1, 1, 7, 0).bytes())));
    EXPECT_TRUE(errorLines().empty());
}

TEST_F(ProtocolReadersTest, MapDescriptionsReadTheirFloorsWithTheirOffsets)
{
    struct Case {
        int z;
        std::vector<int> floors;
    };
    // At z 7 the floors run from 7 up to 0. Below ground they span two either way, so 8 gives 6 to
    // 10, while 14 stops at 15, the deepest floor.
    for (const Case& c : { Case { 7, { 7, 6, 5, 4, 3, 2, 1, 0 } }, Case { 8, { 6, 7, 8, 9, 10 } }, Case { 14, { 12, 13, 14, 15 } } }) {
        SCOPED_TRACE(c.z);
        g_map.clean();
        // One item per floor on its first tile, the rest skipped.
        const auto order = B::mapDescriptionOrder(50, 60, c.z, 2, 2);
        std::vector<std::string> tiles;
        // The area is 2 by 2, so each floor has four entries in the order list and every fourth
        // one starts a floor.
        for (size_t i = 0; i < order.size(); ++i)
            tiles.push_back(i % 4 == 0 ? B::itemBytes(item(Common)) : std::string());
        const InputMessagePtr msg = message(B().tiles(tiles).bytes());
        m_protocol->setMapDescription(msg, 50, 60, c.z, 2, 2);
        EXPECT_EQ(msg->getUnreadSize(), 0);
        for (int floor : c.floors) {
            // Each floor is shifted by its distance from z. For z 8, floor 6 has offset 2 and
            // starts at 52, 62; floor 10 has offset -2 and starts at 48, 58.
            const int offset = c.z - floor;
            EXPECT_EQ(idsAt(50 + offset, 60 + offset, floor), (std::vector<uint32_t> { Common })) << "floor " << floor;
            EXPECT_TRUE(idsAt(51 + offset, 61 + offset, floor).empty());
        }
    }
}

TEST_F(ProtocolReadersTest, ASkipRunsOnAcrossFloorsAndCleansWhatItSkips)
{
    // Floor 7 of a 1 x 2 area: one tile, then a skip of 2 that also covers floor 6's first tile.
    g_map.addThing(Item::create(Top), Position(11, 11, 6));
    B msgBytes;
    msgBytes.raw(B::itemBytes(item(Ground))).tileEnd(2).raw(B::itemBytes(item(Common))).tileEnd(255);
    const InputMessagePtr msg = message(msgBytes.bytes());
    // The return value is the skip still left, and the caller must pass it to the next floor. The
    // skip of 2 uses one on 10, 11 and hands on 1.
    EXPECT_EQ(m_protocol->setFloorDescription(msg, 10, 10, 7, 1, 2, 0, 0), 1);
    // Offset 1 moves this floor to 11, 11. The skip passed in clears that tile of its Top item,
    // Common lands on 11, 12, and the final 255 comes back unspent.
    EXPECT_EQ(m_protocol->setFloorDescription(msg, 10, 10, 6, 1, 2, 1, 1), 255);
    EXPECT_EQ(idsAt(10, 10, 7), (std::vector<uint32_t> { Ground }));
    EXPECT_TRUE(idsAt(11, 11, 6).empty());
    EXPECT_EQ(idsAt(11, 12, 6), (std::vector<uint32_t> { Common }));
}

TEST_F(ProtocolReadersTest, ATileReadsEveryThingTheMessageCarriesAndTheTileKeepsWhatFits)
{
    // No tile end is written, so the reader has to stop by its own limit of 256 things. Reading on
    // would take the opcode 130 for part of another thing.
    B bytes;
    for (int i = 0; i < 256; ++i)
        bytes.item(item(Common));
    bytes.opcode(130);
    const InputMessagePtr msg = message(bytes.bytes());
    EXPECT_EQ(m_protocol->setTileDescription(msg, Position(5, 5, 7)), 0);
    // All 256 things read, no end marker: the next byte is the following opcode's.
    EXPECT_EQ(msg->getUnreadSize(), 1);
    const TilePtr& tile = g_map.getTile(Position(5, 5, 7));
    ASSERT_TRUE(tile);
    EXPECT_LE(tile->getThingCount(), 255);
}

TEST_F(ProtocolReadersTest, ATileWithTwoThingsAndSkipTwoCleansTheNextTwoPositions)
{
    // All three tiles start with an item. The described tile must lose it as well, which is why
    // its list below is exactly Ground and Common.
    for (int y = 0; y < 3; ++y)
        g_map.addThing(Item::create(Top), Position(0, y, 7));
    const InputMessagePtr msg = message(B().item(item(Ground)).item(item(Common)).tileEnd(2).bytes());
    // The skip of 2 covers the remaining two tiles of the 1 by 3 area, so nothing is left to hand
    // on.
    EXPECT_EQ(m_protocol->setFloorDescription(msg, 0, 0, 7, 1, 3, 0, 0), 0);
    EXPECT_EQ(idsAt(0, 0, 7), (std::vector<uint32_t> { Ground, Common }));
    EXPECT_TRUE(idsAt(0, 1, 7).empty());
    EXPECT_TRUE(idsAt(0, 2, 7).empty());
}

namespace {

// Item types up to the opened chest, so that the tile reader's stand-ins exist.
class ProtocolSubstitutionTest : public ProtocolFixture {
protected:
    // kOpenedChest must stay the highest of these ids, since SetUp sizes the item table by it.
    static constexpr uint16_t kSaga = 2754, kSagaDone = 2753, kChest = 22722, kOpenedChest = 22726;

    // The base fixture is set up first and its items are then replaced. The wrapping asserts are
    // needed because a fatal failure inside a called function returns from that function alone.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ProtocolFixture::SetUp());
        // Both ends of the id range count, hence the + 1. The records have no flags.
        std::vector<ThingDataWriter::Record> records(kOpenedChest - kFirstItemId + 1, withFlags({}));
        ASSERT_NO_FATAL_FAILURE(loadItems(records, kCreatureTypes));
    }
    // Goes through the tile reader, where an item may be swapped for another, and returns the id
    // that ended up on the tile. Reading the same position again replaces what was there.
    uint32_t readTileItem(const B::Item& thing, const Position& pos)
    {
        m_protocol->setTileDescription(message(B().item(thing).tileEnd().bytes()), pos);
        return g_map.getTile(pos)->getThing(0)->getId();
    }
};

} // namespace

TEST_F(ProtocolSubstitutionTest, ASagaItemShowsItsDoneFormPastSaga32)
{
    const LocalPlayerPtr player = localPlayer(1);
    EXPECT_EQ(readTileItem(item(kSaga), Position(1, 1, 7)), kSaga);
    // Saga 32 is the boundary and still shows the plain item; 33 is the first to show the done
    // form.
    player->setSagaMarkers(32, 1, {}, {});
    EXPECT_EQ(readTileItem(item(kSaga), Position(1, 1, 7)), kSaga);
    player->setSagaMarkers(33, 1, {}, {});
    EXPECT_EQ(readTileItem(item(kSaga), Position(1, 1, 7)), kSagaDone);
}

TEST_F(ProtocolSubstitutionTest, AChestTheLocalPlayerOpenedShowsOpen)
{
    const LocalPlayerPtr player = localPlayer(1);
    B::Item chest = item(kChest);
    chest.uniqueId = 900;
    EXPECT_EQ(readTileItem(chest, Position(1, 1, 7)), kChest);
    // The state is kept under the chest's unique id, 900, not its item id. State 1 shows the
    // opened chest, while state 2 below shows the closed one again.
    player->setChestState(900, 1);
    EXPECT_EQ(readTileItem(chest, Position(1, 1, 7)), kOpenedChest);
    player->setChestState(900, 2);
    EXPECT_EQ(readTileItem(chest, Position(1, 1, 7)), kChest);
    // Without a unique id no chest is anybody's.
    player->setChestState(0, 1);
    EXPECT_EQ(readTileItem(item(kChest), Position(1, 1, 7)), kChest);
}
