// Extended opcodes, the aware range, remote viewing and the step one floor down, read into g_map
// and the fake session.
#include "framework/luaengine/luabinder/luabinder.h"

#include "client/objects/Container.h"
#include "client/protocol/ProtocolWorldFixture.h"

using namespace embr::test;

namespace {

using B = ServerMessageBuilder;

class ProtocolViewTest : public ProtocolWorldFixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ProtocolWorldFixture::SetUp());
        // Has to come before the script below, because "function Container:onClose" indexes the
        // global Container and raises an error while that is nil.
        g_lua.exposeClass<Container, LuaObject>();
        run("function Container:onClose(value) record('onClose', value) end\n"
            "function protocol:onExtendedOpcode(opcode, buffer) record('onExtendedOpcode', opcode, buffer) end");
    }
    void TearDown() override
    {
        // The open containers are reached through a static accessor and not held by the fixture,
        // so whatever a test leaves there has to be dropped here or the next test would start with
        // it.
        FakeServerSession::openContainers().clear();
        ProtocolWorldFixture::TearDown();
    }

    // Lists the ids in the tile's own order. A missing tile and a tile without things both give an
    // empty list, so a test that needs the tile to be gone asks g_map for it directly.
    std::vector<uint32_t> idsAt(int x, int y, int z)
    {
        std::vector<uint32_t> ids;
        if (const TilePtr& tile = g_map.getTile(Position(x, y, static_cast<uint8_t>(z))))
            for (const ThingPtr& thing : tile->getThings())
                ids.push_back(thing->getId());
        return ids;
    }
    // Builds one square with a single item for each entry of the order. Only the number of entries
    // matters, since the squares carry no coordinates: the parser decides where each one lands.
    // Tests therefore look at the corners of an area to see that it walked the expected range.
    static std::string filledArea(const std::vector<std::array<int, 3>>& order, uint16_t id)
    {
        return B().tiles(std::vector<std::string>(order.size(), B::itemBytes(item(id)))).bytes();
    }
    // The open value is what onClose reports, so giving it a number different from the id lets a
    // test tell which container was closed.
    static stdext::shared_object_ptr<Container> container(int id, int openValue)
    {
        stdext::shared_object_ptr<Container> made(new Container(id, 8, "bag", nullptr, false, true, false, 0, 0));
        made->setOpenValue(openValue);
        return made;
    }
};

} // namespace

TEST_F(ProtocolViewTest, AnExtendedOpcodeEnablesPingsBackOrGoesToScriptsWithItsBuffer)
{
    // Code 0 only switches extended opcodes on. Its string is read but does not reach the scripts.
    parse(B().opcode(50).u8(0).string("ignored"));
    EXPECT_TRUE(m_protocol->isExtendedOpcodesEnabled());
    EXPECT_TRUE(takeEvents().empty());

    // Code 2 is answered by the session and is not passed to the scripts either.
    parse(B().opcode(50).u8(2).string("x"));
    EXPECT_EQ(session().pingBacks, 1);
    m_protocol->setReplayMode(true);
    // The light message behind the ping sets the intensity to 9, so that value together with no
    // unread bytes shows that the ping's empty string was consumed exactly.
    const InputMessagePtr msg = parse(B().opcode(50).u8(2).string("").raw(thenLight()));
    EXPECT_EQ(session().pingBacks, 1) << "a replay answers no ping";
    EXPECT_EQ(msg->getUnreadSize(), 0);
    EXPECT_EQ(g_map.getLight().intensity, 9);
    EXPECT_TRUE(takeEvents().empty());

    // Codes other than 0 and 2 go to the scripts, here still in replay mode. An empty buffer is
    // handed over as an empty string, which leaves the trailing space in the second event.
    parse(B().opcode(50).u8(1).string("hello").opcode(50).u8(255).string(""));
    EXPECT_EQ(takeEvents(), (std::vector<std::string> { "onExtendedOpcode 1 hello", "onExtendedOpcode 255 " }));
    EXPECT_TRUE(errorLines().empty()) << m_log.text();
}

