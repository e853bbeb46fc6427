// Chest states: the local player's table of chests by key with their four flags, the opened
// chest the tile reader shows in a closed one's place, and the opening of a chest on screen.
#include "client/objects/Item.h"
#include "client/objects/Monster.h"
#include "client/map/Tile.h"
#include "client/protocol/ProtocolWorldFixture.h"

using namespace embr::test;

namespace {

using B = ServerMessageBuilder;

// Item types up to the opened chest in place of the world's, the first a ground.
class ProtocolChestTest : public ProtocolWorldFixture {
protected:
    // The reader and the opening go by these item ids, so the type table built in SetUp has to
    // reach as far as the opened chest.
    static constexpr uint16_t kChest = 22722, kOpenedChest = 22726;
    static constexpr uint8_t kOpened = 1;

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ProtocolWorldFixture::SetUp());
        // One record for each id from kFirstItemId to kOpenedChest inclusive; without the + 1 the
        // opened chest would have no type.
        std::vector<ThingDataWriter::Record> records(kOpenedChest - kFirstItemId + 1, withFlags({}));
        records[0].attributes = { ThingDataWriter::withU16(Kzn::ThingAttrGround, 150) };
        ASSERT_NO_FATAL_FAILURE(loadItems(records, kCreatureTypes));
        m_player = localPlayer(1);
    }

    // A change carries the key, the flag, its new value and the square of the chest. The key
    // selects the record in the player's table, while the position is where a closed chest is
    // looked for.
    static B change(uint16_t key, uint8_t flag, uint8_t value, int x = 50, int y = 50, int z = 7)
    {
        return std::move(B().opcode(202).u16(key).u8(flag).u8(value).position(x, y, z));
    }
    // A chest on a ground at (50, 50, 7), on top of the square.
    ItemPtr placeChest()
    {
        const Position pos(50, 50, 7);
        g_map.addThing(Item::create(kFirstItemId), pos, -1);
        const ItemPtr chest = Item::create(kChest);
        g_map.addThing(chest, pos, -1);
        EXPECT_EQ(g_map.getTile(pos)->getTopThing(), chest);
        return chest;
    }
    // Hands the tile content straight to the reader, without an opcode, and returns the id of the
    // first thing on the square. Repeated readings of one position must replace the earlier
    // content for that to be the item just read.
    uint32_t readTileItem(const B::Item& thing, const Position& pos)
    {
        m_protocol->setTileDescription(message(B().item(thing).tileEnd().bytes()), pos);
        return g_map.getTile(pos)->getThing(0)->getId();
    }

    LocalPlayerPtr m_player;
};

} // namespace

TEST_F(ProtocolChestTest, ChestStatesStoreOnlyStateOneAsOpenedAndOverwriteTheirKeysWhole)
{
    // Key 5 starts with three other flags set and the message sends 1 for it, so a result of
    // 0b0001 shows that the old flags are dropped, not merged. Key 6 is not in the message and
    // keeps its value.
    m_player->setChestState(5, 0b1110);
    m_player->setChestState(6, 0b0101);
    EXPECT_TRUE(parsedWhole(B().opcode(201).u16(4).u16(5).u8(1).u16(7).u8(2).u16(8).u8(0).u16(9).u8(255)));
    EXPECT_EQ(m_player->getChestStates(), (std::map<uint16_t, uint8_t> { { 5, kOpened }, { 6, 0b0101 }, { 7, 0 }, { 8, 0 }, { 9, 0 } }));

    EXPECT_TRUE(parsedWhole(B().opcode(201).u16(0)));
    // An empty list changes nothing: keys 5 to 9 are still there.
    EXPECT_EQ(m_player->getChestStates().size(), 5u) << "the table is not emptied first";
}

TEST_F(ProtocolChestTest, ChestStatesCutShortKeepTheEntriesBeforeTheShortOne)
{
    // The count promises three entries, but the third has a key and no value. Entries are stored
    // as they are read, so the first two stay and key 7 gets no record.
    parse(B().opcode(201).u16(3).u16(5).u8(1).u16(6).u8(1).u16(7));
    EXPECT_EQ(m_player->getChestStates(), (std::map<uint16_t, uint8_t> { { 5, kOpened }, { 6, kOpened } }));
    EXPECT_NE(m_log.text().find("eof"), std::string::npos) << m_log.text();
}

