// The player's actions against the real game protocol and a fake game server on 127.0.0.1: a
// table of (action, session state) and the bytes the server received with the callbacks raised;
// the same actions refused while no action is possible; those that need no action test sending
// without one and nothing without a protocol; the use position, open's index, the searches of
// the open containers, and the refusals that log.
// The fixture exposes creature classes to Lua.
#include "framework/luaengine/luabinder/luabinder.h"

#include "client/things/ThingTypeManager.h"
#include "client/objects/Container.h"
#include "client/objects/Item.h"
#include "client/objects/Monster.h"
#include "client/objects/Npc.h"
#include "client/objects/Outfit.h"
#include "client/objects/Position.h"
#include "client/session/ActionsFixture.h"

#include "support/ThingDataWriter.h"

using namespace embr::test;

namespace {

class ActionsTest : public ActionsFixture {
protected:
    static constexpr uint16_t kItem = 101;
    static constexpr uint32_t kMonsterId = 0x40000011;
    static constexpr uint32_t kNpcId = 0x40000022;

    // An item in slot 2 of container 3.
    static ItemPtr containerItem(uint16_t id = kItem, int count = 1)
    {
        const ItemPtr item = Item::create(id);
        item->setCount(count);
        // An x of 0xffff tells that the item is not on a map tile; y is 0x40 | 3 = 0x43 and z is
        // the slot. containerPos writes the same three values, so the two must change together.
        // The rows also expect the slot, 2, as the stack position byte after the item id.
        item->setPosition(Position(0xffff, 0x40 | 3, 2));
        return item;
    }
    static CreaturePtr monster()
    {
        // The creature is not added to the map and is given nothing but its id, the only part of
        // it that the messages of the table carry.
        const CreaturePtr creature(new Monster);
        creature->setId(kMonsterId);
        return creature;
    }
    static CreaturePtr npc()
    {
        // The class matters here as well as the id: talkToNpc sends for this creature and sends
        // nothing for the one from monster().
        const CreaturePtr creature(new Npc);
        creature->setId(kNpcId);
        return creature;
    }
    static std::string containerPos() { return B().position(0xffff, 0x43, 2).bytes(); }