TEST_F(ProtocolViewTest, TheAwareRangeSplitsEachExtentAroundTheCentreWithTheExtraSquareRightAndBelow)
{
    struct Case {
        uint8_t width, height;
        AwareRange range;
    };
    // The expected ranges list top, right, bottom and left. The centre takes one square and the
    // rest is halved; an odd square goes right or below. For a width of 26, 25 squares remain: 12
    // left and 13 right. For a height of 22, 21 remain: 10 above and 11 below. With 2 by 3 the
    // left extent is 0 and the right 1, while above and below get 1 each.
    const std::vector<Case> cases = {
        { 26, 22, { 10, 13, 11, 12 } },
        { 25, 21, { 10, 12, 10, 12 } },
        { 1, 1, { 0, 0, 0, 0 } },
        { 2, 3, { 1, 1, 1, 0 } },
        { 255, 254, { 126, 127, 127, 127 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.width) << " x " << int(c.height));
        // Starting from the default range keeps one case's result from carrying over into the
        // next.
        g_map.resetAwareRange();
        parse(B().opcode(51).u8(c.width).u8(c.height));
        const AwareRange& range = g_map.getAwareRange();
        EXPECT_EQ(range.top, c.range.top);
        EXPECT_EQ(range.right, c.range.right);
        EXPECT_EQ(range.bottom, c.range.bottom);
        EXPECT_EQ(range.left, c.range.left);
        // Left, right and the centre square must add up to the width that was sent, for example
        // 127 + 127 + 1 = 255.
        EXPECT_EQ(range.horizontal(), c.width);
        EXPECT_EQ(range.vertical(), c.height);
        EXPECT_EQ(takeEvents(),
            (std::vector<std::string> { "onMapChangeAwareRange " + std::to_string(c.width) + " " + std::to_string(c.height) }));
    }
}

TEST_F(ProtocolViewTest, ANarrowerAwareRangeDropsTheThingsOutsideIt)
{
    const auto inside = place<Monster>(0x40000001, Position(101, 100, 7));
    const auto outside = place<Monster>(0x40000002, Position(110, 100, 7));
    parse(B().opcode(51).u8(5).u8(5));
    // Aware of 2 squares each way from (100, 100, 7): the creature at x 110 leaves its square.
    EXPECT_EQ(idsAt(101, 100, 7), (std::vector<uint32_t> { inside->getId() }));
    EXPECT_EQ(g_map.getTile(Position(110, 100, 7)), nullptr);
    // The test's own pointer keeps the creature alive after the map has let go of it, so it can
    // still be asked for its parent.
    EXPECT_FALSE(outside->hasTileParent());
}

TEST_F(ProtocolViewTest, AnAwareRangeWithoutWidthOrHeightIsLoggedAndIgnored)
{
    // At x 110 the creature is 10 squares from the centre, within the default 13 to the right.
    // Applying an empty range would drop it, so finding it afterwards shows that the map was left
    // alone.
    const auto far = place<Monster>(0x40000002, Position(110, 100, 7));
    for (const auto& [width, height] : std::vector<std::pair<uint8_t, uint8_t>> { { 0, 22 }, { 26, 0 }, { 0, 0 } }) {
        SCOPED_TRACE(testing::Message() << int(width) << " x " << int(height));
        m_log.clear();
        // Resetting the light makes the 9 checked below come from this pass and not from the one
        // before.
        g_map.setLight(Light());
        const InputMessagePtr msg = parse(B().opcode(51).u8(width).u8(height).raw(thenLight()));
        EXPECT_EQ(msg->getUnreadSize(), 0);
        EXPECT_EQ(g_map.getLight().intensity, 9);
        EXPECT_EQ(g_map.getAwareRange().horizontal(), 26);
        EXPECT_EQ(g_map.getAwareRange().vertical(), 22);
        EXPECT_EQ(g_map.getCreatureById(0x40000002), far);
        EXPECT_TRUE(takeEvents().empty());
        EXPECT_TRUE(m_log.contains("ProtocolGame::parseMapChangeAwareRange")) << m_log.text();
    }
}

