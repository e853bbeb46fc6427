/*
 * Runs g_map.loadKsbm and g_map.saveKsbm on files in a test directory and compares tiles, items,
 * houses, towns, waypoints and log texts with fixed expectations. For loading, a KsbmWriter
 * describes a file, a test may damage it, and load() writes it, reads it into g_map and hands back
 * what was logged, because failures are judged by their text. For saving, the tests fill g_map and
 * walk the written bytes as a node tree from mapDataOf(). The tests work on the shared g_map,
 * g_houses and g_towns, and an items file has to be loaded before a map, which the main fixture
 * does in SetUp. One round trip at the end joins both directions.
 */
#include "framework/core/BinaryTree.h"
#include "framework/core/OutputBinaryTree.h"

#include "client/map/HouseManager.h"
#include "client/map/MapFixture.h"
#include "client/map/TownManager.h"

#include "support/KsbmWriter.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace embr::test;

namespace {

// Every item type of the map fixture is in the items file under its client id + 1000; one more
// server id holds bytes the node tree escapes, and one names a writable item.
constexpr uint16_t sid(uint16_t clientId) { return static_cast<uint16_t>(clientId + 1000); }

// Fixture with an items file already in place, so the server ids made by sid() can be resolved
// when a map is read. Tests that need another major version call loadItemsFile() again.
class MapKsbmTest : public MapFixture {
protected:
    // The low byte is 0xFD, a value the node tree has to escape, so a reader that skips the
    // unescaping gets a wrong id. It stays apart from the sid() ids as long as client ids are
    // below 3349, as 3349 + 1000 is 0x10FD.
    static constexpr uint16_t kEscapedId = 0x10FD;
    static constexpr uint16_t kWritableId = 0x10FF;

    // An ASSERT inside a called function leaves just that function. The wrappers make SetUp stop
    // too, so the items file is not loaded on top of a base fixture that failed.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MapFixture::SetUp());
        ASSERT_NO_FATAL_FAILURE(loadItemsFile(3));
    }

    // The items file with that major version (the map file's version follows it).
    void loadItemsFile(uint32_t majorVersion)
    {
        KsbFileWriter items;
        items.majorVersion = majorVersion;
        // The loop relies on Ground and ColouredBorder being the lowest and highest client ids of
        // the fixture; an item type outside that range would have no server id and could not be
        // used in a map file.
        for (uint16_t clientId = Ground; clientId <= ColouredBorder; ++clientId)
            items.add(sid(clientId), clientId, "item " + std::to_string(clientId));
        // Both extra items share the client id Common, so several server ids lead to one client id
        // and a test has to compare server ids to tell them apart.
        items.add(kEscapedId, Common, "escaped");
        items.add(kWritableId, Common, "parchment").attributes.push_back(KsbAttribute::writable());
        ASSERT_NO_FATAL_FAILURE(loadKsb(items));
    }

    // The name is relative to the test directory and has no leading slash, unlike the names given
    // to g_map.
    void writeMap(const KsbmWriter& writer, const std::string& name = "world.ksbm") { m_dir.write(name, writer.bytes()); }

    // Loads the map file and answers what was logged.
    std::string load(const KsbmWriter& writer, const std::string& name = "/world.ksbm")
    {
        // Cuts the leading slash, so "/world.ksbm" is written as "world.ksbm". A name passed
        // without the slash would lose its first letter here.
        writeMap(writer, name.substr(1));
        // Capturing starts after the file is written, so the text belongs to the load alone.
        LogCapture log;
        g_map.loadKsbm(name);
        return log.text();
    }

    // The file with one area at (x, y, z) holding the tiles.
    static KsbmWriter withTiles(std::vector<KsbmTile> tiles, uint16_t x = 100, uint16_t y = 100, uint8_t z = 7)
    {
        KsbmWriter writer;
        // Tile coordinates are offsets from the area's corner: KsbmTile(1, 2) in the default area
        // ends up at (101, 102, 7).
        writer.area(x, y, z).tiles = std::move(tiles);
        return writer;
    }

    // Lists the ids from the bottom of the stack up. A missing tile and a tile without items both
    // give an empty list, so tests that care about the difference ask for the tile itself.
    static std::vector<uint16_t> serverIdsAt(const Position& pos)
    {
        std::vector<uint16_t> ids;
        if (const TilePtr& tile = g_map.getTile(pos)) {
            for (const ItemPtr& it : tile->getItems())
                ids.push_back(it->getServerId());
        }
        return ids;
    }

    // An item's map-file record with its contents, as bytes: equal bytes, equal items.
    static std::string recordOf(const ItemPtr& it)
    {
        FileStreamPtr out(new FileStream("item", std::string(), true));
        it->serializeItem(OutputBinaryTreePtr(new OutputBinaryTree(out)));
        return contentOf(out);
    }

    // The saved file's node tree: the map-data node's children by type.
    static BinaryTreePtr mapDataOf(const std::string& bytes)
    {
        FileStreamPtr in(new FileStream("saved", bytes));
        // The four identifier bytes stand before the root node and are not part of the tree.
        in->skip(4);
        const BinaryTreePtr root = in->getBinaryTree();
        const std::vector<BinaryTreePtr> children = root->getChildren();
        // The node comes back with its type byte still unread, so a caller that wants its
        // attributes takes one getU8 first. at() throws when the root has no child, which fails
        // the test instead of reading past the vector.
        return children.at(0);
    }
};

// Without an items file.
class MapKsbmWithoutItemsTest : public MapFixture { };