    // A container window under the id with those items, as the server opens one.
    static ContainerPtr containerOpen(int id, const Game::ItemList& items = {})
    {
        // The window is opened by calling the session directly and not by a message from the fake
        // server, so it is there at once without polling. This sends nothing, so it can also be
        // done inside an action whose bytes are being collected.
        g_game.processOpenContainer(
            id, Item::create(kItem), "bag", 8, false, items, true, false, static_cast<int>(items.size()), 0, 0, false, false);
        return g_game.getContainer(id);
    }
};

// One line of the table: an action, the messages it must send and the conditions it runs under.
// The fields with defaults come last, but they are filled by position, so a row that changes a
// version has to spell out tested and features as well.
struct Row {
    std::string name;
    std::function<void()> action;
    // Whole messages in the order sent, each from its opcode on. An empty list means that nothing
    // may be sent even when actions are possible.
    std::vector<std::string> bytes;
    // Whether the action waits for canPerformGameAction.
    bool tested = true;
    // Enabled on top of what resetFeatures leaves. A pair of rows with and without the entry shows
    // that the feature is what lets the message out.
    std::vector<Kzn::GameFeature> features = {};
    // Protocol and client version are set apart: the row that looks at a creature changes only the
    // first, to 961, and the partyShareExperience row from 910 changes both.
    int protocolVersion = 860;
    int clientVersion = 860;
};

// Lets the table name a feature by its number, such as 40 for seekInContainer; the cast does not
// check that an enumerator with this value exists.
Kzn::GameFeature feature(int number) { return static_cast<Kzn::GameFeature>(number); }

std::string one(int opcode) { return ServerMessageBuilder().opcode(static_cast<uint8_t>(opcode)).bytes(); }

// Runs each row twice, first in a cut scene and then outside it, and compares the bytes received
// each time. Rows follow one another in the same session, so the loop has to undo what a row
// leaves behind: features, versions and modes. A new row that changes other lasting state can
// alter the result of those after it.
TEST_F(ActionsTest, EachActionSendsItsMessageAndNothingWhileNoActionIsPossible)
{
    using Builder = ServerMessageBuilder;
    // The item stores a count of 7, yet move with a count of 0 sends 1 and moveToParentContainer
    // sends the 5 it is given: the amount in those messages comes from the call, not from the
    // item.
    const ItemPtr item = containerItem(kItem, 7);
    // No position is set on this item. The useWith row shows what is sent for it: the inventory
    // position (0xffff, 0, 0) and a stack position of 255, whereas the target goes out with its
    // place in the container.
    const ItemPtr loose = Item::create(102);
    const CreaturePtr creature = monster();
    Outfit outfit;
    outfit.setId(128);
    // Taken from the client's own translation, so the talk rows check that the translated byte is
    // sent and in which place, not which number the translation gives for client modes 1 and 5.
    const uint8_t sayMode = Proto::translateMessageModeToServer(1);
    const uint8_t privateMode = Proto::translateMessageModeToServer(5);

    // The expected bytes are built here, once, while the actions run later and twice each, so an
    // action may capture by reference only locals that live to the end of the test. A row with its
    // own version costs a login before it and, when the next row is back on the defaults, another
    // after it. Rows that expect nothing cover refusals such as a turn to a diagonal, an empty
    // name, a null item or an amount above 65535.
    const std::vector<Row> rows = {
        { "forceWalk north", [] { g_game.forceWalk(Kzn::North); }, { one(0x65) } },
        { "forceWalk east", [] { g_game.forceWalk(Kzn::East); }, { one(0x66) } },
        { "forceWalk south", [] { g_game.forceWalk(Kzn::South); }, { one(0x67) } },
        { "forceWalk west", [] { g_game.forceWalk(Kzn::West); }, { one(0x68) } },
        { "forceWalk north-east", [] { g_game.forceWalk(Kzn::NorthEast); }, { one(0x6A) } },
        { "forceWalk south-east", [] { g_game.forceWalk(Kzn::SouthEast); }, { one(0x6B) } },
        { "forceWalk south-west", [] { g_game.forceWalk(Kzn::SouthWest); }, { one(0x6C) } },
        { "forceWalk north-west", [] { g_game.forceWalk(Kzn::NorthWest); }, { one(0x6D) } },
        { "forceWalk of no direction", [] { g_game.forceWalk(Kzn::InvalidDirection); }, {} },
        { "turn north", [] { g_game.turn(Kzn::North); }, { one(0x6F) } },
        { "turn east", [] { g_game.turn(Kzn::East); }, { one(0x70) } },
        { "turn south", [] { g_game.turn(Kzn::South); }, { one(0x71) } },
        { "turn west", [] { g_game.turn(Kzn::West); }, { one(0x72) } },
        { "turn diagonal", [] { g_game.turn(Kzn::SouthWest); }, {} },
        { "stop", [] { g_game.stop(); }, { one(0x69) } },
        { "look at an item", [&] { g_game.look(item); }, { Builder().opcode(0x8C).raw(containerPos()).u16(kItem).u8(2).bytes() } },
        { "look at a creature from 961", [&] { g_game.look(creature); }, { Builder().opcode(0x8D).u32(kMonsterId).bytes() }, true, {},
            961 },
        { "lookItem", [&] { g_game.lookItem(item); }, { Builder().opcode(58).u16(kItem).u16(1).bytes() }, false },
        { "move", [&] { g_game.move(item, Position(100, 101, 7), 0); },
            { Builder().opcode(120).raw(containerPos()).u16(kItem).u8(2).position(100, 101, 7).u16(1).bytes() } },
        { "move onto its own place", [&] { g_game.move(item, Position(0xffff, 0x43, 2), 3); }, {} },
        { "moveToParentContainer", [&] { g_game.moveToParentContainer(item, 5); },
            { Builder().opcode(120).raw(containerPos()).u16(kItem).u8(2).position(0xffff, 0x43, 254).u16(5).bytes() } },
        { "moveToParentContainer of nothing to move", [&] { g_game.moveToParentContainer(item, 0); }, {} },
        { "rotate", [&] { g_game.rotate(item); }, { Builder().opcode(0x85).raw(containerPos()).u16(kItem).u8(2).bytes() } },
        { "setLock", [&] { g_game.setLock(g_game.getContainer(0), item, true); }, {} },
        { "use", [&] { g_game.use(item, "hi", true); },
            { Builder().opcode(130).raw(containerPos()).u16(kItem).u8(2).u8(0).u8(0).string("hi").u8(1).bytes() } },
        { "use of nothing", [] { g_game.use(nullptr); }, {} },
        { "useInventoryItem", [] { g_game.useInventoryItem(103, "x"); },
            { Builder().opcode(130).position(0xffff, 0, 0).u16(103).u8(0).u8(0).u8(0).string("x").u8(0).bytes() } },
        { "useInventoryItem of id 0", [] { g_game.useInventoryItem(0); }, {} },
        { "useInventoryItem beyond the item types", [] { g_game.useInventoryItem(105); }, {} },
        { "useWith", [&] { g_game.useWith(loose, item, "t", false); },
            { Builder()
                    .opcode(131)
                    .position(0xffff, 0, 0)
                    .u16(102)
                    .u8(255)
                    .raw(containerPos())
                    .u16(kItem)
                    .u8(2)
                    .u8(0)
                    .string("t")
                    .u8(0)
                    .bytes() } },
        { "useWith without a target", [&] { g_game.useWith(item, nullptr); }, {} },
        { "useInventoryItemWith on a creature", [&] { g_game.useInventoryItemWith(103, creature, "", true); },
            { Builder().opcode(132).position(0xffff, 0, 0).u16(103).u8(0).u32(kMonsterId).u8(1).bytes() } },
        { "useInventoryItemWith on an item", [&] { g_game.useInventoryItemWith(103, item, "z", false); },
            { Builder()
                    .opcode(131)
                    .position(0xffff, 0, 0)
                    .u16(103)
                    .u8(0)
                    .raw(containerPos())
                    .u16(kItem)
                    .u8(2)
                    .u8(0)
                    .string("z")
                    .u8(0)
                    .bytes() } },
        { "open", [&] { g_game.open(item, nullptr); },
            { Builder().opcode(130).raw(containerPos()).u16(kItem).u8(2).u8(0).u8(0).string("").u8(0).bytes() } },
        { "seekInContainer", [] { g_game.seekInContainer(4, 300); }, { Builder().opcode(0xCC).u8(4).u16(300).bytes() }, true,
            { feature(40) } },
        { "seekInContainer without pages", [] { g_game.seekInContainer(4, 300); }, {} },
        { "browseField", [] { g_game.browseField(Position(1, 2, 3)); }, { Builder().opcode(0xCB).position(1, 2, 3).bytes() }, true,
            { feature(58) } },
        { "browseField without the feature", [] { g_game.browseField(Position(1, 2, 3)); }, {} },
        { "equipItem sends the low byte of the stored count", [&] { g_game.equipItem(containerItem(kItem, 0x1234)); },
            { Builder().opcode(0x77).u16(kItem).u8(0x34).bytes() } },
        { "cancelAttackAndFollow", [] { g_game.cancelAttackAndFollow(); }, { one(190) } },
        { "setFightMode", [] { g_game.setFightMode(3); }, { Builder().opcode(160).u8(3).u8(0).u8(1).bytes() } },
        { "setFightMode to the same", [] { g_game.setFightMode(1); }, {} },
        { "setChaseMode", [] { g_game.setChaseMode(1); }, { Builder().opcode(160).u8(1).u8(1).u8(1).bytes() } },
        { "setSafeFight", [] { g_game.setSafeFight(false); }, { Builder().opcode(160).u8(1).u8(0).u8(0).bytes() } },
        { "setPVPMode", [] { g_game.setPVPMode(2); }, { Builder().opcode(160).u8(1).u8(0).u8(1).u8(2).bytes() }, true, { feature(50) } },
        { "setPVPMode without the feature", [] { g_game.setPVPMode(2); }, {} },
        { "mount", [] { g_game.mount(true); }, { Builder().opcode(0xD4).u8(1).bytes() }, true, { feature(12) } },
        { "talk", [] { g_game.talk("hello"); }, { Builder().opcode(150).u8(sayMode).string("hello").bytes() } },
        { "talk of nothing", [] { g_game.talk(""); }, {} },
        { "talkPrivate", [] { g_game.talkPrivate(5, "Bob", "psst"); },
            { Builder().opcode(150).u8(privateMode).string("Bob").string("psst").bytes() } },
        { "talkPrivate to nobody", [] { g_game.talkPrivate(5, "", "psst"); }, {} },
        { "openPrivateChannel", [] { g_game.openPrivateChannel("Bob"); }, { Builder().opcode(0x9A).string("Bob").bytes() } },
        { "openPrivateChannel of nobody", [] { g_game.openPrivateChannel(""); }, {} },
        { "requestChannels", [] { g_game.requestChannels(); }, { one(0x97) } },
        { "joinChannel", [] { g_game.joinChannel(0x1234); }, { Builder().opcode(0x98).u16(0x1234).bytes() } },
        { "leaveChannel", [] { g_game.leaveChannel(7); }, { Builder().opcode(0x99).u16(7).bytes() } },
        { "openOwnChannel", [] { g_game.openOwnChannel(); }, { one(0xAA) } },
        { "inviteToOwnChannel", [] { g_game.inviteToOwnChannel("Al"); }, { Builder().opcode(0xAB).string("Al").bytes() } },
        { "excludeFromOwnChannel", [] { g_game.excludeFromOwnChannel("Al"); }, { Builder().opcode(0xAC).string("Al").bytes() } },
        { "answerNpcDialog", [] { g_game.answerNpcDialog(1, 2, 3, "yes"); },
            { Builder().opcode(158).u32(1).u8(2).u32(3).string("yes").bytes() } },
        { "talkToNpc", [] { g_game.talkToNpc(npc()); }, { Builder().opcode(0x4C).u32(kNpcId).bytes() } },
        { "talkToNpc of a monster", [&] { g_game.talkToNpc(creature); }, {} },
        { "sendSpell", [] { g_game.sendSpell(9, true); }, { Builder().opcode(0xAD).u8(9).u8(1).bytes() } },
        { "sendSpell 0", [] { g_game.sendSpell(0, true); }, {} },
        { "sendSpellWithParam", [] { g_game.sendSpellWithParam(9, "Bob", false); },
            { Builder().opcode(0xAE).u8(9).string("Bob").u8(0).bytes() } },
        { "previewSpell", [] { g_game.previewSpell("exura", true); }, { Builder().opcode(59).string("exura").u8(1).bytes() } },
        { "sendDynamicSpellLoading", [] { g_game.sendDynamicSpellLoading("n", 1, 2, { "a" }); },
            { Builder().opcode(75).string("n").u32(1).u32(2).u8(1).string("a").bytes() } },
        { "cancelChanneling", [] { g_game.cancelChanneling(); }, { one(0x4F) } },
        { "changeSpellSkin", [] { g_game.changeSpellSkin(5, 6); }, { Builder().opcode(67).u8(1).u16(5).u32(6).bytes() }, false },
        { "partyInvite", [] { g_game.partyInvite(11); }, { Builder().opcode(0xA3).u32(11).bytes() } },
        { "partyJoin", [] { g_game.partyJoin(11); }, { Builder().opcode(0xA4).u32(11).bytes() } },
        { "partyRevokeInvitation", [] { g_game.partyRevokeInvitation(11); }, { Builder().opcode(0xA5).u32(11).bytes() } },
        { "partyPassLeadership", [] { g_game.partyPassLeadership(11); }, { Builder().opcode(0xA6).u32(11).bytes() } },
        { "partyLeave", [] { g_game.partyLeave(); }, { one(0xA7) } },
        { "partyShareExperience below 910", [] { g_game.partyShareExperience(true); }, { Builder().opcode(0xA8).u8(1).u8(0).bytes() } },
        { "partyShareExperience from 910", [] { g_game.partyShareExperience(true); }, { Builder().opcode(0xA8).u8(1).bytes() }, true, {},
            910, 910 },
        { "removePlayerFromParty", [] { g_game.removePlayerFromParty(12); }, { Builder().opcode(0x37).u32(12).bytes() } },
        { "sendPartyHealingInfo", [] { g_game.sendPartyHealingInfo(13); }, { Builder().opcode(0x38).u32(13).bytes() } },
        { "partySearch", [] { g_game.partySearch(true, "q"); }, { Builder().opcode(0x45).u8(1).string("q").bytes() } },
        { "partySearchAskPlayer", [] { g_game.partySearchAskPlayer(false, "q"); }, { Builder().opcode(0x48).u8(0).string("q").bytes() } },
        { "partySearchLastId", [] { g_game.partySearchLastId(); }, { one(0x46) } },
        { "partySearchList", [] { g_game.partySearchList(true); }, { Builder().opcode(71).u8(1).bytes() } },
        { "acceptInvitation", [] { g_game.acceptInvitation("a", "b", 4); },
            { Builder().opcode(0x49).string("a").string("b").u8(4).bytes() } },
        { "inspectNpcTrade", [] { g_game.inspectNpcTrade(containerItem(kItem, 9)); }, { Builder().opcode(0x79).u16(kItem).u8(1).bytes() } },
        { "buyItem", [] { g_game.buyItem(containerItem(kItem, 9), 20, true, false); },
            { Builder().opcode(122).u16(kItem).u8(9).u32(20).u8(1).u8(0).bytes() } },
        { "sellItem", [&] { g_game.sellItem(item, 20, true); },
            { Builder().opcode(123).u16(kItem).u8(static_cast<uint8_t>(item->getSubType())).u32(20).u8(1).bytes() } },
        { "closeNpcTrade", [] { g_game.closeNpcTrade(); }, { one(0x7C) } },
        { "requestTrade", [&] { g_game.requestTrade(item, creature); },
            { Builder().opcode(125).raw(containerPos()).u16(kItem).u8(2).u32(kMonsterId).bytes() } },
        { "requestTrade with nobody", [&] { g_game.requestTrade(item, nullptr); }, {} },
        { "inspectTrade", [] { g_game.inspectTrade(true, 3); }, { Builder().opcode(0x7E).u8(1).u8(3).bytes() } },
        { "acceptTrade", [] { g_game.acceptTrade(); }, { one(0x7F) } },
        { "rejectTrade", [] { g_game.rejectTrade(); }, { one(0x80) } },
        { "requestOutfit", [] { g_game.requestOutfit(); }, { one(0xD2) } },
        { "changeTobbleSkin", [] { g_game.changeTobbleSkin(8); }, { Builder().opcode(67).u8(2).u32(8).bytes() }, false },
        { "changeGossamSkin", [] { g_game.changeGossamSkin(8); }, { Builder().opcode(67).u8(3).u32(8).bytes() }, false },
        { "addVip", [] { g_game.addVip("Bob"); }, { Builder().opcode(0xDC).string("Bob").bytes() } },
        { "removeVip",
            [] {
                // The entry is added inside the action because the action runs twice: the refused
                // call in the cut scene leaves it in the list, and the second one removes it. An
                // id that is not in the list sends nothing, as the next row shows with 8.
                g_game.processVipAdd(7, "Bob", 1, "", 0, false);
                g_game.removeVip(7);
            },
            { Builder().opcode(0xDD).u32(7).bytes() } },
        { "removeVip of an id not in the list", [] { g_game.removeVip(8); }, {} },
        { "editVip",
            [] {
                // Added here so that the row does not depend on the removeVip row, which took the
                // entry out.
                g_game.processVipAdd(7, "Bob", 1, "", 0, false);
                g_game.editVip(7, "friend", 3, true);
            },
            { Builder().opcode(222).u32(7).string("friend").u32(3).u8(1).bytes() }, true, { feature(52) } },
        { "editVip without the feature",
            [] {
                // The same calls as in the row above. The entry is present, so it is the missing
                // feature and not an unknown id that keeps the message back.
                g_game.processVipAdd(7, "Bob", 1, "", 0, false);
                g_game.editVip(7, "friend", 3, true);
            },
            {} },
        { "editVip of an id not in the list", [] { g_game.editVip(8, "friend", 3, true); }, {}, true, { feature(52) } },
        { "requestQuestLog", [] { g_game.requestQuestLog(2); }, { Builder().opcode(0xF0).u8(2).bytes() } },
        { "editText", [] { g_game.editText(5, "txt"); }, { Builder().opcode(0x89).u32(5).string("txt").bytes() } },
        { "editList", [] { g_game.editList(5, 6, "txt"); }, { Builder().opcode(138).u8(6).u32(5).string("txt").bytes() } },
        { "requestItemInfo", [&] { g_game.requestItemInfo(item, 4); },
            { Builder().opcode(243).u8(static_cast<uint8_t>(item->getSubType())).u16(kItem).u8(4).bytes() } },
        { "answerModalDialog", [] { g_game.answerModalDialog(1, 2, 3, 4, "t"); },
            { Builder().opcode(249).u32(1).u8(2).u32(3).u16(4).string("t").bytes() } },
        { "requestNormalItemTooltip", [&] { g_game.requestNormalItemTooltip(item); },
            { Builder().opcode(57).u8(0).raw(containerPos()).u16(kItem).u8(2).bytes() } },
        { "requestPlayerTradeItemTooltip", [&] { g_game.requestPlayerTradeItemTooltip(item, true, 6); },
            { Builder().opcode(57).u8(1).u8(1).u8(6).bytes() } },
        { "requestNpcTradeItemTooltip", [&] { g_game.requestNpcTradeItemTooltip(item); },
            { Builder().opcode(57).u8(2).u16(kItem).u8(1).bytes() } },
        { "requestRawItemTooltip", [&] { g_game.requestRawItemTooltip(item); }, { Builder().opcode(57).u8(4).u16(kItem).bytes() } },
        { "requestItemDamage", [&] { g_game.requestItemDamage(2, item); },
            { Builder().opcode(77).u8(2).raw(containerPos()).u16(kItem).u8(2).bytes() } },
        { "closeDefTrainingWindow", [] { g_game.closeDefTrainingWindow(3); }, { Builder().opcode(0x34).u16(3).bytes() } },
        { "defenseSkillRequest", [] { g_game.defenseSkillRequest(4); }, { Builder().opcode(0x35).u16(4).bytes() } },
        { "sendTutorialLanguage", [] { g_game.sendTutorialLanguage(2); }, { Builder().opcode(0x42).u8(2).bytes() } },
        { "changeMapAwareRange", [] { g_game.changeMapAwareRange(9, 7); }, { Builder().opcode(0x33).u8(9).u8(7).bytes() }, true,
            { feature(30) } },
        { "changeMapAwareRange without the feature", [] { g_game.changeMapAwareRange(9, 7); }, {} },
        { "doSkivene", [] { g_game.doSkivene(Position(4, 5, 6)); }, { Builder().opcode(0x52).position(4, 5, 6).bytes() }, false },
        { "eventSign", [] { g_game.eventSign(true); }, { Builder().opcode(0x44).u16(1).bytes() }, false },
        { "questChestReward", [] { g_game.questChestReward(7, 8); }, { Builder().opcode(0x50).u16(7).u8(8).bytes() }, false },
        { "playerFarewell", [] { g_game.playerFarewell(); }, { one(0x3F) }, false },
        { "requestMervikLog", [] { g_game.requestMervikLog(); }, { one(0x51) }, false },
        { "openRuleViolation", [] { g_game.openRuleViolation("r"); }, { Builder().opcode(0x9B).string("r").bytes() } },
        { "closeRuleViolation", [] { g_game.closeRuleViolation("r"); }, { Builder().opcode(0x9C).string("r").bytes() } },
        { "cancelRuleViolation", [] { g_game.cancelRuleViolation(); }, { one(0x9D) } },
        { "reportBug", [] { g_game.reportBug("bug"); }, { Builder().opcode(0xE6).string("bug").bytes() } },
        { "reportRuleViolation", [] { g_game.reportRuleViolation("t", 1, 2, "c", "s", 3, true); },
            { Builder().opcode(231).string("t").u8(1).u8(2).string("c").string("s").u16(3).u8(1).bytes() } },
        { "debugReport", [] { g_game.debugReport("a", "b", "c", "d"); },
            { Builder().opcode(0xE8).string("a").string("b").string("c").string("d").bytes() }, false },
        { "sendSmsCheckCode", [] { g_game.sendSmsCheckCode("42"); }, { Builder().opcode(0x1F).string("42").bytes() } },
        { "newTicketInfo", [] { g_game.newTicketInfo("a", "b", "c", "d"); },
            { Builder().opcode(61).u8(1).string("a").string("b").string("c").string("d").bytes() }, false },
        { "newTicketMessageInfo", [] { g_game.newTicketMessageInfo(9, "a", "b"); },
            { Builder().opcode(61).u8(2).u32(9).u8(0).string("a").string("b").bytes() }, false },
        { "closeTicket", [] { g_game.closeTicket(9); }, { Builder().opcode(61).u8(2).u32(9).u8(1).bytes() }, false },
        { "openTicket", [] { g_game.openTicket(9); }, { Builder().opcode(61).u8(2).u32(9).u8(2).bytes() }, false },
        { "markTicket", [] { g_game.markTicket(9, true); }, { Builder().opcode(61).u8(5).u32(9).u8(1).bytes() }, false },
        { "ticketsListRequest", [] { g_game.ticketsListRequest(6); }, { Builder().opcode(0x3D).u8(3).u8(6).bytes() }, false },
        { "messagesListRequest", [] { g_game.messagesListRequest(9); }, { Builder().opcode(61).u8(4).u32(9).bytes() }, false },
        { "requestInGameShopPurchase", [] { g_game.requestInGameShopPurchase(1, 2); }, { Builder().opcode(0x3C).u16(1).u16(2).bytes() } },
        { "requestInGameShopInfo", [] { g_game.requestInGameShopInfo(); }, { one(0x4A) } },
        { "buyStoreOffer", [] { g_game.buyStoreOffer(7, 1, "Ann"); }, { Builder().opcode(252).u32(7).u8(1).string("Ann").bytes() } },
        { "requestTransactionHistory", [] { g_game.requestTransactionHistory(2, 10); }, { Builder().opcode(254).u16(2).u32(10).bytes() } },
        { "requestStoreOffers", [] { g_game.requestStoreOffers("Mounts"); }, { Builder().opcode(0xFB).string("Mounts").bytes() } },
        { "openStore", [] { g_game.openStore(); }, { one(0xFA) } },
        { "transferCoins", [] { g_game.transferCoins("Bob", 65535); }, { Builder().opcode(0xEF).string("Bob").u16(65535).bytes() } },
        { "transferCoins beyond 16 bits", [] { g_game.transferCoins("Bob", 70000); }, {} },
        { "transferCoins below 0", [] { g_game.transferCoins("Bob", -1); }, {} },
        { "openTransactionHistory", [] { g_game.openTransactionHistory(12); }, { Builder().opcode(0xFD).u8(12).bytes() } },
    };

    // The versions of the running session, tracked by hand. They must start at those the fixture
    // logs in with, since the loop compares each row with these two and does not ask the session.
    int protocolVersion = 860;
    int clientVersion = 860;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.protocolVersion != protocolVersion || row.clientVersion != clientVersion) {
            // The row for 961 finds 860 here and logs in again, and the row after it, back at 860,
            // does the same. This has to come before the features are set, because relogin resets
            // them.
            ASSERT_NO_FATAL_FAILURE(relogin(row.protocolVersion, row.clientVersion));
            protocolVersion = row.protocolVersion;
            clientVersion = row.clientVersion;
        }
        // Features of the row before must not stay on: the seekInContainer row enables feature 40,
        // and the row after it expects the same call to send nothing without it.
        g_game.resetFeatures();
        for (Kzn::GameFeature f : row.features)
            g_game.enableFeature(f);
        const int fightMode = g_game.getFightMode();

