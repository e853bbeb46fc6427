// g_towns, g_houses and g_creatures on the real managers, with the Town, House, Spawn and
// CreatureType members: the lists' orders before and after sort, the placeholders of the
// lookups, the doors of a house and the creature and spawn files written by the tests.
#include "client/objects/Outfit.h"
#include "client/map/CreatureType.h"
#include "client/map/House.h"
#include "client/map/Spawn.h"
#include "client/map/Town.h"
#include "client/bindings/WorldBindingsFixture.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace embr::test;

namespace {

// Drives the town, house, creature and spawn managers from Lua snippets and compares what the
// scripts read back with expected text or with the C++ objects themselves. A test usually fills a
// manager with run, reads it through expect or eval, and hands items over by global so that both
// sides hold the same pointers. Snippets of one test share one Lua state and the program's
// managers, so a sort, rename or removal in one snippet is seen by the next. The order of snippets
// and of the pairs inside expect is therefore part of each test.
const char* const kShow = R"(
function pos(p) return p and (p.x .. ',' .. p.y .. ',' .. p.z) or 'nil' end
function names(list) local s = {} for i = 1, #list do s[#s + 1] = list[i]:getName() end return table.concat(s, ' ') end
)";

class WorldTablesBindingsTest : public WorldBindingsFixture {
protected:
    // The fatal-failure guard returns early when the base setup fails, so the helper functions are
    // not defined in a fixture that is only half built.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(WorldBindingsFixture::SetUp());
        // Makes pos and names global Lua functions for the expressions below. names joins getName
        // results with single spaces, so it serves towns, houses and creature types alike, and an
        // empty list gives an empty string.
        run(kShow);
    }

    // Each expression's text, all in one state.
    void expect(const std::vector<std::pair<std::string, std::string>>& cases)
    {
        // Pairs run from top to bottom, and an expression may change a manager that later pairs
        // read. A mismatch is recorded with its expression and the loop goes on, so one wrong pair
        // does not hide the others.
        for (const auto& [expression, expected] : cases)
            EXPECT_EQ(eval<std::string>(expression), expected) << expression;
    }
};

// First of the program: the placeholder town exists only until the town list is first cleared.
TEST_F(WorldTablesBindingsTest, TheEmptyTownTurnsIntoNilOnceTheTownsAreCleared)
{
    // One real town is needed beside the misses: id 3 and 'Harbour' must find it, while 42,
    // 'Nowhere' and the lower-case 'harbour' must not.
    run("local harbour = Town.create() harbour:setId(3) harbour:setName('Harbour') g_towns.addTown(harbour)");
    // A miss answers an object and not nil, which is why getId and getName can be called on it.
    // The placeholder reads as id 0, empty name and nil position, and the last pair shows that
    // both lookups hand out the same one.
    expect({
        { "tostring(g_towns.getTown(3) == g_towns.getTownByName('Harbour'))", "true" },
        { "g_towns.getTown(42):getId() .. '[' .. g_towns.getTown(42):getName() .. ']' .. pos(g_towns.getTown(42):getPos())", "0[]nil" },
        { "g_towns.getTownByName('harbour'):getId() .. '[' .. g_towns.getTownByName('Nowhere'):getName() .. ']'", "0[]" },
        { "tostring(g_towns.getTown(42) == g_towns.getTownByName('Nowhere'))", "true" },
    });
    // The map's clean clears the town list, and with it the placeholder, for good.
    run("g_map.clean()");
    // The same misses now give nil, so a script that chains a call on the result would raise an
    // error. That is why these pairs go through tostring. Harbour is gone as well.
    expect({
        { "tostring(g_towns.getTown(42))", "nil" },
        { "tostring(g_towns.getTownByName('Nowhere'))", "nil" },
        { "tostring(g_towns.getTown(3))", "nil" },
        { "#g_towns.getTowns()", "0" },
    });
}

