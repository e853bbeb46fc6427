/*
 * Checks how creature types are read from monster lists, NPC folders and single files, and how
 * spawns use those types to put creatures on the map. Test files are written to a temporary
 * directory, loaded by a manager, and the result is compared in the manager's lists, in the spawn
 * tables and on g_map. Types must be loaded before spawns, because a spawn file names them, and a
 * manager takes a spawn file only once. The map is shared by the whole program, so tests that load
 * or place twice clean it in between.
 */
#include "client/map/CreatureManager.h"

#include "client/map/MapFixture.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace embr::test;

namespace {

// Each test reads its files into a manager of its own: the program's g_creatures accepts
// spawns once per run.
class CreatureManagerTest : public MapFixture {
protected:
    void TearDown() override
    {
        // The manager is ended before the base fixture takes down its own setup, the reverse of
        // the order in which they were built.
        m_creatures.terminate();
        MapFixture::TearDown();
    }

    // Plain files: the XML readers take them as the resource manager reads them.
    void file(const std::string& path, const std::string& text) { m_dir.write(path.substr(1), text); }

    // The name is put into the attribute without escaping, so it must not hold quotes, ampersands
    // or angle brackets unless a broken file is wanted.
    static std::string creatureXml(const std::string& root, const std::string& name, const std::string& look)
    {
        return "<?xml version=\"1.0\"?>\n<" + root + " name=\"" + name + "\">" + look + "</" + root + ">\n";
    }
    static std::string monster(const std::string& name, int lookType = 21)
    {
        return creatureXml("monster", name, "<look type=\"" + std::to_string(lookType) + "\"/>");
    }

    // Monsters Rat (look 21), Marsh Beetle (look 45) and an NPC Sam (look 128), loaded.
    void loadTypes()
    {
        // The order matters to the callers: they use index 0 for Rat, 1 for Marsh Beetle and 2 for
        // Sam. One entry has no extension and the other has one and a space in its name.
        file("/monsters/monsters.xml", "<monsters><monster file=\"rat\"/><monster file=\"marsh beetle.xml\"/></monsters>");
        file("/monsters/rat.xml", monster("rat", 21));
        file("/monsters/marsh beetle.xml", monster("MARSH beetle", 45));
        file("/npcs/sam.xml", creatureXml("npc", "Sam", "<look type=\"128\"/>"));
        m_creatures.loadMonsters("/monsters/monsters.xml");
        m_creatures.loadNpcs("/npcs");
        // A failed ASSERT leaves only this helper, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop before they index a list that is too short.
        ASSERT_EQ(m_creatures.getCreatures().size(), 3u);
    }

    static std::string spawnsXml(const std::string& spawns) { return "<?xml version=\"1.0\"?>\n<spawns>" + spawns + "</spawns>\n"; }

    // The creature that stands at the position, or none.
    static CreaturePtr creatureAt(const Position& pos)
    {
        // A position where nothing was placed may have no tile at all. That counts as no creature,
        // which lets the tests for refused places ask without checking first.
        const TilePtr& tile = g_map.getTile(pos);
        return tile ? tile->getTopCreature() : nullptr;
    }