        // Refused while no action is possible, unless it needs no action test.
        g_game.setInCutScene(true);
        // sentBy returns only once its marker has arrived or the wait has failed, so the cut scene
        // can be ended right after it. The marker goes to the protocol directly and is not held
        // back by the cut scene.
        const std::vector<std::string> refused = sentBy(row.action);
        g_game.setInCutScene(false);
        if (row.tested)
            EXPECT_EQ(hex(refused), "") << "sent in a cut scene";
        else
            EXPECT_EQ(hex(refused), hex(row.bytes)) << "an action without the test";
        // A refused setFightMode(3) must not store the 3. If it did, the second run would set the
        // mode already in force, which sends nothing, and the row would fail there for a less
        // obvious reason.
        EXPECT_EQ(g_game.getFightMode(), fightMode);

        // The second run, with actions possible. sentBy first drops what is still on its way, so
        // nothing from the refused run is counted here.
        EXPECT_EQ(hex(sentBy(row.action)), hex(row.bytes));
        // The modes go back, so that each mode row starts from the session's own.
        if (g_game.getFightMode() != 1 || g_game.getChaseMode() != 0 || !g_game.isSafeFight() || g_game.getPVPMode() != 0) {
            // Message 160 carries fight mode, chase mode and safe fight together, so a leftover
            // value would show in a later row: after setFightMode(3) the setChaseMode row would
            // send 3, 1, 1 where it expects 1, 1, 1. A new login brings the modes back, and
            // startGame keeps its messages out of the next row's bytes.
            ASSERT_NO_FATAL_FAILURE(relogin(protocolVersion, clientVersion));
            for (Kzn::GameFeature f : row.features)
                g_game.enableFeature(f);
        }
    }
}

