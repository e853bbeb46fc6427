/*
 * Loads item types from KSB files built in memory, then from XML that renames and categorises
 * them, and checks the resulting tables, flags and log lines. A KsbFileWriter yields the bytes,
 * the fixture writes them through g_resources and hands the path to g_things, and a Lua handler
 * notes each load that succeeded. Item types are then looked up by server id or by client id. The
 * XML tests build on a KSB load made in their SetUp, since the XML changes item types that must
 * already exist. g_things is global, so the fixture starts and ends it around each test.
 */
#include "client/things/ItemType.h"
#include "client/things/ThingTypeManager.h"

#include "support/FakeSession.h"
#include "support/KsbFileWriter.h"
#include "support/LogCapture.h"
#include "support/LuaVfsFixture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace embr::test;

namespace {

using Attr = KsbAttribute;

// A file of one real item type for every server id given, client id = server id + 1000.
KsbFileWriter itemsWithIds(const std::vector<uint16_t>& serverIds)
{
    KsbFileWriter writer;
    for (uint16_t id : serverIds)
        writer.add(id, static_cast<uint16_t>(id + 1000), "item " + std::to_string(id));
    return writer;
}

class ItemTypeLoadTest : public LuaVfsFixture {
protected:
    void SetUp() override
    {
        // A fatal failure in the base SetUp would leave just that function; the macro ends this
        // one as well, before g_things and Lua are used.
        ASSERT_NO_FATAL_FAILURE(LuaVfsFixture::SetUp());
        g_things.init();
        // The Lua table g_things is separate from the C++ object of that name. Its handler appends
        // the file path to loads, so the length of loads counts the loads that raised onLoadKsb; a
        // failed load adds nothing.
        run("loads = {} g_things = { onLoadKsb = function(file) table.insert(loads, file) end }");
    }

    void TearDown() override
    {
        // Ends in the reverse order of SetUp: g_things goes before the Lua state and file system
        // of the base fixture.
        g_things.terminate();
        LuaVfsFixture::TearDown();
    }

    // The items file is read as it lies in the data directory, without deciphering.
    void loadKsb(const KsbFileWriter& writer, const std::string& file = "/items.ksb")
    {
        // A failed write leaves just this helper and the calling test runs on, which is one reason
        // why tests also check the loaded flag or the stored item types.
        ASSERT_TRUE(g_resources.writeFileContents(file, writer.bytes()));
        g_things.loadKsb(file);
    }

    void loadXml(const std::string& text, const std::string& file = "/items.xml")
    {
        ASSERT_TRUE(g_resources.writeFileContents(file, text));
        g_things.loadXml(file);
    }