    CreatureManager m_creatures;
};

TEST_F(CreatureManagerTest, NamesAreNormalisedInLatinOne)
{
    struct Case {
        std::string name;
        std::string normalised;
    };
    // Blanks, tabs and newlines go from both ends while inner runs of spaces stay. Only a space
    // starts a new word, so the letters after an apostrophe or hyphen become lower case. Accented
    // letters change case by 0x20, as E9 to C9. In these literals a hex escape swallows any hex
    // digits that follow, so the next character must not be one of 0-9 or a-f.
    const std::vector<Case> cases = {
        { "  MARSH beetle", "Marsh Beetle" },
        { "rat\t\n", "Rat" },
        { "rat  king", "Rat  King" },
        { "\xC9LAN \xC0ME", "\xC9lan \xC0me" },
        { "\xE9lan", "\xC9lan" },
        { "o'NEIL-the-GREAT", "O'neil-the-great" },
        // The multiplication sign, sharp s and y with diaeresis have no partner: they stay.
        { "\xD7 \xDF\xDFx \xFF", "\xD7 \xDF\xDFx \xFF" },
        { "", "" },
        { "   ", "" },
    };
    // Names are compared as hex because lone Latin-1 bytes are not valid UTF-8 and would be
    // unreadable in a failure message.
    for (const Case& c : cases) {
        SCOPED_TRACE(toHex(c.name));
        EXPECT_EQ(toHex(CreatureType::normalizeName(c.name)), toHex(c.normalised));
    }
}

TEST_F(CreatureManagerTest, MonsterListReadsEachFileBesideItAndTheOutfits)
{
    // Paths are taken from the folder of the list, here /data/monsters, and may go into
    // subfolders. The tag of an entry is not looked at: npc and anything are followed like
    // monster, and the root of the file named decides whether it is accepted.
    file("/data/monsters/monsters.xml",
        "<monsters><monster file=\"rats/rat\"/><npc file=\"guard.xml\"/><anything file=\"crate\"/><monster file=\"bare\"/></monsters>");
    file("/data/monsters/rats/rat.xml",
        creatureXml("monster", "  rat ", "<look type=\"21\" head=\"20\" body=\"30\" legs=\"40\" feet=\"50\" addons=\"3\" mount=\"7\"/>"));
    // With type 0 the typeex value is used, which makes the look an item instead of a creature.
    file("/data/monsters/guard.xml", creatureXml("npc", "guard", "<look type=\"0\" typeex=\"2160\"/>"));
    // No type attribute at all leads to an item look too, and the words in typeex and head stand
    // in for numbers that cannot be read.
    file("/data/monsters/crate.xml", creatureXml("monster", "crate", "<look typeex=\"x\" head=\"word\"/>"));
    // A creature file without a look adds no type.
    file("/data/monsters/bare.xml", creatureXml("monster", "bare", "<health now=\"5\"/>"));

    EXPECT_FALSE(m_creatures.isLoaded());
    m_creatures.loadMonsters("/data/monsters/monsters.xml");
    EXPECT_TRUE(m_creatures.isLoaded());

    const std::vector<CreatureTypePtr>& types = m_creatures.getCreatures();
    // Four entries but three types: bare.xml is accepted without an error and adds nothing because
    // it has no look.
    ASSERT_EQ(types.size(), 3u);
    EXPECT_EQ(types[0]->getName(), "Rat");
    const Outfit& rat = types[0]->getOutfit();
    EXPECT_EQ(rat.getCategory(), Kzn::ThingCategoryCreature);
    EXPECT_EQ(rat.getId(), 21);
    EXPECT_EQ(rat.getHead(), 20);
    EXPECT_EQ(rat.getBody(), 30);
    EXPECT_EQ(rat.getLegs(), 40);
    EXPECT_EQ(rat.getFeet(), 50);
    // The colors are derived from the palette indexes, so they must follow head 20 and feet 50 and
    // not keep a default.
    EXPECT_EQ(rat.getHeadColor(), Outfit::getColor(20));
    EXPECT_EQ(rat.getFeetColor(), Outfit::getColor(50));
    EXPECT_EQ(rat.getAddons(), 3);
    EXPECT_EQ(rat.getMount(), 7);

    EXPECT_EQ(types[1]->getName(), "Guard");
    EXPECT_EQ(types[1]->getOutfit().getCategory(), Kzn::ThingCategoryItem);
    // An item look keeps its number as the auxiliary id, not as the id that creature looks use.
    EXPECT_EQ(types[1]->getOutfit().getAuxId(), 2160);

    // Values that are no numbers read as 0.
    EXPECT_EQ(types[2]->getOutfit().getCategory(), Kzn::ThingCategoryItem);
    EXPECT_EQ(types[2]->getOutfit().getAuxId(), 0);
    EXPECT_EQ(types[2]->getOutfit().getHead(), 0);
}

TEST_F(CreatureManagerTest, AListNamedWithoutAFolderFindsItsFilesBesideIt)
{
    // The list is loaded by a bare name with no slash in it, so there is no folder part to cut
    // off. Its entries must then be looked up from the root.
    file("/monsters.xml", "<monsters><monster file=\"rats/rat\"/></monsters>");
    file("/rats/rat.xml", monster("rat"));
    // errorOf gives the exception's text, or "no error" when nothing was thrown, so a failure here
    // shows the message instead of ending the test.
    EXPECT_EQ(errorOf([this] { m_creatures.loadMonsters("monsters.xml"); }), "no error");
    ASSERT_EQ(m_creatures.getCreatures().size(), 1u);
    EXPECT_EQ(m_creatures.getCreatures()[0]->getName(), "Rat");
    EXPECT_TRUE(m_creatures.isLoaded());
}

TEST_F(CreatureManagerTest, BrokenMonsterAndCreatureFilesThrowAndKeepWhatWasRead)
{
    // The inner monster tag is never closed, which makes the XML itself unreadable. The next file
    // is well formed and fails only on its root tag.
    file("/broken.xml", "<monsters><monster file=\"a\"></monsters>");
    const std::string parse = errorOf([this] { m_creatures.loadMonsters("/broken.xml"); });
    // rfind from position 0 compared with 0 asks whether the text starts this way. The rest of the
    // message comes from the XML parser and is not fixed here; the size check only demands that
    // something stands between the last quotes.
    EXPECT_EQ(parse.rfind("cannot open monsters file '/broken.xml': '", 0), 0u) << parse;
    EXPECT_GT(parse.size(), std::string("cannot open monsters file '/broken.xml': ''").size());

    file("/wrongroot.xml", "<creatures><monster file=\"a\"/></creatures>");
    EXPECT_EQ(errorOf([this] { m_creatures.loadMonsters("/wrongroot.xml"); }), "malformed monsters xml file");

    // The entries are read in order and the second one throws. One is therefore already in the
    // list, while tag and two are not reached.
    file("/list.xml", "<monsters><monster file=\"one\"/><monster file=\"bad\"/><monster file=\"tag\"/><monster file=\"two\"/></monsters>");
    file("/one.xml", monster("one"));
    file("/bad.xml", "<monster name=\"bad\"><look type=\"1\"></monster>");
    file("/tag.xml", creatureXml("player", "tag", "<look type=\"1\"/>"));
    file("/two.xml", monster("two"));
    const std::string buffer = errorOf([this] { m_creatures.loadMonsters("/list.xml"); });
    EXPECT_EQ(buffer.rfind("cannot load creature buffer: ", 0), 0u) << buffer;
    ASSERT_EQ(m_creatures.getCreatures().size(), 1u);
    EXPECT_EQ(m_creatures.getCreatures()[0]->getName(), "One");
    // The flag is set only when the whole list went through, so a partly read list leaves types
    // behind but does not count as loaded.
    EXPECT_FALSE(m_creatures.isLoaded());

    // The list above stopped before this file, so it is loaded directly to reach the check of the
    // root tag: player is neither monster nor npc.
    EXPECT_EQ(errorOf([this] { m_creatures.loadSingleCreature("/tag.xml"); }), "invalid root tag name");
    EXPECT_EQ(m_creatures.getCreatures().size(), 1u);

    // Duplicates are appended again.
    m_creatures.loadSingleCreature("/one.xml");
    ASSERT_EQ(m_creatures.getCreatures().size(), 2u);
    EXPECT_EQ(m_creatures.getCreatures()[1]->getName(), "One");
}

TEST_F(CreatureManagerTest, NpcFolderLoadsEveryFileAndLeavesTheLoadedFlag)
{
    file("/npcs/a.xml", creatureXml("npc", "alice", "<look type=\"130\"/>"));
    file("/npcs/b.xml", creatureXml("npc", "bob", "<look type=\"131\"/>"));
    m_creatures.loadNpcs("/npcs");
    // Loading NPCs alone does not set the flag; in this file only a monster list that was read to
    // its end does.
    EXPECT_FALSE(m_creatures.isLoaded());
    std::vector<std::string> names;
    for (const CreatureTypePtr& type : m_creatures.getCreatures())
        names.push_back(type->getName());
    // The order in which a folder's files are listed is not something to rely on, so the names are
    // sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string> { "Alice", "Bob" }));

    // A trailing slash names the same folder. The files are read again and appended, so two types
    // become four.
    m_creatures.loadNpcs("/npcs/");
    EXPECT_EQ(m_creatures.getCreatures().size(), 4u);

    EXPECT_EQ(errorOf([this] { m_creatures.loadNpcs("/nowhere"); }), "NPCs folder '/nowhere' was not found.");
    EXPECT_EQ(errorOf([this] { m_creatures.loadNpcs("/nowhere/"); }), "NPCs folder '/nowhere/' was not found.");
}

TEST_F(CreatureManagerTest, LookupsByNameAndLookAnswerTheEmptyTypeWithAWarning)
{
    ASSERT_NO_FATAL_FAILURE(loadTypes());
    // The lookup normalises the name it is given, so neither case nor outer spaces matter. It
    // compares with the stored name as it is.
    EXPECT_EQ(m_creatures.getCreatureByName("marsh beetle"), m_creatures.getCreatures()[1]);
    EXPECT_EQ(m_creatures.getCreatureByName("  MARSH BEETLE "), m_creatures.getCreatures()[1]);
    EXPECT_EQ(m_creatures.getCreatureByLook(45), m_creatures.getCreatures()[1]);
    EXPECT_EQ(m_creatures.getCreatureByLook(128), m_creatures.getCreatures()[2]);

    // A name a script sets stays as given, so the normalised lookup misses it.
    m_creatures.getCreatures()[1]->setName("marsh beetle");
    LogCapture log;
    // A miss never gives null: the result can be used, and its empty name is how a caller
    // recognises it. The warning quotes the normalised name that was searched for, not the text
    // passed in.
    const CreatureTypePtr& missing = m_creatures.getCreatureByName("marsh beetle");
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->getName().empty());
    EXPECT_TRUE(log.contains("could not find creature with name: Marsh Beetle")) << log.text();