// The map file itself is well formed and has a tile on the very square filled beforehand. An empty
// map at the end therefore shows both that the old content went and that nothing of the file was
// taken in.
TEST_F(MapKsbmWithoutItemsTest, TheMapIsEmptiedBeforeTheMissingItemsFileEndsTheLoad)
{
    g_map.addThing(item(Ground), Position(10, 10, 7), -1);
    g_map.addWaypoint(Position(10, 10, 7), "well");
    KsbmWriter writer;
    writer.area(10, 10, 7).tiles = { KsbmTile(0, 0).plainItem(1100) };
    m_dir.write("world.ksbm", writer.bytes());
    LogCapture log;
    g_map.loadKsbm("/world.ksbm");
    EXPECT_TRUE(log.contains("Failed to load '/world.ksbm': KSB isn't loaded yet to load a map.")) << log.text();
    EXPECT_TRUE(g_map.getTiles(-1).empty());
    EXPECT_TRUE(g_map.getWaypoints().empty());
}

TEST_F(MapKsbmTest, BothIdentifiersLoadAndAnyOtherFails)
{
    struct Case {
        std::string identifier;
        std::string error;
    };
    // An empty error marks a case that must load. Four zero bytes count as an identifier just like
    // KSBM, and the lower-case spelling shows that the comparison respects case.
    const std::vector<Case> cases = {
        { "KSBM", "" },
        { std::string(4, '\0'), "" },
        { "OTBM", "Failed to load '/world.ksbm': Invalid file identifier detected: OTBM" },
        { "ksbm", "Failed to load '/world.ksbm': Invalid file identifier detected: ksbm" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifier);
        KsbmWriter writer = withTiles({ KsbmTile(1, 2).plainItem(sid(Ground)) });
        writer.identifier = c.identifier;
        const std::string log = load(writer);
        if (c.error.empty()) {
            EXPECT_EQ(serverIdsAt(Position(101, 102, 7)), std::vector<uint16_t> { sid(Ground) }) << log;
        } else {
            EXPECT_NE(log.find(c.error), std::string::npos) << log;
            // The cases share one map without cleaning it in between. The tile of the accepted
            // cases is still there when OTBM is tried, so this also shows that a refused
            // identifier leaves no old tiles behind.
            EXPECT_TRUE(g_map.getTiles(-1).empty());
        }
    }

    // Three bytes cannot fill the four-byte identifier. That has its own text, different from the
    // one for a file that cannot be opened at all.
    m_dir.write("short.ksbm", "KSB");
    LogCapture log;
    g_map.loadKsbm("/short.ksbm");
    EXPECT_TRUE(log.contains("Failed to load '/short.ksbm': Could not read file identifier")) << log.text();
    // Without this the second search would also run over the text of the first load.
    log.clear();
    g_map.loadKsbm("/missing.ksbm");
    EXPECT_TRUE(log.contains("Failed to load '/missing.ksbm': unable to open file '/missing.ksbm'")) << log.text();
}

TEST_F(MapKsbmTest, VersionsZeroToThreeLoadAndWaypointsNeedTwo)
{
    // Version 4 is the first one refused. Each version is tried with and without waypoints, as the
    // waypoints node is what tells versions 0 and 1 from 2 and 3.
    for (uint32_t version = 0; version <= 4; ++version) {
        for (bool withWaypoints : { false, true }) {
            SCOPED_TRACE(std::to_string(version) + (withWaypoints ? " with waypoints" : ""));
            KsbmWriter writer = withTiles({ KsbmTile(0, 0).plainItem(sid(Ground)) });
            writer.version = version;
            if (withWaypoints)
                writer.waypoint("temple", 100, 100, 7);
            const std::string log = load(writer);
            if (version > 3) {
                EXPECT_NE(log.find("Unknown KSBM version detected: 4."), std::string::npos) << log;
                // The round before left a tile on this square, so its absence shows that the map
                // was emptied although the version was refused.
                EXPECT_FALSE(g_map.getTile(Position(100, 100, 7)));
            } else if (withWaypoints && version < 2) {
                // Node type 15 holds the waypoints. Below version 2 it is treated like any unknown
                // type and ends the load.
                EXPECT_NE(log.find("Failed to load '/world.ksbm': Unknown map data node 15"), std::string::npos) << log;
                // Nothing is undone: the tiles before the node stay.
                EXPECT_TRUE(g_map.getTile(Position(100, 100, 7)));
            } else {
                EXPECT_EQ(log.find("Failed"), std::string::npos) << log;
                EXPECT_TRUE(g_map.getTile(Position(100, 100, 7)));
                // The count is exact because every load starts from an empty waypoint table;
                // entries left from an earlier round would raise it.
                EXPECT_EQ(g_map.getWaypoints().size(), withWaypoints ? 1u : 0u);
            }
        }
    }
}

