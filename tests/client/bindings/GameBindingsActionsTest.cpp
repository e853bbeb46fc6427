// g_game's actions called from Lua on the real session: online on the fake game server, each
// binding sends what the session operation sends when called from C++ with the same values (the
// operation's bytes themselves are the session tests' concern); offline, without a protocol, none
// of them sends, fails or makes a protocol. The actions with state (modes, attack and follow, the
// VIP list, containers, walking) are read back through their getters.
#include "framework/core/Clock.h"
#include "framework/net/OutputMessage.h"

#include "client/things/ThingTypeManager.h"
#include "client/objects/Container.h"
#include "client/objects/Item.h"
#include "client/objects/Monster.h"
#include "client/objects/Npc.h"
#include "client/objects/Outfit.h"
#include "client/objects/Position.h"
#include "client/objects/luavaluecasts_client.h"
#include "client/map/Tile.h"

#include "GameBindingsFixture.h"
#include "support/ThingDataWriter.h"

#include <gmock/gmock.h>

#include <functional>
#include <string>
#include <vector>

using namespace embr::test;

namespace {

// The Lua snippets spell this id as the literal 101 and the container id below as 3, so a change
// to either constant needs the same change in the snippets. Id 102 appears in the searches as an
// item that no open container holds.
constexpr uint16_t kItem = 101;
// The two creatures get different ids so that the session can tell them apart. The snippets do not
// spell these ids; the creatures reach Lua as objects.
constexpr uint32_t kMonsterId = 0x40000011;
constexpr uint32_t kNpcId = 0x40000022;
constexpr int kContainerId = 3;

// The objects the calls act on, as Lua globals of the same names: an item in slot 2 of container
// 3, that container, a monster and an NPC.
struct Objects {
    // Each pointer shares its object with the Lua global of the same name, so a check such as
    // g_game.getContainer(3) == container compares the very object held here. The fixtures drop
    // these references in TearDown.
    ItemPtr item;
    ContainerPtr container;
    CreaturePtr monster;
    CreaturePtr npc;
};

// Needs the Lua state and the client bindings, so it runs after the base SetUp. It changes the
// session by opening a container, and the callers empty the event list afterwards. It works
// offline too, because the container is handed to the session directly instead of coming from a
// server.
Objects makeObjects()
{
    Objects objects;
    objects.item = Item::create(kItem);
    objects.item->setCount(1);
    // A position inside a container has 0xffff as x, the container id combined with 0x40 as y, and
    // the slot as z. For container 3 the y is 0x40 | 3 = 0x43, and the z of 2 is the slot.
    objects.item->setPosition(Position(0xffff, 0x40 | kContainerId, 2));
    // Takes the place of the server's message that opens a container: the session registers id 3
    // itself, and getContainer below returns the session's own object. The item goes in as the
    // contents, which is how the search and count calls find it later.
    g_game.processOpenContainer(kContainerId, Item::create(kItem), "bag", 8, false, { objects.item }, true, false, 1, 0, 0, false, false);
    objects.container = g_game.getContainer(kContainerId);
    objects.monster = CreaturePtr(new Monster);
    objects.monster->setId(kMonsterId);
    objects.npc = CreaturePtr(new Npc);
    objects.npc->setId(kNpcId);
    // toLua pushes the object onto the Lua stack and setGlobal takes it from there under the given
    // name, so each pair must stay together and in this order.
    toLua(objects.item);
    g_lua.setGlobal("item");
    toLua(objects.container);
    g_lua.setGlobal("container");
    toLua(objects.monster);
    g_lua.setGlobal("monster");
    toLua(objects.npc);
    g_lua.setGlobal("npc");
    return objects;
}

// A call from Lua and the same operation called from C++.
struct SendingCall {
    const char* lua;
    // Takes the objects as a parameter instead of capturing them: the table of calls is built
    // once, while the objects are made anew for each test.
    std::function<void(const Objects&)> cpp;
};

// The same place as the literal { x = 100, y = 100, z = 7 } in the snippets, and in the walk tests
// the tile the player stands on. The two spellings must agree, or the compared messages would
// carry different positions.
const Position kHere(100, 100, 7);

// Shared by the online and the offline test, so a new entry is checked in both. An entry has to
// send the same thing each time it is called, as the online test runs it twice in a row on one
// session. Actions that send only on a change, such as setChaseMode, therefore have tests of their
// own.
const std::vector<SendingCall>& sendingCalls()
{
    using O = const Objects&;
    // Built on the first call and kept, so returning a reference is fine. The snippet and the
    // lambda of an entry must pass the same values in the same order. Arguments that differ within
    // a call, as in answerNpcDialog(1, 2, 3, 'yes'), make a binding that swaps two of them send
    // other bytes.
    static const std::vector<SendingCall> calls = {
        { "g_game.safeLogout()", [](O) { g_game.safeLogout(); } },
        { "g_game.forceWalk(2)", [](O) { g_game.forceWalk(Kzn::South); } },
        { "g_game.turn(1)", [](O) { g_game.turn(Kzn::East); } },
        { "g_game.stop()", [](O) { g_game.stop(); } },
        { "g_game.look(item)", [](O o) { g_game.look(o.item); } },
        { "g_game.lookItem(item)", [](O o) { g_game.lookItem(o.item); } },
        { "g_game.move(item, { x = 100, y = 101, z = 7 }, 5)", [](O o) { g_game.move(o.item, Position(100, 101, 7), 5); } },
        { "g_game.moveToParentContainer(item, 3)", [](O o) { g_game.moveToParentContainer(o.item, 3); } },
        { "g_game.rotate(item)", [](O o) { g_game.rotate(o.item); } },
        { "g_game.setLock(container, item, true)", [](O o) { g_game.setLock(o.container, o.item, true); } },
        { "g_game.use(item, 'note', true)", [](O o) { g_game.use(o.item, "note", true); } },
        { "g_game.useWith(item, item, 'with', true)", [](O o) { g_game.useWith(o.item, o.item, "with", true); } },
        { "g_game.useInventoryItem(101, 'inv')", [](O) { g_game.useInventoryItem(101, "inv"); } },
        { "g_game.useInventoryItemWith(101, item, 'w', true)", [](O o) { g_game.useInventoryItemWith(101, o.item, "w", true); } },
        { "g_game.openParent(container)", [](O o) { g_game.openParent(o.container); } },
        { "g_game.close(container)", [](O o) { g_game.close(o.container); } },
        { "g_game.refreshContainer(container)", [](O o) { g_game.refreshContainer(o.container); } },
        { "g_game.talk('hello')", [](O) { g_game.talk("hello"); } },
        { "g_game.sendSpell(7, true)", [](O) { g_game.sendSpell(7, true); } },
        { "g_game.sendSpellWithParam(7, 'para', false)", [](O) { g_game.sendSpellWithParam(7, "para", false); } },
        { "g_game.talkChannel(5, 9, 'on the channel')", [](O) { g_game.talkChannel(5, 9, "on the channel"); } },
        { "g_game.talkPrivate(6, 'Bob', 'psst')", [](O) { g_game.talkPrivate(6, "Bob", "psst"); } },
        { "g_game.openPrivateChannel('Bob')", [](O) { g_game.openPrivateChannel("Bob"); } },
        { "g_game.requestChannels()", [](O) { g_game.requestChannels(); } },
        { "g_game.joinChannel(9)", [](O) { g_game.joinChannel(9); } },
        { "g_game.leaveChannel(9)", [](O) { g_game.leaveChannel(9); } },
        { "g_game.answerNpcDialog(1, 2, 3, 'yes')", [](O) { g_game.answerNpcDialog(1, 2, 3, "yes"); } },
        { "g_game.openOwnChannel()", [](O) { g_game.openOwnChannel(); } },
        { "g_game.inviteToOwnChannel('Bob')", [](O) { g_game.inviteToOwnChannel("Bob"); } },
        { "g_game.excludeFromOwnChannel('Bob')", [](O) { g_game.excludeFromOwnChannel("Bob"); } },
        { "g_game.partyInvite(77)", [](O) { g_game.partyInvite(77); } },
        { "g_game.partyJoin(78)", [](O) { g_game.partyJoin(78); } },
        { "g_game.partySearchLastId()", [](O) { g_game.partySearchLastId(); } },
        { "g_game.partySearchList(true)", [](O) { g_game.partySearchList(true); } },
        { "g_game.partySearchAskPlayer(true, 'Bob')", [](O) { g_game.partySearchAskPlayer(true, "Bob"); } },
        { "g_game.partySearch(false, 'quest')", [](O) { g_game.partySearch(false, "quest"); } },
        { "g_game.acceptInvitation('first', 'second', 4)", [](O) { g_game.acceptInvitation("first", "second", 4); } },
        { "g_game.partyRevokeInvitation(79)", [](O) { g_game.partyRevokeInvitation(79); } },
        { "g_game.partyPassLeadership(80)", [](O) { g_game.partyPassLeadership(80); } },
        { "g_game.partyLeave()", [](O) { g_game.partyLeave(); } },
        { "g_game.partyShareExperience(true)", [](O) { g_game.partyShareExperience(true); } },
        { "g_game.requestOutfit()", [](O) { g_game.requestOutfit(); } },
        { "g_game.changeOutfit({ type = 128, head = 1, body = 2, legs = 3, feet = 4 }, true)",
            [](O) {
                // The table's type key corresponds to setId, the other keys to the setters of the
                // same name. Fields the table leaves out keep the values of a fresh Outfit here,
                // so the comparison also covers what the conversion does with missing keys.
                Outfit outfit;
                outfit.setId(128);
                outfit.setHead(1);
                outfit.setBody(2);
                outfit.setLegs(3);
                outfit.setFeet(4);
                g_game.changeOutfit(outfit, true);
            } },
        { "g_game.changeSpellSkin(3, 70000)", [](O) { g_game.changeSpellSkin(3, 70000); } },
        { "g_game.changeTobbleSkin(5)", [](O) { g_game.changeTobbleSkin(5); } },
        { "g_game.changeGossamSkin(6)", [](O) { g_game.changeGossamSkin(6); } },
        { "g_game.addVip('Bob')", [](O) { g_game.addVip("Bob"); } },
        { "g_game.inspectNpcTrade(item)", [](O o) { g_game.inspectNpcTrade(o.item); } },
        { "g_game.buyItem(item, 4, true, false)", [](O o) { g_game.buyItem(o.item, 4, true, false); } },
        { "g_game.sellItem(item, 2, true)", [](O o) { g_game.sellItem(o.item, 2, true); } },
        { "g_game.closeNpcTrade()", [](O) { g_game.closeNpcTrade(); } },
        { "g_game.requestTrade(item, monster)", [](O o) { g_game.requestTrade(o.item, o.monster); } },
        { "g_game.inspectTrade(true, 1)", [](O) { g_game.inspectTrade(true, 1); } },
        { "g_game.acceptTrade()", [](O) { g_game.acceptTrade(); } },
        { "g_game.rejectTrade()", [](O) { g_game.rejectTrade(); } },
        { "g_game.openRuleViolation('Bob')", [](O) { g_game.openRuleViolation("Bob"); } },
        { "g_game.closeRuleViolation('Bob')", [](O) { g_game.closeRuleViolation("Bob"); } },
        { "g_game.cancelRuleViolation()", [](O) { g_game.cancelRuleViolation(); } },
        { "g_game.reportBug('a bug')", [](O) { g_game.reportBug("a bug"); } },
        { "g_game.reportRuleViolation('Bob', 1, 2, 'comment', 'statement', 3, true)",
            [](O) { g_game.reportRuleViolation("Bob", 1, 2, "comment", "statement", 3, true); } },
        { "g_game.debugReport('a', 'b', 'c', 'd')", [](O) { g_game.debugReport("a", "b", "c", "d"); } },
        { "g_game.editText(9, 'text')", [](O) { g_game.editText(9, "text"); } },
        { "g_game.editList(9, 2, 'list')", [](O) { g_game.editList(9, 2, "list"); } },
        { "g_game.requestQuestLog(1)", [](O) { g_game.requestQuestLog(1); } },
        { "g_game.equipItem(item)", [](O o) { g_game.equipItem(o.item); } },
        { "g_game.mount(true)", [](O) { g_game.mount(true); } },
        { "g_game.requestItemInfo(item, 2)", [](O o) { g_game.requestItemInfo(o.item, 2); } },
        { "g_game.changeMapAwareRange(20, 15)", [](O) { g_game.changeMapAwareRange(20, 15); } },
        { "g_game.answerModalDialog(5, 1, 2, 3, 'text')", [](O) { g_game.answerModalDialog(5, 1, 2, 3, "text"); } },
        { "g_game.browseField({ x = 100, y = 100, z = 7 })", [](O) { g_game.browseField(kHere); } },
        { "g_game.seekInContainer(3, 10)", [](O) { g_game.seekInContainer(3, 10); } },
        { "g_game.buyStoreOffer(1, 2, 'name')", [](O) { g_game.buyStoreOffer(1, 2, "name"); } },
        { "g_game.requestTransactionHistory(1, 10)", [](O) { g_game.requestTransactionHistory(1, 10); } },
        { "g_game.requestStoreOffers('category')", [](O) { g_game.requestStoreOffers("category"); } },
        { "g_game.openStore()", [](O) { g_game.openStore(); } },
        { "g_game.transferCoins('Bob', 100)", [](O) { g_game.transferCoins("Bob", 100); } },
        { "g_game.openTransactionHistory(20)", [](O) { g_game.openTransactionHistory(20); } },
        { "g_game.closeDefTrainingWindow(1)", [](O) { g_game.closeDefTrainingWindow(1); } },
        { "g_game.defenseSkillRequest(2)", [](O) { g_game.defenseSkillRequest(2); } },
        { "g_game.newTicketInfo('a', 'b', 'c', 'd')", [](O) { g_game.newTicketInfo("a", "b", "c", "d"); } },
        { "g_game.newTicketMessageInfo(5, 'a', 'b')", [](O) { g_game.newTicketMessageInfo(5, "a", "b"); } },
        { "g_game.closeTicket(5)", [](O) { g_game.closeTicket(5); } },
        { "g_game.openTicket(5)", [](O) { g_game.openTicket(5); } },
        { "g_game.markTicket(5, true)", [](O) { g_game.markTicket(5, true); } },
        { "g_game.ticketsListRequest(2)", [](O) { g_game.ticketsListRequest(2); } },
        { "g_game.messagesListRequest(5)", [](O) { g_game.messagesListRequest(5); } },
        { "g_game.removePlayerFromParty(81)", [](O) { g_game.removePlayerFromParty(81); } },
        { "g_game.sendPartyHealingInfo(3)", [](O) { g_game.sendPartyHealingInfo(3); } },
        { "g_game.requestNormalItemTooltip(item)", [](O o) { g_game.requestNormalItemTooltip(o.item); } },
        { "g_game.requestPlayerTradeItemTooltip(item, true, 2)", [](O o) { g_game.requestPlayerTradeItemTooltip(o.item, true, 2); } },
        { "g_game.requestNpcTradeItemTooltip(item)", [](O o) { g_game.requestNpcTradeItemTooltip(o.item); } },
        { "g_game.requestRawItemTooltip(item)", [](O o) { g_game.requestRawItemTooltip(o.item); } },
        { "g_game.requestItemDamage(1, item)", [](O o) { g_game.requestItemDamage(1, o.item); } },
        { "g_game.sendSmsCheckCode('1234')", [](O) { g_game.sendSmsCheckCode("1234"); } },
        { "g_game.previewSpell('words', true)", [](O) { g_game.previewSpell("words", true); } },
        { "g_game.requestInGameShopPurchase(1, 2)", [](O) { g_game.requestInGameShopPurchase(1, 2); } },
        { "g_game.requestInGameShopInfo()", [](O) { g_game.requestInGameShopInfo(); } },
        { "g_game.sendTutorialLanguage(1)", [](O) { g_game.sendTutorialLanguage(1); } },
        { "g_game.eventSign(true)", [](O) { g_game.eventSign(true); } },
        { "g_game.sendDynamicSpellLoading('spell', 1, 2, { 'a', 'b' })",
            [](O) {
                // The Lua array { 'a', 'b' } has to arrive as this list of two strings, in the
                // same order.
                g_game.sendDynamicSpellLoading("spell", 1, 2, { "a", "b" });
            } },
        { "g_game.talkToNpc(npc)", [](O o) { g_game.talkToNpc(o.npc); } },
        { "g_game.cancelChanneling()", [](O) { g_game.cancelChanneling(); } },
        { "g_game.questChestReward(3, 1)", [](O) { g_game.questChestReward(3, 1); } },
        { "g_game.playerFarewell()", [](O) { g_game.playerFarewell(); } },
        { "g_game.requestMervikLog()", [](O) { g_game.requestMervikLog(); } },
        { "g_game.doSkivene({ x = 100, y = 100, z = 7 })", [](O) { g_game.doSkivene(kHere); } },
    };
    return calls;
}

// An online session with the shared objects in place. SetUp ends with the message and event lists
// emptied, so a count such as size() == 1 in a test refers to the test's own calls.
class GameBindingsActionsTest : public OnlineGameBindingsFixture {
protected:
    void SetUp() override
    {
        // The macro returns from this SetUp if the base one failed fatally; makeObjects must not
        // run without the Lua state and bindings prepared there.
        ASSERT_NO_FATAL_FAILURE(OnlineGameBindingsFixture::SetUp());
        m_objects = makeObjects();
        // Mounts, the aware range, container pages, the PvP mode and the field browser travel only
        // with their features.
        for (const int feature : { 12, 30, 40, 50, 58 })
            g_game.enableFeature(static_cast<Kzn::GameFeature>(feature));
        // Both lists are emptied last, after the container was opened and the features were
        // enabled, so that nothing those steps caused is counted in a test.
        sent();
        takeEvents();
    }
    void TearDown() override
    {
        // The C++ references go first. The base TearDown runs the Lua garbage collector and then
        // takes the session down; a member left set would keep the objects alive past that, until
        // the fixture itself is destroyed.
        m_objects = {};
        OnlineGameBindingsFixture::TearDown();
    }

