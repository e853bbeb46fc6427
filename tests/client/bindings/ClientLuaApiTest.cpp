#include "framework/luaengine/luabinder/luabinder.h"

#include "client/things/ThingTypeManager.h"
#include "client/objects/Item.h"
#include "client/objects/LocalPlayer.h"
#include "client/objects/LootItem.h"
#include "client/objects/Monster.h"
#include "client/objects/Npc.h"
#include "client/objects/Outfit.h"
#include "client/objects/Player.h"
#include "client/objects/Position.h"
#include "client/objects/luavaluecasts_client.h"

#include "ClientLuaCases.h"
#include "support/VfsFixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The thing types are started as after the client's start-up: items take their null type there.
class ClientLuaApiTest : public embr::test::ClientLuaCases {
protected:
    void SetUp() override
    {
        ClientLuaCases::SetUp();
        // Creatures load their textures from the virtual file system.
        embr::test::openVfs();
        g_things.init();
    }

    void TearDown() override
    {
        ClientLuaCases::TearDown();
        g_things.terminate();
        embr::test::closeVfs();
    }
};

// Modules set their handlers on the game layer's singletons as they load.
TEST_F(ClientLuaApiTest, ModulesFindTheGameSingletonsToHangHandlersOn)
{
    for (const char* singleton :
        { "g_game", "g_map", "g_minimap", "g_things", "g_sprites", "g_creatures", "g_houses", "g_towns", "g_shaders" }) {
        SCOPED_TRACE(singleton);
        EXPECT_NO_THROW(run(std::string("function ") + singleton + ".onTest() return 1 end"));
        EXPECT_EQ(eval<int>(std::string(singleton) + ".onTest()"), 1);
    }
}

// One table of the names file: a singleton table, the globals or a class with its base.
struct ApiTable {
    std::string kind;
    std::string name;
    std::string base;
    std::vector<std::string> statics;
    std::vector<std::string> members;
};

// Reads the names file (its format is told at its top).
std::vector<ApiTable> readNamesFile()
{
    std::ifstream file(EMBR_CLIENT_API_NAMES);
    std::vector<ApiTable> tables;
    std::vector<std::string>* list = nullptr;
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream words(line);
        std::string word;
        if (line.empty() || line[0] == '#' || !(words >> word))
            continue;
        if (word == "singleton" || word == "globals" || word == "class") {
            tables.push_back({ word, "", "", {}, {} });
            if (word != "globals")
                words >> tables.back().name >> tables.back().base;
            list = &tables.back().members;
        } else if (word == "statics" || word == "members") {
            list = word == "statics" ? &tables.back().statics : &tables.back().members;
        } else {
            list->push_back(word);
        }
        while (list && words >> word)
            list->push_back(word);
    }
    return tables;
}

std::string listed(const std::set<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : " ") + name;
    return text.empty() ? "(none)" : text;
}

// What the names file holds per table and what the state holds, told as the names missing and
// the names too many, so that a failure reads as the list to mend.
void expectNames(const std::string& table, const std::set<std::string>& expected, const std::set<std::string>& actual)
{
    std::set<std::string> missing;
    std::set<std::string> extra;
    for (const std::string& name : expected)
        if (!actual.count(name))
            missing.insert(name);
    for (const std::string& name : actual)
        if (!expected.count(name))
            extra.insert(name);
    EXPECT_TRUE(missing.empty() && extra.empty()) << table << ": missing " << missing.size() << ": " << listed(missing) << "\n"
                                                  << table << ": extra " << extra.size() << ": " << listed(extra);
}