    const ItemTypeList& byServerId() { return g_things.getItemTypes(); }
    const ItemTypePtr& at(size_t serverId) { return g_things.getItemTypes().at(serverId); }
    // True for a slot that holds the one shared null item type. A placeholder also answers
    // isNull() with true, but it is an object of its own, so comparing pointers tells the two
    // apart.
    bool isNullEntry(size_t serverId) { return at(serverId) == g_things.getNullItemType(); }
    int loadCount() { return eval<int>("#loads"); }
};

// --- The items file -------------------------------------------------------------------------

TEST_F(ItemTypeLoadTest, ItemTypesLoadWithBothIdsNameCategoryAndVersion)
{
    FakeSession game(1098);
    KsbFileWriter writer;
    // These versions, the client id 0xFEFD, the category and the first name contain the bytes
    // 0xFD, 0xFE and 0xFF. 0xFE also opens a node in the file, so such bytes must come back as
    // data and not be taken for structure.
    writer.majorVersion = 0xFDFEFF01;
    writer.minorVersion = 0xFF;
    writer.add(100, 0xFEFD, std::string("\xFD\xFE\xFF name", 8), 0xFE);
    writer.add(101, 2, "plain", 5).attributes.push_back(Attr::writable());
    // The short form of add takes the category first and leaves the ids to the attribute list
    // assigned here. No name is among them, so the name stays empty.
    writer.add(0xFE).attributes = { Attr::serverId(102), Attr::clientId(3) };
    LogCapture log;
    loadKsb(writer);
    EXPECT_EQ(log.text(), "");
    ASSERT_TRUE(g_things.isKsbLoaded());
    EXPECT_EQ(g_things.getKsbMajorVersion(), 0xFDFEFF01u);
    EXPECT_EQ(g_things.getKsbMinorVersion(), 0xFFu);
    EXPECT_EQ(eval<std::string>("table.concat(loads, ',')"), "/items.ksb");

    const ItemTypePtr& first = g_things.getItemType(100);
    EXPECT_FALSE(first->isNull());
    EXPECT_EQ(first->getServerId(), 100);
    EXPECT_EQ(first->getClientId(), 0xFEFD);
    EXPECT_EQ(first->getName(), std::string("\xFD\xFE\xFF name", 8));
    EXPECT_EQ(first->getCategory(), 0xFE);
    EXPECT_FALSE(first->isWritable());
    // Both tables point to the same object, so a change made through one lookup is seen through
    // the other.
    EXPECT_EQ(g_things.findItemTypeByClientId(0xFEFD), first);

    const ItemTypePtr& second = g_things.getItemType(101);
    EXPECT_EQ(second->getCategory(), Kzn::ItemCategoryArmor);
    EXPECT_TRUE(second->isWritable());
    EXPECT_EQ(g_things.getItemType(102)->getClientId(), 3);
    EXPECT_EQ(g_things.getItemType(102)->getName(), "");
    // Three children: the client-id table starts four long and grows to the largest client id.
    EXPECT_EQ(g_things.getReverseItemTypes().size(), 0xFEFEu);
    // An unused client id inside the table holds an empty pointer, where the server-id table holds
    // the shared null item type. findItemTypeByClientId turns the empty pointer into that null
    // item type, so callers should go through it.
    EXPECT_FALSE(g_things.getReverseItemTypes()[0x1000]);
    EXPECT_EQ(g_things.findItemTypeByClientId(0x1000), g_things.getNullItemType());
}

TEST_F(ItemTypeLoadTest, ARootWithoutTheVersionBlockKeepsTheVersionsBefore)
{
    KsbFileWriter first = itemsWithIds({ 100 });
    first.majorVersion = 7;
    first.minorVersion = 8;
    loadKsb(first);
    KsbFileWriter second = itemsWithIds({ 100, 101 });
    // Without the root attribute the version block is not read, so the major version 1 set next
    // must not show up: 7 and 8 from the first load remain, while the item types are replaced as
    // usual.
    second.rootAttr = 0;
    second.majorVersion = 1;
    loadKsb(second);
    EXPECT_EQ(loadCount(), 2);
    EXPECT_EQ(g_things.getKsbMajorVersion(), 7u);
    EXPECT_EQ(g_things.getKsbMinorVersion(), 8u);
    EXPECT_EQ(g_things.getItemType(101)->getName(), "item 101");
}

// Attribute payloads: each kind read by its length, the list ending at 0 or 255.
TEST_F(ItemTypeLoadTest, AttributeListsReadEachPayloadByItsLength)
{
    KsbFileWriter writer;
    // Writable with a payload of 3 skips it; an unknown id skips its length; a name of length 0
    // reads nothing, so the client id after it is read in place.
    writer.add(4, 1).attributes
        = { Attr::serverId(100), Attr::writable("abc"), Attr { 40, "\xFF\xFE\xFD\x01", {} }, Attr::name(""), Attr::clientId(11) };
    // The list ends at 255: what follows is not read.
    writer.add(6).attributes = { Attr::serverId(101), Attr::end(255), Attr::clientId(12) };
    // An attribute list that starts with 0: no ids at all, so the item lands at server id 0.
    writer.add(7).attributes = { Attr::end(0), Attr::serverId(102) };
    LogCapture log;
    loadKsb(writer);
    EXPECT_EQ(log.text(), "");
    ASSERT_TRUE(g_things.isKsbLoaded());

    EXPECT_TRUE(g_things.getItemType(100)->isWritable());
    EXPECT_EQ(g_things.getItemType(100)->getClientId(), 11);
    EXPECT_EQ(g_things.getItemType(100)->getName(), "");
    EXPECT_EQ(g_things.getItemType(100)->getCategory(), 4);
    // Client id 12 stood behind the end marker, so the item type keeps the default of 0.
    EXPECT_EQ(g_things.getItemType(101)->getClientId(), 0);
    EXPECT_EQ(g_things.getItemType(101)->getCategory(), Kzn::ItemCategoryCharges);
    // Server id 102 stood behind the end marker as well, which is why the item type was stored
    // under 0 and the table did not grow for it.
    EXPECT_EQ(at(0)->getCategory(), 7);
    EXPECT_FALSE(at(0)->isNull());
    EXPECT_EQ(at(0)->getServerId(), 0);
    // The table is as long as the highest server id plus one: 101 + 1 = 102.
    EXPECT_EQ(byServerId().size(), 102u);
}

// The client-id table has one slot per id, so the second item type overwrites the first there. The
// server-id table is unaffected and keeps both.
TEST_F(ItemTypeLoadTest, TheLaterOfTwoItemsWithOneClientIdWinsThatTable)
{
    KsbFileWriter writer;
    writer.add(100, 5, "first");
    writer.add(101, 5, "second");
    loadKsb(writer);
    EXPECT_EQ(g_things.findItemTypeByClientId(5)->getName(), "second");
    EXPECT_EQ(g_things.getItemType(100)->getName(), "first");
    EXPECT_EQ(g_things.getItemType(101)->getName(), "second");
}

// One server id as written in the file and the id it must be stored under for the given client
// version.
struct RemapCase {
    int clientVersion;
    uint16_t fileId;
    uint16_t storedId;
};

class KsbRemapTest : public ItemTypeLoadTest, public ::testing::WithParamInterface<RemapCase> { };

TEST_P(KsbRemapTest, ServerIdsOfTheVersionsBandStandForTheLowIds)
{
    FakeSession game(GetParam().clientVersion);
    loadKsb(itemsWithIds({ GetParam().fileId }));
    ASSERT_TRUE(g_things.isKsbLoaded());
    const ItemTypePtr& type = at(GetParam().storedId);
    EXPECT_FALSE(type->isNull());
    EXPECT_EQ(type->getServerId(), GetParam().storedId);
    // itemsWithIds builds the name from the id in the file, so the name proves which record ended
    // up in the slot: for 30005 stored at 5 it is still "item 30005".
    EXPECT_EQ(type->getName(), "item " + std::to_string(GetParam().fileId));
}

// From version 960 on, 30001 to 30099 stand for 1 to 99; below 960 it is 20001 to 20099. The rows
// sit on the edges: 30000 and 30100 are stored unchanged, and so is an id from the other version's
// band, such as 20005 at 980 or 30005 at 959.
INSTANTIATE_TEST_SUITE_P(Versions, KsbRemapTest,
    ::testing::Values(RemapCase { 980, 30005, 5 }, RemapCase { 960, 30001, 1 }, RemapCase { 960, 30099, 99 },
        RemapCase { 960, 30000, 30000 }, RemapCase { 960, 30100, 30100 }, RemapCase { 980, 20005, 20005 }, RemapCase { 959, 20005, 5 },
        RemapCase { 959, 20099, 99 }, RemapCase { 959, 30005, 30005 }, RemapCase { 0, 20001, 1 }),
    [](const ::testing::TestParamInfo<RemapCase>& info) {
        // Version and file id together make each test name unique, which gtest requires.
        return "V" + std::to_string(info.param.clientVersion) + "Id" + std::to_string(info.param.fileId);
    });

TEST_F(ItemTypeLoadTest, PlaceholdersFillTheServerIdsAFileSkips)
{
    loadKsb(itemsWithIds({ 100, 101, 104 }));
    for (int id : { 100, 101, 104 }) {
        EXPECT_FALSE(at(id)->isNull()) << id;
        EXPECT_EQ(at(id)->getName(), "item " + std::to_string(id));
    }
    for (int id : { 102, 103 }) {
        SCOPED_TRACE(id);
        const ItemTypePtr& placeholder = at(id);
        // A placeholder carries the server id of its slot, which the shared null item type could
        // not do for 102 and 103 at once.
        EXPECT_NE(placeholder, g_things.getNullItemType());
        EXPECT_TRUE(placeholder->isNull());
        EXPECT_EQ(placeholder->getServerId(), id);
        EXPECT_EQ(placeholder->getClientId(), 0);
        EXPECT_EQ(placeholder->getCategory(), 0);
    }
    EXPECT_NE(at(102), at(103));
    EXPECT_EQ(byServerId().size(), 105u);
}

TEST_F(ItemTypeLoadTest, AfterALoweredIdNothingIsFilled)
{
    FakeSession game(980);
    // 30005 is stored as 5 at this version. The jump from 5 to 100 leaves 6 to 99 on the shared
    // null item type, while the jump from 100 to 102 is filled as usual.
    loadKsb(itemsWithIds({ 30005, 100, 102 }));
    EXPECT_EQ(at(5)->getName(), "item 30005");
    for (int id = 6; id < 100; ++id)
        EXPECT_TRUE(isNullEntry(id)) << id;
    // 100 is remembered after 5; 101 fills the gap before 102.
    EXPECT_TRUE(at(101)->isNull());
    EXPECT_FALSE(isNullEntry(101));
}

// The remembered id starts again at each load, and a fill runs only forward past every id the
// file has stored: an id at or below the last one fills nothing, where a fill from the last id up
// would wrap through the whole id range and overwrite the file's own item types and index 0.
TEST_F(ItemTypeLoadTest, GapsAreFilledOnlyForwardAndAnewAtEachLoad)
{
    loadKsb(itemsWithIds({ 100, 101, 102, 103, 104, 105 }));
    // The first load ended at 105. If that id were still remembered, 100 would be compared with it
    // instead of starting afresh.
    loadKsb(itemsWithIds({ 100, 101 }));
    ASSERT_EQ(loadCount(), 2);
    EXPECT_EQ(byServerId().size(), 102u);
    // Index 0 is checked because a fill that wrapped around the 16-bit id range would have put a
    // placeholder there.
    EXPECT_TRUE(isNullEntry(0));
    EXPECT_EQ(at(100)->getName(), "item 100");
    EXPECT_EQ(at(101)->getName(), "item 101");

    loadKsb(itemsWithIds({ 100, 105, 101, 110 }));
    EXPECT_EQ(byServerId().size(), 111u);
    EXPECT_TRUE(isNullEntry(0));
    EXPECT_EQ(at(100)->getName(), "item 100");
    EXPECT_EQ(at(101)->getName(), "item 101");
    EXPECT_EQ(at(105)->getName(), "item 105");
    EXPECT_EQ(at(110)->getName(), "item 110");
    // 101 to 104 filled before 105, 101 replaced by its own; then 106 to 109 before 110.
    for (int id : { 102, 103, 104, 106, 107, 108, 109 }) {
        EXPECT_TRUE(at(id)->isNull()) << id;
        EXPECT_EQ(at(id)->getServerId(), id);
    }
}

TEST_F(ItemTypeLoadTest, ASecondLoadResizesTheServerIdTableToTheNewFile)
{
    loadKsb(itemsWithIds({ 1, 2, 3, 4, 5, 6, 7, 8 }));
    ASSERT_EQ(byServerId().size(), 9u);
    loadKsb(itemsWithIds({ 1, 2 }));
    EXPECT_EQ(byServerId().size(), 3u);
    // The largest client id is now 2 + 1000, so that table is 1003 long. Looking up 1005 is past
    // its end and must give the null item type, not an entry of the first file.
    EXPECT_EQ(g_things.getReverseItemTypes().size(), 1003u);
    EXPECT_EQ(g_things.findItemTypeByClientId(1005), g_things.getNullItemType());
    EXPECT_EQ(g_things.findItemTypeByClientId(1002)->getServerId(), 2);
}

// The bytes are a std::string because a file contains zero bytes, at which a plain character
// pointer would appear to end.
struct KsbFailureCase {
    const char* name;
    std::string bytes;
    std::string text; // the end of the log line
};

class KsbFailureTest : public ItemTypeLoadTest, public ::testing::WithParamInterface<KsbFailureCase> { };

// Most cases start from a valid one-item file and spoil a single thing, so the expected text can
// be traced to that one change. Files with zero bytes in a literal need the explicit length, or
// the string would stop at the first zero.
std::vector<KsbFailureCase> ksbFailures()
{
    std::vector<KsbFailureCase> cases;
    KsbFileWriter writer = itemsWithIds({ 100 });
    writer.signature = 1;
    cases.push_back({ "Signature", writer.bytes(), "invalid ksb file" });
    writer = itemsWithIds({ 100 });
    writer.rootSignature = 0xFE;
    cases.push_back({ "RootSignature", writer.bytes(), "invalid ksb file" });
    writer = itemsWithIds({ 100 });
    writer.versionSize = 139;
    cases.push_back({ "VersionSize", writer.bytes(), "invalid ksb root attr version size" });
    // A root node without its u32 signature.
    cases.push_back({ "ShortRoot", std::string("\0\0\0\0\xFE\x00\x01\xFF", 8), "BinaryTree: getU32 failed" });
    // The number at the end of the message is the byte found where a node should open: 0x01
    // instead of 0xFE.
    cases.push_back({ "NoRoot", std::string("\0\0\0\0\x01", 5), "failed to read node start (getBinaryTree): 1" });
    writer = itemsWithIds({ 100 });
    // Attribute 16 is the server id, which is read as two bytes; the node holds one.
    writer.add(0).attributes = { Attr { 16, "\x05", {} } };
    cases.push_back({ "ServerIdCut", writer.bytes(), "BinaryTree: getU16 failed" });
    writer = itemsWithIds({ 100 });
    // The name declares a length of 10 but brings three bytes, so reading it would run past the
    // end of the node.
    writer.add(0).attributes = { Attr::serverId(101), Attr { 18, "abc", 10 } };
    cases.push_back({ "NameCut", writer.bytes(), "BinaryTree: getString failed: string length exceeded buffer size." });
    writer = itemsWithIds({ 100 });
    writer.add(0).attributes = { Attr::serverId(101), Attr::writable("ab") };
    // The payload stays "ab" while the declared length becomes 3. Skipping three bytes would leave
    // the node, so the seek fails and not a read.
    writer.items.back().attributes.back().length = 3;
    cases.push_back({ "WritableCut", writer.bytes(), "BinaryTree: seek failed" });
    // The file ends inside the root: the stream itself runs dry.
    const std::string whole = itemsWithIds({ 100, 101 }).bytes();
    cases.push_back({ "FileCut", whole.substr(0, whole.size() - 2), "read failed" });
    return cases;
}

// Each failure ends the load through the one error line, and the flag keeps its value: false at
// first, true after a good load.
TEST_P(KsbFailureTest, EndsTheLoadWithItsText)
{
    // The pass without an earlier load has to come first: a good load sets the flag, and a failed
    // one does not clear it.
    for (bool loadedBefore : { false, true }) {
        SCOPED_TRACE(loadedBefore);
        if (loadedBefore)
            loadKsb(itemsWithIds({ 100 }));
        ASSERT_EQ(g_things.isKsbLoaded(), loadedBefore);
        ASSERT_TRUE(g_resources.writeFileContents("/bad.ksb", GetParam().bytes));
        // Created after the good load, so it holds the lines of the bad one alone.
        LogCapture log;
        g_things.loadKsb("/bad.ksb");
        EXPECT_TRUE(log.contains("ERROR: Failed to load '/bad.ksb' (KSB file): ")) << log.text();
        // The newline pins the text to the end of the log line, so nothing may follow it.
        EXPECT_TRUE(log.contains(GetParam().text + "\n")) << log.text();
        EXPECT_EQ(g_things.isKsbLoaded(), loadedBefore);
        EXPECT_EQ(loadCount(), loadedBefore ? 1 : 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, KsbFailureTest, ::testing::ValuesIn(ksbFailures()),
    [](const ::testing::TestParamInfo<KsbFailureCase>& info) { return std::string(info.param.name); });

TEST_F(ItemTypeLoadTest, ItemTypesBeforeATruncatedNodeStay)
{
    KsbFileWriter writer = itemsWithIds({ 100, 101 });
    writer.add(0).attributes = { Attr { 16, "\x05", {} } };
    loadKsb(writer);
    // Item types are stored as they are read and are not rolled back on an error. The flag is what
    // tells a complete load from a partial one, so 100 and 101 are present although it is false.
    EXPECT_FALSE(g_things.isKsbLoaded());
    EXPECT_EQ(at(100)->getName(), "item 100");
    EXPECT_EQ(at(101)->getName(), "item 101");
}

// Two ways to fail before any item is read: the file cannot be opened, or its bytes are not a KSB
// file. Both are logged with the path and leave the flag false.
TEST_F(ItemTypeLoadTest, AMissingOrEncipheredFileIsNotLoaded)
{
    LogCapture log;
    g_things.loadKsb("/missing.ksb");
    EXPECT_TRUE(log.contains("ERROR: Failed to load '/missing.ksb' (KSB file): unable to open file '/missing.ksb'")) << log.text();
    // The items file is taken as it lies: an enciphered copy does not start with a zero signature.
    write("/sealed.ksb", itemsWithIds({ 100 }).bytes());
    log.clear();
    g_things.loadKsb("/sealed.ksb");
    EXPECT_TRUE(log.contains("ERROR: Failed to load '/sealed.ksb' (KSB file): ")) << log.text();
    EXPECT_FALSE(g_things.isKsbLoaded());
}

// --- The items XML --------------------------------------------------------------------------

class ItemsXmlTest : public ItemTypeLoadTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ItemTypeLoadTest::SetUp());
        std::vector<uint16_t> ids;
        for (uint16_t id = 100; id <= 210; ++id)
            ids.push_back(id);
        // Id 10 comes after 210, and an id below the last one fills nothing, so this adds its own
        // slot without placeholders around it.
        ids.push_back(10);
        loadKsb(itemsWithIds(ids));
        // A fatal failure in SetUp keeps the test body from running, so the XML tests can rely on
        // the item types being there.
        ASSERT_TRUE(g_things.isKsbLoaded());
    }