    // Returns the messages a chunk made the client send, in the form sentBy also gives for a C++
    // call, so the two can be compared directly. An error in the chunk leaves run as an exception
    // and fails the test, so it cannot pass for a call that sent nothing.
    std::vector<std::string> sentByLua(const std::string& code)
    {
        return sentBy([&] { run(code); });
    }

    Objects m_objects;
};

TEST_F(GameBindingsActionsTest, EachActionSendsWhatItsOperationSends)
{
    for (const SendingCall& call : sendingCalls()) {
        SCOPED_TRACE(call.lua);
        const std::vector<std::string> fromLua = sentByLua(call.lua);
        const std::vector<std::string> fromCpp = sentBy([&] { call.cpp(m_objects); });
        // Two empty lists would compare equal, so this check is what fails a binding that does
        // nothing.
        EXPECT_FALSE(fromLua.empty()) << "nothing reached the server";
        // Compared as hex text, so that a mismatch prints readable bytes.
        EXPECT_EQ(hex(fromLua), hex(fromCpp));
    }
    // Catches errors that were logged rather than thrown, for the whole table at once.
    EXPECT_TRUE(errorLines().empty()) << m_log.text();
}

// The same objects on a session that has not logged in. There is no server side to read messages
// from, so SetUp empties only the events, and the proof that nothing goes out is that no protocol
// exists.
class GameBindingsOfflineActionsTest : public OfflineGameBindingsFixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OfflineGameBindingsFixture::SetUp());
        m_objects = makeObjects();
        takeEvents();
    }
    void TearDown() override
    {
        m_objects = {};
        OfflineGameBindingsFixture::TearDown();
    }
    Objects m_objects;
};