    // Gives the first type an item look to show that getCreatureByLook searches the auxiliary id
    // for those, where it would search the id for a creature look.
    Outfit item;
    item.setCategory(Kzn::ThingCategoryItem);
    item.setAuxId(3031);
    m_creatures.getCreatures()[0]->setOutfit(item);
    EXPECT_EQ(m_creatures.getCreatureByLook(3031), m_creatures.getCreatures()[0]);
    const CreatureTypePtr& noLook = m_creatures.getCreatureByLook(999);
    // Both kinds of lookup return the same shared empty type, so changing a result without
    // checking it would change every later miss.
    EXPECT_EQ(noLook, missing);
    EXPECT_TRUE(log.contains("could not find creature with looktype: 999")) << log.text();
}

TEST_F(CreatureManagerTest, CastMakesAPlainCreatureWithTheNormalisedNameFacingAndLook)
{
    // The constructor stores the name untouched, with its spaces and capitals; only the cast
    // normalises it, and it does so on the creature.
    CreatureType type("  dwarf GUARD");
    Outfit outfit;
    outfit.setId(70);
    outfit.setBody(12);
    type.setOutfit(outfit);
    type.setDirection(Kzn::West);
    const CreaturePtr creature = type.cast();
    EXPECT_EQ(creature->getName(), "Dwarf Guard");
    EXPECT_EQ(creature->getDirection(), Kzn::West);
    // The whole outfit is compared, so the body color index 12 has to be carried over as well as
    // the id 70.
    EXPECT_EQ(creature->getOutfit(), outfit);
    EXPECT_FALSE(creature->isMonster());
    EXPECT_FALSE(creature->isPlayer());
    // The type keeps its own name as given.
    EXPECT_EQ(type.getName(), "  dwarf GUARD");
}