TEST_F(ClientLuaApiTest, TheNamesFileHoldsTheNineTablesTheGlobalsAndThe32Classes)
{
    const std::vector<ApiTable> tables = readNamesFile();
    ASSERT_FALSE(tables.empty()) << "names file " << EMBR_CLIENT_API_NAMES << " not read";
    std::vector<std::string> singletons;
    std::vector<std::string> classes;
    size_t bindings = 0;
    for (const ApiTable& table : tables) {
        (table.kind == "singleton" ? singletons : classes).push_back(table.name);
        std::set<std::string> names(table.members.begin(), table.members.end());
        names.insert(table.statics.begin(), table.statics.end());
        EXPECT_EQ(names.size(), table.members.size() + table.statics.size()) << table.name << " lists a name twice";
        bindings += names.size();
    }
    EXPECT_EQ(singletons,
        (std::vector<std::string> {
            "g_things", "g_houses", "g_towns", "g_sprites", "g_map", "g_minimap", "g_creatures", "g_game", "g_shaders" }));
    EXPECT_EQ(classes.size(), 33u) << "the globals and 32 classes";
    // 888 registrations, two of which store a name a second time.
    EXPECT_EQ(bindings, 886u);
}

TEST_F(ClientLuaApiTest, EveryTableHoldsExactlyTheNamesOfItsPart)
{
    for (const ApiTable& table : readNamesFile()) {
        SCOPED_TRACE(table.kind + " " + table.name);
        if (table.kind == "globals") {
            for (const std::string& name : table.members)
                EXPECT_TRUE(eval<bool>("type(rawget(_G, '" + name + "')) == 'function'")) << name;
            continue;
        }
        ASSERT_TRUE(eval<bool>("type(rawget(_G, '" + table.name + "')) == 'table'")) << table.name << " is not declared";
        std::set<std::string> expected(table.members.begin(), table.members.end());
        expected.insert(table.statics.begin(), table.statics.end());
        expectNames(table.name, expected, ownFunctions(table.name));
    }
}

TEST_F(ClientLuaApiTest, EveryClassLeadsToItsBaseAndHasAMetatableOfItsName)
{
    for (const ApiTable& table : readNamesFile()) {
        if (table.kind != "class")
            continue;
        SCOPED_TRACE(table.name);
        EXPECT_TRUE(eval<bool>("rawequal(getmetatable(" + table.name + ").__index, " + table.base + ")"));
        EXPECT_TRUE(eval<bool>("rawequal(getmetatable(" + table.name + "_fieldmethods).__index, " + table.base + "_fieldmethods)"));
        EXPECT_TRUE(eval<bool>("type(" + table.name + "_mt) == 'table'"));
    }
    // Every class reaches LuaObject's functions through its chain.
    EXPECT_TRUE(eval<bool>("rawequal(LocalPlayer.getClassName, LuaObject.getClassName)"));
    EXPECT_TRUE(eval<bool>("rawequal(UIMapAnchorLayout.getClassName, LuaObject.getClassName)"));
}

TEST_F(ClientLuaApiTest, TheCreatureClassesCreateThroughCreature)
{
    for (const char* klass : { "Player", "Npc", "Monster", "LocalPlayer" }) {
        SCOPED_TRACE(klass);
        EXPECT_TRUE(eval<bool>(std::string("rawget(") + klass + ", 'create') == nil"));
        EXPECT_TRUE(eval<bool>(std::string("rawequal(") + klass + ".create, Creature.create)"));
        EXPECT_EQ(eval<std::string>(std::string(klass) + ".create():getClassName()"), "Creature");
    }
    EXPECT_TRUE(eval<bool>("rawequal(LootItem.createKsb, Item.createKsb)"));
}