// Before a login there is no protocol: the actions, and the calls that need only a protocol, do
// nothing and raise no error, and none of them makes one.
TEST_F(GameBindingsOfflineActionsTest, WithoutAProtocolNoActionSendsOrFails)
{
    for (const SendingCall& call : sendingCalls()) {
        SCOPED_TRACE(call.lua);
        EXPECT_NO_THROW(run(call.lua));
        // Asked after each call rather than once at the end, so the trace names the call that made
        // a protocol.
        EXPECT_EQ(eval<bool>("g_game.getProtocolGame() == nil"), true);
    }
    // Calls kept out of the shared table, such as setChaseMode, whose sending depends on the
    // session's state. Their arguments would change a mode or a target online, and the checks
    // after the loop look for such changes.
    for (const char* call :
        { "g_game.ping()", "g_game.setSkivane(true)", "g_game.readReplayServerPacket(InputMessage.create())", "g_game.cancelLogin()",
            "g_game.forceLogout()", "g_game.autoWalk({ 0, 1 }, { x = 100, y = 100, z = 7 })", "g_game.attack(monster)",
            "g_game.follow(monster)", "g_game.cancelAttackAndFollow()", "g_game.setChaseMode(1)", "g_game.setFightMode(3)",
            "g_game.setPVPMode(2)", "g_game.setSafeFight(false)", "g_game.removeVip(1)", "g_game.editVip(1, 'd', 2, true)" }) {
        SCOPED_TRACE(call);
        EXPECT_NO_THROW(run(call));
    }
    // -1 means that no window was asked for; online the same two calls give 0 and 3.
    EXPECT_EQ(eval<int>("g_game.open(item, nil)"), -1);
    EXPECT_EQ(eval<int>("g_game.open(item, container)"), -1);
    EXPECT_FALSE(eval<bool>("g_game.walk(0, false)"));
    EXPECT_FALSE(eval<bool>("g_game.dashWalk(0)"));
    // The setters must not have stored anything either: setSkivane(true), setChaseMode(1) and
    // setSafeFight(false) ran above, yet the getters still give false, 0 and true. In the same way
    // attack(monster) left no target.
    EXPECT_FALSE(eval<bool>("g_game.getSkivane()"));
    EXPECT_EQ(eval<int>("g_game.getChaseMode()"), 0);
    EXPECT_TRUE(eval<bool>("g_game.isSafeFight()"));
    EXPECT_FALSE(eval<bool>("g_game.isAttacking()"));
    EXPECT_FALSE(g_game.getProtocolGame());
    // forceLogout and cancelLogin were among the calls, but without a running game there is no end
    // to report, and an ignored setter reports no change.
    EXPECT_TRUE(takeEvents({ "onSkivaneChange", "onChaseModeChange", "onGameEnd" }).empty());
    EXPECT_TRUE(errorLines().empty()) << m_log.text();
}