TEST_F(ProtocolViewTest, RemoteViewingStartsClosingTheContainersAndReadsTheMapAroundTheNewCentre)
{
    const LocalPlayerPtr player = localPlayer(3);
    const auto bag = container(0, 4);
    const auto backpack = container(1, 9);
    m_game.setContainer(0, bag);
    m_game.setContainer(1, backpack);
    place<Monster>(0x40000005, Position(101, 100, 7));
    // Discards whatever the setup raised, so that the list compared at the end starts with the
    // message under test.
    takeEvents();

    // The area starts 12 squares left of and 10 above the new centre, as the default 26 by 22
    // range splits. It covers x 288 to 313 and y 390 to 411, whose opposite corners are checked
    // below.
    const auto order = B::mapDescriptionOrder(300 - 12, 400 - 10, 7, 26, 22);
    B::Creature seen;
    seen.id = 0x40000007;
    seen.type = 1;
    seen.name = "Wolf";
    seen.monsterBlock = true;
    seen.outfit.lookType = 1;
    // Kind 0 starts viewing: a four-byte value for the session, a two-byte creature count, the
    // creatures, then the new centre and the map around it.
    const InputMessagePtr msg
        = parse(B().opcode(66).u8(0).u32(77).u16(1).creature(seen, m_wire).position(300, 400, 7).raw(filledArea(order, Common)));
    EXPECT_EQ(msg->getUnreadSize(), 0);
    EXPECT_TRUE(errorLines().empty()) << m_log.text();
    EXPECT_TRUE(bag->isClosed());
    EXPECT_TRUE(backpack->isClosed());
    EXPECT_TRUE(FakeServerSession::openContainers().empty());
    EXPECT_TRUE(FakeSession::session().remoteView);
    EXPECT_EQ(FakeSession::session().remoteViewValue, 77u);
    EXPECT_EQ(g_map.getCreatureById(0x40000005), nullptr) << "the known creatures left with the old view";
    ASSERT_NE(g_map.getCreatureById(0x40000007), nullptr);
    EXPECT_EQ(g_map.getCreatureById(0x40000007)->getName(), "Wolf");
    EXPECT_EQ(g_map.getCentralPosition(), Position(300, 400, 7));
    EXPECT_EQ(idsAt(288, 390, 7), (std::vector<uint32_t> { Common }));
    EXPECT_EQ(idsAt(313, 411, 7), (std::vector<uint32_t> { Common }));
    // Both containers close before the script hears of the start, in the order of their ids; 4 and
    // 9 are their open values.
    EXPECT_EQ(takeEvents(), (std::vector<std::string> { "onClose 4", "onClose 9", "onRemoteViewingStart" }));
    // Starting to view leaves the player's id alone; only the stop message carries a new one.
    EXPECT_EQ(player->getId(), 3u);
}

TEST_F(ProtocolViewTest, RemoteViewingStopsGivingTheLocalPlayerItsIdAndWithoutCreaturesStillReadsTheMap)
{
    const LocalPlayerPtr player = localPlayer(3);
    const auto order = B::mapDescriptionOrder(100 - 12, 100 - 10, 7, 26, 22);
    parse(B().opcode(66).u8(0).u32(77).u16(0).position(100, 100, 7).raw(filledArea(order, Common)));
    EXPECT_EQ(idsAt(100, 100, 7), (std::vector<uint32_t> { Common }));
    EXPECT_TRUE(FakeSession::session().remoteView);

    // Kind 3 stops viewing and has no creature count: the player's id is followed directly by the
    // centre and the map. The area starts at 89 and 90, which is 101 - 12 and 100 - 10. It is
    // filled with Ground because the first message left Common on the same squares, and a map that
    // was not replaced would show it.
    parse(B().opcode(66).u8(3).u32(0x10000123).position(101, 100, 7).raw(filledArea(B::mapDescriptionOrder(89, 90, 7, 26, 22), Ground)));
    EXPECT_FALSE(FakeSession::session().remoteView);
    EXPECT_EQ(FakeSession::session().remoteViewValue, 0u);
    EXPECT_EQ(player->getId(), 0x10000123u);
    EXPECT_EQ(g_map.getCentralPosition(), Position(101, 100, 7));
    EXPECT_EQ(idsAt(101, 100, 7), (std::vector<uint32_t> { Ground }));
    EXPECT_EQ(takeEvents(), (std::vector<std::string> { "onRemoteViewingStart", "onRemoteViewingStop" }));
    EXPECT_TRUE(errorLines().empty()) << m_log.text();
}

TEST_F(ProtocolViewTest, AShortRemoteViewingMessageHasAlreadyClosedTheContainersAndCleanedTheMap)
{
    const auto bag = container(0, 1);
    m_game.setContainer(0, bag);
    place<Monster>(0x40000005, Position(101, 100, 7));
    // The message ends after the session's value, where the creature count should follow. Closing
    // the containers, cleaning the map and marking the remote view happen before that read and are
    // not undone when it fails, so code that reacts to a failed message finds the old view already
    // gone.
    parse(B().opcode(66).u8(0).u32(77));
    EXPECT_TRUE(m_log.contains("InputMessage eof reached"));
    EXPECT_TRUE(bag->isClosed());
    EXPECT_TRUE(FakeServerSession::openContainers().empty());
    EXPECT_EQ(g_map.getCreatureById(0x40000005), nullptr);
    EXPECT_TRUE(FakeSession::session().remoteView);
}