TEST_F(CreatureManagerTest, SpawnRadiusAcceptsTheSquareAroundTheCenterOnAnyFloor)
{
    const CreatureTypePtr rat(new CreatureType("Rat"));
    // dx and dy are offsets from the center, while z is the floor itself and is not counted from
    // the center's floor 7.
    struct Case {
        int radius;
        int dx;
        int dy;
        uint8_t z;
        bool accepted;
    };
    // The edge belongs to the spawn: with radius 2 an offset of 2 passes and 3 does not. The
    // corner -2,-2 passes, so the area is a square and not a circle. Floors 3 and 15 pass although
    // the center is on 7. Radius 0 leaves the center alone, -1 has no limit, and any other
    // negative radius such as -2 refuses even the center.
    const std::vector<Case> cases = {
        { 2, -2, -2, 7, true },
        { 2, 2, 2, 7, true },
        { 2, 0, -2, 3, true },
        { 2, 2, -1, 15, true },
        { 2, 3, 0, 7, false },
        { 2, 0, -3, 7, false },
        { 0, 0, 0, 6, true },
        { 0, 1, 0, 7, false },
        { -1, 5000, -90, 0, true },
        { -2, 0, 0, 7, false },
    };
    const Position center(1000, 1000, 7);
    for (const Case& c : cases) {
        const Position place(center.x + c.dx, center.y + c.dy, c.z);
        SCOPED_TRACE(std::to_string(c.radius) + " " + place.toString());
        // Each case starts with an empty map, since several use the same place and a creature left
        // by an earlier case would be found there.
        g_map.clean();
        SpawnPtr spawn(new Spawn(center, c.radius));
        LogCapture log;
        spawn->addCreature(place, rat);
        EXPECT_EQ(spawn->getCreatures().size(), c.accepted ? 1u : 0u);
        // The map must agree with the spawn's table: a refused place gets neither an entry nor a
        // creature.
        EXPECT_EQ(static_cast<bool>(creatureAt(place)), c.accepted);
        if (!c.accepted) {
            EXPECT_TRUE(log.contains("cannot place creature at " + place.toString()
                + " (spawn's center position: 1000 1000 7, spawn radius: " + std::to_string(c.radius) + ") (increment radius)"))
                << log.text();
        }
    }
}

TEST_F(CreatureManagerTest, PlacingAndRemovingUseStackPositionFour)
{
    const CreatureTypePtr rat(new CreatureType("rat"));
    const CreatureTypePtr cat(new CreatureType("cat"));
    const Position place(100, 100, 7);
    // One ground and five items make six things, so stack position 4 lies inside the stack and not
    // at its end. With fewer items a creature simply put on top could not be told from one put at
    // 4.
    g_map.addThing(item(Ground), place, -1);
    for (int i = 0; i < 5; ++i)
        g_map.addThing(item(Common), place, -1);

    SpawnPtr spawn(new Spawn(place, 1));
    spawn->addCreature(place, rat);
    const ThingPtr placed = g_map.getThing(place, 4);
    ASSERT_TRUE(placed && placed->isCreature());
    EXPECT_EQ(static_cast<Creature*>(placed.get())->getName(), "Rat");

    // A taken place keeps its type; the second creature still stands on the map.
    spawn->addCreature(place, cat);
    // The table holds one type per place, so cat is not recorded, but the map has both creatures
    // and therefore eight things.
    ASSERT_EQ(spawn->getCreatures().size(), 1u);
    EXPECT_EQ(spawn->getCreatures()[0], rat);
    EXPECT_EQ(g_map.getTile(place)->getCreatures().size(), 2u);

    // One call takes one creature from the map, even though two stand there: eight things become
    // seven. The entry is gone afterwards, so the second call finds nothing to remove.
    spawn->removeCreature(place);
    EXPECT_TRUE(spawn->getCreatures().empty());
    EXPECT_EQ(g_map.getTile(place)->getCreatures().size(), 1u);
    EXPECT_EQ(g_map.getTile(place)->getThingCount(), 7);

    // A place without an entry leaves the map alone.
    spawn->removeCreature(place);
    EXPECT_EQ(g_map.getTile(place)->getThingCount(), 7);
}

