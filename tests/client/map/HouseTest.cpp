/*
 * Exercises houses, the manager that holds them and the XML they are loaded from and saved to. The
 * tests go from a single house with its tiles and doors, through the manager's list, to loading
 * and saving. They share the globals g_houses, g_map and g_towns, so the fixture has to clear the
 * house list around each test. Loading and saving go through paths that resolve inside the
 * fixture's temporary directory, and failures there are checked by capturing the log, since load
 * and save report them that way.
 */
#include "framework/core/ResourceManager.h"

#include "client/objects/Item.h"
#include "client/map/HouseManager.h"
#include "client/map/Map.h"
#include "client/map/MapFixture.h"
#include "client/map/Tile.h"
#include "client/map/TownManager.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace embr::test;

namespace {

// Builds a house that no manager knows until addHouse is called. Its entry is left at the default,
// which counts as an invalid position.
HousePtr house(uint32_t id, const std::string& name = {}, uint32_t townId = 0)
{
    HousePtr h(new House(id, name));
    h->setTownId(townId);
    return h;
}

// Keeps the order of the list, so comparing the result checks sorting as well as membership.
std::vector<uint32_t> idsOf(const HouseList& houses)
{
    std::vector<uint32_t> ids;
    for (const HousePtr& h : houses)
        ids.push_back(h->getId());
    return ids;
}

// Houses with tiles of g_map and door items of the map fixture's thing types; g_houses empty
// around each test and XML files in the write directory of a temporary file system.
class HouseTest : public MapFixture {
protected:
    void SetUp() override
    {
        // A fatal failure in the base SetUp only returns from that function; the macro makes this
        // one return too, instead of going on with a half-built fixture.
        ASSERT_NO_FATAL_FAILURE(MapFixture::SetUp());
        g_houses.clear();
    }
    void TearDown() override
    {
        // Reverse order of SetUp: the houses go before the fixture whose map and thing types their
        // tiles and doors come from.
        g_houses.clear();
        MapFixture::TearDown();
    }
    // The XML text written as it is (the houses file is not enciphered).
    void writeXml(const std::string& name, const std::string& text) { m_dir.write(name, text); }
};

TEST_F(HouseTest, AttributesAnswerTheirDefaultsUntilSet)
{
    const House plain;
    EXPECT_EQ(plain.getId(), 0u);
    EXPECT_EQ(plain.getName(), "");
    EXPECT_EQ(plain.getTownId(), 0u);
    EXPECT_FALSE(plain.getEntry().isValid());
    EXPECT_EQ(plain.getSize(), 0u);
    EXPECT_EQ(plain.getRent(), 0u);
    EXPECT_FALSE(plain.isGuildHall());

    // Passing a default Position explicitly must give the same invalid entry as passing none.
    EXPECT_FALSE(House(4, "Villa", Position()).getEntry().isValid());
    House villa(4, "Villa", Position(10, 20, 7));
    EXPECT_EQ(villa.getEntry(), Position(10, 20, 7));
    villa.setRent(500);
    villa.setSize(12);
    villa.setTownId(3);
    villa.setId(5);
    villa.setName("Manor");
    EXPECT_EQ(villa.getRent(), 500u);
    EXPECT_EQ(villa.getSize(), 12u);
    EXPECT_EQ(villa.getTownId(), 3u);
    EXPECT_EQ(villa.getId(), 5u);
    EXPECT_EQ(villa.getName(), "Manor");
}

TEST_F(HouseTest, TilesAreMarkedAndTheFirstOfAPositionStays)
{
    const HousePtr villa = house(9, "Villa");
    const TilePtr first = g_map.createTile(Position(100, 100, 7));
    // A flag set beforehand shows that setTile adds the house bit instead of replacing the flags:
    // 0x1 becomes 0x41.
    first->setFlag(0x1);
    villa->setTile(first);
    EXPECT_EQ(first->getFlags(), 0x1u | 0x40u);
    EXPECT_EQ(first->getHouseId(), 9u);
    EXPECT_TRUE(first->isHouseTile());

    // Created directly and not through g_map, so that a second tile object exists for the same
    // position.
    const TilePtr other(new Tile(Position(100, 100, 7)));
    villa->setTile(other);
    EXPECT_EQ(villa->getTile(Position(100, 100, 7)), first);
    // The later tile is marked all the same.
    EXPECT_EQ(other->getHouseId(), 9u);
    villa->setTile(g_map.createTile(Position(101, 100, 7)));
    villa->setTile(nullptr);
    // Four setTile calls leave two tiles: the second one repeated a position and the null one was
    // ignored.
    EXPECT_EQ(villa->getTiles().size(), 2u);
    EXPECT_FALSE(villa->getTile(Position(102, 100, 7)));
}

TEST_F(HouseTest, DoorsTakeIdsInTurnAndLeaveEmptySlotsWhenRemoved)
{
    const HousePtr villa = house(9);
    std::vector<ItemPtr> doors;
    for (int i = 0; i < 3; ++i) {
        doors.push_back(item(Common));
        villa->addDoor(doors.back());
        EXPECT_EQ(doors.back()->getDoorId(), i);
    }
    villa->addDoor(nullptr);
    // This is the next id to be given, not the highest one in use: after ids 0, 1 and 2 it is 3.
    // The null door used up no id.
    EXPECT_EQ(villa->getLastDoorId(), 3u);

    // Caught by hand because the message is compared too. Id 3 equals the count of slots, so it is
    // the first id out of range.
    try {
        villa->removeDoorById(3);
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Failed to remove door of id 3 (would overflow), max id: 3");
    }
    // Removal empties the slot without shifting the later ones. Door 2 must stay at index 2,
    // because the item itself carries that id, and the count stays 3.
    villa->removeDoorById(1);
    EXPECT_FALSE(villa->getDoor(1));
    EXPECT_EQ(villa->getDoor(2), doors[2]);
    EXPECT_EQ(villa->getLastDoorId(), 3u);
    villa->removeDoor(doors[2]);
    EXPECT_FALSE(villa->getDoor(2));
    EXPECT_EQ(villa->getDoor(0), doors[0]);
    // A door of another house with an id this one gave names a slot it does not hold.
    const HousePtr other = house(10);
    // The first door of house 10 gets id 0, the same as doors[0] in house 9. removeDoor therefore
    // has to compare the item in the slot and not just trust the id.
    const ItemPtr foreign = item(Common);
    other->addDoor(foreign);
    villa->removeDoor(foreign);
    EXPECT_EQ(villa->getDoor(0), doors[0]);
}

TEST_F(HouseTest, DoorBeyondTheEightBitIdsIsRefused)
{
    const HousePtr villa = house(9);
    std::vector<ItemPtr> doors;
    // Fills every id that eight bits can hold, 0 to 255, so the next door would need id 256.
    for (int i = 0; i < 256; ++i) {
        doors.push_back(item(Common));
        villa->addDoor(doors.back());
    }
    EXPECT_EQ(doors.back()->getDoorId(), 255);
    const ItemPtr extra = item(Common);
    LogCapture log;
    villa->addDoor(extra);
    EXPECT_TRUE(log.contains("house 9 already has 256 doors")) << log.text();
    // A refused door must be left without an id attribute, and the house's count must not move.
    EXPECT_FALSE(extra->hasAttribute(Item::AttrDoorId));
    EXPECT_EQ(villa->getLastDoorId(), 256u);
    // Had the door been given id 256 as 0, its removal would have released the first door.
    EXPECT_NO_THROW(villa->removeDoor(extra));
    EXPECT_EQ(villa->getDoor(0), doors[0]);
    // The highest id has to come back from the item as 255 for its own slot to be released.
    villa->removeDoor(doors[255]);
    EXPECT_FALSE(villa->getDoor(255));
    EXPECT_EQ(villa->getDoor(0), doors[0]);
}

TEST_F(HouseTest, ManagerKeepsTheFirstOfAnIdAndFilters)
{
    g_houses.addHouse(house(3, "Cottage", 1));
    g_houses.addHouse(house(1, "Villa", 0));
    g_houses.addHouse(house(3, "Impostor", 2));
    g_houses.addHouse(house(2, "Shack", 1));
    g_houses.addHouse(house(4, "Barn", 0));
    g_houses.addHouse(nullptr);
    // Six calls leave four houses in the order they were added: the second house of id 3 and the
    // null one are dropped.
    EXPECT_EQ(idsOf(g_houses.getHouseList()), (std::vector<uint32_t> { 3, 1, 2, 4 }));
    EXPECT_EQ(g_houses.getHouse(3)->getName(), "Cottage");
    EXPECT_FALSE(g_houses.getHouse(7));
    EXPECT_EQ(g_houses.getHouseByName("Shack")->getId(), 2u);
    // The lookup by name is case-sensitive.
    EXPECT_FALSE(g_houses.getHouseByName("shack"));
    EXPECT_EQ(idsOf(g_houses.filterHouses(1)), (std::vector<uint32_t> { 3, 2 }));
    // Town 0 is matched like any other id; it does not mean all towns.
    EXPECT_EQ(idsOf(g_houses.filterHouses(0)), (std::vector<uint32_t> { 1, 4 }));
    EXPECT_TRUE(g_houses.filterHouses(9).empty());

    // Sorts by name: Barn, Cottage, Shack, Villa, which gives ids 4, 3, 2, 1. Removing the unknown
    // id 99 afterwards changes nothing.
    g_houses.sort();
    EXPECT_EQ(idsOf(g_houses.getHouseList()), (std::vector<uint32_t> { 4, 3, 2, 1 }));
    g_houses.removeHouse(3);
    g_houses.removeHouse(99);
    EXPECT_EQ(idsOf(g_houses.getHouseList()), (std::vector<uint32_t> { 4, 2, 1 }));
}

TEST_F(HouseTest, MapCleanEmptiesHousesAndTowns)
{
    g_houses.addHouse(house(1, "Villa"));
    g_towns.addTown(TownPtr(new Town(1, "Harbour", Position())));
    // Cleaning the map also has to empty the two other managers, which are separate globals.
    g_map.clean();
    EXPECT_TRUE(g_houses.getHouseList().empty());
    EXPECT_TRUE(g_towns.getTowns().empty());
    // The map loader's lookup of a town its file does not list finds none from now on.
    EXPECT_FALSE(g_towns.getTown(1));
}

TEST_F(HouseTest, LoadReadsEachHouseAndSortsByName)
{
    writeXml("houses.xml", R"(<?xml version="1.0"?>
<houses>
  <house name="Villa" houseid="2" entryx="100" entryy="200" entryz="7" rent="1000" townid="3" size="40" guildhall="1"/>
  <house houseid="7" rent="x" townid="-4"/>
  <house name="" houseid="8" guildhall="yes" entryz="300"/>
  <house name="Cottage" houseid="2" size="10"/>
  <house name="Attic"/>
</houses>
)");
    LogCapture log;
    g_houses.load("/houses.xml");
    // Malformed or absent attributes are not logged; they fall back to defaults.
    EXPECT_EQ(log.text(), "");
    // The element without houseid gets id 0. The order is by name: Attic, Cottage, then the two
    // generated names beginning with "Unnamed".
    EXPECT_EQ(idsOf(g_houses.getHouseList()), (std::vector<uint32_t> { 0, 2, 7, 8 }));

    // The second element of id 2 updated the first house.
    const HousePtr cottage = g_houses.getHouse(2);
    EXPECT_EQ(cottage->getName(), "Cottage");
    EXPECT_EQ(cottage->getSize(), 10u);
    // An update resets what its element leaves out: the rent of 1000 and the entry from the first
    // element are gone, not kept.
    EXPECT_EQ(cottage->getRent(), 0u);
    EXPECT_EQ(cottage->getEntry(), Position(0, 0, 0));
    EXPECT_FALSE(cottage->isGuildHall());

    const HousePtr unnamed = g_houses.getHouse(7);
    EXPECT_EQ(unnamed->getName(), "Unnamed house #7");
    // Text that is no number and a negative number both read as 0.
    EXPECT_EQ(unnamed->getRent(), 0u);
    EXPECT_EQ(unnamed->getTownId(), 0u);
    const HousePtr empty = g_houses.getHouse(8);
    EXPECT_EQ(empty->getName(), "Unnamed house #8");
    EXPECT_FALSE(empty->isGuildHall());
    // The z coordinate wraps to eight bits instead of being clamped: 300 becomes 44.
    EXPECT_EQ(empty->getEntry().z, 300 % 256);
}

TEST_F(HouseTest, LoadKeepsEveryAttributeOfAHouse)
{
    writeXml("one.xml",
        R"(<houses><house name="Villa" houseid="2" entryx="100" entryy="200" entryz="7" rent="1000" townid="3" size="40" guildhall="1"/></houses>)");
    g_houses.load("/one.xml");
    const HousePtr villa = g_houses.getHouse(2);
    ASSERT_TRUE(villa);
    EXPECT_EQ(villa->getName(), "Villa");
    EXPECT_EQ(villa->getEntry(), Position(100, 200, 7));
    EXPECT_EQ(villa->getRent(), 1000u);
    EXPECT_EQ(villa->getTownId(), 3u);
    EXPECT_EQ(villa->getSize(), 40u);
    EXPECT_TRUE(villa->isGuildHall());
}

// One broken file: the text is its content, the line a fragment expected in the log, and the
// houses the ids expected afterwards, in list order. The name becomes part of the test's name, so
// it must be unique and made of letters, digits or underscores.
struct XmlErrorCase {
    const char* name;
    const char* text;
    const char* line;
    std::vector<uint32_t> houses;
};

class HouseXmlErrorTest : public HouseTest, public ::testing::WithParamInterface<XmlErrorCase> { };

TEST_P(HouseXmlErrorTest, FailureIsLoggedAndTheHousesReadBeforeStay)
{
    writeXml("bad.xml", GetParam().text);
    // Present before the load, to show that a failing load does not empty the list.
    g_houses.addHouse(house(50, "Zoo"));
    LogCapture log;
    g_houses.load("/bad.xml");
    EXPECT_TRUE(log.contains(GetParam().line)) << log.text();
    EXPECT_EQ(idsOf(g_houses.getHouseList()), GetParam().houses);
}

// In WrongChild, house 2 is read before the bad tag and house 3 after it is not. The expected
// order 2, 50 is by name, "Z" before "Zoo", although 50 was added first. The NotXml fragment stops
// at the colon, leaving the parser's own wording open.
INSTANTIATE_TEST_SUITE_P(Cases, HouseXmlErrorTest,
    ::testing::Values(XmlErrorCase { "WrongRoot", R"(<towns><house houseid="1" name="B"/></towns>)",
                          "ERROR: Failed to load '/bad.xml': invalid root tag name", { 50 } },
        XmlErrorCase { "WrongChild", R"(<houses><house houseid="2" name="Z"/><town houseid="1"/><house houseid="3" name="A"/></houses>)",
            "ERROR: Failed to load '/bad.xml': invalid house tag.", { 2, 50 } },
        XmlErrorCase { "NotXml", "<houses><house", "ERROR: Failed to load '/bad.xml': failed to load '/bad.xml': ", { 50 } },
        XmlErrorCase { "Empty", "", "(House XML)", { 50 } }),
    [](const ::testing::TestParamInfo<XmlErrorCase>& info) { return std::string(info.param.name); });

TEST_F(HouseTest, MissingFileIsLogged)
{
    LogCapture log;
    g_houses.load("/none.xml");
    EXPECT_TRUE(log.contains("Failed to load '/none.xml': ")) << log.text();
}

TEST_F(HouseTest, SaveWritesTheWriteDirectoryAndReadsBack)
{
    const HousePtr villa(new House(2, "Villa", Position(100, 200, 7)));
    villa->setRent(1000);
    villa->setTownId(3);
    villa->setSize(40);
    villa->setGuildHall(true);
    g_houses.addHouse(villa);
    g_houses.addHouse(house(1, "Cottage"));
    LogCapture log;
    g_houses.save("/world/houses.xml");
    EXPECT_EQ(log.text(), "");
    ASSERT_TRUE(m_dir.exists("world/houses.xml"));
    const std::string text = m_dir.read("world/houses.xml");
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // check.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>", 0), 0u) << text;
    EXPECT_NE(text.find("<house name=\"Villa\" houseid=\"2\" entryx=\"100\" entryy=\"200\" entryz=\"7\" rent=\"1000\" townid=\"3\" "
                        "size=\"40\" guildhall=\"1\" />"),
        std::string::npos)
        << text;
    // In list order.
    EXPECT_LT(text.find("Villa"), text.find("Cottage"));

    // Emptied so that the houses checked below can only come from the file.
    g_houses.clear();
    g_houses.load("/world/houses.xml");
    // Saving kept the list order 2, 1, while loading sorts by name, so Cottage now comes first.
    ASSERT_EQ(idsOf(g_houses.getHouseList()), (std::vector<uint32_t> { 1, 2 }));
    const HousePtr back = g_houses.getHouse(2);
    EXPECT_EQ(back->getName(), "Villa");
    EXPECT_EQ(back->getEntry(), Position(100, 200, 7));
    EXPECT_EQ(back->getRent(), 1000u);
    EXPECT_EQ(back->getTownId(), 3u);
    EXPECT_EQ(back->getSize(), 40u);
    EXPECT_TRUE(back->isGuildHall());
    EXPECT_FALSE(g_houses.getHouse(1)->isGuildHall());
    // An invalid entry is written as its coordinates and read back as the same invalid position.
    EXPECT_FALSE(g_houses.getHouse(1)->getEntry().isValid());
}

// The saved file declares UTF-8. A name in Latin-1 (a file declared so, a character reference in
// a file without a declaration, a stray byte in a UTF-8 file) was written as those bytes and read
// back as a different name, swallowing the characters after it.
TEST_F(HouseTest, NamesAreKeptInUtf8AndSaveAndLoadBackTheSame)
{
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    // Two literals are split after \xE9 because a hex escape takes in all hex digits that follow,
    // and b, c and d are such digits. The escaped <, > and & also check that saving escapes them
    // again.
    const std::vector<Case> cases = {
        { "utf-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><houses><house name=\"Caf\xC3\xA9 \xE2\x82\xAC\" houseid=\"1\"/></houses>",
            "Caf\xC3\xA9 \xE2\x82\xAC" },
        { "latin-1",
            "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><houses><house name=\"Caf\xE9 &lt;Corner&gt;\" houseid=\"1\"/></houses>",
            "Caf\xC3\xA9 <Corner>" },
        { "reference without declaration", "<houses><house name=\"Fish &amp; Chips &#233;\" houseid=\"1\"/></houses>",
            "Fish & Chips \xC3\xA9" },
        { "stray byte in utf-8",
            "<?xml version=\"1.0\"?><houses><house name=\"a\xE9"
            "bc d\" houseid=\"1\"/></houses>",
            "a\xC3\xA9"
            "bc d" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeXml("houses.xml", c.text);
        g_houses.load("/houses.xml");
        ASSERT_EQ(g_houses.getHouseList().size(), 1u);
        EXPECT_EQ(g_houses.getHouse(1)->getName(), c.expected);

        // The second trip reads a file written by save, so an error in either direction changes
        // the name.
        g_houses.save("/saved.xml");
        g_houses.clear();
        g_houses.load("/saved.xml");
        ASSERT_EQ(g_houses.getHouseList().size(), 1u);
        EXPECT_EQ(g_houses.getHouse(1)->getName(), c.expected);
        g_houses.clear();
    }
}

TEST_F(HouseTest, SaveOutsideTheWriteDirectoryIsRefused)
{
    g_houses.addHouse(house(1, "Cottage"));
    for (const std::string name : { "/../escaped.xml", "../escaped.xml" }) {
        SCOPED_TRACE(name);
        LogCapture log;
        g_houses.save(name);
        EXPECT_TRUE(log.contains("ERROR: Failed to save '" + name + "': failed to save houses XML " + name + ": ")) << log.text();
    }
    // Both names lead to this one place beside the write directory, so a single check after the
    // loop covers them.
    EXPECT_FALSE(std::filesystem::exists(m_dir.path() + "/../escaped.xml"));
}

} // namespace