// The session starts with the modes 1, 0, true and 0, so the first call of each setter is a
// change. A change is told to both sides: the script gets a callback and the server a message.
TEST_F(ActionsTest, TheModesRaiseTheirCallbacksWithTheNewValue)
{
    g_game.enableFeature(feature(50));
    g_game.setFightMode(2);
    g_game.setChaseMode(1);
    g_game.setSafeFight(false);
    g_game.setPVPMode(3);
    // Repeats the value just set. This adds neither a callback nor a message, so five calls give
    // four of each.
    g_game.setPVPMode(3);
    EXPECT_EQ(takeEvents(),
        (std::vector<std::string> { "onFightModeChange 2", "onChaseModeChange 1", "onSafeFightChange false", "onPVPModeChange 3" }));
    EXPECT_EQ(sent().size(), 4u);
}

TEST_F(ActionsTest, TheUsePositionSendsTheInvalidPositionAsTheInventorys)
{
    const ItemPtr onMap = Item::create(kItem);
    // This is the invalid position. Only its coordinates are replaced on sending, by (0xffff, 0,
    // 0); the stack position byte in the expected messages is still 255.
    onMap->setPosition(Position(0xffff, 0xffff, 255));
    const ItemPtr inSlot = Item::create(kItem);
    // Inventory slot 5, with the slot in y and without the 0x40 that containerItem sets for a
    // container. It is a valid position and is sent unchanged, with a stack position of 0.
    inSlot->setPosition(Position(0xffff, 5, 0));
    // Shows up as the 1 just before the string in the use and useWith messages, where the rows of
    // the table, with the setting off, expect 0.
    g_game.setRightClickPickup(true);
    const std::vector<std::string> messages = sentBy([&] {
        g_game.use(onMap);
        g_game.use(inSlot);
        // A container has to be open here: with a null one, as in the setLock row of the table,
        // nothing is sent.
        g_game.setLock(containerOpen(1), onMap, false);
        g_game.useWith(onMap, inSlot);
    });
    g_game.setRightClickPickup(false);
    using Builder = ServerMessageBuilder;
    EXPECT_EQ(hex(messages),
        hex({ Builder().opcode(130).position(0xffff, 0, 0).u16(kItem).u8(255).u8(0).u8(1).string("").u8(0).bytes(),
            Builder().opcode(130).position(0xffff, 5, 0).u16(kItem).u8(0).u8(0).u8(1).string("").u8(0).bytes(),
            Builder().opcode(129).u8(1).position(0xffff, 0, 0).u16(kItem).u8(255).u8(0).bytes(),
            // The target keeps its own position.
            Builder()
                .opcode(131)
                .position(0xffff, 0, 0)
                .u16(kItem)
                .u8(255)
                .position(0xffff, 5, 0)
                .u16(kItem)
                .u8(0)
                .u8(1)
                .string("")
                .u8(0)
                .bytes() }));
}