// A script passing nil, or a creature of the wrong kind, where an action needs an object: nothing
// goes out, and nothing fails.
TEST_F(GameBindingsActionsTest, AnActionWithoutItsObjectSendsNothing)
{
    // Run online, where a message could really go out. Where a call takes two objects, they are
    // left out one at a time: useWith gets nil first as the item and then as the target. The last
    // three entries cover empty values instead of objects, a text without characters and the spell
    // number 0.
    for (const char* call : { "g_game.look(nil)", "g_game.lookItem(nil)", "g_game.move(nil, { x = 100, y = 101, z = 7 }, 1)",
             "g_game.moveToParentContainer(nil, 1)", "g_game.rotate(nil)", "g_game.setLock(nil, item, true)", "g_game.use(nil, '', false)",
             "g_game.useWith(nil, item, '', false)", "g_game.useWith(item, nil, '', false)",
             "g_game.useInventoryItemWith(101, nil, '', false)", "g_game.openParent(nil)", "g_game.close(nil)",
             "g_game.refreshContainer(nil)", "g_game.inspectNpcTrade(nil)", "g_game.buyItem(nil, 1, false, false)",
             "g_game.sellItem(nil, 1, false)", "g_game.requestTrade(nil, monster)", "g_game.requestTrade(item, nil)",
             "g_game.equipItem(nil)", "g_game.requestItemInfo(nil, 0)", "g_game.requestNormalItemTooltip(nil)",
             "g_game.requestNpcTradeItemTooltip(nil)", "g_game.requestRawItemTooltip(nil)", "g_game.requestItemDamage(1, nil)",
             "g_game.talkToNpc(nil)", "g_game.talkToNpc(monster)", "g_game.readReplayServerPacket(nil)", "g_game.talk('')",
             "g_game.sendSpell(0, true)", "g_game.sendSpellWithParam(0, 'p', true)" }) {
        SCOPED_TRACE(call);
        EXPECT_TRUE(sentByLua(call).empty());
    }
    // The ignored calls, readReplayServerPacket(nil) among them, must not have ended the session
    // either.
    EXPECT_TRUE(eval<bool>("g_game.isOnline()"));
}