    static std::string items(const std::string& body) { return "<?xml version=\"1.0\"?>\n<items>\n" + body + "</items>\n"; }

    // The server ids whose name the XML set to "x".
    std::set<int> named()
    {
        // The KSB names all read "item N", so "x" can come from the XML alone. Every slot is
        // visited, placeholders included, so a name set on a wrong item type shows up as an extra
        // id.
        std::set<int> ids;
        for (const ItemTypePtr& type : byServerId()) {
            if (type->getName() == "x")
                ids.insert(type->getServerId());
        }
        return ids;
    }
};

TEST_F(ItemsXmlTest, TheXmlNeedsTheItemsFileFirst)
{
    // SetUp has already loaded a KSB file. Ending and starting g_things drops that load, and
    // TearDown still finds it initialised.
    g_things.terminate();
    g_things.init();
    LogCapture log;
    loadXml(items("<item id=\"100\" name=\"x\"/>"));
    EXPECT_TRUE(log.contains("ERROR: Failed to load '/items.xml' (XML file): KSB must be loaded before XML\n")) << log.text();
    EXPECT_FALSE(g_things.isXmlLoaded());
}

struct IdCase {
    const char* name;
    std::string attributes;
    std::set<int> ids;
};

class XmlIdTest : public ItemsXmlTest, public ::testing::WithParamInterface<IdCase> { };