// The plain position and the temple position are one value: whichever setter ran last is what both
// getters return, as in the pair that sets 1,1,1 and then 2,2,2 and reads 2,2,2. The id 4294967295
// is the largest unsigned 32-bit value and must reach Lua whole, not as a negative number.
TEST_F(WorldTablesBindingsTest, TownsKeepTheirOnePositionAndTheirListOrder)
{
    expect({
        // A new town has id 0 until it is given one.
        { "Town.create():getId() .. '[' .. Town.create():getName() .. ']' .. pos(Town.create():getTemplePos())", "0[]nil" },
        { "tostring(Town.create() ~= Town.create())", "true" },
        // Arguments to create are dropped.
        { "Town.create(7, 'Port'):getId() .. '[' .. Town.create(7, 'Port'):getName() .. ']'", "0[]" },
        { "(function() local t = Town.create() t:setTemplePos({ x = 5, y = 6, z = 7 }) return pos(t:getPos()) end)()", "5,6,7" },
        { "(function() local t = Town.create() t:setPos({ x = 8, y = 9, z = 10 }) return pos(t:getTemplePos()) end)()", "8,9,10" },
        { "(function() local t = Town.create() t:setPos({ x = 1, y = 1, z = 1 }) t:setTemplePos({ x = 2, y = 2, z = 2 }) "
          "return pos(t:getPos()) end)()",
            "2,2,2" },
        { "(function() local t = Town.create() t:setId(4294967295) return t:getId() end)()", "4294967295" },
    });
    // Ids 1 to 4 come from the loop index. Names may repeat, since both Ambers are kept with ids 2
    // and 4, but an id may not: the impostor with id 1 is dropped and Port stays.
    run(R"(
        for i, name in ipairs({ 'Port', 'Amber', 'Moor', 'Amber' }) do
            local town = Town.create() town:setId(i) town:setName(name) g_towns.addTown(town)
        end
        local impostor = Town.create() impostor:setId(1) impostor:setName('Impostor') g_towns.addTown(impostor)
    )");
    // Sorting goes by name: Amber 2, Amber 4, Moor 3, Port 1, hence "2 4 3 1". Removing id 4 then
    // takes the second Amber only, and the unknown id 99 changes nothing. The rename to Zinc comes
    // last because it alters a town that the earlier pairs name.
    expect({
        { "names(g_towns.getTowns())", "Port Amber Moor Amber" },
        { "(function() g_towns.sort() local s = {} for _, t in ipairs(g_towns.getTowns()) do s[#s + 1] = t:getId() end "
          "return table.concat(s, ' ') end)()",
            "2 4 3 1" },
        { "(function() g_towns.removeTown(4) g_towns.removeTown(99) return names(g_towns.getTowns()) end)()", "Amber Moor Port" },
        // The list is a copy; its towns are the manager's own.
        { "(function() local l = g_towns.getTowns() l[1] = nil table.remove(l) return names(g_towns.getTowns()) end)()",
            "Amber Moor Port" },
        { "(function() g_towns.getTowns()[1]:setName('Zinc') return g_towns.getTown(2):getName() end)()", "Zinc" },
    });
}