TEST_F(CreatureManagerTest, SpawnTableAddsFindsAndDeletesByCenter)
{
    const Position a(100, 100, 7);
    const Position b(200, 100, 7);
    const SpawnPtr first = m_creatures.addSpawn(a, 3);
    // The center is the key of the table. Adding it again returns the spawn that exists and gives
    // it the new radius, so no second spawn appears.
    EXPECT_EQ(m_creatures.addSpawn(a, 5), first);
    EXPECT_EQ(first->getRadius(), 5);
    const SpawnPtr second = m_creatures.addSpawn(b, 1);
    EXPECT_EQ(m_creatures.getSpawns(), (std::vector<SpawnPtr> { first, second }));

    EXPECT_EQ(m_creatures.getSpawn(b), second);
    EXPECT_FALSE(m_creatures.getSpawn(Position(1, 1, 7)));

    // The offsets are 5 and -5, which fit only the new radius 5 and not the first 3, and floor 2
    // does not matter. Position 150 is 50 away from both centers and belongs to none until the
    // second spawn becomes unlimited.
    EXPECT_EQ(m_creatures.getSpawnForPlacePos(Position(105, 95, 2)), first);
    EXPECT_EQ(m_creatures.getSpawnForPlacePos(Position(201, 99, 7)), second);
    EXPECT_FALSE(m_creatures.getSpawnForPlacePos(Position(150, 100, 7)));
    second->setRadius(Spawn::kUnlimitedRadius);
    EXPECT_EQ(m_creatures.getSpawnForPlacePos(Position(150, 100, 7)), second);

    first->addCreature(Position(101, 100, 7), CreatureTypePtr(new CreatureType("rat")));
    m_creatures.deleteSpawn(first);
    EXPECT_EQ(m_creatures.getSpawns(), (std::vector<SpawnPtr> { second }));
    // Its creatures stay on the map.
    EXPECT_TRUE(creatureAt(Position(101, 100, 7)));
    // A null spawn is ignored and the remaining one is kept.
    m_creatures.deleteSpawn(nullptr);
    EXPECT_EQ(m_creatures.getSpawns().size(), 1u);
}

TEST_F(CreatureManagerTest, SpawnsLoadOnceAfterTheTypesAndPlaceTheirCreatures)
{
    // With the center at 100,200 the rat goes to 99,202,7 and Sam to 103,200,6, right on the edge
    // of radius 3. Unicorn has no type and the beetle at offset 4 is outside, so two of the four
    // are placed. The last spawn repeats the center with radius 9.
    file("/world-spawns.xml",
        spawnsXml("<spawn centerx=\"100\" centery=\"200\" centerz=\"7\" radius=\"3\">"
                  "<monster name=\"rat\" x=\"-1\" y=\"2\" z=\"7\" spawntime=\"60\" direction=\"2\"/>"
                  "<npc name=\"SAM\" x=\"3\" y=\"0\" z=\"6\" spawntime=\"90\" direction=\"3\"/>"
                  "<monster name=\"unicorn\" x=\"0\" y=\"0\" z=\"7\"/>"
                  "<monster name=\"marsh beetle\" x=\"4\" y=\"0\" z=\"7\"/>"
                  "</spawn>"
                  "<spawn centerx=\"100\" centery=\"200\" centerz=\"7\" radius=\"9\"/>"));
    {
        LogCapture log;
        // Refused because no types are loaded. The spawn flag stays unset, which is what allows
        // the same file to be loaded further down.
        m_creatures.loadSpawns("/world-spawns.xml");
        EXPECT_TRUE(log.contains("creatures aren't loaded yet to load spawns.")) << log.text();
        EXPECT_FALSE(m_creatures.isSpawnLoaded());
        EXPECT_TRUE(m_creatures.getSpawns().empty());
    }
    ASSERT_NO_FATAL_FAILURE(loadTypes());

    LogCapture log;
    // An unknown name and a place outside the radius are logged and skipped, and the rest of the
    // file is still read.
    m_creatures.loadSpawns("/world-spawns.xml");
    EXPECT_TRUE(m_creatures.isSpawnLoaded());
    EXPECT_TRUE(log.contains("could not find creature with name: Unicorn")) << log.text();
    EXPECT_TRUE(log.contains("cannot place creature at 104 200 7")) << log.text();

    // A second spawn of the same center leaves the first in place.
    ASSERT_EQ(m_creatures.getSpawns().size(), 1u);
    const SpawnPtr spawn = m_creatures.getSpawn(Position(100, 200, 7));
    ASSERT_TRUE(spawn);
    EXPECT_EQ(spawn->getRadius(), 3);
    // The table is keyed by absolute map position, so the offsets in the file have to be added to
    // the center before looking up.
    const Spawn::CreatureTable& placed = spawn->getCreatureTable();
    ASSERT_EQ(placed.size(), 2u);
    const CreatureTypePtr& rat = placed.at(Position(99, 202, 7));
    EXPECT_EQ(rat->getName(), "Rat");
    EXPECT_EQ(rat->getSpawnTime(), 60);
    EXPECT_EQ(rat->getDirection(), Kzn::South);
    // The race comes from the tag in the spawn file, monster or npc, and like the spawn time and
    // direction it is stored on the type.
    EXPECT_EQ(rat->getRace(), CreatureType::kRaceMonster);
    const CreatureTypePtr& sam = placed.at(Position(103, 200, 6));
    EXPECT_EQ(sam->getRace(), CreatureType::kRaceNpc);
    EXPECT_EQ(sam->getDirection(), Kzn::West);

    const CreaturePtr onMap = creatureAt(Position(99, 202, 7));
    ASSERT_TRUE(onMap);
    EXPECT_EQ(onMap->getName(), "Rat");
    EXPECT_EQ(onMap->getDirection(), Kzn::South);
    EXPECT_EQ(onMap->getOutfit().getId(), 21);

    log.clear();
    m_creatures.loadSpawns("/world-spawns.xml");
    EXPECT_TRUE(log.contains("attempt to reload spawns.")) << log.text();
    // Clearing the spawns leaves the creatures on the map and the flag set.
    m_creatures.clearSpawns();
    EXPECT_TRUE(m_creatures.getSpawns().empty());
    // The pointer held here shows that the spawn itself was emptied and not only dropped from the
    // manager's table.
    EXPECT_TRUE(spawn->getCreatures().empty());
    EXPECT_TRUE(creatureAt(Position(99, 202, 7)));
    log.clear();
    // An empty table does not make the manager ready for another file: the flag alone decides, and
    // the clear did not reset it.
    m_creatures.loadSpawns("/world-spawns.xml");
    EXPECT_TRUE(log.contains("attempt to reload spawns.")) << log.text();
    EXPECT_TRUE(m_creatures.getSpawns().empty());
}