// The value open returns is the window id it asked the server for; the window itself appears only
// when the session processes an opening, which containerOpen does here. The id is that of the
// previous window when one is given, and otherwise the lowest one free: 0 at first, then 2 once 0
// and 1 are taken.
TEST_F(ActionsTest, OpenAsksForThePreviousWindowOrTheFirstFreeIndex)
{
    EXPECT_EQ(g_game.open(containerItem(), nullptr), 0);
    containerOpen(0);
    containerOpen(1);
    EXPECT_EQ(g_game.open(containerItem(), nullptr), 2);
    // Window 1 is named as the previous one, so its id is asked for again although it is in use.
    EXPECT_EQ(g_game.open(containerItem(), g_game.getContainer(1)), 1);
    EXPECT_EQ(g_game.open(nullptr, nullptr), -1);
    // Four calls leave three messages, because the one without an item returned -1 and sent
    // nothing.
    const std::vector<std::string> messages = sent();
    ASSERT_EQ(messages.size(), 3u);
    // The index is the byte after the stack position.
    EXPECT_EQ(static_cast<uint8_t>(messages[0][9]), 0);
    // Offset 9 follows from the layout: the opcode is byte 0, the position bytes 1 to 5, the item
    // id bytes 6 and 7 and the stack position byte 8.
    EXPECT_EQ(static_cast<uint8_t>(messages[1][9]), 2);
    EXPECT_EQ(static_cast<uint8_t>(messages[2][9]), 1);
    g_game.setInCutScene(true);
    EXPECT_EQ(g_game.open(containerItem(), nullptr), -1);
    g_game.setInCutScene(false);
}