TEST_P(XmlIdTest, NamesTheItemTypesOfEveryIdForm)
{
    LogCapture log;
    loadXml(items("<item " + GetParam().attributes + " name=\"x\"/>\n"));
    // An entry that selects no ids, such as a backward range, is passed over without a log line
    // and does not fail the load.
    EXPECT_EQ(log.text(), "");
    EXPECT_TRUE(g_things.isXmlLoaded());
    EXPECT_EQ(named(), GetParam().ids);
}

// A semicolon separates ids and a hyphen makes a range with both ends included. fromid and toid
// are paired by position, so "100;200" and "101;201" mean 100 to 101 and 200 to 201; with unequal
// counts the whole entry names nothing. A backward range drops out alone: "105-103;107" still
// names 107.
INSTANTIATE_TEST_SUITE_P(Forms, XmlIdTest,
    ::testing::Values(IdCase { "One", "id=\"150\"", { 150 } }, IdCase { "ListAndRange", "id=\"100;102-104\"", { 100, 102, 103, 104 } },
        IdCase { "BackwardRange", "id=\"105-103;107\"", { 107 } },
        IdCase { "FromTo", "fromid=\"100;200\" toid=\"101;201\"", { 100, 101, 200, 201 } },
        IdCase { "FromToUnequal", "fromid=\"100;200\" toid=\"101\"", {} }, IdCase { "FromZero", "fromid=\"0\" toid=\"5\"", {} },
        // An id that does not start with a number above 0 leaves the choice to fromid and toid.
        IdCase { "ZeroIdThenFromTo", "id=\"0\" fromid=\"120\" toid=\"121\"", { 120, 121 } },
        IdCase { "WordIdThenFromTo", "id=\"abc\" fromid=\"130\" toid=\"130\"", { 130 } },
        IdCase { "IdBeforeFromTo", "id=\"140\" fromid=\"120\" toid=\"121\"", { 140 } }),
    [](const ::testing::TestParamInfo<IdCase>& info) { return std::string(info.param.name); });