TEST_F(CreatureManagerTest, SpawnDirectionsOtherThanEastSouthAndWestFaceNorth)
{
    ASSERT_NO_FATAL_FAILURE(loadTypes());
    struct Case {
        std::string attribute;
        Kzn::Direction direction;
    };
    // Only 1, 2 and 3 select a direction of their own. -1 and 4 fall outside them, and a word or a
    // missing attribute reads as 0, so all of these end at north.
    const std::vector<Case> cases = {
        { " direction=\"1\"", Kzn::East },
        { " direction=\"2\"", Kzn::South },
        { " direction=\"3\"", Kzn::West },
        { " direction=\"0\"", Kzn::North },
        { " direction=\"4\"", Kzn::North },
        { " direction=\"-1\"", Kzn::North },
        // 65538 in 16 bits is 2.
        { " direction=\"65538\"", Kzn::South },
        { " direction=\"south\"", Kzn::North },
        { "", Kzn::North },
    };
    std::string spawns;
    for (size_t i = 0; i < cases.size(); ++i) {
        // Each case gets its own spawn, 10 apart with radius 1, so the places run from 100 to 180
        // and no spawn touches another. The loop that checks them uses the same formula.
        spawns += "<spawn centerx=\"" + std::to_string(100 + 10 * i) + "\" centery=\"100\" centerz=\"7\" radius=\"1\"><monster name=\"rat\""
            + cases[i].attribute + " x=\"0\" y=\"0\" z=\"7\"/></spawn>";
    }
    file("/spawns.xml", spawnsXml(spawns));
    m_creatures.loadSpawns("/spawns.xml");
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].attribute);
        const CreaturePtr creature = creatureAt(Position(static_cast<int>(100 + 10 * i), 100, 7));
        ASSERT_TRUE(creature);
        EXPECT_EQ(creature->getDirection(), cases[i].direction);
    }
}

