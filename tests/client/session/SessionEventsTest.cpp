// The server events on the real session, online on the real game protocol against a fake game
// server on 127.0.0.1: a table of (server message, state afterwards, callback with its Lua
// arguments), the attack target's change, the outfit window's own creatures with and without
// mounts, the unjustified points and the Skivane switch with their refusals, the search lists over
// several messages, and the defence-training ticker and the search refresh on a settable clock,
// both ended with the session.
#include "framework/luaengine/luabinder/luabinder.h"

#include "client/objects/Creature.h"
#include "client/objects/Monster.h"
#include "client/objects/Outfit.h"
#include "client/map/Map.h"
#include "client/protocol/ProtocolCodes.h"
#include "client/session/ActionsFixture.h"

#include "support/LuaSnippets.h"
#include "support/ServerMessageBuilder.h"

#include <functional>
#include <string>
#include <vector>

using namespace embr::test;

namespace {

// Both ids fit a signed 32-bit integer, so the %d in the Lua show function and std::to_string
// write the same digits, 1073741841 for the first. The expected texts are built on that match.
constexpr uint32_t kMonsterId = 0x40000011;
constexpr uint32_t kOtherId = 0x40000012;

// The cast lets a test switch a feature by its bare number. It checks no range, so a mistyped
// number compiles and shows up only as a missing effect.
Kzn::GameFeature feature(int number) { return static_cast<Kzn::GameFeature>(number); }

// Adds to the fixture what event tests need: a recorder that writes tables and creatures as text,
// a way to know that the client has read a message, and a clock that moves in ticks. Expected
// callbacks can then be compared as plain strings.
class SessionEventsTest : public ActionsFixture {
protected:
    void SetUp() override
    {
        // A fatal failure in the base SetUp returns from that function alone. Without this wrapper
        // the code below would go on with a Lua state that may be half built.
        ASSERT_NO_FATAL_FAILURE(ActionsFixture::SetUp());
        // The show function below calls getId inside pcall, and a userdata without it is written
        // as 'object'. So this binding is what turns a creature into "creature 0" in the records.
        // Its key order puts numbers before names, since Lua cannot compare the two with <, and
        // number keys are not printed: a position gives {x=100,y=101,z=7}, an outfit entry
        // {128,Citizen,1}.
        g_lua.exposeClassMethod<Creature>("getId", &Creature::getId);
        // The fixture's recorder, with tables written out (keys in order, the array part first)
        // and creatures as "creature <id>".
        run(std::string("local function before(a, b)\n"
                        "  if type(a) ~= type(b) then return type(a) == 'number' end\n"
                        "  return a < b\n"
                        "end\n"
                        "function show(v)\n"
                        "  if type(v) == 'table' then\n"
                        "    local keys = {}\n"
                        "    for k in pairs(v) do keys[#keys + 1] = k end\n"
                        "    table.sort(keys, before)\n"
                        "    local parts = {}\n"
                        "    for _, k in ipairs(keys) do\n"
                        "      parts[#parts + 1] = (type(k) == 'number' and '' or k .. '=') .. show(v[k])\n"
                        "    end\n"
                        "    return '{' .. table.concat(parts, ',') .. '}'\n"
                        "  elseif type(v) == 'userdata' then\n"
                        "    local ok, id = pcall(function() return v:getId() end)\n"
                        "    return ok and ('creature ' .. string.format('%d', id)) or 'object'\n"
                        "  end\n"
                        "  return tostring(v)\n"
                        "end\n")
            + kRecordThroughShow);
    }

    // The server's messages, read by the client: a world light of a new intensity follows them,
    // and the client has read them all once the map shows it.
    void serverSends(const std::vector<std::string>& messages)
    {
        // The messages are copied because the light has to go last in the same batch. Once its
        // intensity shows on the map, the messages ahead of it have been handled too.
        std::vector<std::string> all = messages;
        // The mark differs from the one of the call before, or the wait below could end on the old
        // light before anything was read. The first call sends 1, and after 255 the byte wraps to
        // 0, which still differs from its neighbour.
        const uint8_t intensity = ++m_lightMark;
        all.push_back(B().opcode(Proto::ServerWorldLight).u8(intensity).u8(215).bytes());
        m_server->sendMessages(all);
        // This assertion leaves serverSends alone and not the test that called it, so callers wrap
        // the call in ASSERT_NO_FATAL_FAILURE to stop there as well.
        ASSERT_TRUE(pollNetworkUntil([&] { return g_map.getLight().intensity == intensity; })) << "the messages were not read";
    }