TEST_F(ProtocolChestTest, AStateChangeSetsOrClearsOneOfTheFourFlagsOfAKnownChest)
{
    struct Case {
        uint8_t before;
        uint8_t flag, value;
        uint8_t after;
    };
    // The flag number is the index of the bit, and any value but 0 sets it: flag 2 with 200 turns
    // 0b0000 into 0b0100, and flag 3 with 0 turns 0b1111 into 0b0111. Flag numbers from 4 up leave
    // the record as it was, though the message is still read whole.
    const std::vector<Case> cases = {
        { 0b0000, 0, 1, 0b0001 },
        { 0b0001, 0, 0, 0b0000 },
        { 0b0000, 1, 1, 0b0010 },
        { 0b0000, 2, 200, 0b0100 },
        { 0b1111, 3, 0, 0b0111 },
        { 0b0101, 2, 1, 0b0101 },
        { 0b0010, 4, 1, 0b0010 },
        { 0b0010, 5, 1, 0b0010 },
        { 0b0011, 255, 0, 0b0011 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flag " << int(c.flag) << " value " << int(c.value));
        m_player->clearChestStates();
        m_player->setChestState(40, c.before);
        // A second chest with a mixed pattern shows that a change touches no other key.
        m_player->setChestState(41, 0b1010);
        EXPECT_TRUE(parsedWhole(change(40, c.flag, c.value)));
        EXPECT_EQ(m_player->getChestStates(), (std::map<uint16_t, uint8_t> { { 40, c.after }, { 41, 0b1010 } }));
    }
}

TEST_F(ProtocolChestTest, AStateChangeOfAnUnknownKeyAddsNoRecord)
{
    m_player->setChestState(41, kOpened);
    // All four flags are tried, since none of them may create a record for key 40.
    for (uint8_t flag = 0; flag < 4; ++flag)
        EXPECT_TRUE(parsedWhole(change(40, flag, 1)));
    EXPECT_EQ(m_player->getChestStates(), (std::map<uint16_t, uint8_t> { { 41, kOpened } }));
}

TEST_F(ProtocolChestTest, OpeningFlagZeroStartsTheOpeningOfTheClosedChestOnTopKnownOrNot)
{
    struct Case {
        const char* name;
        bool known;
        uint8_t flag, value;
        bool opens;
    };
    // The opening depends on the flag being 0, the value not being 0 and the chest on the square;
    // whether the key has a record plays no part.
    const std::vector<Case> cases = {
        { "a known chest opened", true, 0, 1, true },
        { "a chest never sent", false, 0, 1, true },
        { "any value but 0", false, 0, 77, true },
        { "closing", true, 0, 0, false },
        { "another flag", true, 1, 1, false },
        { "a flag beyond the four", false, 9, 1, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case places its chest on the same square, so the one from the case before has to go
        // first.
        g_map.clean();
        m_player->clearChestStates();
        if (c.known)
            m_player->setChestState(40, 0);
        const ItemPtr chest = placeChest();
        EXPECT_TRUE(parsedWhole(change(40, c.flag, c.value)));
        EXPECT_EQ(chest->isIdCycleRunning(), c.opens);
        // The chest still has its closed id right after the message; only the id cycle has been
        // started.
        EXPECT_EQ(chest->getId(), kChest);
    }
}

TEST_F(ProtocolChestTest, OnlyAClosedChestOnTopOfAnExistingSquareOpens)
{
    // No square at the position.
    EXPECT_TRUE(parsedWhole(change(40, 0, 1, 60, 60, 7)));

    // Another item above the chest.
    const ItemPtr chest = placeChest();
    // Only the top thing is looked at, so the covered chest stays shut, and the item above it does
    // not start a cycle either because it is no chest.
    const ItemPtr above = Item::create(kFirstItemId + 1);
    g_map.addThing(above, Position(50, 50, 7), -1);
    ASSERT_EQ(g_map.getTile(Position(50, 50, 7))->getTopThing(), above);
    EXPECT_TRUE(parsedWhole(change(40, 0, 1)));
    EXPECT_FALSE(chest->isIdCycleRunning());
    EXPECT_FALSE(above->isIdCycleRunning());

    // An opened chest has no opening left.
    g_map.clean();
    const ItemPtr opened = Item::create(kOpenedChest);
    g_map.addThing(opened, Position(50, 50, 7), -1);
    EXPECT_TRUE(parsedWhole(change(40, 0, 1)));
    EXPECT_FALSE(opened->isIdCycleRunning());

    // A creature alone on its square is its top thing, whatever its id.
    g_map.clean();
    // The monster is given the number of the closed chest as its id, so a check by id alone would
    // take it for one.
    const auto monster = place<Monster>(kChest, Position(50, 50, 7));
    ASSERT_EQ(g_map.getTile(Position(50, 50, 7))->getTopThing(), monster);
    EXPECT_TRUE(parsedWhole(change(40, 0, 1)));
    EXPECT_TRUE(errorLines().empty()) << m_log.text();
}

TEST_F(ProtocolChestTest, TheTileReaderShowsAChestOpenedByTheServerOpenWhateverItsOtherFlags)
{
    B::Item chest = item(kChest);
    // The unique id of the item is the key under which the reader looks up the chest's flags.
    chest.uniqueId = 900;
    const Position pos(1, 1, 7);
    parse(B().opcode(201).u16(1).u16(900).u8(1));
    EXPECT_EQ(readTileItem(chest, pos), kOpenedChest);
    // Flag 2 is added to the opened flag, giving 0b0101; the reader tests the opened bit, not the
    // whole value.
    parse(change(900, 2, 1, 1, 1, 7));
    EXPECT_EQ(readTileItem(chest, pos), kOpenedChest);
    // Clearing flag 0 leaves 0b0100, so a record that still has another flag shows the closed
    // chest.
    parse(change(900, 0, 0, 1, 1, 7));
    EXPECT_EQ(readTileItem(chest, pos), kChest);
    // A state of 2 is stored as 0, not as flag 1, and the chest stays closed.
    parse(B().opcode(201).u16(1).u16(900).u8(2));
    EXPECT_EQ(readTileItem(chest, pos), kChest);
}
