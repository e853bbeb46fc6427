/*
 * Checks the KSCM map cache, which stores the client ids and counts of the items on each square,
 * through g_map.saveKscm and g_map.loadKscm. The fixture's helpers build the expected bytes: a
 * header, one record per square and an end marker. Save tests compare whole files with these
 * bytes, and load tests write such files, some of them broken, and look at the tiles, the minimap
 * updates and the log. Unlike a KSBM load, a cache load leaves the squares it does not mention
 * alone, so tests call g_map.clean() where old tiles would blur the result.
 */
#include "client/map/MapFixture.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace embr::test;

namespace {

using W = ThingDataWriter;

// The map cache files of these tests are built byte by byte here, or saved by g_map into the
// write directory and read back from it.
class MapKscmTest : public MapFixture {
protected:
    // Has to equal the signature of the fixture's thing data. The first test asserts this, since
    // with any other value the expected headers would not match.
    static constexpr uint32_t kSignature = 0x4A10;

    // Tests register a RecordingMinimap that lives on their own stack and is gone by now. The map
    // has to forget it before the base class tears down, or a late update would go through a
    // dangling pointer.
    void TearDown() override
    {
        g_map.clearMinimaps();
        MapFixture::TearDown();
    }

    // The header as the saver writes it, the offset field pointing behind the world name plus
    // padding bytes.
    static std::string header(
        uint16_t version = 1, uint32_t signature = kSignature, const std::string& world = "Emberland", size_t padding = 0)
    {
        std::string rest = W::u16(version) + W::u32(0) + W::text("KSCM 1.0") + W::u32(signature) + W::u16(1000) + W::text(world);
        // The offset counts from the start of the file: 4 bytes of magic, the 2 bytes of this
        // field, the other fields and the padding. A padding of 3 makes it 3 larger.
        const auto start = static_cast<uint16_t>(4 + 2 + rest.size() + padding);
        // The filler bytes are not valid record data, so a loader that read on after the world
        // name instead of jumping to the offset would show it.
        return "KSCM" + W::u16(start) + rest + std::string(padding, '\x7F');
    }
    struct Entry {
        uint16_t id;
        uint8_t count;
    };
    // Position first, then pairs of client id and one-byte count. 0xFFFF in the place of the next
    // id closes the list, so it cannot be an item's id.
    static std::string record(uint16_t x, uint16_t y, uint8_t z, const std::vector<Entry>& items)
    {
        std::string out = W::u16(x) + W::u16(y) + W::u8(z);
        for (const Entry& entry : items)
            out += W::u16(entry.id) + W::u8(entry.count);
        return out + W::u16(0xFFFF);
    }
    // Stands where a record's position would be, with every bit set and no item list after it.
    // Just one coordinate of 65535 does not end the file.
    static std::string endMarker() { return W::u16(0xFFFF) + W::u16(0xFFFF) + W::u8(0xFF); }

    void file(const std::string& name, const std::string& content) { m_dir.write(name, content); }

