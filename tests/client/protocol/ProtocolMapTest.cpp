// Map, move and creature messages read into g_map.
#include "framework/luaengine/luabinder/luabinder.h"

#include "client/objects/Npc.h"
#include "client/protocol/ProtocolFixture.h"

using namespace embr::test;

namespace {

using B = ServerMessageBuilder;

// No network is involved: each test builds a server message with ServerMessageBuilder, hands it to
// parse() and looks at g_map, the log or the creatures. Script events are queued meanwhile and
// appear in takeEvents() only after drain().
class ProtocolMapTest : public ProtocolFixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ProtocolFixture::SetUp());
        g_lua.exposeClass<MovingNpc, Npc>();
    }

    // Lists the ids in stack order, lowest first. A square without a tile gives the same empty
    // list as a tile without things.
    std::vector<uint32_t> idsAt(int x, int y, int z)
    {
        std::vector<uint32_t> ids;
        if (const TilePtr& tile = g_map.getTile(Position(x, y, static_cast<uint8_t>(z))))
            for (const ThingPtr& thing : tile->getThings())
                ids.push_back(thing->getId());
        return ids;
    }
    // Every tile of the area gets one item with the given id; a description of that area.
    static std::string filledArea(const std::vector<std::array<int, 3>>& order, uint16_t id)
    {
        // Only the number of squares matters. The tiles carry no coordinates, so the reader places
        // each one by its turn in the sequence, and the id then shows whether it ended up where
        // expected.
        return B().tiles(std::vector<std::string>(order.size(), B::itemBytes(item(id)))).bytes();
    }
    // An NPC whose steps and dashes are counted instead of run.
    class MovingNpc : public Npc {
    public:
        // The counters record which animation was chosen. Neither override touches the position,
        // so a changed position comes from the map.
        void walk(const Position&, const Position&) override { ++walks; }
        void dash(const Position&, const Position&) override { ++dashes; }
        int walks = 0;
        int dashes = 0;
    };
    // addCreature makes the NPC findable by its id, which messages naming a creature rely on, and
    // addThing puts it on a square. Both are needed before a message can move it.
    stdext::shared_object_ptr<MovingNpc> placeNpc(uint32_t id, const Position& pos)
    {
        stdext::shared_object_ptr<MovingNpc> npc(new MovingNpc);
        npc->setId(id);
        Outfit outfit;
        outfit.setId(1);
        npc->setOutfit(outfit);
        g_map.addCreature(npc);
        g_map.addThing(npc, pos, -1);
        return npc;
    }
    void drain() { g_dispatcher.poll(); }
};

} // namespace

TEST_F(ProtocolMapTest, AMapDescriptionFillsTheAwareAreaOnEveryFloorAndRecentresOnlyWhenAsked)
{
    const AwareRange range = g_map.getAwareRange();
    const auto order = B::mapDescriptionOrder(200 - range.left, 300 - range.top, 7, range.horizontal(), range.vertical());
    // The area is 12 + 1 + 13 = 26 wide and 10 + 1 + 11 = 22 high, and from floor 7 the reader
    // goes through the eight floors 7 to 0.
    ASSERT_EQ(order.size(), 26u * 22u * 8u);
    const LocalPlayerPtr player = localPlayer(1);

    // The byte after the position is 0, so the centre stays where it was, while the player is
    // still put at the described position.
    parse(B().opcode(100).position(200, 300, 7).u8(0).raw(filledArea(order, Common)));
    EXPECT_EQ(g_map.getCentralPosition(), Position(100, 100, 7));
    EXPECT_EQ(player->getPosition(), Position(200, 300, 7));
    // The first, middle and last squares are sampled, since a reader that lost its place would
    // miss at least the later ones.
    for (const auto& [x, y, z] : { order.front(), order[order.size() / 2], order.back() })
        EXPECT_EQ(idsAt(x, y, z), (std::vector<uint32_t> { Common }));
    EXPECT_TRUE(errorLines().empty()) << m_log.text();

    parse(B().opcode(100).position(201, 300, 7).u8(1).tiles(std::vector<std::string>(order.size())));
    EXPECT_EQ(g_map.getCentralPosition(), Position(201, 300, 7));
    // Only the first description moves the player.
    EXPECT_EQ(player->getPosition(), Position(200, 300, 7));
    EXPECT_TRUE(m_protocol->isMapKnown());
}