TEST_F(CreatureManagerTest, BrokenSpawnFilesAreLoggedAndKeepTheSpawnsBefore)
{
    struct Case {
        std::string text;
        std::string error;
        size_t spawnsKept;
    };
    const std::string good
        = "<spawn centerx=\"50\" centery=\"50\" centerz=\"7\" radius=\"1\"><monster name=\"rat\" x=\"0\" y=\"0\" z=\"7\"/></spawn>";
    // The first two files fail before any spawn is read. In the other two a complete spawn comes
    // first and is kept, while the one that holds the bad subnode is not, so the count is 1 and
    // not 2.
    const std::vector<Case> cases = {
        { "<spawns><spawn>", "Failed to load '/spawns.xml': cannot load spawns xml file '/spawns.xml: '", 0 },
        { "<creatures/>", "Failed to load '/spawns.xml': malformed spawns file", 0 },
        { spawnsXml(good + "<area/>"), "Failed to load '/spawns.xml': invalid spawn node", 1 },
        { spawnsXml(good + "<spawn centerx=\"60\"><player name=\"rat\"/></spawn>"),
            "Failed to load '/spawns.xml': invalid spawn-subnode player", 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        // A new manager for each case makes the number of spawns kept start from zero. It is not
        // the fixture's member, so the loop ends it itself.
        CreatureManager creatures;
        file("/monsters.xml", "<monsters><monster file=\"rat\"/></monsters>");
        file("/rat.xml", monster("rat"));
        creatures.loadMonsters("/monsters.xml");
        file("/spawns.xml", c.text);
        LogCapture log;
        creatures.loadSpawns("/spawns.xml");
        EXPECT_TRUE(log.contains(c.error)) << log.text();
        EXPECT_EQ(creatures.getSpawns().size(), c.spawnsKept);
        // A file that breaks off does not set the flag, even when some of its spawns were kept.
        EXPECT_FALSE(creatures.isSpawnLoaded());
        creatures.terminate();
    }
}

TEST_F(CreatureManagerTest, SavedSpawnsHoldOffsetsFromTheCenterAndLoadBackTheSame)
{
    ASSERT_NO_FATAL_FAILURE(loadTypes());
    const CreatureTypePtr rat = m_creatures.getCreatures()[0];
    const CreatureTypePtr sam = m_creatures.getCreatures()[2];
    // The settings are made on the type, and rat is placed in both spawns, so both saved entries
    // carry them. Sam's race is not set here, and he is still saved as an npc.
    rat->setRace(CreatureType::kRaceMonster);
    rat->setSpawnTime(60);
    rat->setDirection(Kzn::East);
    sam->setSpawnTime(120);
    const SpawnPtr near = m_creatures.addSpawn(Position(300, 400, 7), 4);
    near->addCreature(Position(297, 404, 7), rat);
    near->addCreature(Position(301, 400, 6), sam);
    const SpawnPtr far = m_creatures.addSpawn(Position(900, 50, 8), Spawn::kUnlimitedRadius);
    far->addCreature(Position(1000, 40, 9), rat);

    m_creatures.saveSpawns("/saved-spawns.xml");
    ASSERT_TRUE(m_dir.exists("saved-spawns.xml"));
    const std::string text = m_dir.read("saved-spawns.xml");
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>", 0), 0u) << text;
    EXPECT_NE(text.find("<spawn centerx=\"300\" centery=\"400\" centerz=\"7\" radius=\"4\">"), std::string::npos) << text;
    // Offsets are place minus center: 297 - 300 is -3 and 404 - 400 is 4, while z is written as
    // the floor itself. The far rat gives 1000 - 900 = 100 and 40 - 50 = -10. The unlimited radius
    // is written as -1 and has to be read back as such.
    EXPECT_NE(text.find("<monster name=\"Rat\" spawntime=\"60\" direction=\"1\" x=\"-3\" y=\"4\" z=\"7\" />"), std::string::npos) << text;
    EXPECT_NE(text.find("<npc name=\"Sam\" spawntime=\"120\" direction=\"0\" x=\"1\" y=\"0\" z=\"6\" />"), std::string::npos) << text;
    EXPECT_NE(text.find("<spawn centerx=\"900\" centery=\"50\" centerz=\"8\" radius=\"-1\">"), std::string::npos) << text;
    EXPECT_NE(text.find("x=\"100\" y=\"-10\" z=\"9\""), std::string::npos) << text;

    // Takes away the creatures placed above, so any found at the end were put there by the
    // reloaded manager. The spawns of this test's own manager are not touched and serve as the
    // model for the comparison.
    g_map.clean();
    CreatureManager reloaded;
    reloaded.loadMonsters("/monsters/monsters.xml");
    reloaded.loadNpcs("/npcs");
    reloaded.loadSpawns("/saved-spawns.xml");
    ASSERT_EQ(reloaded.getSpawns().size(), 2u);
    for (const SpawnPtr& original : m_creatures.getSpawns()) {
        const SpawnPtr copy = reloaded.getSpawn(original->getCenterPos());
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->getRadius(), original->getRadius());
        // Equal sizes together with every original place being found mean that the two tables have
        // the same places, with none added.
        ASSERT_EQ(copy->getCreatureTable().size(), original->getCreatureTable().size());
        for (const auto& [place, type] : original->getCreatureTable()) {
            SCOPED_TRACE(place.toString());
            ASSERT_EQ(copy->getCreatureTable().count(place), 1u);
            const CreatureTypePtr& copied = copy->getCreatureTable().at(place);
            EXPECT_EQ(copied->getName(), type->getName());
            EXPECT_EQ(copied->getRace(), type->getRace());
            EXPECT_EQ(copied->getSpawnTime(), type->getSpawnTime());
            EXPECT_EQ(copied->getDirection(), type->getDirection());
            EXPECT_TRUE(creatureAt(place));
        }
    }
    reloaded.terminate();
}

// A center and an offset at the ends of an int overflowed while the place was summed, and a
// script's placement far from its center overflowed while the offset was saved.
TEST_F(CreatureManagerTest, PlacesBeyondAnyPositionAreRefusedAndFarOffsetsAreSavedWhole)
{
    ASSERT_NO_FATAL_FAILURE(loadTypes());
    // The center sits at the largest int in x and the smallest in y. One step right or one step up
    // leaves the range, while the third rat steps inward to 2147483646,-2147483647. The unlimited
    // radius keeps the radius check from refusing them first.
    file("/spawns.xml",
        spawnsXml("<spawn centerx=\"2147483647\" centery=\"-2147483648\" centerz=\"7\" radius=\"-1\">"
                  "<monster name=\"rat\" x=\"1\" y=\"0\" z=\"7\"/><monster name=\"rat\" x=\"0\" y=\"-1\" z=\"7\"/>"
                  "<monster name=\"rat\" x=\"-1\" y=\"1\" z=\"7\"/></spawn>"));
    LogCapture log;
    m_creatures.loadSpawns("/spawns.xml");
    EXPECT_TRUE(log.contains("cannot place creature at offset 1, 0 from 2147483647 -2147483648 7: beyond any position")) << log.text();
    EXPECT_TRUE(log.contains("cannot place creature at offset 0, -1 from 2147483647 -2147483648 7: beyond any position")) << log.text();
    // Refused places do not make the load fail: the flag is set and the one possible creature is
    // placed.
    ASSERT_TRUE(m_creatures.isSpawnLoaded());
    const SpawnPtr spawn = m_creatures.getSpawn(Position(2147483647, -2147483648, 7));
    ASSERT_TRUE(spawn);
    ASSERT_EQ(spawn->getCreatureTable().size(), 1u);
    EXPECT_EQ(spawn->getCreatureTable().begin()->first, Position(2147483646, -2147483647, 7));

    // The offset is -2147483647 - 2147483647 = -4294967294, which no 32-bit int can hold, so it
    // has to be computed and written in a wider type.
    const SpawnPtr far = m_creatures.addSpawn(Position(2147483647, 0, 7), Spawn::kUnlimitedRadius);
    far->addCreature(Position(-2147483647, 0, 7), m_creatures.getCreatures()[0]);
    m_creatures.saveSpawns("/far-spawns.xml");
    EXPECT_NE(m_dir.read("far-spawns.xml").find("x=\"-4294967294\" y=\"0\""), std::string::npos) << m_dir.read("far-spawns.xml");
}