    // The client ids and counts of a square's items, bottom first.
    static std::vector<std::pair<uint32_t, int>> itemsAt(const Position& pos)
    {
        std::vector<std::pair<uint32_t, int>> items;
        if (const TilePtr& tile = g_map.getTile(pos)) {
            for (const ItemPtr& it : tile->getItems())
                items.emplace_back(it->getId(), it->getCountOrSubType());
        }
        return items;
    }
    using Stack = std::vector<std::pair<uint32_t, int>>;
};

TEST_F(MapKscmTest, SavedHeaderNamesTheThingDataClientAndWorldAndPointsAtTheRecords)
{
    ASSERT_EQ(g_things.getDatSignature(), kSignature);
    m_game.setWorldName("Emberland");
    g_map.saveKscm("/empty.kscm");
    ASSERT_TRUE(m_dir.exists("empty.kscm"));
    // With no squares to save, the end marker follows the header directly, so the whole file can
    // be compared.
    EXPECT_EQ(toHex(m_dir.read("empty.kscm")), toHex(header() + endMarker()));
}

TEST_F(MapKscmTest, RecordsListTheItemsBottomFirstWithEightBitCounts)
{
    const Position pos(300, 400, 7);
    g_map.addThing(item(Ground), pos, -1);
    const ItemPtr pile = item(Common);
    // The record has one byte for the count, so 300 is written as 300 - 256 = 44.
    pile->setCount(300);
    g_map.addThing(pile, pos, -1);
    g_map.addThing(CreaturePtr(new TestCreature(7)), pos, -1);
    // Added last but recorded before the pile, because the saver follows the tile's stack and not
    // the order of adding. The creature is left out of the list.
    g_map.addThing(item(OnTop), pos, -1);
    // Squares without things are no records, whatever else they have.
    g_map.createTile(Position(301, 400, 7))->setFlag(0x1);
    g_map.getOrCreateTile(Position(302, 400, 7))->overwriteMinimapColor(5);

    g_map.saveKscm("/one.kscm");
    const std::string expected
        = header(1, kSignature, "") + record(300, 400, 7, { { Ground, 1 }, { OnTop, 1 }, { Common, 44 } }) + endMarker();
    EXPECT_EQ(toHex(m_dir.read("one.kscm")), toHex(expected));
}

TEST_F(MapKscmTest, ASquareHoldingOnlyACreatureIsARecordWithoutItems)
{
    // The creature makes the square count as one that holds things, but it is not written, so the
    // item list closes right after the position.
    g_map.addThing(CreaturePtr(new TestCreature(7)), Position(5, 6, 8), -1);
    g_map.saveKscm("/creature.kscm");
    EXPECT_EQ(toHex(m_dir.read("creature.kscm")), toHex(header(1, kSignature, "") + record(5, 6, 8, {}) + endMarker()));
}

TEST_F(MapKscmTest, LoadStacksTheItemsInFileOrderAndDropsUnknownIds)
{
    RecordingMinimap minimap;
    g_map.addMinimap(&minimap);
    // The padding makes the loader use the offset field. The ids 0, 120 and 5000 are unknown and
    // dropped together with their count, so the items behind them are still read from the right
    // place.
    file("stack.kscm",
        header(1, kSignature, "Emberland", 3)
            + record(100, 100, 7, { { Ground, 1 }, { 0, 9 }, { Common, 44 }, { 120, 1 }, { 5000, 1 }, { Raised, 255 } })
            + record(101, 100, 7, { { Wall, 1 } }) + endMarker());
    LogCapture log;
    EXPECT_TRUE(g_map.loadKscm("/stack.kscm"));
    EXPECT_FALSE(log.contains("different dat signature")) << log.text();
    EXPECT_EQ(itemsAt(Position(100, 100, 7)), (Stack { { Ground, 1 }, { Common, 44 }, { Raised, 255 } }));
    // The stack position counts the items kept, whatever their stack class.
    EXPECT_EQ(g_map.getThing(Position(100, 100, 7), 1)->getId(), static_cast<uint32_t>(Common));
    EXPECT_EQ(itemsAt(Position(101, 100, 7)), (Stack { { Wall, 1 } }));
    // One update per record and not per item: the first square keeps three items and is reported
    // once.
    ASSERT_EQ(minimap.updates.size(), 2u);
    EXPECT_EQ(minimap.updates[0].first, Position(100, 100, 7));
    EXPECT_EQ(minimap.updates[1].second, g_map.getTile(Position(101, 100, 7)));
}

TEST_F(MapKscmTest, ARecordReplacesTheSquareAndOtherSquaresStay)
{
    const Position replaced(50, 50, 7);
    const Position kept(51, 50, 7);
    g_map.addThing(item(Ground), replaced, -1);
    g_map.addThing(item(Common), replaced, -1);
    g_map.getTile(replaced)->setFlag(0x1);
    // A copy of the pointer keeps the old tile alive. Otherwise the new tile might get the same
    // address and the comparison below would mean nothing.
    const TilePtr before = g_map.getTile(replaced);
    g_map.addThing(item(Wall), kept, -1);

    // A record without items is not skipped: it puts a fresh, empty tile without flags in place of
    // the old one.
    file("replace.kscm", header() + record(50, 50, 7, {}) + endMarker());
    EXPECT_TRUE(g_map.loadKscm("/replace.kscm"));
    const TilePtr after = g_map.getTile(replaced);
    ASSERT_TRUE(after);
    EXPECT_NE(after, before);
    EXPECT_TRUE(after->isEmpty());
    EXPECT_EQ(after->getFlags(), 0u);
    EXPECT_EQ(itemsAt(kept), (Stack { { Wall, 1 } }));
}

TEST_F(MapKscmTest, RecordsOffTheMapAreReadAndDropped)
{
    RecordingMinimap minimap;
    g_map.addMinimap(&minimap);
    // One record has x out of range, one y and one the floor, as 15 is the last. Their items must
    // be read all the same, or the good record after them would start at the wrong byte.
    file("off.kscm",
        header() + record(65535, 10, 7, { { Ground, 1 }, { Common, 2 } }) + record(10, 65535, 7, { { Ground, 1 } })
            + record(10, 10, 16, { { Ground, 1 } }) + record(10, 10, 7, { { Common, 3 } }) + endMarker());
    EXPECT_TRUE(g_map.loadKscm("/off.kscm"));
    EXPECT_EQ(itemsAt(Position(10, 10, 7)), (Stack { { Common, 3 } }));
    EXPECT_EQ(g_map.getTiles(-1).size(), 1u);
    ASSERT_EQ(minimap.updates.size(), 1u);
    EXPECT_EQ(minimap.updates[0].first, Position(10, 10, 7));
}

TEST_F(MapKscmTest, BadFilesFailWithTheirTextAndKeepWhatWasRead)
{
    struct Case {
        std::string name;
        std::string content;
        std::string error;
        bool loadsFirstTile;
    };
    const std::string first = record(20, 20, 7, { { Ground, 1 } });
    // substr(4) takes the magic off a good header and substr(6) the offset field as well, so that
    // a wrong one can be put in front. The cut record stops after an item id, before its count.
    // Tiles read before the failure stay on the map.
    const std::vector<Case> cases = {
        { "magic", "KSCB" + header().substr(4) + first + endMarker(), "failed to load KSCM map: invalid kscm file", false },
        { "short magic", "KSC", "failed to load KSCM map: invalid kscm file", false },
        { "version", header(2) + first + endMarker(), "failed to load KSCM map: kscm version not supported", false },
        { "header cut", header().substr(0, 20), "failed to load KSCM map: in file '/bad.kscm': read failed", false },
        { "no end marker", header() + first, "failed to load KSCM map: in file '/bad.kscm': read failed", true },
        { "record cut", header() + first + W::u16(21) + W::u16(20) + W::u8(7) + W::u16(Common),
            "failed to load KSCM map: in file '/bad.kscm': read failed", true },
        { "offset past the end", "KSCM" + W::u16(4000) + header().substr(6) + first + endMarker(),
            "failed to load KSCM map: in file '/bad.kscm': seek failed", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Needed because a load does not empty the map: the tile left by "record cut" would still
        // be there when the next case expects none.
        g_map.clean();
        file("bad.kscm", c.content);
        LogCapture log;
        EXPECT_FALSE(g_map.loadKscm("/bad.kscm"));
        EXPECT_TRUE(log.contains(c.error)) << log.text();
        EXPECT_EQ(itemsAt(Position(20, 20, 7)), c.loadsFirstTile ? (Stack { { Ground, 1 } }) : Stack {});
    }

    LogCapture log;
    EXPECT_FALSE(g_map.loadKscm("/missing.kscm"));
    EXPECT_TRUE(log.contains("failed to load KSCM map: unable to open file '/missing.kscm'")) << log.text();
}

TEST_F(MapKscmTest, ADifferentThingDataSignatureOnlyWarns)
{
    // A signature one higher than that of the thing data gives a warning, while the load succeeds
    // and the items are taken.
    file("other.kscm", header(1, kSignature + 1) + record(20, 20, 7, { { Ground, 1 } }) + endMarker());
    LogCapture log;
    EXPECT_TRUE(g_map.loadKscm("/other.kscm"));
    EXPECT_TRUE(log.contains("kscm map loaded was created with a different dat signature")) << log.text();
    EXPECT_EQ(itemsAt(Position(20, 20, 7)), (Stack { { Ground, 1 } }));
}

TEST_F(MapKscmTest, ARefusedSaveIsLogged)
{
    // The first name points above the write directory, the second into a directory that is not
    // there.
    for (const std::string& name : { std::string("/../outside.kscm"), std::string("/nowhere/map.kscm") }) {
        SCOPED_TRACE(name);
        LogCapture log;
        g_map.saveKscm(name);
        EXPECT_TRUE(log.contains("failed to save KSCM map: failed to create file '" + name + "'")) << log.text();
    }
    EXPECT_FALSE(m_dir.exists("../outside.kscm"));
}

TEST_F(MapKscmTest, AWorldNameLongerThanAStreamReadsIsRefused)
{
    g_map.addThing(item(Ground), Position(1, 1, 7), -1);
    // 8191 characters are the longest name that can be saved and read back; one more is refused
    // when saving.
    m_game.setWorldName(std::string(8191, 'w'));
    g_map.saveKscm("/fits.kscm");
    g_map.clean();
    EXPECT_TRUE(g_map.loadKscm("/fits.kscm"));
    EXPECT_TRUE(g_map.getTile(Position(1, 1, 7)));

    m_game.setWorldName(std::string(8192, 'w'));
    LogCapture log;
    g_map.saveKscm("/long.kscm");
    EXPECT_TRUE(log.contains("failed to save KSCM map: the world name is too long for the map cache")) << log.text();
    // The refusal may come before or after the file is created, so both no file and an empty one
    // are accepted.
    EXPECT_FALSE(m_dir.exists("long.kscm") && m_dir.read("long.kscm").size() > 0);
}

TEST_F(MapKscmTest, SaveThenLoadGivesBackEverySquare)
{
    struct Square {
        Position pos;
        Stack items;
    };
    // Holds the corners of the map, counts such as 0xFD and 0xFF that must come through unchanged,
    // and neighbours at x 31 and 32. Counts stay within one byte, since larger ones would be cut.
    const std::vector<Square> squares = {
        { Position(0, 0, 0), { { Ground, 1 } } },
        { Position(31, 31, 7), { { Ground, 1 }, { Border, 1 }, { Wall, 1 }, { Common, 200 } } },
        { Position(32, 31, 7), { { Ground, 1 }, { OnTop, 1 } } },
        { Position(1000, 2000, 7), { { Common, 0xFD } } },
        { Position(65534, 65534, 15), { { Splash, 0xFF }, { Hangable, 0xFE } } },
        { Position(500, 500, 8), {} },
    };
    for (const Square& square : squares) {
        // An empty item list stands for a square with just a creature on it; without the creature
        // there would be nothing to save.
        if (square.items.empty())
            g_map.addThing(CreaturePtr(new TestCreature(9)), square.pos, -1);
        for (const auto& [id, count] : square.items) {
            const ItemPtr it = item(static_cast<uint16_t>(id));
            it->setCount(count);
            g_map.addThing(it, square.pos, -1);
        }
    }
    // Read back from the map instead of the table above, so the comparison is with what the tiles
    // really held before the save.
    const std::vector<Stack> saved = [&] {
        std::vector<Stack> stacks;
        for (const Square& square : squares)
            stacks.push_back(itemsAt(square.pos));
        return stacks;
    }();

    m_game.setWorldName("Somewhere");
    g_map.saveKscm("/round.kscm");
    g_map.clean();
    ASSERT_TRUE(g_map.loadKscm("/round.kscm"));
    EXPECT_EQ(g_map.getTiles(-1).size(), squares.size());
    for (size_t i = 0; i < squares.size(); ++i) {
        SCOPED_TRACE(squares[i].pos.toString());
        // itemsAt gives an empty list for a missing tile too, so the creature-only square needs
        // this check to show that its tile came back.
        ASSERT_TRUE(g_map.getTile(squares[i].pos));
        EXPECT_EQ(itemsAt(squares[i].pos), saved[i]);
    }
}

} // namespace