TEST_F(ProtocolMapTest, TwoDescriptionsRaiseMapKnownOnceAndMapDescriptionTwiceAfterTheMessage)
{
    const AwareRange range = g_map.getAwareRange();
    const std::string empty = B().tiles(std::vector<std::string>(range.horizontal() * range.vertical() * 8)).bytes();
    parse(B().opcode(100).position(100, 100, 7).u8(1).raw(empty).opcode(100).position(100, 100, 7).u8(1).raw(empty));
    // Parsing only queues the events, so a script cannot run while the message is half read.
    EXPECT_TRUE(takeEvents().empty());
    drain();
    EXPECT_EQ(takeEvents(), (std::vector<std::string> { "onMapKnown", "onMapDescription", "onMapDescription" }));
}

// The strip lies at the edge of the area around the new centre. For opcode 102 the centre moves to
// x = 101, so the new column is 101 + 13 = 114, starting at y = 100 - 10 = 90 and 22 squares high.
TEST_F(ProtocolMapTest, EachStepSliceReadsTheStripComingIntoViewAndMovesTheCentre)
{
    struct Case {
        uint8_t opcode;
        int x, y, width, height;
        Position centre;
    };
    // Aware range {10, 13, 11, 12} around (100, 100, 7).
    const std::vector<Case> cases = {
        { 101, 88, 89, 26, 1, Position(100, 99, 7) },
        { 102, 114, 90, 1, 22, Position(101, 100, 7) },
        { 103, 88, 112, 26, 1, Position(100, 101, 7) },
        { 104, 87, 90, 1, 22, Position(99, 100, 7) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.opcode));
        // Each case counts from the centre (100, 100, 7), and tiles left by the previous one could
        // hide a strip that was not read.
        g_map.clean();
        g_map.setCentralPosition(Position(100, 100, 7));
        const auto order = B::mapDescriptionOrder(c.x, c.y, 7, c.width, c.height);
        const InputMessagePtr msg = parse(B().opcode(c.opcode).raw(filledArea(order, Common)));
        EXPECT_EQ(msg->getUnreadSize(), 0);
        EXPECT_EQ(g_map.getCentralPosition(), c.centre);
        EXPECT_EQ(idsAt(c.x, c.y, 7), (std::vector<uint32_t> { Common }));
        // The last square of the strip on floor 0. Higher floors are shifted by one square per
        // floor, so seven floors up add 7 to both coordinates: for opcode 101 this is (88 + 25 +
        // 7, 89 + 0 + 7, 0) = (120, 96, 0).
        EXPECT_EQ(idsAt(c.x + c.width - 1 + 7, c.y + c.height - 1 + 7, 0), (std::vector<uint32_t> { Common }));
        EXPECT_TRUE(errorLines().empty()) << m_log.text();
    }
}

// The message brings the centre to step from, so the map's own centre is not used. From (50, 50,
// 7) a step north gives y = 49, and the strip starts at x = 50 - 12 = 38, y = 49 - 10 = 39.
TEST_F(ProtocolMapTest, WithFeature31ASliceNamesItsOldCentre)
{
    m_game.setFeature(Proto::feature(Proto::FeatureMapMovePosition), true);
    const auto order = B::mapDescriptionOrder(38, 39, 7, 26, 1);
    parse(B().opcode(101).position(50, 50, 7).raw(filledArea(order, Common)));
    EXPECT_EQ(g_map.getCentralPosition(), Position(50, 49, 7));
    EXPECT_EQ(idsAt(38, 39, 7), (std::vector<uint32_t> { Common }));
}