struct PropertyCase {
    const char* name;
    std::string properties;
    int category;
    std::string description;
};

class XmlPropertyTest : public ItemsXmlTest, public ::testing::WithParamInterface<PropertyCase> { };

TEST_P(XmlPropertyTest, PropertiesSetCategoryAndDescription)
{
    // A starting category of 2 makes an untouched category visible: rows whose properties choose
    // none expect 2 again.
    at(150)->setCategory(static_cast<Kzn::ItemCategory>(2));
    loadXml(items("<item id=\"150\" name=\"x\">" + GetParam().properties + "</item>\n"));
    ASSERT_TRUE(g_things.isXmlLoaded());
    EXPECT_EQ(at(150)->getCategory(), GetParam().category);
    EXPECT_EQ(at(150)->getDesc(), GetParam().description);
}

// Keys and the values of "type" match in any letter case, while a description keeps its own. The
// element may be called a or attribute, and for ammotype or armor the key is enough without a
// value. Properties apply in document order, so the last row goes from 5 over 13 to 4.
INSTANTIATE_TEST_SUITE_P(Keys, XmlPropertyTest,
    ::testing::Values(PropertyCase { "None", "", 2, "" },
        PropertyCase { "WeaponMixedCase", "<a key=\"WeaponType\" value=\"sword\"/>", 3, "" },
        PropertyCase { "Ammo", "<a key=\"ammotype\"/>", 4, "" }, PropertyCase { "Armor", "<attribute key=\"ARMOR\" value=\"4\"/>", 5, "" },
        PropertyCase { "Charges", "<a key=\"charges\" value=\"1\"/>", 6, "" },
        PropertyCase { "TypeDoorCapitalised", "<a key=\"type\" value=\"Door\"/>", 13, "" },
        PropertyCase { "TypeKey", "<a key=\"Type\" value=\"KEY\"/>", 10, "" },
        PropertyCase { "TypeMagicField", "<a key=\"type\" value=\"magicfield\"/>", 8, "" },
        PropertyCase { "TypeTeleport", "<a key=\"type\" value=\"teleport\"/>", 7, "" },
        PropertyCase { "TypeBed", "<a key=\"type\" value=\"bed\"/>", 2, "" },
        PropertyCase { "Description", "<a key=\"Description\" value=\"A Fine Sword\"/>", 2, "A Fine Sword" },
        PropertyCase { "UnknownAndEmptyKeys", "<a key=\"weight\" value=\"10\"/><a key=\"\" value=\"x\"/><a value=\"armor\"/>", 2, "" },
        PropertyCase { "LaterWins", "<a key=\"armor\"/><a key=\"type\" value=\"door\"/><a key=\"ammotype\"/>", 4, "" }),
    [](const ::testing::TestParamInfo<PropertyCase>& info) { return std::string(info.param.name); });