TEST_F(ActionsTest, TheOpenContainersAreSearchedInAscendingId)
{
    // Item type 103 stacks, so that its counts are its own.
    ThingDataWriter writer;
    // The first number is the highest item id and not the number of records: items start at
    // kFirstItem, so kLastItem - kFirstItem + 1 records follow.
    writer.setCounts(kLastItem, 0, 0, 0);
    for (uint16_t id = kFirstItem; id <= kLastItem; ++id) {
        ThingDataWriter::Record record;
        // A record carries no id, its place in the sequence gives it, so the plain types need a
        // record too.
        if (id == 103)
            record.attributes = { ThingDataWriter::flag(Kzn::ThingAttrStackable) };
        writer.addRecord(record);
    }
    write("/stacking.edpx", writer.bytes());
    ASSERT_TRUE(g_things.loadDat("/stacking"));
    const ItemPtr inTwo = Item::create(103);
    inTwo->setCount(4);
    const ItemPtr inFive = Item::create(103);
    inFive->setCount(9);
    const ItemPtr secondInFive = Item::create(103);
    secondInFive->setCount(50);
    // Window 5 is opened before window 2, so a search in the order of opening would return inFive.
    // If the second stack were counted as well, the sum would be 4 + 9 + 50 = 63 and not 13.
    containerOpen(5, { Item::create(104), inFive, secondInFive });
    containerOpen(2, { inTwo });
    // A lookup of an id not open leaves a null entry, which the searches skip.
    EXPECT_FALSE(g_game.getContainer(3));
    // With -1 as the second argument an item matches whatever its count: the stack of 4 is found
    // here, and those of 4 and 9 both enter the sum below.
    EXPECT_EQ(g_game.findItemInContainers(103, -1), inTwo);
    EXPECT_EQ(g_game.findItemInContainers(102, -1), nullptr);
    // The first match of each open container counts; the second stack of 5 does not.
    EXPECT_EQ(g_game.countItemInContainers(103, -1), 0u + 4 + 9);
    EXPECT_EQ(g_game.countItemInContainers(102, -1), 0u);
    // Neither asks whether an action is possible.
    g_game.setInCutScene(true);
    EXPECT_EQ(g_game.countItemInContainers(103, -1), 13u);
    // The 104 lies only in window 5, so the search has to go on past window 2 and the null entry
    // of id 3.
    EXPECT_EQ(g_game.findItemInContainers(104, -1)->getId(), 104u);
    g_game.setInCutScene(false);
}