TEST_F(ProtocolMapTest, FloorChangeUpToTheGroundReadsFloorsFiveToZeroAndMovesTheCentreDiagonally)
{
    g_map.setCentralPosition(Position(100, 100, 8));
    std::vector<std::array<int, 3>> order;
    for (int nz = 5; nz >= 0; --nz) {
        // Each floor is shifted by its distance from the old floor 8: floor 5 by 3 and floor 0 by
        // 8. The start (88, 90) still belongs to the old centre, and the two squares checked below
        // carry these shifts.
        const auto floor = B::floorOrder(88, 90, nz, 26, 22, 8 - nz);
        order.insert(order.end(), floor.begin(), floor.end());
    }
    const InputMessagePtr msg = parse(B().opcode(190).raw(filledArea(order, Common)));
    EXPECT_EQ(msg->getUnreadSize(), 0);
    EXPECT_EQ(g_map.getCentralPosition(), Position(101, 101, 7));
    EXPECT_EQ(idsAt(88 + 3, 90 + 3, 5), (std::vector<uint32_t> { Common }));
    EXPECT_EQ(idsAt(88 + 8, 90 + 8, 0), (std::vector<uint32_t> { Common }));
}

TEST_F(ProtocolMapTest, FloorChangeUpUndergroundReadsTheFloorTwoAbove)
{
    g_map.setCentralPosition(Position(100, 100, 12));
    // From floor 12 the new floor is 11 and the one read is 11 - 2 = 9, shifted by 12 - 9 = 3, so
    // its first square is (91, 93).
    const auto order = B::floorOrder(88, 90, 9, 26, 22, 3);
    parse(B().opcode(190).raw(filledArea(order, Common)));
    EXPECT_EQ(g_map.getCentralPosition(), Position(101, 101, 11));
    EXPECT_EQ(idsAt(91, 93, 9), (std::vector<uint32_t> { Common }));
}

TEST_F(ProtocolMapTest, FloorChangeUpFromTheHighestFloorReadsNothingAndKeepsTheCentre)
{
    g_map.setCentralPosition(Position(100, 100, 0));
    // The light message directly after opcode 190 shows that no tile bytes were taken: had the
    // reader looked for a floor, it would have consumed opcode 130.
    const InputMessagePtr msg = parse(B().opcode(190).opcode(130).u8(6).u8(7));
    EXPECT_EQ(g_map.getCentralPosition(), Position(100, 100, 0));
    EXPECT_TRUE(m_log.contains("floor change up from the highest floor"));
    EXPECT_EQ(g_map.getLight().intensity, 6);
    EXPECT_EQ(msg->getUnreadSize(), 0);
}

// Each message works on the stack the previous one left, so the steps cannot be reordered or run
// alone.
TEST_F(ProtocolMapTest, TileUpdatesAddsTransformsAndRemovals)
{
    const Position pos(100, 100, 7);
    parse(B().opcode(105).position(100, 100, 7).item(item(Ground)).item(item(Common)).tileEnd(9));
    EXPECT_EQ(idsAt(100, 100, 7), (std::vector<uint32_t> { Ground, Common }));

    // Inserted at stack position 1, so the new item goes between the ground and the common item.
    parse(B().opcode(106).position(100, 100, 7).u8(1).item(item(Top)));
    EXPECT_EQ(idsAt(100, 100, 7), (std::vector<uint32_t> { Ground, Top, Common }));

    // The replacement takes the stack position of the thing it replaces.
    parse(B().opcode(107).mappedThing(100, 100, 7, 2).item(item(Border)));
    EXPECT_EQ(idsAt(100, 100, 7), (std::vector<uint32_t> { Ground, Top, Border }));

    parse(B().opcode(108).mappedThing(100, 100, 7, 1));
    EXPECT_EQ(idsAt(100, 100, 7), (std::vector<uint32_t> { Ground, Border }));
    EXPECT_TRUE(errorLines().empty()) << m_log.text();
}