// An entry without a name attribute empties the name that the KSB file gave. Item types that no
// entry mentions, like 102, keep theirs.
TEST_F(ItemsXmlTest, TheNameAttributeReplacesTheNameEvenWhenMissing)
{
    loadXml(items("<item id=\"100\" name=\"golden key\"/><item id=\"101\"/>"));
    EXPECT_EQ(at(100)->getName(), "golden key");
    EXPECT_EQ(at(101)->getName(), "");
    EXPECT_EQ(at(102)->getName(), "item 102");
}

TEST_F(ItemsXmlTest, AnIdOfTheVersionsBandMakesAFreshItemType)
{
    FakeSession game(990);
    // A copy of the pointer, not a reference: a reference to the slot would show the new item type
    // after the load, and the old one could no longer be compared.
    const ItemTypePtr before = at(10);
    loadXml(items("<item id=\"30010\" name=\"x\"><a key=\"armor\"/></item>"));
    ASSERT_TRUE(g_things.isXmlLoaded());
    EXPECT_NE(at(10), before);
    EXPECT_EQ(at(10)->getServerId(), 10);
    EXPECT_EQ(at(10)->getName(), "x");
    EXPECT_EQ(at(10)->getCategory(), Kzn::ItemCategoryArmor);
    // The fresh item type does not take over client id 1010 from the one it replaces, which itself
    // stays unchanged.
    EXPECT_EQ(at(10)->getClientId(), 0);
    EXPECT_EQ(before->getName(), "item 10");
}