TEST_F(WorldTablesBindingsTest, HouseListsFollowInsertionUntilSorted)
{
    // The ids are 11 Villa, 12 Cabin, 13 Manor and 14 Attic, with towns 1, 2, 1, 2. Twin reuses id
    // 11 and is not added, and the nil house leaves no entry, so four houses remain.
    run(R"(
        for i, spec in ipairs({ { 'Villa', 1 }, { 'Cabin', 2 }, { 'Manor', 1 }, { 'Attic', 2 } }) do
            local house = House.create() house:setId(10 + i) house:setName(spec[1]) house:setTownId(spec[2])
            g_houses.addHouse(house)
        end
        local twin = House.create() twin:setId(11) twin:setName('Twin') g_houses.addHouse(twin)
        g_houses.addHouse(nil)
    )");
    // filterHouses keeps the order of the list it filters: town 2 gives Attic before Cabin after
    // the sort, although Cabin was added first. A missed house lookup gives nil, unlike a missed
    // town before the first clear. After the sort the first house is Attic, so the rent set
    // through index 1 is read back from id 14.
    expect({
        { "names(g_houses.getHouseList())", "Villa Cabin Manor Attic" },
        { "names(g_houses.filterHouses(1))", "Villa Manor" },
        { "names(g_houses.filterHouses(7))", "" },
        { "g_houses.getHouse(13):getName() .. ' ' .. g_houses.getHouseByName('Cabin'):getId()", "Manor 12" },
        { "tostring(g_houses.getHouse(99)) .. ' ' .. tostring(g_houses.getHouseByName('cabin'))", "nil nil" },
        { "(function() g_houses.sort() return names(g_houses.getHouseList()) end)()", "Attic Cabin Manor Villa" },
        { "names(g_houses.filterHouses(2))", "Attic Cabin" },
        // Changing the returned table changes no list; changing a house in it changes that house.
        { "(function() local l = g_houses.getHouseList() table.remove(l, 1) l[5] = l[1] return names(g_houses.getHouseList()) end)()",
            "Attic Cabin Manor Villa" },
        { "(function() g_houses.getHouseList()[1]:setRent(900) return g_houses.getHouse(14):getRent() end)()", "900" },
        { "(function() g_houses.removeHouse(12) g_houses.removeHouse(99) return names(g_houses.getHouseList()) end)()",
            "Attic Manor Villa" },
        { "(function() g_houses.clear() return #g_houses.getHouseList() end)()", "0" },
    });
}

TEST_F(WorldTablesBindingsTest, HousesFileLoadsSortedAndSavesWhatItRead)
{
    // Tower stands before Barn in the file, so reading "Barn Tower" afterwards proves that loading
    // sorts the list.
    file("/houses.xml",
        "<?xml version=\"1.0\"?>\n<houses>"
        "<house name=\"Tower\" houseid=\"5\" entryx=\"100\" entryy=\"101\" entryz=\"7\" rent=\"300\" townid=\"2\" size=\"12\"/>"
        "<house name=\"Barn\" houseid=\"6\" entryx=\"110\" entryy=\"111\" entryz=\"6\" rent=\"50\" townid=\"1\" size=\"30\"/>"
        "</houses>\n");
    run("g_houses.load('/houses.xml')");
    // The long expected text runs together name and rent, then town id, size and entry position:
    // Tower and 300, 2, 12, and 100,101,7.
    expect({
        { "names(g_houses.getHouseList())", "Barn Tower" },
        { "(function() local h = g_houses.getHouse(5) return h:getName() .. h:getRent() .. ' ' .. h:getTownId() .. ' ' .. h:getSize() "
          ".. ' ' .. pos(h:getEntry()) end)()",
            "Tower300 2 12 100,101,7" },
    });
    // The list is cleared between saving and loading, so the names and the entry position checked
    // next can come only from the saved file.
    run("g_houses.save('/saved-houses.xml') g_houses.clear() g_houses.load('/saved-houses.xml')");
    EXPECT_EQ(eval<std::string>("names(g_houses.getHouseList())"), "Barn Tower");
    EXPECT_EQ(eval<std::string>("pos(g_houses.getHouse(6):getEntry())"), "110,111,6");

    // A file that cannot be read is reported in the log, and the houses already held stay as they
    // were.
    LogCapture log;
    run("g_houses.load('/no such houses.xml')");
    EXPECT_TRUE(log.contains("Failed to load '/no such houses.xml'")) << log.text();
    EXPECT_EQ(eval<std::string>("names(g_houses.getHouseList())"), "Barn Tower");
}