// Each create makes a new object of its own class whatever it is given; a dot and a colon call
// alike, since the class table passed first is dropped.
TEST_F(ClientLuaApiTest, EveryCreateMakesANewObjectOfItsClass)
{
    const struct {
        const char* klass;
        const char* create;
        const char* made;
    } cases[] = {
        { "ProtocolGame", "ProtocolGame.create", "ProtocolGame" },
        { "ProtocolLogin", "ProtocolLogin.create", "ProtocolLogin" },
        { "House", "House.create", "House" },
        { "Spawn", "Spawn.create", "Spawn" },
        { "Town", "Town.create", "Town" },
        { "CreatureType", "CreatureType.create", "CreatureType" },
        { "Creature", "Creature.create", "Creature" },
        { "ThingType", "ThingType.create", "ThingType" },
        { "Effect", "Effect.create", "Effect" },
        { "Missile", "Missile.create", "Missile" },
        { "StaticText", "StaticText.create", "StaticText" },
        { "AnimatedText", "AnimatedText.create", "AnimatedText" },
        { "UIItem", "UIItem.create", "UIItem" },
        { "UISprite", "UISprite.create", "UISprite" },
        { "UIEffect", "UIEffect.create", "UIEffect" },
        { "UICreature", "UICreature.create", "UICreature" },
        { "UIMap", "UIMap.create", "UIMap" },
        { "UIMinimap", "UIMinimap.create", "UIMinimap" },
        { "UIProgressRect", "UIProgressRect.create", "UIProgressRect" },
    };
    for (const auto& c : cases) {
        for (const char* arguments : { "()", "(1, 'two', {})", "(nil)" }) {
            const std::string call = std::string(c.create) + arguments;
            SCOPED_TRACE(call);
            // Widgets are destroyed when done with, as the UI does: the minimap's anchor layout
            // holds its widget until then.
            EXPECT_EQ(eval<std::string>("(function() local a, b = " + call + ", " + call
                          + " if rawequal(a, b) or a == b then return 'the same object twice' end"
                            " local names = a:getClassName() .. ' ' .. b:getClassName()"
                            " if a.destroy then a:destroy() b:destroy() end return names end)()"),
                std::string(c.made) + " " + c.made);
        }
        EXPECT_EQ(eval<std::string>("(function() local made = " + std::string(c.klass)
                      + ":create() local name = made:getClassName() if made.destroy then made:destroy() end return name end)()"),
            c.made);
    }
    run("collectgarbage() collectgarbage()");
}

// What a create makes is held by the Lua value alone, besides a holder its constructor gave it:
// the minimap's anchor layout holds its widget until the widget is destroyed.
TEST_F(ClientLuaApiTest, TheValueACreateReturnsHoldsTheOnlyReference)
{
    const struct {
        const char* create;
        int constructorHolders;
    } cases[] = {
        { "ProtocolGame.create()", 0 },
        { "ProtocolLogin.create()", 0 },
        { "House.create()", 0 },
        { "Spawn.create()", 0 },
        { "Town.create()", 0 },
        { "CreatureType.create()", 0 },
        { "Creature.create()", 0 },
        { "ThingType.create()", 0 },
        { "Item.create(100)", 0 },
        { "Item.createKsb(0)", 0 },
        { "LootItem.create(100)", 0 },
        { "Effect.create()", 0 },
        { "Missile.create()", 0 },
        { "StaticText.create()", 0 },
        { "AnimatedText.create()", 0 },
        { "UIItem.create()", 0 },
        { "UISprite.create()", 0 },
        { "UIEffect.create()", 0 },
        { "UICreature.create()", 0 },
        { "UIMap.create()", 0 },
        { "UIMinimap.create()", 1 },
        { "UIProgressRect.create()", 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.create);
        run(std::string("made = ") + c.create);
        g_lua.getGlobal("made");
        const LuaObjectPtr object = g_lua.popObject();
        ASSERT_TRUE(object);
        EXPECT_EQ(object->ref_count(), 2 + c.constructorHolders) << "the Lua value's and this test's";
        run("if made.destroy then made:destroy() end made = nil collectgarbage() collectgarbage()");
        EXPECT_EQ(object->ref_count(), 1) << "this test's alone";
    }
}

TEST_F(ClientLuaApiTest, TheItemCreatesTakeTheirIdAndDropTheRest)
{
    expectResults({
        { "Item.create(100):getClassName()", "Item" },
        { "Item.create(100, 'extra'):getId()", "100" },
        { "rawequal(Item.create(100), Item.create(100))", "false" },
        { "LootItem.create(101):getClassName()", "LootItem" },
        { "LootItem.create(101):getId()", "101" },
        // No item file is loaded: every item-file id gives server id 0.
        { "Item.createKsb(0):getClassName()", "Item" },
        { "Item.createKsb(0):getServerId()", "0" },
        { "Item.createKsb(40000):getServerId()", "0" },
    });
    // With a colon the class table stands where the id goes, and fails the integer rule.
    EXPECT_NE(failure("Item:create(100)").find("attempt to cast a 'table' lua value to 'int'"), std::string::npos);
}