TEST_F(ProtocolMapTest, ATransformOfAMissingThingStillReadsTheReplacement)
{
    // The replacement's bytes have to be read even though there is nothing to replace; otherwise
    // they would be taken for the next opcode and the light would not arrive.
    const InputMessagePtr msg = parse(B().opcode(107).mappedThing(1, 1, 7, 0).item(item(Common)).opcode(130).u8(2).u8(2));
    EXPECT_TRUE(m_log.contains("no thing"));
    EXPECT_EQ(g_map.getLight().intensity, 2);
    EXPECT_EQ(msg->getUnreadSize(), 0);
}

TEST_F(ProtocolMapTest, WhilePreloadingAReplayOnlyTheRemovalLogsAMissingThing)
{
    m_protocol->setReplayPreloading(true);
    parse(B().opcode(107).mappedThing(1, 1, 7, 0).item(item(Common)));
    parse(B().opcode(109).mappedThing(1, 1, 7, 0).position(2, 2, 7).u8(0));
    // Checked before the removal is parsed, because that one does log the missing thing.
    EXPECT_TRUE(errorLines().empty()) << m_log.text();
    parse(B().opcode(108).mappedThing(1, 1, 7, 0));
    EXPECT_TRUE(m_log.contains("no thing\n")) << m_log.text();
}

TEST_F(ProtocolMapTest, ACreatureMoveWalksOrDashesByItsKind)
{
    struct Case {
        uint8_t kind;
        bool dash;
    };
    // Three squares away: only the flag decides between a walk and a dash.
    for (const Case& c : { Case { 0, false }, Case { 1, true }, Case { 7, false } }) {
        SCOPED_TRACE(int(c.kind));
        // Removes the NPC of the previous round before another one with the same id 70 is placed.
        g_map.clean();
        const auto npc = placeNpc(70, Position(100, 100, 7));
        parse(B().opcode(109).mappedCreature(70).position(103, 100, 7).u8(c.kind));
        // The position is set by the move itself, since the overridden walk and dash do nothing
        // but count.
        EXPECT_EQ(npc->getPosition(), Position(103, 100, 7));
        EXPECT_EQ(npc->dashes, c.dash ? 1 : 0);
        EXPECT_EQ(npc->walks, c.dash ? 0 : 1);
        EXPECT_EQ(g_map.getTile(Position(103, 100, 7))->getThing(0), npc);
    }
}

TEST_F(ProtocolMapTest, AMoveOfAnItemLogsTheDestinationAndLeavesItInPlace)
{
    g_map.addThing(Item::create(Common), Position(100, 100, 7));
    parse(B().opcode(109).mappedThing(100, 100, 7, 0).position(101, 102, 7).u8(0));
    EXPECT_TRUE(m_log.contains("no creature found to move, pos: 101, 102, 7"));
    EXPECT_EQ(idsAt(100, 100, 7), (std::vector<uint32_t> { Common }));
}

TEST_F(ProtocolMapTest, WorldLightAndMapShader)
{
    parse(B().opcode(130).u8(200).u8(17).opcode(94).string("OrvathFog"));
    EXPECT_EQ(g_map.getLight().intensity, 200);
    EXPECT_EQ(g_map.getLight().color, 17);
    EXPECT_EQ(g_map.getShaderName(), "OrvathFog");
}