TEST_F(WorldTablesBindingsTest, HouseAttributesAndTiles)
{
    // Fields are joined without separators. "0[]000nil0" is id 0, an empty name, then town, size
    // and rent at 0, a nil entry and no tiles; "Keep3407" is the name followed by town 3, size 40
    // and rent 7.
    expect({
        { "(function() local h = House.create() return h:getId() .. '[' .. h:getName() .. ']' .. h:getTownId() .. h:getSize() .. "
          "h:getRent() .. pos(h:getEntry()) .. #h:getTiles() end)()",
            "0[]000nil0" },
        { "(function() local h = House.create() h:setId(4294967295) h:setName('Keep') h:setTownId(3) h:setSize(40) h:setRent(7) "
          "return h:getId() .. ' ' .. h:getName() .. h:getTownId() .. h:getSize() .. h:getRent() end)()",
            "4294967295 Keep3407" },
        { "(function() local h = House.create() h:setEntry({ x = 1, y = 2, z = 3 }) return pos(h:getEntry()) end)()", "1,2,3" },
        { "tostring(House.create() ~= House.create())", "true" },
    });
    // The house is a Lua global because the C++ checks below look at it in separate snippets. The
    // nil tile must add nothing, which the count of two tiles confirms.
    run(R"(
        keep = House.create() keep:setId(8)
        keep:setTile(g_map.createTile({ x = 100, y = 100, z = 7 }))
        keep:setTile(g_map.createTile({ x = 101, y = 100, z = 7 }))
        keep:setTile(nil)
    )");
    // Fetched from the map and not from the house, so the check of id 8 shows that setTile marks
    // the map's own tile as belonging to the house.
    const TilePtr tile = g_map.getTile(Position(100, 100, 7));
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->getHouseId(), 8u);
    EXPECT_EQ(eval<TilePtr>("keep:getTile({ x = 100, y = 100, z = 7 })"), tile);
    EXPECT_TRUE(eval<bool>("keep:getTile({ x = 102, y = 100, z = 7 }) == nil"));
    EXPECT_EQ(eval<int>("#keep:getTiles()"), 2);
    // The member is called as a plain function with nil where the house belongs. It must raise a
    // Lua error that mentions nil.
    EXPECT_NE(failure("House.getId(nil)").find("nil"), std::string::npos);
    run("keep = nil");
}

TEST_F(WorldTablesBindingsTest, DoorsAreRemovedByTheVeryItem)
{
    // Items are made in C++ and kept here so that a door read back from the house can be compared
    // by pointer.
    std::vector<ItemPtr> doors;
    for (int i = 0; i < 3; ++i)
        doors.push_back(item(Common));
    const ItemPtr foreign = item(Common);
    const ItemPtr never = item(Common);
    global("d1", doors[0]);
    global("d2", doors[1]);
    global("d3", doors[2]);
    global("foreign", foreign);
    global("never", never);
    run(R"(
        villa = House.create() villa:setId(9)
        villa:addDoor(d1) villa:addDoor(d2) villa:addDoor(d3) villa:addDoor(nil)
        other = House.create() other:setId(10)
        other:addDoor(foreign)
    )");
    // Door ids follow the order of adding: d1 is 0, d2 is 1 and d3 is 2. getLastDoorId is one past
    // the highest id given, so 3 also shows that the nil door used up no id.
    const HousePtr villa = eval<HousePtr>("villa");
    ASSERT_TRUE(villa);
    EXPECT_EQ(villa->getLastDoorId(), 3u);
    EXPECT_EQ(doors[2]->getDoorId(), 2);

    // A nil door is ignored, as addDoor ignores one.
    EXPECT_EQ(eval<int>("select('#', villa:removeDoor(nil))"), 0);
    // Removing a door empties its slot and does not renumber: d1 stays at 0 and d3 at 2, since the
    // items carry those ids themselves.
    run("villa:removeDoor(d2)");
    EXPECT_FALSE(villa->getDoor(1));
    EXPECT_EQ(villa->getDoor(0), doors[0]);
    EXPECT_EQ(villa->getDoor(2), doors[2]);
    {
        // Another house's door shares id 0 with this house's first: it is not this house's.
        LogCapture log;
        // Matching the id is not enough, the slot must hold the very item. foreign has id 0 from
        // house 10, and d2 still carries id 1 although its slot is already empty, so each leaves
        // one log line and door 0 stays.
        run("villa:removeDoor(foreign) villa:removeDoor(d2)");
        EXPECT_EQ(villa->getDoor(0), doors[0]);
        EXPECT_EQ(count(log.text(), "house 9 holds no door of id 0"), 1) << log.text();
        EXPECT_EQ(count(log.text(), "house 9 holds no door of id 1"), 1) << log.text();
    }
    run("villa:removeDoorById(0)");
    EXPECT_FALSE(villa->getDoor(0));
    EXPECT_EQ(villa->getDoor(2), doors[2]);

    // The bound is the number of ids given, not of doors left: it is still 3 after two removals.
    // Id 3 is the first one refused, and 300 appears whole in the message, so it is not cut to a
    // smaller type before the check.
    const std::vector<std::pair<std::string, std::string>> errors = {
        { "villa:removeDoorById(3)", "C++ call failed: Failed to remove door of id 3 (would overflow), max id: 3" },
        { "villa:removeDoorById(300)", "C++ call failed: Failed to remove door of id 300 (would overflow), max id: 3" },
    };
    for (const auto& [code, text] : errors)
        EXPECT_NE(failure(code).find(text), std::string::npos) << code << "\n" << failure(code);
    // An item whose door id the house never gave raises the same error.
    global("late", item(Common));
    // In the house other, foreign has id 0 and late gets 1, so the bound is 2 and d3, which
    // carries id 2, is out of range. The empty house has given no id, so even d1 with id 0 raises
    // the error.
    run("other:addDoor(late) empty = House.create()");
    EXPECT_NE(failure("other:removeDoor(d3)").find("C++ call failed: Failed to remove door of id 2 (would overflow), max id: 2"),
        std::string::npos);
    EXPECT_NE(failure("empty:removeDoor(d1)").find("C++ call failed: Failed to remove door of id 0 (would overflow), max id: 0"),
        std::string::npos);
    run("other:removeDoor(late)");
    EXPECT_EQ(eval<HousePtr>("other")->getDoor(0), foreign);
    EXPECT_FALSE(eval<HousePtr>("other")->getDoor(1));
    run("villa, other, empty = nil, nil, nil");
}