TEST_F(MapKsbmTest, BrokenTreesFailWithTheirTexts)
{
    struct Case {
        std::string name;
        std::function<void(KsbmWriter&)> damage;
        std::string error;
    };
    // Each entry spoils one detail of an otherwise good file and gives the start of the text that
    // follows "Failed to load '/world.ksbm': ". In the last one the flags attribute, number 3,
    // announces a 32-bit value but carries two bytes, so the reader runs out of the node.
    const std::vector<Case> cases = {
        { "root type", [](KsbmWriter& w) { w.rootType = 1; }, "could not read root property!" },
        { "no map data", [](KsbmWriter& w) { w.withMapData = false; }, "Could not read root data node" },
        { "map data type", [](KsbmWriter& w) { w.mapDataType = 3; }, "Could not read root data node" },
        { "attribute", [](KsbmWriter& w) { w.attributes.emplace_back(7, "x"); }, "Invalid attribute '7'" },
        { "unknown node", [](KsbmWriter& w) { w.extraNodes.push_back(20); }, "Unknown map data node 20" },
        { "area child", [](KsbmWriter& w) { w.areas[0].tiles[0].nodeType = 6; }, "invalid node tile type 6" },
        { "tile attribute", [](KsbmWriter& w) { w.areas[0].tiles[0].attribute(4, "\x01"); }, "invalid tile attribute 4 at pos 101 102 7" },
        { "tile child", [](KsbmWriter& w) { w.areas[0].tiles[0].item(KsbmItem(sid(Common))).items[0].nodeType = 7; }, "invalid item node" },
        { "content",
            [](KsbmWriter& w) {
                // The outer item stays valid and just the item inside it gets a wrong node type,
                // so the error has to come from reading contents and not from the tile's children.
                w.areas[0].tiles[0].item(KsbmItem(sid(Common)).holding({ KsbmItem(sid(Common)) })).items[0].contents[0].nodeType = 5;
            },
            "invalid container item node" },
        { "town", [](KsbmWriter& w) { w.town(1, "a", 1, 1, 7).towns->at(0).nodeType = 16; }, "invalid town node." },
        { "waypoint", [](KsbmWriter& w) { w.waypoint("a", 1, 1, 7).waypoints->at(0).nodeType = 13; }, "invalid waypoint node." },
        { "short tile", [](KsbmWriter& w) { w.areas[0].tiles[0].attribute(3, std::string("\x01\x00", 2)); }, "BinaryTree: getU32 failed" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The damage functions reach for areas[0].tiles[0], so this tile has to exist before they
        // run. Its place, 100 + 1 and 100 + 2 on floor 7, is the "101 102 7" in the tile attribute
        // text.
        KsbmWriter writer = withTiles({ KsbmTile(1, 2).plainItem(sid(Ground)) });
        c.damage(writer);
        const std::string log = load(writer);
        EXPECT_NE(log.find("Failed to load '/world.ksbm': " + c.error), std::string::npos) << log;
    }

    // A root that ends inside its fixed fields.
    FileStreamPtr out(new FileStream("short", std::string(), true));
    // Four zero bytes as identifier, then a root with a 32-bit version and a single 16-bit field.
    // The loader wants a second 16-bit field for the size, so it is getU16 that fails.
    out->addU32(0);
    OutputBinaryTree tree(out);
    tree.startNode(0);
    tree.addU32(1);
    tree.addU16(10);
    tree.endNode();
    m_dir.write("short.ksbm", contentOf(out));
    LogCapture log;
    g_map.loadKsbm("/short.ksbm");
    EXPECT_TRUE(log.contains("Failed to load '/short.ksbm': BinaryTree: getU16 failed")) << log.text();
}

TEST_F(MapKsbmTest, TheRootGivesTheSizeAndWarnsOfNewerItemsFiles)
{
    struct Case {
        uint32_t major;
        uint32_t minor;
        std::string warning;
    };
    // The items file in use counts as version 3.57. Lower versions pass silently and higher ones
    // warn. With the low byte alone counting, 0x0103 reads as 3 and stays silent, while 0x0104
    // reads as 4 and warns.
    const std::vector<Case> cases = {
        { 3, 57, "" },
        { 2, 1, "" },
        { 4, 57, "This map was saved with different KSB version. read 4 what it's supposed to be: 3" },
        // Only the low byte of the major version counts.
        { 0x0103, 57, "" },
        { 0x0104, 57, "read 4 what it's supposed to be: 3" },
        { 3, 58, "This map needs an updated KSB. read 58 what it's supposed to be: 57 or less" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor));
        KsbmWriter writer = withTiles({ KsbmTile(0, 0).plainItem(sid(Ground)) });
        writer.width = 2048;
        // In the file this height is the bytes 0xFE 0xFF, both of which need escaping, so the size
        // check covers escaped bytes inside the root's fixed fields as well.
        writer.height = 0xFFFE;
        writer.itemsMajor = c.major;
        writer.itemsMinor = c.minor;
        const std::string log = load(writer);
        // Both warnings contain the word KSB, so its absence from the log rules out either of
        // them.
        if (c.warning.empty())
            EXPECT_EQ(log.find("KSB"), std::string::npos) << log;
        else
            EXPECT_NE(log.find(c.warning), std::string::npos) << log;
        // Checked for the warning cases too: a version mismatch is reported, yet the size and the
        // tiles are loaded as usual.
        EXPECT_EQ(g_map.getSize(), Size(2048, 0xFFFE));
        EXPECT_TRUE(g_map.getTile(Position(100, 100, 7)));
    }
}

TEST_F(MapKsbmTest, AttributesKeepTheLastDescriptionAndPutTheFileNamesBesideTheMap)
{
    KsbmWriter writer;
    // Attribute 1 is the description, 11 the spawn file and 13 the house file. The second
    // description replaces the first instead of being added to it, and is split at the line break
    // into two entries.
    writer.attributes = { { 1, "first" }, { 11, "world-spawns.xml" }, { 1, "second\nline" }, { 13, "world-houses.xml" } };
    m_dir.write("maps/world.ksbm", writer.bytes());
    g_map.loadKsbm("/maps/world.ksbm");
    EXPECT_EQ(g_map.getDescriptions(), (std::vector<std::string> { "second", "line" }));
    EXPECT_EQ(g_map.getSpawnFile(), "/maps/world-spawns.xml");
    EXPECT_EQ(g_map.getHouseFile(), "/maps/world-houses.xml");

    // With no slash in the map's name there is no directory to put in front, so the file names
    // stay as they were written.
    m_dir.write("world.ksbm", writer.bytes());
    g_map.loadKsbm("world.ksbm");
    EXPECT_EQ(g_map.getSpawnFile(), "world-spawns.xml");
    EXPECT_EQ(g_map.getHouseFile(), "world-houses.xml");

    g_map.clearDescriptions();
    EXPECT_TRUE(g_map.getDescriptions().empty());
}