// The lookup logs the miss; the entry must not land in the null item type that every later miss
// hands out.
TEST_F(ItemsXmlTest, AnEntryForAnIdWithoutItemTypeIsSkippedAfterTheError)
{
    LogCapture log;
    // 500 lies past the end of the table and slot 0 holds the null item type. Both are misses, and
    // the list still goes on to 100.
    loadXml(items("<item id=\"500;0;100\" name=\"x\"><a key=\"armor\"/><a key=\"description\" value=\"d\"/></item>"));
    EXPECT_TRUE(log.contains("ERROR: invalid thing type, server id: 500\n")) << log.text();
    EXPECT_TRUE(log.contains("ERROR: invalid thing type, server id: 0\n")) << log.text();
    EXPECT_TRUE(g_things.isXmlLoaded());
    // This object is shared by all misses, so a name, description or category written to it would
    // appear on every unknown id.
    const ItemTypePtr& null = g_things.getNullItemType();
    EXPECT_EQ(null->getName(), "");
    EXPECT_EQ(null->getDesc(), "");
    EXPECT_EQ(null->getCategory(), 0);
    EXPECT_EQ(at(100)->getCategory(), Kzn::ItemCategoryArmor);
    EXPECT_EQ(at(100)->getDesc(), "d");
}

struct XmlFailureCase {
    const char* name;
    std::string text; // null-free document text; "-" for no file
    std::string error;
};