TEST_F(ClientLuaApiTest, TheAnglesAndDirectionsBetweenSquares)
{
    expectResults({
        // Degrees with y growing southwards; 0 for the same square whatever the floors.
        { "Position.getAngle({x = 10, y = 10, z = 7}, {x = 11, y = 10, z = 7})", "0" },
        { "Position.getAngle({x = 10, y = 10, z = 7}, {x = 10, y = 11, z = 7})", "90" },
        { "Position.getAngle({x = 10, y = 10, z = 7}, {x = 10, y = 9, z = 7})", "-90" },
        { "Position.getAngle({x = 10, y = 10, z = 7}, {x = 9, y = 10, z = 7})", "180" },
        { "Position.getAngle({x = 10, y = 10, z = 7}, {x = 11, y = 11, z = 7})", "45" },
        { "Position.getAngle({x = 10, y = 10, z = 7}, {x = 10, y = 10, z = 3})", "0" },
        // Radians with y growing northwards, brought into [0, 2 pi); -1 for the same square.
        { "getAngleFromPos({x = 10, y = 10, z = 7}, {x = 10, y = 10, z = 7})", "-1" },
        { "getAngleFromPos({x = 10, y = 10, z = 7}, {x = 11, y = 10, z = 7})", "0" },
        { "math.floor(getAngleFromPos({x = 10, y = 10, z = 7}, {x = 10, y = 9, z = 7}) * 1000)", "1570" },
        { "math.floor(getAngleFromPos({x = 10, y = 10, z = 7}, {x = 10, y = 11, z = 7}) * 1000)", "4712" },
        { "getDirectionFromPos({x = 10, y = 10, z = 7}, {x = 10, y = 10, z = 7})", "1" },
        { "getDirectionFromPos({x = 10, y = 10, z = 7}, {x = 10, y = 9, z = 7})", "0" },
        { "getDirectionFromPos({x = 10, y = 10, z = 7}, {x = 10, y = 11, z = 7})", "2" },
        { "getDirectionFromPos({x = 10, y = 10, z = 7}, {x = 9, y = 9, z = 7})", "7" },
        // The palette colour of an index, as its table.
        { "(function() local c = getOufitColor(0) return c.r .. ' ' .. c.g .. ' ' .. c.b .. ' ' .. c.a end)()", "255 255 255 255" },
    });
    const std::string error = failure("Position.getAngle(nil, {x = 1, y = 1, z = 7})");
    EXPECT_NE(error.find("attempt to cast a 'nil' lua value to 'Position'"), std::string::npos) << error;
}

TEST_F(ClientLuaApiTest, ThePaletteColourOfEveryIndexIsTheOutfitsOwn)
{
    for (int index : { 0, 1, 57, 132, 133, -1 }) {
        SCOPED_TRACE(index);
        const Color color = Outfit::getColor(index);
        EXPECT_EQ(eval<Color>("getOufitColor(" + std::to_string(index) + ")"), color);
    }
}