TEST_F(WorldTablesBindingsTest, AHouseOfAllItsDoorsRemovesTheOneItIsGiven)
{
    std::vector<ItemPtr> doors;
    const HousePtr keep(new House(12));
    // Fills every slot, with ids 0 to 255, so that the next addDoor meets the limit and the last
    // door has the highest id there is.
    for (uint32_t i = 0; i < House::kMaxDoors; ++i) {
        doors.push_back(item(Common));
        keep->addDoor(doors.back());
    }
    const ItemPtr extra = item(Common);
    {
        LogCapture log;
        keep->addDoor(extra);
        EXPECT_TRUE(log.contains("house 12 already has 256 doors")) << log.text();
    }
    global("keep", keep);
    global("last", doors.back());
    global("extra", extra);
    // The refused door carries no id: read as 0 it names the first door, which is not it.
    LogCapture log;
    run("keep:removeDoor(extra)");
    EXPECT_EQ(keep->getDoor(0), doors[0]);
    EXPECT_TRUE(log.contains("house 12 holds no door of id 0")) << log.text();
    // Id 255 must clear its own slot. The first door and the neighbour at 254 are checked because
    // a wrongly computed index would hit one of the others.
    run("keep:removeDoor(last)");
    EXPECT_FALSE(keep->getDoor(255));
    EXPECT_EQ(keep->getDoor(0), doors[0]);
    EXPECT_EQ(keep->getDoor(254), doors[254]);
}