TEST_F(ProtocolMapTest, CreatureMessagesChangeAKnownCreatureAndReadPastAMissingOne)
{
    watchCreatures({ "onBarrierChange", "onIconChange", "onHealthPercentChange", "onEnergyPercentChange" });
    const CreaturePtr npc = placeNpc(80, Position(100, 100, 7));
    // Discards events raised while the NPC was being placed, so that the list below holds only
    // those from the message.
    takeEvents();
    // Six messages for one creature share a buffer, so a field read with the wrong length would
    // spoil the ones after it.
    parse(B().opcode(137)
              .u32(80)
              .u8(30)
              .opcode(139)
              .u32(80)
              .u8(4)
              .opcode(140)
              .u32(80)
              .u8(55)
              .opcode(196)
              .u32(80)
              .u8(1)
              .u8(1)
              .opcode(237)
              .u32(80)
              .u8(0)
              .opcode(142)
              .u32(80)
              .u8(3)
              .u8(1)
              .u8(2)
              .u8(3)
              .u8(4));
    EXPECT_EQ(npc->getBarrierPercent(), 30);
    EXPECT_EQ(npc->getIcon(), 4);
    EXPECT_EQ(npc->getHealthPercent(), 55);
    EXPECT_EQ(npc->getHealthBarStyle(), 1);
    EXPECT_EQ(npc->getHideNames(), 1);
    EXPECT_EQ(npc->getOutfit().getId(), 3);
    // The energy is announced even though it did not change.
    EXPECT_EQ(takeEvents(),
        (std::vector<std::string> {
            "onBarrierChange 80 30 0", "onIconChange 80 4", "onHealthPercentChange 80 55 100", "onEnergyPercentChange 80 0 0" }));

    // No creature has the id 81. The fields must still be read to their end, shown by the light
    // that follows, and no error is logged.
    parse(B().opcode(137).u32(81).u8(30).opcode(140).u32(81).u8(1).opcode(130).u8(8).u8(8));
    EXPECT_EQ(g_map.getLight().intensity, 8);
    EXPECT_TRUE(errorLines().empty()) << m_log.text();
}

TEST_F(ProtocolMapTest, ACreatureNameMessageRenamesTheCreatureItReads)
{
    const CreaturePtr npc = placeNpc(90, Position(100, 100, 7));
    B::Creature turn;
    turn.marker = 99;
    turn.id = 90;
    // The name comes before the creature it belongs to, so the reader has to hold on to it until
    // the creature block has been read.
    parse(B().opcode(222).string("renamed").creature(turn, m_wire));
    EXPECT_EQ(npc->getName(), "renamed");
}

// A sequence of 0 cancels regardless of the current one. Any other value must not be outdated:
// with the current sequence at 5, a 5 cancels the attack and a 4 is ignored.
TEST_F(ProtocolMapTest, CancelTargetFollowsTheSequence)
{
    const CreaturePtr npc = placeNpc(95, Position(100, 100, 7));
    struct Case {
        const char* name;
        uint32_t seq;
        uint8_t kind;
        bool cancelled;
    };
    const std::vector<Case> cases = {
        { "attack, sequence 0", 0, 0, true },
        { "attack, current sequence", 5, 0, true },
        { "attack, older sequence", 4, 0, false },
        { "follow, sequence 0", 0, 1, true },
        { "follow, older sequence", 3, 1, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The records and both targets are set up again in each round, since a cancel in one would
        // leave nothing to cancel in the next.
        session().attacks.clear();
        session().cancelFollows = 0;
        session().seq = 5;
        m_game.setAttackingCreature(npc);
        session().following = npc;
        parse(B().opcode(163).u32(c.seq).u8(c.kind));
        // The session records the two kinds differently: a cancelled attack appears as one attack
        // on no creature, a cancelled follow as a count.
        const bool cancelled = c.kind == 0 ? session().attacks.size() == 1 && !session().attacks[0] : session().cancelFollows == 1;
        EXPECT_EQ(cancelled, c.cancelled);
    }
    // Nothing to cancel: nothing happens.
    session().attacks.clear();
    m_game.setAttackingCreature(nullptr);
    parse(B().opcode(163).u32(0).u8(0));
    EXPECT_TRUE(session().attacks.empty());
}