class XmlFailureTest : public ItemsXmlTest, public ::testing::WithParamInterface<XmlFailureCase> { };

TEST_P(XmlFailureTest, EndsTheLoadWithItsTextAndKeepsWhatWasRead)
{
    LogCapture log;
    // A dash stands for a missing file because the empty text is a case of its own.
    if (GetParam().text == "-")
        g_things.loadXml("/nothing.xml");
    else
        loadXml(GetParam().text, "/bad.xml");
    const std::string file = GetParam().text == "-" ? "/nothing.xml" : "/bad.xml";
    // The expected error is matched without a closing newline, as several rows give just the
    // beginning of the message and the parser's own detail follows.
    EXPECT_TRUE(log.contains("ERROR: Failed to load '" + file + "' (XML file): " + GetParam().error)) << log.text();
    EXPECT_FALSE(g_things.isXmlLoaded());
}

// A document with nothing but a comment gets through the parser and fails at the root tag, whereas
// an empty one already fails to parse. In "100;x" both lists have two parts, so the entry passes
// the count and fails on converting the x.
INSTANTIATE_TEST_SUITE_P(Documents, XmlFailureTest,
    ::testing::Values(XmlFailureCase { "NoFile", "-", "unable to open file '/nothing.xml'" },
        XmlFailureCase { "Unclosed", "<items><item id=\"100\">", "failed to parse '/bad.xml': '" },
        XmlFailureCase { "Empty", "", "failed to parse '/bad.xml': '" },
        XmlFailureCase { "OtherRoot", "<things><item id=\"100\" name=\"x\"/></things>", "invalid root tag name" },
        XmlFailureCase { "CommentOnly", "<!-- nothing -->", "invalid root tag name" },
        XmlFailureCase { "NotANumber", "<items><item fromid=\"100;x\" toid=\"101;102\"/></items>", "failed to cast value of type" },
        XmlFailureCase { "NoIdsAtAll", "<items><item name=\"x\"/></items>", "failed to cast value of type" }),
    [](const ::testing::TestParamInfo<XmlFailureCase>& info) { return std::string(info.param.name); });

TEST_F(ItemsXmlTest, EntriesBeforeAFailureKeepTheirChanges)
{
    LogCapture log;
    // The middle entry cannot be converted to a number and ends the load there: 100 keeps its new
    // name, 101 is never reached, and the flag stays false.
    loadXml(items("<item id=\"100\" name=\"x\"/><item fromid=\"oops\" toid=\"1\"/><item id=\"101\" name=\"x\"/>"));
    EXPECT_TRUE(log.contains("(XML file): failed to cast value of type")) << log.text();
    EXPECT_EQ(named(), (std::set<int> { 100 }));
    EXPECT_FALSE(g_things.isXmlLoaded());
}

TEST_F(ItemsXmlTest, OnlyItemElementsOfTheRootAreRead)
{
    // Just the direct children of the root called item count. 100 sits in another element and 102
    // is nested inside an item, so neither gets the name.
    loadXml(items("<other id=\"100\" name=\"x\"/><item id=\"101\" name=\"x\"><item id=\"102\" name=\"x\"/></item>"));
    EXPECT_EQ(named(), (std::set<int> { 101 }));
}

} // namespace