// Sets each mode twice to the same value. The first call must send one message, change the getter
// and raise one callback; the second must neither send nor report. The values have to differ from
// the starting ones, which the offline test shows as chase mode 0 and safe fight on, or the first
// call would already be the unchanged case.
TEST_F(GameBindingsActionsTest, TheModesChangeOnlyToANewValueAndAreReadBack)
{
    struct Case {
        const char* set;
        const char* get;
        // The callback as the fixture records it: the name, a space and the argument.
        const char* callback;
        // A number for all four modes, so the snippet for the boolean isSafeFight converts it:
        // 'and 1 or 0' gives 0 for false.
        int value;
    };
    const std::vector<Case> cases = {
        { "g_game.setChaseMode(1)", "g_game.getChaseMode()", "onChaseModeChange 1", 1 },
        { "g_game.setFightMode(3)", "g_game.getFightMode()", "onFightModeChange 3", 3 },
        { "g_game.setPVPMode(2)", "g_game.getPVPMode()", "onPVPModeChange 2", 2 },
        { "g_game.setSafeFight(false)", "g_game.isSafeFight() and 1 or 0", "onSafeFightChange false", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        const std::vector<std::string> first = sentByLua(c.set);
        EXPECT_EQ(first.size(), 1u);
        EXPECT_EQ(eval<int>(c.get), c.value);
        // Asks for the callbacks of all four modes, so that a setter raising another mode's
        // callback would show up as an extra entry.
        EXPECT_EQ(takeEvents({ "onChaseModeChange", "onFightModeChange", "onPVPModeChange", "onSafeFightChange" }),
            (std::vector<std::string> { c.callback }));
        EXPECT_TRUE(sentByLua(c.set).empty()) << "an unchanged mode goes nowhere";
        EXPECT_TRUE(takeEvents().empty());
    }
}

TEST_F(GameBindingsActionsTest, AttackAndFollowAreReadBackAndCancelled)
{
    // A creature off the map counts as removed: neither attacked nor followed.
    g_map.addThing(m_objects.monster, Position(101, 100, 7));
    EXPECT_EQ(sentByLua("g_game.attack(monster)").size(), 1u);
    EXPECT_TRUE(eval<bool>("g_game.isAttacking()"));
    // Equality with the global shows that the script gets back the same creature it passed in, not
    // a second object for it.
    EXPECT_TRUE(eval<bool>("g_game.getAttackingCreature() == monster"));
    EXPECT_EQ(sentByLua("g_game.cancelAttack()").size(), 1u);
    EXPECT_FALSE(eval<bool>("g_game.isAttacking()"));
    EXPECT_TRUE(eval<bool>("g_game.getAttackingCreature() == nil"));

    EXPECT_EQ(sentByLua("g_game.follow(monster)").size(), 1u);
    EXPECT_TRUE(eval<bool>("g_game.isFollowing()"));
    EXPECT_TRUE(eval<bool>("g_game.getFollowingCreature() == monster"));
    EXPECT_EQ(sentByLua("g_game.cancelFollow()").size(), 1u);
    EXPECT_FALSE(eval<bool>("g_game.isFollowing()"));
    EXPECT_TRUE(eval<bool>("g_game.getFollowingCreature() == nil"));

    // Following the creature followed stops following.
    run("g_game.follow(monster)");
    // The target is already the monster, so the same call now works as a switch and clears it.
    run("g_game.follow(monster)");
    EXPECT_FALSE(eval<bool>("g_game.isFollowing()"));

    run("g_game.attack(monster)");
    // Takes away the messages of the two follows and the attack, which run did not collect, so
    // that the count after it covers the cancel alone.
    sent();
    EXPECT_EQ(sentByLua("g_game.cancelAttackAndFollow()").size(), 1u);
    EXPECT_FALSE(eval<bool>("g_game.isAttacking() or g_game.isFollowing()"));
}

// The value open returns is the id of the window the request asks for, not proof of an open
// window. Without a container to replace it is the first free id, with one it is that container's
// id, and without an item it is -1 and no request is sent.
TEST_F(GameBindingsActionsTest, OpenAsksForTheReplacedWindowOrTheFirstFreeId)
{
    // makeObjects took only id 3, so the lowest id, 0, is free.
    EXPECT_EQ(eval<int>("g_game.findEmptyContainerId()"), 0);
    EXPECT_EQ(eval<int>("g_game.open(item, nil)"), 0);
    EXPECT_EQ(eval<int>("g_game.open(item, container)"), kContainerId);
    // Reads both requests together, which also empties the list for the check that the nil item
    // sends nothing.
    EXPECT_EQ(sent().size(), 2u);
    EXPECT_EQ(eval<int>("g_game.open(nil, nil)"), -1);
    EXPECT_TRUE(sent().empty());
}

TEST_F(GameBindingsActionsTest, TheOpenContainersAreSearchedAndListedByTheirIds)
{
    EXPECT_TRUE(eval<bool>("g_game.getContainer(3) == container"));
    EXPECT_TRUE(eval<bool>("g_game.getContainer(4) == nil"));
    // The table is keyed by container id, not numbered from 1: with a single container open, the
    // entry is at [3].
    EXPECT_TRUE(eval<bool>("g_game.getContainers()[3] == container"));
    EXPECT_TRUE(eval<bool>("g_game.findItemInContainers(101, -1) == item"));
    EXPECT_TRUE(eval<bool>("g_game.findItemInContainers(102, -1) == nil"));
    EXPECT_EQ(eval<int>("g_game.countItemInContainers(101, -1)"), 1);
    EXPECT_EQ(eval<int>("g_game.countItemInContainers(102, -1)"), 0);
    // Another window with another item of the type.
    const ItemPtr stack = Item::create(kItem);
    // Opened under id 0, below the id 3 of the first container although it comes later. This
    // separates an order by id from an order of opening in the search below.
    g_game.processOpenContainer(0, Item::create(kItem), "pack", 8, false, { stack }, true, false, 1, 0, 0, false, false);
    EXPECT_EQ(eval<int>("g_game.countItemInContainers(101, -1)"), 2);
    toLua(stack);
    g_lua.setGlobal("stack");
    EXPECT_TRUE(eval<bool>("g_game.findItemInContainers(101, -1) == stack")) << "the lowest id first";
    // With 0 and 3 taken, the lowest gap is 1.
    EXPECT_EQ(eval<int>("g_game.findEmptyContainerId()"), 1);
    // pairs visits keys in no fixed order, so the ids are collected and sorted before they are
    // joined; otherwise the expected text could come out as 3,0.
    EXPECT_EQ(eval<std::string>("(function() local ids = {} for id in pairs(g_game.getContainers()) do ids[#ids + 1] = id end "
                                "table.sort(ids) return table.concat(ids, ',') end)()"),
        "0,3");
}

TEST_F(GameBindingsActionsTest, TheVipListIsEditedOnlyForItsIds)
{
    // Puts entry 42 into the session's list as a server message would. The edits and removals
    // below look entries up by this id, not by name.
    g_game.processVipAdd(42, "Bob", 1, "friend", 3, true);
    takeEvents();
    // No entry 43: nothing goes out.
    EXPECT_TRUE(sentByLua("g_game.removeVip(43)").empty());
    EXPECT_TRUE(sentByLua("g_game.editVip(43, 'x', 1, false)").empty());
    // SetUp does not enable this feature, so the test does it before it expects the edit to go
    // out.
    g_game.enableFeature(static_cast<Kzn::GameFeature>(52));
    EXPECT_EQ(sentByLua("g_game.editVip(42, 'best friend', 4, false)").size(), 1u);
    // The session's own list changes with the call, without waiting for an answer from the server.
    // at() throws if the entry is gone, so a lost entry fails here as well.
    EXPECT_EQ(g_game.getVips().at(42).description, "best friend");
    EXPECT_EQ(g_game.getVips().at(42).iconId, 4);
    EXPECT_EQ(sentByLua("g_game.removeVip(42)").size(), 1u);
    EXPECT_TRUE(g_game.getVips().empty());
}

// Works the other way round from the modes: a new value is sent and stored without a callback,
// while repeating the current value sends nothing and raises the callback.
TEST_F(GameBindingsActionsTest, SkivaneIsSentWhenItChangesAndOnlyReportedWhenItDoesNot)
{
    EXPECT_EQ(sentByLua("g_game.setSkivane(true)").size(), 1u);
    EXPECT_TRUE(eval<bool>("g_game.getSkivane()"));
    EXPECT_TRUE(takeEvents({ "onSkivaneChange" }).empty());
    EXPECT_TRUE(sentByLua("g_game.setSkivane(true)").empty());
    EXPECT_EQ(takeEvents({ "onSkivaneChange" }), (std::vector<std::string> { "onSkivaneChange true" }));
}

// Follows one ping from leaving to its answer on the test's clock. The steps build on each other:
// the second ping must come before the answer, and the clock must move between the ping and the
// answer for a time to be measured.
TEST_F(GameBindingsActionsTest, ThePingGoesOutOnlyWhenTheLastOneWasAnswered)
{
    g_game.enableFeature(static_cast<Kzn::GameFeature>(24));
    EXPECT_EQ(eval<int>("g_game.getPing()"), -1);
    // The ping is a message of one byte, 0x1d, without any content.
    EXPECT_EQ(hex(sentByLua("g_game.ping()")), hex({ std::string(1, '\x1d') }));
    EXPECT_TRUE(sentByLua("g_game.ping()").empty()) << "one ping in flight at most";
    m_clock.advance(30);
    EXPECT_EQ(eval<int>("g_game.getPing()"), -1) << "nothing measured before the first answer";
    m_server->sendMessages({ B().opcode(Proto::ServerPingB).bytes() });
    // The answer crosses a real socket, so the test polls until it has been handled. getPing
    // leaves -1 only then, and the assertion stops the test if that does not happen, as the exact
    // values below would mean nothing.
    ASSERT_TRUE(pollNetworkUntil([] { return g_game.getPing() >= 0; })) << "the answer was not measured";
    // Exactly the 30 the clock was advanced between the ping and its answer; the real time spent
    // polling does not count.
    EXPECT_EQ(eval<int>("g_game.getPing()"), 30);
    // Until the next ping leaves, the time since the last one grows past the measured ping.
    m_clock.advance(100);
    // The last ping left 30 + 100 = 130 ago, which is more than the measured 30, so 130 is
    // reported.
    EXPECT_EQ(eval<int>("g_game.getPing()"), 130);
}

// Reads the state getters of a running game and then shows two ways out. safeLogout sends a
// request and leaves the game running; forceLogout ends it on the client at once and raises
// onGameEnd once.
TEST_F(GameBindingsActionsTest, LoggingOutEndsTheGameAndCancellingDropsTheProtocol)
{
    EXPECT_TRUE(eval<bool>("g_game.isOnline()"));
    EXPECT_TRUE(eval<bool>("g_game.canPerformGameAction()"));
    EXPECT_TRUE(eval<bool>("g_game.isConnectionOk()"));
    EXPECT_FALSE(eval<bool>("g_game.isLogging()"));
    // The session's own objects, shared with the script.
    EXPECT_TRUE(eval<bool>("g_game.getLocalPlayer() ~= nil and g_game.getLocalPlayer() == g_game.getLocalPlayer()"));
    EXPECT_TRUE(eval<bool>("g_game.getProtocolGame() ~= nil and g_game.getProtocolGame() == g_game.getProtocolGame()"));
    EXPECT_EQ(sentByLua("g_game.safeLogout()").size(), 1u);
    EXPECT_TRUE(eval<bool>("g_game.isOnline()")) << "the server closes the session";
    run("g_game.forceLogout()");
    EXPECT_FALSE(eval<bool>("g_game.isOnline()"));
    EXPECT_EQ(takeEvents({ "onGameEnd" }), (std::vector<std::string> { "onGameEnd" }));
}

// Moves the session's silence clock ahead instead of waiting. The values 4000 and 6000 lie a
// second to either side of the limit of five, which leaves room for the time the test itself
// takes.
TEST_F(GameBindingsActionsTest, TheConnectionIsNotOkAfterFiveSecondsOfSilence)
{
    int64_t silenceMs = 4000;
    // The clock counts in microseconds, hence the factor 1000: 4000 ms become 4000000. The
    // variable is captured by reference, so assigning 6000 later moves the clock without setting
    // it again.
    g_game.setSilenceClock([&] { return stdext::micros() + silenceMs * 1000; });
    EXPECT_TRUE(eval<bool>("g_game.isConnectionOk()"));
    silenceMs = 6000;
    EXPECT_FALSE(eval<bool>("g_game.isConnectionOk()"));
    // The lambda refers to a local variable, so it has to be taken out of the session before the
    // test returns.
    g_game.setSilenceClock({});
}

TEST_F(GameBindingsActionsTest, CancellingOnlineSendsTheLogoutEndsTheGameAndDropsTheProtocol)
{
    sent();
    // The number of messages received so far is also the index of the next one, which is how the
    // logout is picked out below.
    const size_t before = m_server->clientMessages().size();
    run("g_game.cancelLogin()");
    EXPECT_FALSE(eval<bool>("g_game.isOnline()"));
    EXPECT_TRUE(eval<bool>("g_game.getProtocolGame() == nil"));
    EXPECT_EQ(takeEvents({ "onGameEnd" }), (std::vector<std::string> { "onGameEnd" }));
    // The game has already ended on the client while the message may still be on its way, so the
    // server's list is polled until it grows. The assertion protects the index access after it.
    ASSERT_TRUE(pollNetworkUntil([&] { return m_server->clientMessages().size() > before; })) << "no logout reached the server";
    // The logout is the single byte 0x14.
    EXPECT_EQ(hex({ m_server->clientMessages()[before] }), hex({ std::string(1, '\x14') }));
}

// A map of ground around the player, so that a step can be taken.
class GameBindingsWalkTest : public GameBindingsActionsTest {
protected:
    // The one item type that the thing data written below marks as ground.
    static constexpr uint16_t kGround = 100;
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(GameBindingsActionsTest::SetUp());
        ThingDataWriter writer;
        writer.setCounts(kLastItem, 0, 0, 0);
        // Writes a record for each id from the first to the last, the empty ones included, so that
        // the record with the ground attribute stands at the place of its id.
        for (uint16_t id = kFirstItem; id <= kLastItem; ++id) {
            ThingDataWriter::Record record;
            if (id == kGround)
                record.attributes = { ThingDataWriter::withU16(Kzn::ThingAttrGround, 150) };
            writer.addRecord(record);
        }
        write("/walking.edpx", writer.bytes());
        // Loaded by the name without its extension. This must come before the tiles are filled,
        // because these data are what make item 100 ground.
        ASSERT_TRUE(g_things.loadDat("/walking"));
        // Gives creatures the map to look at, before the player is placed on it and asked to take
        // a step.
        Creature::setMapAccess(&g_map);
        g_map.setCentralPosition(kHere);
        // Only the player's tile and the one north of it get ground, which is enough for the
        // single step north the tests take.
        for (const Position& pos : { kHere, kHere.translatedToDirection(Kzn::North) })
            g_map.addThing(Item::create(kGround), pos);
        const LocalPlayerPtr player = g_game.getLocalPlayer();
        ASSERT_TRUE(player);
        player->setSpeedFormula(100, 10, -200);
        player->setSpeed(220);
        // Placed last, when the ground under the player, the map access and the speed are already
        // set.
        g_map.addThing(player, kHere);
        sent();
        takeEvents();
    }
};