// The receiver rules on the client's classes: the object's own class and its derived classes
// serve, an object of an unrelated class or nil is the nil-object error, and what is no object
// at all fails the object's conversion.
TEST_F(ClientLuaApiTest, AMethodServesReceiversOfItsClassAndTheDerivedOnes)
{
    const stdext::shared_object_ptr<LocalPlayer> player(new LocalPlayer);
    g_lua.pushLuaObject(player);
    g_lua.setGlobal("player");
    run("item = Item.create(100) loot = LootItem.create(102) creature = Creature.create()");

    expectResults({
        { "player:getClassName()", "LocalPlayer" },
        { "rawequal(getmetatable(player), LocalPlayer_mt)", "true" },
        { "rawequal(getmetatable(loot), LootItem_mt)", "true" },
        { "rawequal(getmetatable(creature), Creature_mt)", "true" },
        // A class declared without bindings still gives its objects a metatable of their own.
        { "(function() local m = UIMinimap.create() local layout = m:getLayout() m:destroy() "
          "return layout:getClassName() .. ' ' .. tostring(rawequal(getmetatable(layout), UIMapAnchorLayout_mt)) end)()",
            "UIMapAnchorLayout true" },
        // Bound on Creature and Thing, found two and three class levels up.
        { "type(player:getName())", "string" },
        { "player:isLocalPlayer()", "true" },
        { "player:isCreature()", "true" },
        // A virtual member answers for the object's own class.
        { "Thing.isItem(item)", "true" },
        { "Thing.isItem(player)", "false" },
        { "Thing.getId(loot)", "102" },
        { "Item.getId(loot)", "102" },
    });

    const char* const nilObject = "failed to call a member function because the passed object is nil";
    expectFailures({
        { "Creature.getName(item)", nilObject },
        { "Item.getCount(creature)", nilObject },
        { "LocalPlayer.getName(item)", nilObject },
        { "Thing.getId(nil)", nilObject },
        { "Thing.getId()", nilObject },
        // A dot where a colon belongs.
        { "creature.getName()", nilObject },
        { "Creature.getName({})", "attempt to cast a 'table' lua value to 'stdext::shared_object_ptr<Creature>'" },
        { "Creature.getName(5)", "attempt to cast a 'number' lua value to 'stdext::shared_object_ptr<Creature>'" },
        { "Thing.getId('thing')", "attempt to cast a 'string' lua value to 'stdext::shared_object_ptr<Thing>'" },
        { "Thing.getId(io.stdout)", "attempt to cast a 'userdata' lua value to 'stdext::shared_object_ptr<Thing>'" },
    });
    run("player = nil item = nil loot = nil creature = nil");
}

// Objects of the creature kinds declared without bindings of their own find their class's
// metatable and every method of Creature through it.
TEST_F(ClientLuaApiTest, TheCreatureKindsGetTheirOwnMetatables)
{
    const struct {
        const char* klass;
        LuaObjectPtr object;
        const char* kindTest;
    } kinds[] = {
        { "Player", LuaObjectPtr(new Player), "isPlayer" },
        { "Npc", LuaObjectPtr(new Npc), "isNpc" },
        { "Monster", LuaObjectPtr(new Monster), "isMonster" },
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.klass);
        g_lua.pushLuaObject(kind.object);
        g_lua.setGlobal("kind");
        expectResults({
            { "kind:getClassName()", kind.klass },
            { std::string("rawequal(getmetatable(kind), ") + kind.klass + "_mt)", "true" },
            { std::string("kind:") + kind.kindTest + "()", "true" },
            { "type(kind:getName())", "string" },
        });
    }
    run("kind = nil");
}