TEST_F(ProtocolViewTest, FloorChangeDownReadsTheFloorsComingIntoViewAndMovesTheCentreDiagonally)
{
    struct Case {
        int z;
        // Floor and offset of each floor read, in order.
        std::vector<std::pair<int, int>> floors;
    };
    // Leaving floor 7 brings three floors into view, 8 to 10. From 8 to 12 a step down adds just
    // the floor three below the old one, so 12 reads 15. From 13 and 14 that floor would lie below
    // 15, the deepest, and above 7 nothing is read either. The offset is the old floor minus the
    // floor read: 7 - 10 = -3.
    const std::vector<Case> cases = {
        { 7, { { 8, -1 }, { 9, -2 }, { 10, -3 } } },
        { 8, { { 11, -3 } } },
        { 12, { { 15, -3 } } },
        { 13, {} },
        { 14, {} },
        { 0, {} },
        { 6, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.z);
        // Tiles left from the previous case could otherwise pass the corner checks below.
        g_map.clean();
        g_map.setCentralPosition(Position(100, 100, static_cast<uint8_t>(c.z)));
        std::vector<std::array<int, 3>> order;
        // The floors follow one another in a single run of squares without a separator, in the
        // order the case lists them.
        for (const auto& [floor, offset] : c.floors) {
            const auto one = B::floorOrder(88, 90, floor, 26, 22, offset);
            order.insert(order.end(), one.begin(), one.end());
        }
        g_map.setLight(Light());
        const InputMessagePtr msg = parse(B().opcode(191).raw(filledArea(order, Common)).raw(thenLight()));
        EXPECT_EQ(msg->getUnreadSize(), 0);
        EXPECT_EQ(g_map.getLight().intensity, 9);
        // The centre moves one square left and up as well as one floor down, even where no floor
        // was read.
        EXPECT_EQ(g_map.getCentralPosition(), Position(99, 99, static_cast<uint8_t>(c.z + 1)));
        for (const auto& [floor, offset] : c.floors) {
            // The corners are the unshifted area's, 88 and 90, moved by the floor's offset. For
            // floor 10 with offset -3 they are (85, 87) and, 25 and 21 squares further, (110,
            // 108).
            EXPECT_EQ(idsAt(88 + offset, 90 + offset, floor), (std::vector<uint32_t> { Common })) << floor;
            EXPECT_EQ(idsAt(88 + 25 + offset, 90 + 21 + offset, floor), (std::vector<uint32_t> { Common })) << floor;
        }
        EXPECT_TRUE(errorLines().empty()) << m_log.text();
    }
}

TEST_F(ProtocolViewTest, WithFeature31FloorChangeDownNamesItsOldCentre)
{
    m_game.setFeature(Proto::feature(Proto::FeatureMapMovePosition), true);
    // The message names (200, 300, 9) as the old centre, so the floor read is 9 + 3 = 12 with
    // offset -3. Its first square is 200 - 12 - 3 = 185 and 300 - 10 - 3 = 287. The new centre
    // (199, 299, 10) also follows from the sent position and not from the one the map held before.
    const auto order = B::floorOrder(200 - 12, 300 - 10, 12, 26, 22, -3);
    parse(B().opcode(191).position(200, 300, 9).raw(filledArea(order, Common)));
    EXPECT_EQ(g_map.getCentralPosition(), Position(199, 299, 10));
    EXPECT_EQ(idsAt(185, 287, 12), (std::vector<uint32_t> { Common }));
}

TEST_F(ProtocolViewTest, FloorChangeDownFromTheDeepestFloorReadsNothingAndKeepsTheCentre)
{
    m_game.setFeature(Proto::feature(Proto::FeatureMapMovePosition), true);
    // 15 is the deepest floor, while 16 and 255 are values the position's byte can carry beyond
    // it.
    for (const uint8_t z : { uint8_t(15), uint8_t(16), uint8_t(255) }) {
        SCOPED_TRACE(int(z));
        m_log.clear();
        g_map.setCentralPosition(Position(100, 100, 7));
        g_map.setLight(Light());
        // The position's bytes are consumed, as the light behind them shows, but (50, 50) must not
        // become the centre.
        const InputMessagePtr msg = parse(B().opcode(191).position(50, 50, z).raw(thenLight()));
        EXPECT_EQ(g_map.getCentralPosition(), Position(100, 100, 7));
        EXPECT_TRUE(m_log.contains("floor change down from the deepest floor")) << m_log.text();
        EXPECT_EQ(msg->getUnreadSize(), 0);
        EXPECT_EQ(g_map.getLight().intensity, 9);
    }
    // With the feature off the message is a bare opcode and the floor comes from the map's own
    // centre, which is therefore placed on 15 first.
    m_game.setFeature(Proto::feature(Proto::FeatureMapMovePosition), false);
    g_map.setCentralPosition(Position(100, 100, 15));
    parse(B().opcode(191));
    EXPECT_EQ(g_map.getCentralPosition(), Position(100, 100, 15));
}