TEST_F(MapKsbmTest, TileFlagsKeepOneZonePerAttributeAndTwoOtherBits)
{
    struct Case {
        std::vector<uint32_t> values;
        uint32_t stored;
    };
    // Within one attribute the bits 0x1, 0x4 and 0x10 exclude each other, and the first one found
    // in that order wins: 0x15 holds all three and stores 0x1, 0x14 stores 0x4. The bits 0x8 and
    // 0x20 are kept beside them, and others are dropped. Several attributes on one tile add up, so
    // 0x4 followed by 0x1 gives 0x5.
    const std::vector<Case> cases = {
        { { 0x15 }, 0x1 },
        { { 0x2C }, 0x4 | 0x8 | 0x20 },
        { { 0x10 }, 0x10 },
        { { 0x14 }, 0x4 },
        { { 0xFFFFFFFF }, 0x1 | 0x8 | 0x20 },
        { { 0x40 | 0x2 | 0x800000 }, 0 },
        { { 0x4, 0x1 }, 0x5 },
        { { 0x20, 0x10, 0x8 }, 0x38 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        KsbmTile tile(5, 5);
        for (uint32_t value : c.values)
            tile.flags(value);
        // The ground is needed because a plain tile without items is not created, and its flags
        // would be lost with it.
        tile.plainItem(sid(Ground));
        load(withTiles({ tile }));
        const TilePtr& loaded = g_map.getTile(Position(105, 105, 7));
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->getFlags(), c.stored);
    }
}

TEST_F(MapKsbmTest, APlainTileWithoutItemsIsNoTileAndAHouseTileAlwaysIs)
{
    // The first tile has flags but no item and no house, so it leaves nothing on the map. The two
    // house tiles have no items either and are still created.
    load(withTiles({ KsbmTile(1, 1).flags(0x1), KsbmTile::house(2, 1, 77).flags(0x4), KsbmTile::house(3, 1, 77) }));
    EXPECT_FALSE(g_map.getTile(Position(101, 101, 7)));

    const TilePtr& house = g_map.getTile(Position(102, 101, 7));
    ASSERT_TRUE(house);
    // The loader adds 0x40 itself for a house tile; the file gave just 0x4. The same bit inside a
    // flags attribute is ignored, as the flags test shows.
    EXPECT_EQ(house->getFlags(), 0x40u | 0x4u);
    EXPECT_EQ(house->getHouseId(), 77u);
    EXPECT_TRUE(house->isHouseTile());

    const HousePtr made = g_houses.getHouse(77);
    ASSERT_TRUE(made);
    // Two tiles name house 77. The first makes the house and the second joins it, so the list
    // holds one house with two tiles. The tiles carry no more than the id, which leaves name and
    // entry unset.
    EXPECT_EQ(g_houses.getHouseList().size(), 1u);
    EXPECT_TRUE(made->getName().empty());
    EXPECT_FALSE(made->getEntry().isValid());
    EXPECT_EQ(made->getTile(Position(102, 101, 7)), house);
    EXPECT_EQ(made->getTiles().size(), 2u);
}

TEST_F(MapKsbmTest, AHouseTileDropsMoveableItemNodesButKeepsPlainOnes)
{
    load(withTiles({ KsbmTile::house(0, 0, 5)
                         .plainItem(sid(Ground))
                         .plainItem(sid(Common))
                         .item(KsbmItem(sid(Common)))
                         .item(KsbmItem(sid(NotMoveable)))
                         .item(KsbmItem(sid(Wall))),
        KsbmTile(1, 0).plainItem(sid(Ground)).item(KsbmItem(sid(Common))) }));
    // Common survives once, as a plain item attribute; its item node is dropped. Wall goes the
    // same way although it is not a loose item by name: what counts is whether the item type is
    // moveable, not where it sits in the stack.
    EXPECT_EQ(serverIdsAt(Position(100, 100, 7)), (std::vector<uint16_t> { sid(Ground), sid(Common), sid(NotMoveable) }));
    // The control case: the same Common node stays when the tile belongs to no house.
    EXPECT_EQ(serverIdsAt(Position(101, 100, 7)), (std::vector<uint16_t> { sid(Ground), sid(Common) }));
}

TEST_F(MapKsbmTest, ItemsGoOntoTheStackInTheFilesOrderWithinTheirStackClass)
{
    load(withTiles({ KsbmTile(0, 0)
                         .item(KsbmItem(sid(Common)))
                         .item(KsbmItem(sid(OnTop)))
                         .item(KsbmItem(sid(Raised)))
                         .item(KsbmItem(sid(Wall)))
                         .item(KsbmItem(sid(NotMoveable)))
                         .plainItem(sid(Ground)) }));
    // Ground is last in the file and still ends at the bottom, followed by Wall and OnTop. Common,
    // Raised and NotMoveable share one class and so keep the order they had in the file.
    EXPECT_EQ(serverIdsAt(Position(100, 100, 7)),
        (std::vector<uint16_t> { sid(Ground), sid(Wall), sid(OnTop), sid(Common), sid(Raised), sid(NotMoveable) }));
}