TEST_F(WorldTablesBindingsTest, CreatureTypesCastAsCreaturesOfTheirLook)
{
    run(R"(
        rat = CreatureType.create()
        rat:setName('giant rat') rat:setSpawnTime(60)
        rat:setOutfit({ type = 21, head = 1, body = 2, legs = 3, feet = 4 })
    )");
    // The outfit crosses into Lua as a plain table. The last pair writes 99 into such a table and
    // reads 21 from a fresh one, so a script must call setOutfit to change the type.
    expect({
        { "rat:getName() .. ' ' .. rat:getSpawnTime()", "giant rat 60" },
        { "(function() local o = rat:getOutfit() return o.type .. ',' .. o.head .. ',' .. o.body .. ',' .. o.legs .. ',' .. o.feet end)()",
            "21,1,2,3,4" },
        { "(function() local t = CreatureType.create() return '[' .. t:getName() .. ']' .. t:getSpawnTime() end)()", "[]0" },
        { "tostring(CreatureType.create() ~= CreatureType.create())", "true" },
        // The returned look is a copy.
        { "(function() local o = rat:getOutfit() o.type = 99 return rat:getOutfit().type end)()", "21" },
    });
    // cast builds a new creature on each call, as the later comparison shows. The type's
    // lower-case 'giant rat' is left alone and only the creature gets the capitals.
    const CreaturePtr cast = eval<CreaturePtr>("rat:cast()");
    ASSERT_TRUE(cast);
    EXPECT_EQ(cast->getOutfit().getId(), 21);
    // The creature takes the name in its normal form.
    EXPECT_EQ(cast->getName(), "Giant Rat");
    EXPECT_NE(eval<CreaturePtr>("rat:cast()"), cast);
    run("rat = nil");
}

TEST_F(WorldTablesBindingsTest, CreatureFilesTypesAndSpawns)
{
    auto monster = [](const std::string& name, int look) {
        return "<?xml version=\"1.0\"?>\n<monster name=\"" + name + "\"><look type=\"" + std::to_string(look) + "\"/></monster>\n";
    };
    // One entry leaves out the extension and the other gives it; both must find their file in the
    // folder of the list.
    file("/monsters/monsters.xml", "<monsters><monster file=\"rat\"/><monster file=\"beetle.xml\"/></monsters>");
    file("/monsters/rat.xml", monster("rat", 21));
    file("/monsters/beetle.xml", monster("MARSH beetle", 45));
    file("/npcs/sam.xml", "<?xml version=\"1.0\"?>\n<npc name=\"Sam\"><look type=\"128\"/></npc>\n");
    file("/single/wolf.xml", monster("wolf", 27));
    // Types are appended in load order, so this sequence fixes the list as Rat, Marsh Beetle, Sam,
    // Wolf.
    run("g_creatures.loadMonsters('/monsters/monsters.xml') g_creatures.loadNpcs('/npcs') "
        "g_creatures.loadSingleCreature('/single/wolf.xml')");
    expect({
        { "names(g_creatures.getCreatures())", "Rat Marsh Beetle Sam Wolf" },
        { "tostring(g_creatures.isLoaded())", "true" },
        { "g_creatures.getCreatureByName('marsh BEETLE'):getOutfit().type", "45" },
        { "g_creatures.getCreatureByLook(128):getName()", "Sam" },
        { "tostring(g_creatures.getCreatureByName('Rat') == g_creatures.getCreatures()[1])", "true" },
    });
    {
        // Nothing found: the manager's empty type, with a warning.
        LogCapture log;
        expect({
            { "'[' .. g_creatures.getCreatureByName('Dragon'):getName() .. ']'", "[]" },
            { "'[' .. g_creatures.getCreatureByLook(999):getName() .. ']'", "[]" },
        });
        EXPECT_TRUE(log.contains("could not find creature with name: Dragon")) << log.text();
        EXPECT_TRUE(log.contains("could not find creature with looktype: 999")) << log.text();
    }

    // The x and y of a creature are offsets from the center while z is the floor itself: the rat
    // lands at 101,99,7 and Sam at 98,100,7. The names refer to types, so the creature files have
    // to be loaded first.
    file("/spawns.xml",
        "<?xml version=\"1.0\"?>\n<spawns>"
        "<spawn centerx=\"100\" centery=\"100\" centerz=\"7\" radius=\"3\">"
        "<monster name=\"rat\" x=\"1\" y=\"-1\" z=\"7\" spawntime=\"60\"/>"
        "<npc name=\"Sam\" x=\"-2\" y=\"0\" z=\"7\" spawntime=\"30\"/>"
        "</spawn></spawns>\n");
    run("g_creatures.loadSpawns('/spawns.xml')");
    // getSpawn needs the exact center, so one step aside gives nil. getSpawnForPlacePos accepts a
    // place within the radius: 102,98 is 2 away on both axes with radius 3, and 110 is 10 away.
    expect({
        { "tostring(g_creatures.isSpawnLoaded())", "true" },
        { "#g_creatures.getSpawns()", "1" },
        { "(function() local s = g_creatures.getSpawn({ x = 100, y = 100, z = 7 }) return s:getRadius() .. ' ' .. pos(s:getCenterPos()) "
          ".. ' ' .. #s:getCreatures() end)()",
            "3 100,100,7 2" },
        { "tostring(g_creatures.getSpawn({ x = 101, y = 100, z = 7 }))", "nil" },
        { "pos(g_creatures.getSpawnForPlacePos({ x = 102, y = 98, z = 7 }):getCenterPos())", "100,100,7" },
        { "tostring(g_creatures.getSpawnForPlacePos({ x = 110, y = 100, z = 7 }))", "nil" },
    });
    // The types go; the spawns and both flags stay.
    run("g_creatures.clear()");
    // The loaded flag says that a monster list was read, not that types are present: it stays true
    // beside an empty list.
    expect({
        { "#g_creatures.getCreatures()", "0" },
        { "tostring(g_creatures.isLoaded()) .. ' ' .. tostring(g_creatures.isSpawnLoaded())", "true true" },
        { "#g_creatures.getSpawns()", "1" },
    });

    run("g_creatures.saveSpawns('/saved-spawns.xml')");
    EXPECT_TRUE(m_dir.exists("saved-spawns.xml"));
    EXPECT_NE(eval<std::string>("g_resources.readFileContents('/saved-spawns.xml')").find("centerx=\"100\""), std::string::npos);
    // Clearing the spawns does not reset their flag either, so the flag must not be read as a sign
    // that spawns exist.
    run("g_creatures.clearSpawns()");
    EXPECT_EQ(eval<int>("#g_creatures.getSpawns()"), 0);
    EXPECT_TRUE(eval<bool>("g_creatures.isSpawnLoaded()"));
}