// Both calls send nothing and log one error each. 70000 does not fit the 16 bits the message has
// for the amount, and the error names the number. mount, without the feature its row in the table
// enables, gets as far as the protocol, whose sendMountStatus logs the refusal.
TEST_F(ActionsTest, RefusalsThatLogAndThoseThatDoNot)
{
    g_game.transferCoins("Bob", 70000);
    g_game.mount(true);
    EXPECT_EQ(hex(sent()), "");
    const std::vector<std::string> errors = errorLines();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("70000"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("ProtocolGame::sendMountStatus does not support the current protocol."), std::string::npos) << errors[1];
}

// Two calls with the same language tell apart what happens on each call and what happens on a
// change: the message goes out both times, the callback comes once.
TEST_F(ActionsTest, TheTutorialLanguageChangeReachesThePlayersScriptField)
{
    // The callback is a field of the player's own script object, so the object needs a global name
    // for the script below to reach it.
    g_lua.pushValues(g_game.getLocalPlayer());
    g_lua.setGlobal("player");
    run("function player.onTutorialLangChange(self, new, old) record('onTutorialLangChange', new, old) end");
    // Goes from the starting language 1 to 3, hence the callback's values 3 and 1; the second call
    // finds 3 already set.
    g_game.sendTutorialLanguage(3);
    g_game.sendTutorialLanguage(3);
    EXPECT_EQ(takeEvents(), (std::vector<std::string> { "onTutorialLangChange 3 1" }));
    EXPECT_EQ(g_game.getLocalPlayer()->getTutorialLanguage(), 3);
    EXPECT_EQ(sent().size(), 2u);
}