TEST_F(MapKsbmTest, TilePositionsWrapAtTheEdgeOfTheMap)
{
    // Coordinates are added in 16 bits: 65400 + 200 = 65600 becomes 64, and 65500 + 255 = 65755
    // becomes 219. The floor is taken as it is.
    load(withTiles({ KsbmTile(200, 255).plainItem(sid(Ground)) }, 65400, 65500, 3));
    EXPECT_EQ(serverIdsAt(Position(64, 219, 3)), std::vector<uint16_t> { sid(Ground) });
}

TEST_F(MapKsbmTest, ItemsKeepTheirAttributesAndContentsAtEveryDepth)
{
    // Built from the innermost item outwards, because the braces passed to holding() copy the
    // item: a change made to gem after that would not reach inner. Many values here, such as
    // 0xFEFD, 0xFF and the end of "hello\xFE", consist of bytes the tree escapes, so they also
    // test escaping deep inside nested nodes.
    KsbmItem gem(sid(Splash));
    gem.count(3).actionId(0xFEFD);
    KsbmItem inner(sid(Common));
    inner.holding({ gem });
    KsbmItem coin(kEscapedId);
    coin.count(0xFF);
    KsbmItem bag(sid(Common));
    bag.description("a bag").holding({ coin, inner });
    KsbmItem backpack(sid(Common));
    backpack.uniqueId(900).holding({ bag, KsbmItem(kWritableId).text("hello\xFE") });
    KsbmItem door(sid(NotMoveable));
    door.doorId(4).houseDoorId(12).teleport(200, 300, 6);

    load(withTiles({ KsbmTile(0, 0).plainItem(sid(Ground)).item(backpack).item(door) }));
    const TilePtr& tile = g_map.getTile(Position(100, 100, 7));
    ASSERT_TRUE(tile);
    const ItemVector items = tile->getItems();
    ASSERT_EQ(items.size(), 3u);

    // The test does not depend on which of the two lies lower: the door is found by its server id
    // and the backpack is the other one. items[0] is left to the ground.
    const ItemPtr& loadedDoor = items[1]->getServerId() == sid(NotMoveable) ? items[1] : items[2];
    const ItemPtr& loadedPack = items[1]->getServerId() == sid(NotMoveable) ? items[2] : items[1];
    EXPECT_EQ(loadedDoor->getDoorId(), 4);
    EXPECT_TRUE(loadedDoor->hasAttribute(Item::AttrHouseDoorId));
    EXPECT_EQ(loadedDoor->getTeleportDestination(), Position(200, 300, 6));

    EXPECT_EQ(loadedPack->getUniqueId(), 900);
    const ItemVector packContents = loadedPack->getContainerItems();
    ASSERT_EQ(packContents.size(), 2u);
    EXPECT_EQ(packContents[1]->getServerId(), kWritableId);
    EXPECT_EQ(packContents[1]->getText(), "hello\xFE");
    // Contents come back in file order, so the bag is first and the writable item second.
    const ItemPtr& loadedBag = packContents[0];
    EXPECT_EQ(loadedBag->getDescription(), "a bag");
    const ItemVector bagContents = loadedBag->getContainerItems();
    ASSERT_EQ(bagContents.size(), 2u);
    EXPECT_EQ(bagContents[0]->getServerId(), kEscapedId);
    EXPECT_EQ(bagContents[0]->getCountOrSubType(), 0xFF);
    // The contents of contents of contents.
    const ItemVector innerContents = bagContents[1]->getContainerItems();
    ASSERT_EQ(innerContents.size(), 1u);
    EXPECT_EQ(innerContents[0]->getServerId(), sid(Splash));
    EXPECT_EQ(innerContents[0]->getCountOrSubType(), 3);
    EXPECT_EQ(innerContents[0]->getActionId(), 0xFEFD);
}

TEST_F(MapKsbmTest, ContentsNestedWithoutEndAreRefused)
{
    KsbmItem deepest(sid(Common));
    // Each round wraps the whole chain so far in one more container. 150 rounds go well past the
    // limit of 100, so the load has to stop with an error instead of recursing further.
    for (int depth = 0; depth < 150; ++depth) {
        KsbmItem outer(sid(Common));
        outer.holding({ deepest });
        deepest = outer;
    }
    const std::string log = load(withTiles({ KsbmTile(0, 0).plainItem(sid(Ground)).item(deepest) }));
    EXPECT_NE(log.find("Failed to load '/world.ksbm': container items nested deeper than 100"), std::string::npos) << log;
}

TEST_F(MapKsbmTest, TownsAreSortedByNameAndTheFirstOfAnIdStays)
{
    KsbmWriter writer;
    // The second town with id 1 is dropped because Alpha already holds that id. The last town has
    // the coordinates of an invalid position, which costs it the temple but not its place in the
    // list.
    writer.town(3, "Zeta", 10, 10, 7)
        .town(1, "Alpha", 20, 20, 7)
        .town(2, "beta", 30, 30, 6)
        .town(1, "Other", 40, 40, 7)
        .town(9, "Nowhere", 65535, 65535, 255);
    load(writer);
    std::vector<std::string> names;
    for (const TownPtr& town : g_towns.getTowns())
        names.push_back(town->getName());
    // Names are compared by character value and not alphabetically, so the lower-case "beta" comes
    // after "Zeta".
    EXPECT_EQ(names, (std::vector<std::string> { "Alpha", "Nowhere", "Zeta", "beta" }));
    const TownPtr alpha = g_towns.getTown(1);
    ASSERT_TRUE(alpha);
    EXPECT_EQ(alpha->getName(), "Alpha");
    EXPECT_EQ(alpha->getTemplePos(), Position(20, 20, 7));
    EXPECT_FALSE(g_towns.getTown(9)->getTemplePos().isValid());
    EXPECT_FALSE(g_towns.getTown(4));
}