TEST_F(CreatureManagerTest, SpawnsAreSavedIntoTheWriteDirectoryAndRefusedNamesAreLogged)
{
    m_creatures.addSpawn(Position(10, 10, 7), 1);
    // Writing a file creates the folder maps in the write directory. Saving does not create
    // folders itself, as the case with /missing shows.
    m_dir.write("maps/.keep", "");
    m_creatures.saveSpawns("/maps/world-spawns.xml");
    EXPECT_TRUE(m_dir.exists("maps/world-spawns.xml"));

    struct Case {
        std::string name;
        std::string escaped;
    };
    // The first two names climb out of the write directory, one directly and one through an
    // existing folder; the third points to a folder that is not there. escaped is where the file
    // would appear, seen from the write directory.
    const std::vector<Case> cases = {
        { "/../outside-spawns.xml", "../outside-spawns.xml" },
        { "/maps/../../outside-spawns.xml", "../outside-spawns.xml" },
        { "/missing/world-spawns.xml", "missing/world-spawns.xml" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        // A refused save is logged with the name as given and does not throw, so a caller learns
        // of it only from the log.
        m_creatures.saveSpawns(c.name);
        EXPECT_TRUE(log.contains("Failed to save '" + c.name + "': failed to create file '" + c.name + "'")) << log.text();
        EXPECT_FALSE(m_dir.exists(c.escaped));
    }
}

TEST_F(CreatureManagerTest, NamesInXmlFilesAreUtf8UnlessDeclaredOtherwiseAndKeptInLatinOne)
{
    file("/monsters.xml", "<monsters><monster file=\"utf8\"/><monster file=\"latin1\"/></monsters>");
    // C3 A4 is one letter in UTF-8 and becomes the single Latin-1 byte E4. The other file declares
    // ISO-8859-1, so its C9 is taken as it stands.
    file("/utf8.xml", monster("b\xC3\xA4r"));
    file("/latin1.xml", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<monster name=\"\xC9LAN\"><look type=\"3\"/></monster>");
    m_creatures.loadMonsters("/monsters.xml");
    ASSERT_EQ(m_creatures.getCreatures().size(), 2u);
    EXPECT_EQ(toHex(m_creatures.getCreatures()[0]->getName()), toHex("B\xE4r"));
    EXPECT_EQ(toHex(m_creatures.getCreatures()[1]->getName()), toHex("\xC9lan"));
    // C4 is the capital of E4, so the lookup has to lower accented letters inside a word too.
    EXPECT_EQ(m_creatures.getCreatureByName("B\xC4R"), m_creatures.getCreatures()[0]);

    const SpawnPtr spawn = m_creatures.addSpawn(Position(10, 10, 7), 1);
    spawn->addCreature(Position(10, 10, 7), m_creatures.getCreatures()[0]);
    spawn->addCreature(Position(11, 10, 7), m_creatures.getCreatures()[1]);
    m_creatures.saveSpawns("/spawns.xml");
    const std::string text = m_dir.read("spawns.xml");
    // Saving goes the other way: E4 is written as C3 A4 and C9 as C3 89, which fits the UTF-8
    // declaration of saved files.
    EXPECT_NE(text.find("name=\"B\xC3\xA4r\""), std::string::npos) << text;
    EXPECT_NE(text.find("name=\"\xC3\x89lan\""), std::string::npos) << text;

    g_map.clean();
    CreatureManager reloaded;
    reloaded.loadMonsters("/monsters.xml");
    reloaded.loadSpawns("/spawns.xml");
    ASSERT_EQ(reloaded.getSpawns().size(), 1u);
    const std::vector<CreatureTypePtr> placed = reloaded.getSpawns()[0]->getCreatures();
    ASSERT_EQ(placed.size(), 2u);
    // Compared by pointer: the spawn holds the manager's own types and not copies. They are found
    // by name, so this works only if the UTF-8 text was turned back into the same Latin-1 bytes.
    EXPECT_EQ(placed[0], reloaded.getCreatures()[0]);
    EXPECT_EQ(placed[1], reloaded.getCreatures()[1]);
    const CreaturePtr onMap = creatureAt(Position(10, 10, 7));
    ASSERT_TRUE(onMap);
    EXPECT_EQ(toHex(onMap->getName()), toHex("B\xE4r"));
    reloaded.terminate();
}

TEST_F(CreatureManagerTest, CleaningTheMapEmptiesTheProgramsSpawns)
{
    // Uses g_creatures and not the fixture's manager, because the map's clean reaches the
    // program's own manager only.
    const SpawnPtr spawn = g_creatures.addSpawn(Position(100, 100, 7), 2);
    spawn->addCreature(Position(101, 100, 7), CreatureTypePtr(new CreatureType("rat")));
    g_map.clean();
    EXPECT_TRUE(g_creatures.getSpawns().empty());
    // The spawn is still held here, so this shows that clean emptied the object too; a script or
    // test keeping such a pointer finds no creatures in it.
    EXPECT_TRUE(spawn->getCreatures().empty());
    EXPECT_FALSE(g_map.getTile(Position(101, 100, 7)));
}

} // namespace