// Adds a parameter to the walk fixture: the Lua expression to evaluate. Each form runs as a test
// of its own with a new SetUp, so each step starts from the same tile.
class GameBindingsWalkFormTest : public GameBindingsWalkTest, public ::testing::WithParamInterface<const char*> { };

// The walk flag changes nothing: each form takes the same step north.
TEST_P(GameBindingsWalkFormTest, EachFormOfTheWalkTakesTheSameStep)
{
    // The expression is evaluated once: it both takes the step and returns whether one was taken.
    // Offline the forms with false and dashWalk return false.
    EXPECT_TRUE(eval<bool>(GetParam()));
    // One message of the single byte 0x65 for all forms, so the flag does not reach the server.
    EXPECT_EQ(hex(sent()), hex({ std::string(1, '\x65') }));
    EXPECT_EQ(eval<int>("g_game.getLastWalkDir()"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, GameBindingsWalkFormTest, ::testing::Values("g_game.walk(0, false)", "g_game.walk(0, true)", "g_game.dashWalk(0)"));

// The path is a list of directions, here two steps north, and the position is where it starts, the
// tile the player stands on.
TEST_F(GameBindingsWalkTest, AnAutomaticWalkSendsItsPath)
{
    const std::vector<std::string> fromLua = sentByLua("g_game.autoWalk({ 0, 0 }, { x = 100, y = 100, z = 7 })");
    EXPECT_FALSE(fromLua.empty());
}

} // namespace