TEST_F(MapKsbmTest, WaypointsNeedAPlaceAndANameAndKeepTheFirstOfAPlace)
{
    KsbmWriter writer;
    writer.version = 3;
    // Of these five, two survive. The one without a name, the one at the invalid position and the
    // second one at (100, 100, 7) are dropped. The last has floor 0xFF and is kept, so it takes
    // more than that floor to make a position invalid.
    writer.waypoint("temple", 100, 100, 7)
        .waypoint("", 101, 100, 7)
        .waypoint("void", 65535, 65535, 255)
        .waypoint("again", 100, 100, 7)
        .waypoint("\xFF\xFE", 0xFFFD, 0xFEFE, 0xFF);
    load(writer);
    const Map::WaypointTable expected = { { Position(100, 100, 7), "temple" }, { Position(0xFFFD, 0xFEFE, 0xFF), "\xFF\xFE" } };
    EXPECT_EQ(g_map.getWaypoints(), expected);
}

TEST_F(MapKsbmTest, SaveWritesTheVersionOfTheItemsFileAndWaypointsFromVersionTwo)
{
    g_map.addWaypoint(Position(5, 5, 7), "well");
    // The values sit on both sides of the border: items files of major version 3 and 9 give map
    // version 1, those of 10 and 12 give version 2. The waypoint stays in g_map throughout, so
    // just the version decides whether it is written.
    for (uint32_t major : { 3u, 9u, 10u, 12u }) {
        SCOPED_TRACE(major);
        ASSERT_NO_FATAL_FAILURE(loadItemsFile(major));
        g_map.saveKsbm("/saved.ksbm");
        const std::string bytes = m_dir.read("saved.ksbm");
        const uint32_t version = major < 10 ? 1 : 2;
        ASSERT_GE(bytes.size(), 10u);
        // Ten bytes: four zeros as identifier, 0xFE as the start of the root, the root type 0 and
        // the 32-bit version. The 0 is added as a char, because a string literal would end at it
        // and add nothing.
        EXPECT_EQ(toHex(bytes.substr(0, 10)), toHex(std::string(4, '\0') + "\xFE" + '\0' + ThingDataWriter::u32(version)));
        std::vector<int> types;
        for (const BinaryTreePtr& node : mapDataOf(bytes)->getChildren())
            types.push_back(node->getU8());
        // Type 12 is the towns node, written even without any town, and 15 is the waypoints node.
        // There is no area node because the map has no tiles.
        const std::vector<int> expected = major < 10 ? std::vector<int> { 12 } : std::vector<int> { 12, 15 };
        EXPECT_EQ(types, expected);
    }
}

TEST_F(MapKsbmTest, SaveNamesTheXmlFilesAfterTheMapFileWhenTheyHaveNoNames)
{
    struct Case {
        std::string file;
        std::string houseFile;
        std::string spawnFile;
        std::string savedHouses;
        std::string savedSpawns;
    };
    // Default names are built from the part of the file name before ".ksbm", so "a.b.ksbm" gives
    // "a.b-houses.xml". The ending is matched exactly: for ".map" or ".KSBM" that part is empty
    // and just the suffix remains. Names that were set are saved without their directory.
    const std::vector<Case> cases = {
        { "/maps/new.ksbm", "", "", "new-houses.xml", "new-spawns.xml" },
        { "/maps/new.map", "", "", "-houses.xml", "-spawns.xml" },
        { "/maps/new.KSBM", "", "", "-houses.xml", "-spawns.xml" },
        { "/maps/a.b.ksbm", "", "", "a.b-houses.xml", "a.b-spawns.xml" },
        { "/maps/new.ksbm", "/data/world/my-houses.xml", "spawns.xml", "my-houses.xml", "spawns.xml" },
    };
    // Writing any file here creates the maps directory; a save into a directory that does not
    // exist is refused.
    m_dir.write("maps/.keep", "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + " " + c.houseFile);
        // Set in each round, also to the empty string, so that no name from the round before is
        // used instead of the default.
        g_map.setHouseFile(c.houseFile);
        g_map.setSpawnFile(c.spawnFile);
        g_map.saveKsbm(c.file);
        const BinaryTreePtr mapData = mapDataOf(m_dir.read(c.file.substr(1)));
        EXPECT_EQ(mapData->getU8(), 2);
        std::vector<std::pair<int, std::string>> attributes;
        // After the type byte the node's own bytes are pairs of an id and a string. canRead turns
        // false where they end, before the child nodes, so the loop does not run into areas or
        // towns.
        while (mapData->canRead()) {
            const int id = mapData->getU8();
            attributes.emplace_back(id, mapData->getString());
        }
        EXPECT_EQ(attributes, (std::vector<std::pair<int, std::string>> { { 1, "" }, { 11, c.savedSpawns }, { 13, c.savedHouses } }));
    }
}