    // Makes a monster that has an id but is not placed on the map. The returned pointer holds a
    // reference, so the creature lives as long as a test or the session keeps one.
    static CreaturePtr monster(uint32_t id)
    {
        const CreaturePtr creature(new Monster);
        creature->setId(id);
        return creature;
    }

    // Moves the settable clock in steps of the given size, running the dispatcher after each as
    // the main loop would: one poll runs at most as many events as it holds, and the session's
    // connection check, a second behind after a long step, takes its turns first.
    void tick(int steps, int stepMs)
    {
        // The clock moves first and the events that became due run after it, step by step.
        // tick(57, 35) is therefore 57 separate advances of 35 ms with polls between them, not one
        // jump of 1995 ms.
        for (int i = 0; i < steps; ++i) {
            m_clock.advance(stepMs);
            for (int poll = 0; poll < kPollsPerStep; ++poll)
                g_dispatcher.poll();
        }
    }
    // Must stay large enough for the due events to get their turn behind the connection check.
    // With too few polls a tick would slip into the next step and the event counts would be off.
    static constexpr int kPollsPerStep = 8;

    uint8_t m_lightMark = 0;
};

// One row is one exchange with the server. Its features go on, its preparation runs, the message
// is sent, the recorded callbacks are compared in order, the state is checked and the features go
// off again.
struct ServerRow {
    std::string name;
    // Switched off after the row, so a later row that needs one of them has to name it itself.
    std::vector<Kzn::GameFeature> features;
    // May be empty, like the check below; the loop tests both before calling. Callbacks raised in
    // here are thrown away before the message goes out.
    std::function<void()> before;
    std::string message;
    std::vector<std::string> events;
    std::function<void()> check;
};

// The rows share one session and run in table order, so state left by one row is still there for
// the next. A new row should not count on start values that an earlier one has changed.
TEST_F(SessionEventsTest, EachServerEventChangesTheSessionAndRaisesItsCallbackWithTheLuaArguments)
{
    // Client mode 1, speech on a square.
    const uint8_t say = Proto::translateMessageModeToServer(1);
    // Built ahead of the table because the outfit's layout depends on the wire flags. They must
    // agree with the addon and mount features of the row that sends it, or the client would read
    // the fields at the wrong places.
    B mounts = B().opcode(Proto::ServerOpenOutfitWindow);
    WireFeatures wire;
    wire.addons = true;
    wire.mounts = true;
    // Look type 0 shows an item, which the test's thing types hold.
    mounts.outfit({ 0, 0, 0, 0, 0, 1, kFirstItem, 368 }, wire);
    // One outfit, 128 with addons 1, and then one mount, 368, each group led by its count. The
    // callback shows them as {{128,Citizen,1}} and {{368,Widow}}.
    mounts.u8(1).u16(128).string("Citizen").u8(1).u8(1).u16(368).string("Widow");
    const std::vector<ServerRow> rows = {
        { "speech", {}, {}, B().opcode(Proto::ServerTalk).string("Ann").u8(say).position(100, 101, 7).string("hi").bytes(),
            { "onTalk Ann 0 1 hi 0 {x=100,y=101,z=7}" }, {} },
        { "a VIP entry", {}, {}, B().opcode(Proto::ServerVipAdd).u32(78).string("bob").u8(1).bytes(), { "onAddVip 78 bob 1  0 false" },
            [] { EXPECT_EQ(g_game.getVips().at(78).name, "bob"); } },
        { "a VIP state", {}, {}, B().opcode(Proto::ServerVipLogout).u32(79).bytes(), { "onVipStateChange 79 0" },
            [] { EXPECT_EQ(g_game.getVips().count(79), 1u) << "an unknown id gets an empty entry"; } },
        { "an automap flag", {}, {}, B().opcode(Proto::ServerAutomapFlag).position(100, 101, 7).u8(3).string("cave").bytes(),
            { "onAddAutomapFlag {x=100,y=101,z=7} 3 cave" }, {} },
        { "a text to edit", {}, {},
            B().opcode(Proto::ServerEditText).u32(7).u16(kFirstItem).u16(100).string("text").string("writer").bytes(),
            { "onEditText 7 " + std::to_string(kFirstItem) + " 100 text writer " }, {} },
        { "the fight modes, unchanged", {}, {}, B().opcode(Proto::ServerPlayerModes).u8(1).u8(0).u8(1).bytes(),
            { "onFightModeChange 1", "onChaseModeChange 0", "onSafeFightChange true", "onPVPModeChange 0" }, {} },
        { "the fight modes, changed", {}, {}, B().opcode(Proto::ServerPlayerModes).u8(3).u8(1).u8(0).bytes(),
            { "onFightModeChange 3", "onChaseModeChange 1", "onSafeFightChange false", "onPVPModeChange 0" },
            [] {
                // The three bytes 3, 1 and 0 arrive as fight mode 3, chase mode 1 and safe fight
                // off. The fourth callback has no byte in the message and reports 0 in both rows.
                EXPECT_EQ(g_game.getFightMode(), 3);
                EXPECT_EQ(g_game.getChaseMode(), 1);
                EXPECT_FALSE(g_game.isSafeFight());
            } },
        { "unjustified points", { feature(68) }, {},
            B().opcode(Proto::ServerUnjustifiedPoints).u8(1).u8(2).u8(3).u8(4).u8(5).u8(6).u8(7).bytes(),
            { "onUnjustifiedPointsChange "
              "{killsDay=1,killsDayRemaining=2,killsMonth=5,killsMonthRemaining=6,killsWeek=3,killsWeekRemaining=4,skullTime=7}" },
            [] { EXPECT_EQ(g_game.getUnjustifiedPoints().skullTime, 7); } },
        { "the Skivane state as stored", {}, {}, B().opcode(Proto::ServerSkivaneState).u8(0).bytes(), { "onSkivaneChange false" }, {} },
        { "the outfit window with mounts", { feature(49), Proto::feature(Proto::FeatureMounts), Proto::feature(Proto::FeatureAddons) }, {},
            mounts.bytes(), { "onOpenOutfitWindow creature 0 {{128,Citizen,1}} creature 0 {{368,Widow}}" }, {} },
        { "the attack target cancelled", {},
            [] {
                // A creature the map shows: a removed one is no target to cancel.
                const CreaturePtr target = monster(kMonsterId);
                target->onAppear();
                // This raises a callback of its own, from nil to the monster, which the loop drops
                // before sending. The local pointer ends with the lambda, so the session's
                // reference keeps the monster alive until the cancel.
                g_game.setAttackingCreature(target);
            },
            B().opcode(Proto::ServerCancelTarget).u32(0).u8(0).bytes(),
            { "onAttackingCreatureChange nil creature " + std::to_string(kMonsterId) },
            [] { EXPECT_FALSE(g_game.getAttackingCreature()); } },
        { "an empty event search list", {}, {}, B().opcode(Proto::ServerPlayerSearchList).u8(1).u32(4).u16(0).bytes(),
            { "onGamePlayerSearchRecordReload true false", "onGameAddPlayerToSearchList true clear list",
                "onGamePlayerSearchRecordReload true true" },
            [] { EXPECT_EQ(g_game.getSearchListLastId(Game::EventSearchList), 4u); } },
    };
    for (const ServerRow& row : rows) {
        SCOPED_TRACE(row.name);
        for (Kzn::GameFeature f : row.features)
            g_game.enableFeature(f);
        if (row.before)
            row.before();
        // Empties the record after the preparation, so that what is compared below comes from the
        // message alone.
        takeEvents();
        ASSERT_NO_FATAL_FAILURE(serverSends({ row.message }));
        EXPECT_EQ(takeEvents(), row.events);
        if (row.check)
            row.check();
        // Comes after the check, so the check still sees the session with the row's features on.
        for (Kzn::GameFeature f : row.features)
            g_game.disableFeature(f);
    }
    // The log gathers over the whole table, so one look at the end covers each row. An error
    // logged while a message was read fails the test even if the callbacks matched.
    EXPECT_TRUE(errorLines().empty()) << m_log.text();
}

// Walks one session through set, same, replace, clear and clear again. The callback's first
// argument is the new target and its second the old one, with nil standing for none.
TEST_F(SessionEventsTest, TheAttackTargetsChangeGivesTheNewAndTheOldAndNothingForTheSame)
{
    const CreaturePtr first = monster(kMonsterId);
    const CreaturePtr second = monster(kOtherId);
    const std::string firstText = "creature " + std::to_string(kMonsterId);
    const std::string secondText = "creature " + std::to_string(kOtherId);
    struct Step {
        CreaturePtr target;
        std::vector<std::string> events;
    };
    // The order matters, because each step's old target is the one the step before left. Setting
    // second after first must give "second first", and the last nullptr is silent because the
    // target is already empty.
    const std::vector<Step> steps = {
        { first, { "onAttackingCreatureChange " + firstText + " nil" } },
        { first, {} },
        { second, { "onAttackingCreatureChange " + secondText + " " + firstText } },
        { nullptr, { "onAttackingCreatureChange nil " + secondText } },
        { nullptr, {} },
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        g_game.setAttackingCreature(steps[i].target);
        EXPECT_EQ(g_game.getAttackingCreature(), steps[i].target);
        EXPECT_EQ(takeEvents(), steps[i].events);
    }
    // The scripts' attack goes through the same change; the reset lets the target go silently.
    g_game.attack(first);
    // The steps ended without a target, so the old value here is nil again. Filtering by name
    // keeps other callbacks that an attack may raise out of the comparison.
    EXPECT_EQ(
        takeEvents({ "onAttackingCreatureChange" }), (std::vector<std::string> { "onAttackingCreatureChange " + firstText + " nil" }));
    g_game.resetGameState();
    EXPECT_FALSE(g_game.getAttackingCreature());
    EXPECT_TRUE(takeEvents({ "onAttackingCreatureChange" }).empty());
}

// Calls the session directly with four outfits that differ in the mount, and catches the creatures
// given to Lua so that their look can be examined from C++.
TEST_F(SessionEventsTest, TheOutfitWindowHandsOutCreaturesOfItsOwnAndAMountOnlyWithFeature12)
{
    // A function stored in the g_game table takes the place of the one its __index would supply,
    // so it has to call record itself. It also keeps both creatures in globals, where eval can
    // fetch them.
    run("function g_game.onOpenOutfitWindow(creature, outfits, mount, mounts)\n"
        "  outfitCreature, mountCreature = creature, mount\n"
        "  record('onOpenOutfitWindow', creature, outfits, mount, mounts)\n"
        "end\n");
    // A mountLook of -1 means that no mount creature is expected. From 0 up it is the look type
    // that creature must have.
    struct Case {
        const char* name;
        bool mounts;
        int mountId;
        std::string event;
        int mountLook;
    };
    const std::vector<Case> cases = {
        { "without feature 12", false, 368, "onOpenOutfitWindow creature 0 {{128,Citizen,1},{136,Hunter,3}} nil {{368,Widow}}", -1 },
        { "with a mount", true, 368, "onOpenOutfitWindow creature 0 {{128,Citizen,1},{136,Hunter,3}} creature 0 {{368,Widow}}", 368 },
        { "with no mount", true, 0, "onOpenOutfitWindow creature 0 {{128,Citizen,1},{136,Hunter,3}} creature 0 {{368,Widow}}", 0 },
        { "with a mount id below 1", true, -4, "onOpenOutfitWindow creature 0 {{128,Citizen,1},{136,Hunter,3}} creature 0 {{368,Widow}}",
            0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set from the case in both directions, so a case does not depend on the one before it.
        g_game.setFeature(feature(12), c.mounts);
        // Cleared for each case. Otherwise a creature left by the previous case could pass for a
        // new one if the callback did not come.
        run("outfitCreature, mountCreature = nil, nil");
        Outfit current;
        current.setId(130);
        current.setHead(1);
        current.setBody(2);
        current.setLegs(3);
        current.setFeet(4);
        current.setAddons(2);
        current.setMount(c.mountId);
        // Called without a server message, which lets a case pass a mount id of -4. That one and
        // mount 0 both expect a mount creature of look type 0, while 368 expects look type 368.
        g_game.processOpenOutfitWindow(current, { { 128, "Citizen", 1 }, { 136, "Hunter", 3 } }, { { 368, "Widow" } });
        EXPECT_EQ(takeEvents(), (std::vector<std::string> { c.event }));

        const CreaturePtr creature = eval<CreaturePtr>("outfitCreature");
        ASSERT_TRUE(creature);
        EXPECT_EQ(creature->getDirection(), Kzn::South);
        EXPECT_EQ(creature->getOutfit().getId(), 130);
        EXPECT_EQ(creature->getOutfit().getBody(), 2);
        EXPECT_EQ(creature->getOutfit().getAddons(), 2);
        EXPECT_FALSE(creature->getPosition().isValid()) << "the creature stands on no map";
        const CreaturePtr mount = eval<CreaturePtr>("mountCreature");
        // Without feature 12 the script got nil for the mount, so there is nothing more to examine
        // in this case.
        if (c.mountLook < 0) {
            EXPECT_FALSE(mount);
            continue;
        }
        ASSERT_TRUE(mount);
        EXPECT_NE(mount, creature);
        EXPECT_EQ(mount->getDirection(), Kzn::South);
        EXPECT_EQ(mount->getOutfit().getId(), c.mountLook);
        EXPECT_EQ(mount->getOutfit().getMount(), 0) << "a default outfit but for its look type";
        // Compared with a fresh Outfit and not with a number, so the test still holds if the
        // default head colour changes.
        EXPECT_EQ(mount->getOutfit().getHead(), Outfit().getHead());
        EXPECT_FALSE(mount->getPosition().isValid());
    }
    // The creatures are the scripts' as long as they hold them.
    const CreaturePtr kept = eval<CreaturePtr>("outfitCreature");
    ASSERT_TRUE(kept);
    // One reference is the local pointer and at least one more belongs to the Lua global. The call
    // that made the creature has long returned, so the script alone kept it alive until now.
    EXPECT_GE(kept->ref_count(), 2);
}

// Each refusal is tested with points that would be accepted otherwise, so the silence can have
// just one cause. After each step both the callback and the stored value are looked at.
TEST_F(SessionEventsTest, UnjustifiedPointsNeedAnActionAndFeature68AndEqualPointsChangeNothing)
{
    // Three of the seven fields are set. The other four are expected as 0 in the callback's table,
    // whose keys the recorder sorts by name, which puts skullTime last.
    Game::UnjustifiedPoints points;
    points.killsDay = 2;
    points.killsWeek = 5;
    points.skullTime = 30;
    const std::string raised
        = "onUnjustifiedPointsChange "
          "{killsDay=2,killsDayRemaining=0,killsMonth=0,killsMonthRemaining=0,killsWeek=5,killsWeekRemaining=0,skullTime=30}";

    // Without feature 68 nothing is kept.
    g_game.setUnjustifiedPoints(points);
    EXPECT_TRUE(takeEvents().empty());
    EXPECT_EQ(g_game.getUnjustifiedPoints(), Game::UnjustifiedPoints {});

    g_game.enableFeature(feature(68));
    // The same points as in the refused call above. Had that call stored them, they would count as
    // equal now and no callback would come.
    g_game.setUnjustifiedPoints(points);
    EXPECT_EQ(takeEvents(), (std::vector<std::string> { raised }));
    EXPECT_EQ(g_game.getUnjustifiedPoints(), points);
    g_game.setUnjustifiedPoints(points);
    EXPECT_TRUE(takeEvents().empty()) << "equal points are ignored";
    Game::UnjustifiedPoints one = points;
    // Changes one field that was 0, to show that the comparison looks beyond the three fields set
    // at first.
    one.killsMonthRemaining = 1;
    g_game.setUnjustifiedPoints(one);
    ASSERT_EQ(takeEvents().size(), 1u) << "any one of the seven counts";
    EXPECT_EQ(g_game.getUnjustifiedPoints(), one);

    // No action is possible in a cut scene: nothing is kept.
    g_game.setInCutScene(true);
    // These differ from the stored ones, which have killsMonthRemaining 1, so it is the cut scene
    // that stops them and not equality.
    g_game.setUnjustifiedPoints(points);
    EXPECT_TRUE(takeEvents().empty());
    EXPECT_EQ(g_game.getUnjustifiedPoints(), one);
    g_game.setInCutScene(false);

    // The game's end zeroes them without a word.
    g_game.processDisconnect();
    EXPECT_EQ(g_game.getUnjustifiedPoints(), Game::UnjustifiedPoints {});
    // Filtered by name, because the disconnect may raise callbacks of its own that do not matter
    // here.
    EXPECT_TRUE(takeEvents({ "onUnjustifiedPointsChange" }).empty());
}

// Setting a new value stores and sends it but raises nothing. The callback comes when a value
// equal to the stored one is set, and the server's confirmation is exactly that.
TEST_F(SessionEventsTest, SkivaneSendsAChangeAndRaisesOnlyWhenTheServerConfirmsTheStoredState)
{
    const std::string on = std::string("\x36\x01", 2);
    // The length is given because the second byte is zero: built from the literal alone, the
    // string would end after one byte. The one above has the same form to match.
    const std::string off = std::string("\x36\x00", 2);
    struct Step {
        const char* name;
        bool value;
        std::vector<std::string> bytes;
        std::vector<std::string> events;
        bool stored;
    };
    // Starts from a stored false. Setting false raises the callback and sends nothing, true sends
    // 36 01 in silence, true again raises, and false sends 36 00.
    const std::vector<Step> steps = {
        { "the stored value", false, {}, { "onSkivaneChange false" }, false },
        { "a change", true, { on }, {}, true },
        { "the same again", true, {}, { "onSkivaneChange true" }, true },
        { "back", false, { off }, {}, false },
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(hex(sentBy([&] { g_game.setSkivane(s.value); })), hex(s.bytes));
        EXPECT_EQ(takeEvents(), s.events);
        EXPECT_EQ(g_game.getSkivane(), s.stored);
    }

    // The script asks, the server confirms with the state it has.
    EXPECT_EQ(hex(sentBy([] { g_game.setSkivane(true); })), hex({ on }));
    EXPECT_TRUE(takeEvents().empty());
    // The stored value is already true, so the server's 1 meets an equal value and raises the
    // callback without a change.
    ASSERT_NO_FATAL_FAILURE(serverSends({ B().opcode(Proto::ServerSkivaneState).u8(1).bytes() }));
    EXPECT_EQ(takeEvents(), (std::vector<std::string> { "onSkivaneChange true" }));

    // No action test: a cut scene does not stop it.
    g_game.setInCutScene(true);
    EXPECT_EQ(hex(sentBy([] { g_game.setSkivane(false); })), hex({ off }));
    g_game.setInCutScene(false);

    // Without a protocol or a local player nothing is stored, sent or raised; the end clears it.
    g_game.setSkivane(true);
    g_game.processDisconnect();
    // Drops what the disconnect recorded, so the last check sees only the two calls that follow.
    takeEvents();
    EXPECT_FALSE(g_game.getSkivane());
    g_game.setSkivane(true);
    // Equal to the stored false, which online would raise the callback as in the first step. Here
    // it shows that the call stops before that comparison.
    g_game.setSkivane(false);
    EXPECT_FALSE(g_game.getSkivane());
    EXPECT_TRUE(takeEvents().empty());
}

// A record is known by its second text, not by its name. Each message replaces the list's content,
// while records it names again keep their place.
TEST_F(SessionEventsTest, SearchListsKeepTheirRecordsInPlaceAddNewOnesLastAndDropThoseNotNamed)
{
    // Builds a list message from rows of name, key, third text and level. A row needs four
    // entries, and the last must be a number because std::stoi throws on anything else. The
    // callback gives them in another order: name, level, key, third text.
    const auto list = [](int kind, uint32_t id, const std::vector<std::vector<std::string>>& records) {
        B b = B().opcode(Proto::ServerPlayerSearchList).u8(static_cast<uint8_t>(kind)).u32(id).u16(static_cast<uint16_t>(records.size()));
        for (const auto& r : records)
            b.string(r[0]).string(r[1]).string(r[2]).u16(static_cast<uint16_t>(std::stoi(r[3])));
        return b.bytes();
    };
    struct Step {
        const char* name;
        std::string message;
        std::vector<std::string> events;
        std::vector<std::string> names;
    };
    // Each step builds on the list before it. After Ann (a) and Bob (b), the message Cid (c),
    // Bobby (b) gives Bobby, Cid: key b keeps its place under the new name, a is dropped and c
    // goes last. Dee's third text is empty, so her callback line ends in a space.
    const std::vector<Step> steps = {
        { "the first list", list(0, 10, { { "Ann", "a", "knight", "100" }, { "Bob", "b", "druid", "50" } }),
            { "onGamePlayerSearchRecordReload false false", "onGameAddPlayerToSearchList false Ann 100 a knight",
                "onGameAddPlayerToSearchList false Bob 50 b druid", "onGamePlayerSearchRecordReload false true" },
            { "Ann", "Bob" } },
        { "Bob renewed, Cid new, Ann gone", list(0, 11, { { "Cid", "c", "paladin", "7" }, { "Bobby", "b", "elder druid", "60" } }),
            { "onGamePlayerSearchRecordReload false false", "onGameAddPlayerToSearchList false Bobby 60 b elder druid",
                "onGameAddPlayerToSearchList false Cid 7 c paladin", "onGamePlayerSearchRecordReload false true" },
            { "Bobby", "Cid" } },
        { "one key twice in a message is kept once, the later values winning",
            list(0, 12, { { "Cid", "c", "paladin", "7" }, { "Cid", "c", "royal paladin", "8" } }),
            { "onGamePlayerSearchRecordReload false false", "onGameAddPlayerToSearchList false Cid 8 c royal paladin",
                "onGamePlayerSearchRecordReload false true" },
            { "Cid" } },
        { "the event list is another", list(1, 3, { { "Dee", "d", "", "1" } }),
            { "onGamePlayerSearchRecordReload true false", "onGameAddPlayerToSearchList true Dee 1 d ",
                "onGamePlayerSearchRecordReload true true" },
            { "Cid" } },
        { "an empty message clears the list", list(0, 13, {}),
            { "onGamePlayerSearchRecordReload false false", "onGameAddPlayerToSearchList false clear list",
                "onGamePlayerSearchRecordReload false true" },
            {} },
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        ASSERT_NO_FATAL_FAILURE(serverSends({ s.message }));
        EXPECT_EQ(takeEvents(), s.events);
        std::vector<std::string> names;
        // Reads the party list even after the event message, which is why that step still expects
        // Cid: the two lists do not touch each other.
        for (const Game::SearchRecord& record : g_game.getSearchList(Game::PartySearchList))
            names.push_back(record.name);
        EXPECT_EQ(names, s.names);
    }
    // Each list remembers the id of its own last message. The empty one counts too, so the party
    // list stands at 13 and not at 12.
    EXPECT_EQ(g_game.getSearchListLastId(Game::PartySearchList), 13u);
    EXPECT_EQ(g_game.getSearchListLastId(Game::EventSearchList), 3u);
    ASSERT_EQ(g_game.getSearchList(Game::EventSearchList).size(), 1u);

    // The lists are not the session's reset's.
    g_game.resetGameState();
    EXPECT_EQ(g_game.getSearchList(Game::EventSearchList).size(), 1u);
    EXPECT_EQ(g_game.getSearchListLastId(Game::PartySearchList), 13u);
}

// What one kind's round is expected to do. The ticks are counted from the start of the round, and
// the one after the last raising tick ends it silently.
struct TrainingCase {
    int kind;
    // The ticks that raise the callback, from 1 on, and the second value of the last one.
    int raisingTicks;
    int lastSecond;
};

// Goes through a full round of each kind at 35 ms a tick. The second value stays 1 up to tick 58
// and is 3 at tick 59; after that the kinds differ.
TEST_F(SessionEventsTest, TheDefenceTrainingTickerRaisesEachKindsRoundAndEndsItselfAfterItsLastChange)
{
    const std::vector<TrainingCase> cases = { { 1, 60, 4 }, { 2, 59, 3 }, { 3, 60, 2 } };
    for (const TrainingCase& c : cases) {
        SCOPED_TRACE(c.kind);
        // The round is reset before the ticker starts, because the ticker left by the previous
        // case stands on a finished round and would stop at once.
        g_game.resetDefTraining(c.kind);
        g_game.eventDefTraining(true);
        tick(1, 34);
        EXPECT_TRUE(takeEvents().empty()) << "the first tick comes after 35 ms";
        tick(1, 1);
        const std::string k = std::to_string(c.kind) + " ";
        EXPECT_EQ(takeEvents(), (std::vector<std::string> { "onOpenDefTrainingWindow " + k + "3 1 0" }));
        // The first tick has come already, so these 57 lead up to tick 58.
        tick(57, 35);
        std::vector<std::string> events = takeEvents();
        ASSERT_EQ(events.size(), 57u);
        EXPECT_EQ(events.back(), "onOpenDefTrainingWindow " + k + "3 1 0") << "no change up to the 58th tick";
        tick(1, 35);
        EXPECT_EQ(takeEvents(), (std::vector<std::string> { "onOpenDefTrainingWindow " + k + "3 3 0" }));
        // The ticks left after the 59th plus the one that finishes. Kind 1 runs 60 - 59 + 1 = 2,
        // of which one raises; kind 2 runs 59 - 59 + 1 = 1, which raises nothing.
        tick(c.raisingTicks - 59 + 1, 35);
        events = takeEvents();
        ASSERT_EQ(events.size(), size_t(c.raisingTicks - 59)) << "the finishing tick raises nothing";
        // Empty for kind 2, whose last raising tick was the 59th, and back() on an empty vector is
        // undefined.
        if (!events.empty()) {
            EXPECT_EQ(events.back(), "onOpenDefTrainingWindow " + k + "3 " + std::to_string(c.lastSecond) + " 0");
        }
        tick(20, 35);
        EXPECT_TRUE(takeEvents().empty()) << "the ticker ended";
        // Started again on the finished round, it stops at once.
        g_game.eventDefTraining(true);
        tick(3, 35);
        EXPECT_TRUE(takeEvents().empty());
    }
}

// The server's window starts a round of a random kind, which its first callback shows; the round
// then runs as that kind's.
TEST_F(SessionEventsTest, TheServersTrainingWindowStartsARoundAndStoppingOrTheEndCancelsIt)
{
    const std::string prefix = "onOpenDefTrainingWindow ";
    ASSERT_NO_FATAL_FAILURE(serverSends({ B().opcode(Proto::ServerDefTrainingStart).bytes() }));
    takeEvents();
    tick(1, 35);
    std::vector<std::string> events = takeEvents();
    ASSERT_EQ(events.size(), 1u);
    // std::stoi stops at the space after the first number, so "2 3 1 0" gives kind 2.
    const int kind = std::stoi(events[0].substr(prefix.size()));
    ASSERT_GE(kind, 1);
    // Both bounds are fatal because kind - 1 is used as an index into three values below.
    ASSERT_LE(kind, 3);
    EXPECT_EQ(events[0], prefix + std::to_string(kind) + " 3 1 0");
    // More ticks than a round has left, so it runs to its end. One callback was taken above, which
    // leaves 59 of 60 for kinds 1 and 3 and 58 of 59 for kind 2.
    tick(80, 35);
    events = takeEvents();
    const std::vector<int> lastSecond = { 4, 3, 2 };
    ASSERT_EQ(events.size(), kind == 2 ? 58u : 59u);
    EXPECT_EQ(events.back(), prefix + std::to_string(kind) + " 3 " + std::to_string(lastSecond[kind - 1]) + " 0");

    // Stopped: no more ticks, and a restart begins a fresh round of a kind from 1 to 3.
    ASSERT_NO_FATAL_FAILURE(serverSends({ B().opcode(Proto::ServerDefTrainingStart).bytes() }));
    // Two callbacks prove that the ticker is running before it is stopped. Without them the
    // silence afterwards would show nothing.
    tick(2, 35);
    ASSERT_EQ(takeEvents().size(), 2u);
    g_game.eventDefTraining(false);
    tick(5, 35);
    EXPECT_TRUE(takeEvents().empty());
    g_game.eventDefTraining(true);
    tick(1, 35);
    events = takeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_NE(events[0].find(" 3 1 0"), std::string::npos) << events[0] << ": the counter started over";

    // The end of the session stops it.
    g_game.processDisconnect();
    takeEvents();
    tick(5, 35);
    EXPECT_TRUE(takeEvents({ "onOpenDefTrainingWindow" }).empty());
}

// Watches the bytes that the refresh sends, at the edges of its interval and then through a
// restart, a stop, a cut scene and a new login.
TEST_F(SessionEventsTest, TheSearchRefreshAsksEveryThreeSecondsUntilStoppedOrTheSessionEnds)
{
    const std::string ask = std::string("\x46", 1);
    // Throws away what was sent before, such as the login's own messages, so that the counts below
    // start at nothing.
    sent();
    g_game.eventSearchLastId(true);
    tick(1, 2999);
    EXPECT_TRUE(sent().empty()) << "not before 3000 ms";
    tick(1, 1);
    EXPECT_EQ(hex(sent()), hex({ ask }));
    // Two steps of a full interval give one request each, so the refresh renews itself after it
    // has fired.
    tick(2, 3000);
    EXPECT_EQ(hex(sent()), hex({ ask, ask }));

    // Started again, it counts from the restart.
    tick(1, 2000);
    g_game.eventSearchLastId(true);
    // Now 3000 ms after the last request but 1000 ms after the restart. A timer left over from
    // before would fire here.
    tick(1, 1000);
    EXPECT_TRUE(sent().empty());
    tick(1, 2000);
    // Exactly one request, 3000 ms after the restart, so the old timer was replaced and not joined
    // by a second.
    EXPECT_EQ(hex(sent()), hex({ ask }));

    g_game.eventSearchLastId(false);
    tick(2, 3000);
    EXPECT_TRUE(sent().empty());

    // While no action is possible the refresh sends nothing; the session's end stops it.
    g_game.eventSearchLastId(true);
    g_game.setInCutScene(true);
    tick(1, 3000);
    EXPECT_TRUE(sent().empty());
    g_game.setInCutScene(false);
    g_game.processDisconnect();
    g_game.setInCutScene(false);
    // A new session is needed for the last check: offline nothing could be sent, and the silence
    // would not show that the old refresh is gone.
    ASSERT_NO_FATAL_FAILURE(relogin(kProtocolVersion, 860));
    tick(2, 3000);
    EXPECT_TRUE(sent().empty()) << "the last session's refresh does not reach the next";
}

} // namespace