// The frame of every binding: surplus values dropped from the end, missing ones nil, the receiver
// converted last, and as many results as the target gives.
TEST_F(ClientLuaApiTest, TheFrameFitsTheValuesToTheTargetsParameters)
{
    const stdext::shared_object_ptr<LocalPlayer> player(new LocalPlayer);
    g_lua.pushLuaObject(player);
    g_lua.setGlobal("player");
    g_lua.exposeGlobalFunction("nine", [](int a, int b, int c, int d, int e, int f, int g, int h, const std::string& i) {
        return std::to_string(a) + std::to_string(b) + std::to_string(c) + std::to_string(d) + std::to_string(e) + std::to_string(f)
            + std::to_string(g) + std::to_string(h) + "[" + i + "]";
    });
    run("item = Item.create(100) creature = Creature.create() tile = g_map.createTile({x = 100, y = 100, z = 7}) "
        "many = {} for i = 1, 30 do many[i] = i end");

    expectResults({
        { "nine(1, 2, 3, 4, 5, 6, 7, 8, 'x')", "12345678[x]" },
        { "nine(1, 2, 3, 4, 5, 6, 7, 8, 'x', {}, print)", "12345678[x]" },
        { "nine(1, 2)", "12000000[]" },
        // More than a frame's twenty slots: the surplus goes one value at a time.
        { "Thing.getId(item, unpack(many))", "100" },
        { "select('#', tile:clean())", "0" },
        { "select('#', tile:getTopCreature())", "1" },
        { "select('#', g_map.getTile({x = 1, y = 1, z = 1}))", "1" },
        // A base's member stored on a derived table serves every receiver of the base.
        { "Item.isStackable(creature) == creature:isStackable()", "true" },
        { "type(LocalPlayer.getHealth(creature))", "number" },
        { "creature.getHealth", "nil" },
        // The nearest registration along the chain wins.
        { "rawequal(player.getLevel, LocalPlayer.getLevel)", "true" },
        { "rawequal(creature.getLevel, Creature.getLevel)", "true" },
        // The framework's widget methods on a game widget.
        { "(function() local map = UIMap.create() map:setId('view') return map:getId() end)()", "view" },
        // A singleton binding without an object: the turn of the one session, offline a no-op.
        { "select('#', g_game.turn(2, 'surplus'))", "0" },
        { "g_game.walk()", "false" },
    });

    const char* const nilObject = "failed to call a member function because the passed object is nil";
    expectFailures({
        { "Item.getId(creature)", nilObject },
        { "Thing.getId(tile)", nilObject },
        { "Creature.setDirection()", nilObject },
        // The receiver missing: the direction stands in its place.
        { "Creature.setDirection(2)", "attempt to cast a 'number' lua value to 'stdext::shared_object_ptr<Creature>'" },
        // The last argument is converted first: its failure is told, not the nil receiver.
        { "Creature.setDirection(nil, {})", "attempt to cast a 'table' lua value to 'Kzn::Direction'" },
        // A singleton called with a colon takes its table for the first argument.
        { "g_game:turn(2)", "attempt to cast a 'table' lua value to 'Kzn::Direction'" },
    });
    run("player = nil item = nil creature = nil tile = nil g_map.clean()");
}

TEST_F(ClientLuaApiTest, ANameRegisteredTwiceOnAClassKeepsTheLater)
{
    // The registrar's own second registrations go first.
    run("collectgarbage() collectgarbage()");
    const int functions = g_lua.getTotalFunctionRefs();
    g_lua.exposeClassMethod<Item>("probe", &Thing::getId);
    EXPECT_EQ(eval<int>("Item.create(100):probe()"), 100);
    g_lua.exposeClassMethod<Item>("probe", &Item::getCount);
    EXPECT_EQ(eval<int>("Item.create(100):probe()"), Item::create(100)->getCount());
    // The earlier callable goes with the next collection.
    run("collectgarbage() collectgarbage()");
    EXPECT_EQ(g_lua.getTotalFunctionRefs(), functions + 1);
}

TEST_F(ClientLuaApiTest, FindPathGivesTheStepsAndTheOutcome)
{
    EXPECT_EQ(eval<int>("select('#', g_map.findPath({x = 100, y = 100, z = 7}, {x = 100, y = 100, z = 7}, 100, 0))"), 2);
    EXPECT_EQ(eval<std::string>("(function() local steps, result = g_map.findPath({x = 100, y = 100, z = 7}, "
                                "{x = 100, y = 100, z = 7}, 100, 0) return type(steps) .. ' ' .. #steps .. ' ' .. result end)()"),
        "table 0 " + std::to_string(Kzn::PathFindResultSamePosition));
}

TEST_F(ClientLuaApiTest, NoCallableOrObjectIsLeftOnceTheStateCloses)
{
    run("made = { Creature.create(), Item.create(100), UIMap.create(), ProtocolGame.create(), House.create() }");
    run("made = nil");
    g_lua.clearStack();
    g_lua.terminate();
    EXPECT_EQ(g_lua.getTotalFunctionRefs(), 0);
    EXPECT_EQ(g_lua.getTotalObjectRefs(), 0);
    // The fixture closes a state of its own again.
    g_lua.init();
    registerFrameworkBindings();
    registerClientLuaApi();
}

} // namespace