TEST_F(MapKsbmTest, SaveWritesTilesThatHoldThingsAndTheGroundAsAnAttributeUnlessItNeedsANode)
{
    const Position plain(10, 10, 7);
    g_map.addThing(Item::createKsb(sid(Ground)), plain, -1);
    g_map.addThing(Item::createKsb(sid(Common)), plain, -1);
    g_map.getTile(plain)->setFlag(0x4);
    const Position teleport(11, 10, 7);
    const ItemPtr portal = Item::createKsb(sid(Ground));
    portal->setTeleportDestination(Position(1, 2, 3));
    g_map.addThing(portal, teleport, -1);
    const Position creatureOnly(12, 10, 7);
    g_map.addThing(CreaturePtr(new TestCreature(3)), creatureOnly, -1);
    // This square has a flag but no thing on it, so the saver leaves it out: three tiles are
    // expected below, not four.
    g_map.createTile(Position(13, 10, 7))->setFlag(0x1);

    g_map.saveKsbm("/tiles.ksbm");
    const std::vector<BinaryTreePtr> nodes = mapDataOf(m_dir.read("tiles.ksbm"))->getChildren();
    // One area node and the towns node. The fixture's items file makes this a version 1 map, so no
    // waypoints node follows.
    ASSERT_EQ(nodes.size(), 2u);
    const BinaryTreePtr& area = nodes[0];
    EXPECT_EQ(area->getU8(), 4);
    EXPECT_EQ(area->getU16(), 0);
    EXPECT_EQ(area->getU16(), 0);
    EXPECT_EQ(area->getU8(), 7);
    // Keyed by x, so the checks do not depend on the order of the tiles in the file. Type, x and y
    // have been read by then, and what remains in each node are its attributes.
    std::map<int, BinaryTreePtr> tiles;
    for (const BinaryTreePtr& tile : area->getChildren()) {
        EXPECT_EQ(tile->getU8(), 5);
        const int x = tile->getU8();
        EXPECT_EQ(tile->getU8(), 10);
        tiles[x] = tile;
    }
    ASSERT_EQ(tiles.size(), 3u);

    // Flags come first as attribute 3, then the ground as attribute 9 with nothing but its server
    // id. Other items become child nodes of type 6.
    const BinaryTreePtr& first = tiles.at(10);
    EXPECT_EQ(first->getU8(), 3);
    EXPECT_EQ(first->getU32(), 0x4u);
    EXPECT_EQ(first->getU8(), 9);
    EXPECT_EQ(first->getU16(), sid(Ground));
    EXPECT_FALSE(first->canRead());
    const std::vector<BinaryTreePtr> firstItems = first->getChildren();
    ASSERT_EQ(firstItems.size(), 1u);
    EXPECT_EQ(firstItems[0]->getU8(), 6);
    EXPECT_EQ(firstItems[0]->getU16(), sid(Common));

    // No attributes at all: the flags are zero and therefore left out, and the ground has a
    // teleport destination that a bare id cannot carry, so it is written as an item node.
    const BinaryTreePtr& second = tiles.at(11);
    EXPECT_FALSE(second->canRead());
    const std::vector<BinaryTreePtr> secondItems = second->getChildren();
    ASSERT_EQ(secondItems.size(), 1u);
    EXPECT_EQ(secondItems[0]->getU8(), 6);
    EXPECT_EQ(secondItems[0]->getU16(), sid(Ground));
    EXPECT_EQ(secondItems[0]->getU8(), Item::AttrCount);

    // A creature is enough for the tile to be written, but the creature itself is not. The loader
    // makes no tile from such an empty node unless it is a house tile.
    const BinaryTreePtr& third = tiles.at(12);
    EXPECT_FALSE(third->canRead());
    EXPECT_TRUE(third->getChildren().empty());
}