TEST_F(WorldTablesBindingsTest, SpawnsMadeByScripts)
{
    // Scripts give addCreature absolute map positions, unlike the offsets in a spawn file. Both
    // places lie within radius 2 of 200,200, and both hold the same type object.
    run(R"(
        rat = CreatureType.create() rat:setName('Rat')
        spawn = g_creatures.addSpawn({ x = 200, y = 200, z = 7 }, 2)
        spawn:addCreature({ x = 201, y = 200, z = 7 }, rat)
        spawn:addCreature({ x = 199, y = 201, z = 7 }, rat)
    )");
    // The pairs take the spawn apart in order: one creature removed, then the spawn deleted from
    // the manager. The script's own reference keeps the deleted spawn usable, so its radius and
    // center can still be set; "510,11,6" is radius 5 followed by 10,11,6.
    expect({
        { "spawn:getRadius() .. ' ' .. pos(spawn:getCenterPos()) .. ' ' .. #spawn:getCreatures()", "2 200,200,7 2" },
        { "tostring(g_creatures.getSpawn({ x = 200, y = 200, z = 7 }) == spawn)", "true" },
        { "tostring(spawn:getCreatures()[1] == rat)", "true" },
        { "(function() spawn:removeCreature({ x = 201, y = 200, z = 7 }) return #spawn:getCreatures() end)()", "1" },
        { "(function() g_creatures.deleteSpawn(spawn) return #g_creatures.getSpawns() end)()", "0" },
        { "(function() spawn:setRadius(5) spawn:setCenterPos({ x = 10, y = 11, z = 6 }) "
          "return spawn:getRadius() .. pos(spawn:getCenterPos()) end)()",
            "510,11,6" },
        { "(function() local s = Spawn.create() return s:getRadius() .. pos(s:getCenterPos()) .. #s:getCreatures() end)()", "0nil0" },
        { "tostring(Spawn.create() ~= Spawn.create())", "true" },
    });
    // The creatures a spawn placed stand on the map.
    EXPECT_TRUE(g_map.getTile(Position(199, 201, 7)));
    run("rat, spawn = nil, nil");
}

} // namespace