// These actions do not ask whether an action is possible, so that test cannot stop them when the
// protocol is gone. The bytes cannot be checked with sent() here, because it sends its marker
// through the protocol; the test looks at exceptions, callbacks and logged errors instead.
TEST_F(ActionsTest, WithoutAProtocolTheActionsWithoutTheTestSendAndRaiseNothing)
{
    g_game.processDisconnect();
    // Throws away the callbacks of the disconnect, so that the check at the end sees only what the
    // actions raised.
    takeEvents();
    // The same actions as the table rows with tested set to false, plus walk and dashWalk, which
    // must report failure by returning false. An action added to the table without the test
    // belongs here too.
    const std::vector<std::function<void()>> actions = {
        [] { g_game.lookItem(Item::create(kItem)); },
        [] { g_game.changeSpellSkin(1, 2); },
        [] { g_game.changeTobbleSkin(1); },
        [] { g_game.changeGossamSkin(1); },
        [] { g_game.doSkivene(Position(1, 2, 3)); },
        [] { g_game.eventSign(true); },
        [] { g_game.questChestReward(1, 2); },
        [] { g_game.playerFarewell(); },
        [] { g_game.requestMervikLog(); },
        [] { g_game.debugReport("a", "b", "c", "d"); },
        [] { g_game.newTicketInfo("a", "b", "c", "d"); },
        [] { g_game.newTicketMessageInfo(1, "a", "b"); },
        [] { g_game.closeTicket(1); },
        [] { g_game.openTicket(1); },
        [] { g_game.markTicket(1, true); },
        [] { g_game.ticketsListRequest(1); },
        [] { g_game.messagesListRequest(1); },
        [] { EXPECT_FALSE(g_game.walk(Kzn::North)); },
        [] { EXPECT_FALSE(g_game.dashWalk(Kzn::North)); },
    };
    for (const auto& action : actions)
        EXPECT_NO_THROW(action());
    EXPECT_TRUE(takeEvents().empty());
    EXPECT_TRUE(errorLines().empty());
}

} // namespace