TEST_F(MapKsbmTest, SaveThenLoadGivesTheSameMap)
{
    // Major version 10 gives a version 2 map file. With the fixture's version 3 the waypoints
    // would not be saved and the last check would fail.
    ASSERT_NO_FATAL_FAILURE(loadItemsFile(10));
    g_map.setDescription("an island\nby the sea");
    g_map.setWidth(1024);
    g_map.setHeight(512);
    g_map.setHouseFile("island-houses.xml");
    g_map.setSpawnFile("island-spawns.xml");

    // Squares over several areas and floors, among them the edges of an area.
    const std::vector<Position> squares = { Position(0, 0, 0), Position(255, 255, 7), Position(256, 255, 7), Position(300, 700, 7),
        Position(300, 700, 8), Position(65534, 65534, 15), Position(0xFDFE, 0xFFFD, 14) };
    for (size_t i = 0; i < squares.size(); ++i) {
        g_map.addThing(Item::createKsb(sid(Ground)), squares[i], -1);
        if (i % 2)
            g_map.addThing(Item::createKsb(sid(Wall)), squares[i], -1);
        // Squares 0, 3 and 6 get 0x1, the others 0x4 | 0x20. Both values pass the loader's flag
        // rules unchanged; a mix such as 0x1 | 0x4 would come back as 0x1.
        g_map.getTile(squares[i])->setFlag(static_cast<uint32_t>(i % 3 == 0 ? 0x1 : 0x24));
    }
    // A portal ground, a stack of coins, a writable note, and bags in bags.
    const ItemPtr portal = Item::createKsb(sid(Ground));
    portal->setTeleportDestination(Position(0xFEFE, 0xFDFD, 7));
    g_map.addThing(portal, Position(40, 40, 7), -1);
    const ItemPtr coins = Item::createKsb(kEscapedId);
    coins->setCount(0xFE);
    coins->setActionId(0xFFFF);
    g_map.addThing(coins, Position(40, 40, 7), -1);
    const ItemPtr note = Item::createKsb(kWritableId);
    note->setText("remember\nthe milk");
    note->setDescription("a note");
    const ItemPtr gem = Item::createKsb(sid(Splash));
    gem->setCount(2);
    const ItemPtr pouch = Item::createKsb(sid(Common));
    pouch->addContainerItem(gem);
    const ItemPtr bag = Item::createKsb(sid(Common));
    bag->addContainerItem(pouch);
    bag->addContainerItem(note);
    const ItemPtr backpack = Item::createKsb(sid(Common));
    backpack->setUniqueId(4000);
    backpack->addContainerItem(bag);
    g_map.addThing(backpack, Position(40, 40, 7), -1);

    // A house of two squares: the fixed items stay, the loose ones are not part of it.
    const HousePtr house(new House(31, "Seaview", Position(60, 60, 7)));
    g_houses.addHouse(house);
    for (const Position& pos : { Position(60, 60, 7), Position(61, 60, 7) }) {
        g_map.addThing(Item::createKsb(sid(Ground)), pos, -1);
        // The item has to be one that cannot be moved, because the loader drops moveable item
        // nodes on house tiles and the squares would no longer match.
        g_map.addThing(Item::createKsb(sid(NotMoveable)), pos, -1);
        house->setTile(g_map.getTile(pos));
    }
    g_towns.addTown(TownPtr(new Town(2, "Port", Position(70, 70, 7))));
    g_towns.addTown(TownPtr(new Town(1, "Hill", Position(80, 80, 6))));
    g_map.addWaypoint(Position(90, 90, 7), "dock");
    g_map.addWaypoint(Position(91, 90, 7), "lighthouse");

    struct Square {
        uint32_t flags;
        uint32_t houseId;
        std::vector<std::string> records;
    };
    // Items are kept as their record bytes and not as pointers, so the picture taken before the
    // save does not change when the map is cleaned and loaded again.
    const auto snapshot = [] {
        std::map<Position, Square, Map::PositionOrder> squares;
        for (const TilePtr& tile : g_map.getTiles(-1)) {
            Square square { tile->getFlags(), tile->getHouseId(), {} };
            for (const ItemPtr& it : tile->getItems())
                square.records.push_back(recordOf(it));
            squares.emplace(tile->getPosition(), square);
        }
        return squares;
    };
    const auto before = snapshot();
    // The listed squares, the one at (40, 40, 7) and the two of the house.
    ASSERT_EQ(before.size(), squares.size() + 3);

    g_map.saveKsbm("/island.ksbm");
    // Emptied first, so whatever tiles are found afterwards must come from the file.
    g_map.clean();
    ASSERT_TRUE(g_map.getTiles(-1).empty());
    const std::string log = [] {
        LogCapture capture;
        g_map.loadKsbm("/island.ksbm");
        return capture.text();
    }();
    EXPECT_EQ(log.find("Fail"), std::string::npos) << log;

    const auto after = snapshot();
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [pos, square] : before) {
        SCOPED_TRACE(pos.toString());
        ASSERT_EQ(after.count(pos), 1u);
        EXPECT_EQ(after.at(pos).flags, square.flags);
        EXPECT_EQ(after.at(pos).houseId, square.houseId);
        ASSERT_EQ(after.at(pos).records.size(), square.records.size());
        for (size_t i = 0; i < square.records.size(); ++i)
            EXPECT_EQ(toHex(after.at(pos).records[i]), toHex(square.records[i]));
    }

    EXPECT_EQ(g_map.getDescriptions(), (std::vector<std::string> { "an island", "by the sea" }));
    EXPECT_EQ(g_map.getSize(), Size(1024, 512));
    // The names were saved without a directory, and the loader puts the map's own directory, here
    // "/", in front of them.
    EXPECT_EQ(g_map.getHouseFile(), "/island-houses.xml");
    EXPECT_EQ(g_map.getSpawnFile(), "/island-spawns.xml");
    const HousePtr loadedHouse = g_houses.getHouse(31);
    ASSERT_TRUE(loadedHouse);
    EXPECT_EQ(loadedHouse->getTiles().size(), 2u);
    ASSERT_EQ(g_towns.getTowns().size(), 2u);
    // Sorted by name, so Hill comes first although Port was added before it.
    EXPECT_EQ(g_towns.getTowns()[0]->getName(), "Hill");
    EXPECT_EQ(g_towns.getTowns()[0]->getTemplePos(), Position(80, 80, 6));
    EXPECT_EQ(g_towns.getTowns()[1]->getId(), 2u);
    const Map::WaypointTable waypoints = { { Position(90, 90, 7), "dock" }, { Position(91, 90, 7), "lighthouse" } };
    EXPECT_EQ(g_map.getWaypoints(), waypoints);
}

TEST_F(MapKsbmTest, ARefusedSaveIsLogged)
{
    // One name leads out of the write directory and the other into a directory that does not
    // exist. Both are refused with the same text.
    for (const std::string& name : { std::string("/../outside.ksbm"), std::string("/nowhere/map.ksbm") }) {
        SCOPED_TRACE(name);
        LogCapture log;
        g_map.saveKsbm(name);
        EXPECT_TRUE(log.contains("Failed to save '" + name + "': failed to create file '" + name + "'")) << log.text();
    }
    // The log alone would not show whether a file was created above the test directory after all.
    EXPECT_FALSE(m_dir.exists("../outside.ksbm"));
}

} // namespace
