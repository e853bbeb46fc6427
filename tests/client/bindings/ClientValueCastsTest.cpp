/*
 * Checks how the client's value types cross between C++ and Lua in both directions, first through
 * toLua and fromLua directly, then as arguments and results of bound functions. A value going out
 * is pushed by `pushed`, kept in the Lua global `value` and compared as the text `dump` makes of
 * it. A value coming in is evaluated from a Lua expression by `read` and handed to fromLua, which
 * reports whether it fits. The keys of an outfit depend on two feature switches of the global
 * g_game, so the fixture saves them before each test and restores them afterwards.
 */
#include "client/bindings/ClientValueCasts.h"

#include "framework/luaengine/luabinder/luabinder.h"

#include "client/things/ThingType.h"
#include "client/things/ThingTypeManager.h"
#include "client/objects/Container.h"
#include "client/objects/Creature.h"
#include "client/objects/Item.h"
#include "client/objects/Outfit.h"
#include "client/objects/Position.h"
#include "client/objects/luavaluecasts_client.h"
#include "client/map/House.h"
#include "client/protocol/ReplayTimelineEvent.h"
#include "client/session/Game.h"

#include "ClientLuaCases.h"
#include "support/VfsFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

// These two switches decide whether an outfit's `addons` and `mount` keys cross at all, in either
// direction.
constexpr Kzn::GameFeature kAddons = Kzn::GamePlayerAddons;
constexpr Kzn::GameFeature kMounts = Kzn::GamePlayerMounts;

// The values cross on a real Lua state; `dump` writes a pushed value with its keys sorted, so a
// key too many or too few shows in the text.
class ClientValueCastsTest : public embr::test::ClientLuaCases {
protected:
    // The base comes first because it opens the Lua state that `run` needs to define `dump`.
    void SetUp() override
    {
        ClientLuaCases::SetUp();
        // Items take their null type from the thing types, as after the client's start-up.
        // Creatures load their textures from the virtual file system.
        embr::test::openVfs();
        g_things.init();
        // g_game is global and outlives the test, so the switches found here are kept for TearDown
        // to put back.
        m_addons = g_game.getFeature(kAddons);
        m_mounts = g_game.getFeature(kMounts);
        // Nested tables are written recursively, and keys are compared by their text, since
        // numbers and strings can't be ordered against each other in Lua. As text, 3000000000
        // sorts before 7. Strings get no quotes, so the text '5' and the number 5 look the same in
        // a dump.
        run(R"(
            function dump(v)
              if type(v) ~= 'table' then return tostring(v) end
              local keys = {}
              for k in pairs(v) do keys[#keys + 1] = k end
              table.sort(keys, function(a, b) return tostring(a) < tostring(b) end)
              local parts = {}
              for _, k in ipairs(keys) do parts[#parts + 1] = tostring(k) .. '=' .. dump(v[k]) end
              return '{' .. table.concat(parts, ',') .. '}'
            end)");
    }

    void TearDown() override
    {
        g_game.setFeature(kAddons, m_addons);
        g_game.setFeature(kMounts, m_mounts);
        // Dropping the global leaves the last pushed value unreferenced, so the collection in the
        // base's TearDown can take it.
        run("value = nil");
        ClientLuaCases::TearDown();
        // The thing types end only after the base has collected what the scripts dropped, items
        // and creatures among them.
        g_things.terminate();
        embr::test::closeVfs();
    }

    // Sets both switches every time, so a table row never inherits one from the row before it.
    void setFeatures(bool addons, bool mounts)
    {
        g_game.setFeature(kAddons, addons);
        g_game.setFeature(kMounts, mounts);
    }

    // Pushes through the conversion, which must push exactly one value, and keeps it as `value`.
    std::string pushed(const std::function<int()>& push)
    {
        // The count a conversion returns and the real growth of the stack are checked separately:
        // one that reports 1 but pushes 2 passes the first check and fails the second. A pushed
        // nil counts as one value too and dumps as "nil".
        const int top = g_lua.getTop();
        EXPECT_EQ(push(), 1);
        EXPECT_EQ(g_lua.getTop(), top + 1);
        g_lua.setGlobal("value");
        return eval<std::string>("dump(value)");
    }

    // The table that a chunk's expression gives, read by fromLua; the value stays on the stack
    // as the reader found it.
    template <class T> bool read(const std::string& expression, T& value)
    {
        g_lua.evalExpression(expression);
        const int top = g_lua.getTop();
        // The index is relative to the top, so the value must still be the topmost one here; it is
        // popped only after the stack height has been compared.
        const bool fits = fromLua(-1, value);
        EXPECT_EQ(g_lua.getTop(), top) << "the reader left the stack as it found it";
        g_lua.pop();
        return fits;
    }

private:
    bool m_addons = false;
    bool m_mounts = false;
};

// Head, body, legs and feet hold different numbers, so two swapped colours would show in the dump.
// The id comes out under the key `type`, the auxiliary id under `auxType`, and the creature
// category as 1.
Outfit sampleOutfit()
{
    Outfit outfit;
    outfit.setId(130);
    outfit.setAuxId(3031);
    outfit.setCategory(Kzn::ThingCategoryCreature);
    outfit.setHead(1);
    outfit.setBody(2);
    outfit.setLegs(3);
    outfit.setFeet(4);
    outfit.setAddons(3);
    outfit.setMount(368);
    return outfit;
}

TEST_F(ClientValueCastsTest, PositionsPushTheirThreeFieldsAndTheInvalidOneAsNil)
{
    // The last two rows each differ from 65535, 65535, 255 in a single coordinate and must still
    // push a table. The second row holds a negative number and the largest signed 32-bit one,
    // which must keep its sign and all its digits.
    const struct {
        Position position;
        const char* expected;
    } cases[] = {
        { Position(100, 200, 7), "{x=100,y=200,z=7}" },
        { Position(-5, 2147483647, 255), "{x=-5,y=2147483647,z=255}" },
        { Position(), "nil" },
        // Only all three at once make the invalid position.
        { Position(65535, 65535, 7), "{x=65535,y=65535,z=7}" },
        { Position(65535, 100, 255), "{x=65535,y=100,z=255}" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(pushed([&] { return toLua(c.position); }), c.expected);
    }
}

TEST_F(ClientValueCastsTest, RecordsPushExactlyTheirKeys)
{
    MarketData market;
    market.name = "bread";
    market.category = -2;
    market.requiredLevel = 65535;
    market.restrictVocation = 4;
    market.showAs = 3000;
    market.tradeAs = 3001;
    // The values follow the order of the fields: day, week, month, each with its remainder, then
    // the skull time. The dump sorts by key name, so the month's 5 and 6 stand before the week's 3
    // and 4.
    Game::UnjustifiedPoints points { 1, 2, 3, 4, 5, 6, 255 };
    // Two of the pushed keys are derived: horizontal is left + right + 1 = 12 + 13 + 1 = 26, and
    // vertical is top + bottom + 1 = 10 + 11 + 1 = 22, the extra one being the centre square. With
    // four different sides, a mixed-up pair would change the sums.
    AwareRange range;
    range.top = 10;
    range.right = 13;
    range.bottom = 11;
    range.left = 12;
    // Each row carries a function instead of a value because the records are of different types,
    // and toLua is chosen by type at compile time.
    const struct {
        const char* name;
        std::function<int()> push;
        const char* expected;
    } cases[] = {
        { "light",
            [] {
                // The intensity comes first in the initializer, the colour second.
                return toLua(Light { 3, 215 });
            },
            "{color=215,intensity=3}" },
        { "market data", [&] { return toLua(market); },
            "{category=-2,name=bread,requiredLevel=65535,restrictVocation=4,showAs=3000,tradeAs=3001}" },
        { "no market data", [] { return toLua(MarketData()); },
            "{category=0,name=,requiredLevel=0,restrictVocation=0,showAs=0,tradeAs=0}" },
        { "aware range", [&] { return toLua(range); }, "{bottom=11,horizontal=26,left=12,right=13,top=10,vertical=22}" },
        { "unjustified points", [&] { return toLua(points); },
            "{killsDay=1,killsDayRemaining=2,killsMonth=5,killsMonthRemaining=6,killsWeek=3,killsWeekRemaining=4,skullTime=255}" },
        // The recording's time is unsigned: above 2^31 it stays positive.
        { "recorded event",
            [] {
                // Bytes are pushed as unsigned numbers in a list that starts at 1, so 0xff must
                // give 255, not -1.
                return toLua(ReplayTimelineEvent { true, 3000000000u, { 0x00, 0xff } });
            },
            "{bytes={1=0,2=255},input=true,time=3000000000}" },
        { "recorded event without bytes",
            [] {
                // No bytes still gives an empty table under `bytes`; a nil there would make the
                // key vanish from the dump.
                return toLua(ReplayTimelineEvent { false, 7, {} });
            },
            "{bytes={},input=false,time=7}" },
        { "VIP entry",
            [] {
                // This record is pushed as a list, so scripts depend on the order of its fields: a
                // field put in between would shift the indices after it.
                return toLua(Game::Vip { "Ann", 4000000000u, "friend", -1, true });
            },
            "{1=Ann,2=4000000000,3=friend,4=-1,5=true}" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pushed(c.push), c.expected);
    }
    // The name keeps every byte, a zero among them.
    market.name = std::string("ab\0cd", 5);
    // The returned text is not needed; the call is made to refill `value`. A conversion that
    // stopped at the zero byte would give the 2 bytes "ab" instead of all 5.
    pushed([&] { return toLua(market); });
    EXPECT_EQ(eval<std::string>("value.name"), market.name);
}

TEST_F(ClientValueCastsTest, AnOutfitPushesTheFeatureKeysOnlyWhileTheirFeaturesAreOn)
{
    const struct {
        bool addons, mounts;
        const char* expected;
    } cases[] = {
        { false, false, "{auxType=3031,body=2,category=1,feet=4,head=1,legs=3,type=130}" },
        { true, false, "{addons=3,auxType=3031,body=2,category=1,feet=4,head=1,legs=3,type=130}" },
        { false, true, "{auxType=3031,body=2,category=1,feet=4,head=1,legs=3,mount=368,type=130}" },
        { true, true, "{addons=3,auxType=3031,body=2,category=1,feet=4,head=1,legs=3,mount=368,type=130}" },
    };
    // The same outfit, with addons 3 and mount 368, serves all four rows, so only the switches can
    // make a key appear or disappear.
    const Outfit outfit = sampleOutfit();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        // The switches must be set before the push, because the conversion consults them while it
        // builds the table.
        setFeatures(c.addons, c.mounts);
        EXPECT_EQ(pushed([&] { return toLua(outfit); }), c.expected);
    }
}

TEST_F(ClientValueCastsTest, APositionReadsItsFieldsAsIntegersWithTheFloorCutTo8Bits)
{
    // Fractions are cut toward zero, so -3.7 gives -3, and the floor keeps its low 8 bits: 300 -
    // 256 = 44. Numeric text is converted, while missing keys and values that are no numbers give
    // 0. An empty table therefore reads as 0, 0, 0, not as the invalid position.
    const struct {
        const char* table;
        int x, y, z;
    } cases[] = {
        { "{x = 100, y = 200, z = 7}", 100, 200, 7 },
        { "{x = 100.9, y = -3.7, z = 300}", 100, -3, 44 },
        { "{x = '12'}", 12, 0, 0 },
        { "{x = true, y = {}, z = 'floor'}", 0, 0, 0 },
        { "{}", 0, 0, 0 },
        { "{x = 65535, y = 65535, z = 255}", 65535, 65535, 255 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        Position position;
        ASSERT_TRUE(read(c.table, position));
        EXPECT_EQ(position.x, c.x);
        EXPECT_EQ(position.y, c.y);
        EXPECT_EQ(position.z, c.z);
    }
    for (const char* notATable : { "nil", "5", "'1 2 3'" }) {
        SCOPED_TRACE(notATable);
        // The position starts with values other than 0, so a reader that cleared it before
        // refusing the value would be noticed.
        Position position(1, 2, 3);
        EXPECT_FALSE(read(notATable, position));
        EXPECT_EQ(position, Position(1, 2, 3));
    }
}

TEST_F(ClientValueCastsTest, AnOutfitReadsTheFeatureKeysOnlyWhileTheirFeaturesAreOn)
{
    // Category 260 is cut to 260 - 256 = 4, the invalid one, and so reads as 1, like a plain 4. A
    // head of 200 is kept as the index even though it lies past the palette.
    const struct {
        const char* table;
        bool addonsOn, mountsOn;
        int type, aux, category, addons, head, body, legs, feet, mount;
    } cases[] = {
        { "{type = 130, auxType = 5, category = 2, addons = 3, head = 1, body = 2, legs = 3, feet = 4, mount = 9}", true, true, 130, 5, 2,
            3, 1, 2, 3, 4, 9 },
        // A key of a feature that is off is not read: the value read into stays.
        { "{type = 130, addons = 3, mount = 9}", false, false, 130, 0, 0, 77, 0, 0, 0, 0, 66 },
        { "{type = 130, addons = 3, mount = 9}", true, false, 130, 0, 0, 3, 0, 0, 0, 0, 66 },
        // The invalid category reads as a creature, also after the cut to 8 bits.
        { "{category = 4}", false, false, 0, 0, 1, 77, 0, 0, 0, 0, 66 },
        { "{category = 260}", false, false, 0, 0, 1, 77, 0, 0, 0, 0, 66 },
        { "{category = 0}", false, false, 0, 0, 0, 77, 0, 0, 0, 0, 66 },
        // Missing keys read as 0 (a missing category is an item's), numeric text as its number, fractions cut toward zero.
        { "{type = '140', head = 9.9, feet = -1.5}", false, false, 140, 0, 0, 77, 9, 0, 0, -1, 66 },
        { "{head = 200}", false, false, 0, 0, 0, 77, 200, 0, 0, 0, 66 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        setFeatures(c.addonsOn, c.mountsOn);
        Outfit outfit;
        // No row's table holds 77 or 66, so finding them afterwards proves that the key was left
        // unread rather than read as some other value.
        outfit.setAddons(77);
        outfit.setMount(66);
        ASSERT_TRUE(read(c.table, outfit));
        EXPECT_EQ(outfit.getId(), c.type);
        EXPECT_EQ(outfit.getAuxId(), c.aux);
        EXPECT_EQ(outfit.getCategory(), c.category);
        EXPECT_EQ(outfit.getAddons(), c.addons);
        EXPECT_EQ(outfit.getHead(), c.head);
        EXPECT_EQ(outfit.getBody(), c.body);
        EXPECT_EQ(outfit.getLegs(), c.legs);
        EXPECT_EQ(outfit.getFeet(), c.feet);
        EXPECT_EQ(outfit.getMount(), c.mount);
        // Each colour follows its index; an index past the palette has the colour of index 0.
        EXPECT_EQ(outfit.getHeadColor(), Outfit::getColor(c.head));
        EXPECT_EQ(outfit.getFeetColor(), Outfit::getColor(c.feet));
    }
    EXPECT_EQ(Outfit::getColor(200), Outfit::getColor(0));
    // A value that is no table is refused and must leave the filled outfit as it was, here checked
    // by its id.
    Outfit outfit = sampleOutfit();
    EXPECT_FALSE(read("'outfit'", outfit));
    EXPECT_EQ(outfit.getId(), 130);
}

// The argument rules of the client's types, through bound functions of each signature.
TEST_F(ClientValueCastsTest, ArgumentsOfTheClientsTypesConvertOrFailWithTheTypeName)
{
    // The enumerations are returned as int so that `tostring` shows the number that arrived.
    g_lua.exposeGlobalFunction("frameGroup", [](Kzn::FrameGroupType type) { return static_cast<int>(type); });
    g_lua.exposeGlobalFunction("thingAttr", [](Kzn::ThingAttr attr) { return static_cast<int>(attr); });
    g_lua.exposeGlobalFunction("direction", [](Kzn::Direction direction) { return static_cast<int>(direction); });
    g_lua.exposeGlobalFunction("half", [](double value) { return value / 2; });
    g_lua.exposeGlobalFunction("positionSum", [](const Position& p) { return p.x + p.y + p.z; });
    g_lua.exposeGlobalFunction("outfitType", [](const Outfit& outfit) { return outfit.getId(); });
    g_lua.exposeGlobalFunction("steps", [](const std::vector<Kzn::Direction>& steps) {
        std::string text;
        for (Kzn::Direction step : steps)
            text += std::to_string(static_cast<int>(step));
        return text;
    });
    // The set iterates in ascending order, whatever the table's order: 65537 - 65536 = 1 merges
    // with the plain 1, the two 7s merge, 'a' is skipped, and the text is "1;7;".
    g_lua.exposeGlobalFunction("ids", [](const std::set<uint16_t>& ids) {
        std::string text;
        for (uint16_t id : ids)
            text += std::to_string(id) + ";";
        return text;
    });
    // The brackets make an empty name visible. It sorts first, so 'b', 5, true, 'b' gives
    // "[][5][b]".
    g_lua.exposeGlobalFunction("names", [](const std::set<std::string>& names) {
        std::string text;
        for (const std::string& name : names)
            text += "[" + name + "]";
        return text;
    });
    g_lua.exposeGlobalFunction("isItem", [](const ItemPtr& item) { return static_cast<bool>(item); });
    g_lua.exposeGlobalFunction("isHouse", [](const HousePtr& house) { return static_cast<bool>(house); });

    // For positionSum, 1.9 is cut to 1 and floor 259 to 259 - 256 = 3, so the sum is 1 + 2 + 3 =
    // 6. In `steps`, 2.7 counts as a number and is cut to 2, while 'x' and true drop out, which
    // leaves "132".
    expectResults({
        // The 8-bit enumerations keep the low 8 bits; nil is 0.
        { "frameGroup(300)", "44" },
        { "frameGroup('1')", "1" },
        { "frameGroup()", "0" },
        { "thingAttr(257)", "1" },
        { "thingAttr(-1)", "255" },
        { "direction(7)", "7" },
        { "half(3)", "1.5" },
        { "half('5')", "2.5" },
        { "half(nil)", "0" },
        { "positionSum({x = 1.9, y = 2, z = 259})", "6" },
        { "outfitType({type = 77})", "77" },
        { "outfitType({})", "0" },
        // Values that are no integers are skipped; the list keeps the table's order.
        { "steps({1, 'x', 3, true, 2.7})", "132" },
        { "steps({})", "" },
        // Low 16 bits, equal ones collapse.
        { "ids({7, 65537, 1, 'a', 7})", "1;7;" },
        // Numbers give their text, other values the empty text.
        { "names({'b', 5, true, 'b'})", "[][5][b]" },
        // An object of another class arrives as null.
        { "isItem(Item.create(100))", "true" },
        { "isItem(Creature.create())", "false" },
        { "isItem(nil)", "false" },
        { "isHouse(House.create())", "true" },
    });

    // The messages are matched as parts of the error text. Those for vectors and sets stop inside
    // the type name, because the rest of a standard container's name depends on the compiler and
    // library. A number or a plain table given for an object is an error, unlike an object of
    // another class.
    expectFailures({
        { "frameGroup(true)", "attempt to cast a 'boolean' lua value to 'Kzn::FrameGroupType'" },
        { "thingAttr({})", "attempt to cast a 'table' lua value to 'Kzn::ThingAttr'" },
        { "direction('north')", "attempt to cast a 'string' lua value to 'Kzn::Direction'" },
        { "half({})", "attempt to cast a 'table' lua value to 'double'" },
        // No nil-to-invalid rule on the way in.
        { "positionSum(nil)", "attempt to cast a 'nil' lua value to 'Position'" },
        { "positionSum(5)", "attempt to cast a 'number' lua value to 'Position'" },
        { "outfitType('x')", "attempt to cast a 'string' lua value to 'Outfit'" },
        { "steps(nil)", "attempt to cast a 'nil' lua value to 'std::vector<Kzn::Direction" },
        { "ids(3)", "attempt to cast a 'number' lua value to 'std::set<unsigned short" },
        { "names('a')", "attempt to cast a 'string' lua value to 'std::set<std::" },
        { "isHouse(5)", "attempt to cast a 'number' lua value to 'stdext::shared_object_ptr<House>'" },
        { "isItem({})", "attempt to cast a 'table' lua value to 'stdext::shared_object_ptr<Item>'" },
    });
}

// The results of the client's types, through bound functions returning them.
TEST_F(ClientValueCastsTest, ResultsOfTheClientsTypesPushTheirTables)
{
    // Some functions below capture these locals by reference, so they may be called only while
    // this test's body runs.
    const ItemPtr first = Item::create(100);
    const ItemPtr second = Item::create(101);
    const auto container = stdext::make_shared_object<Container>(3, 8, "bag", first, false, true, false, 8, 0);
    // This is 2^31 + 1; taken as a signed 32-bit number it would arrive as -2147483647.
    g_lua.exposeGlobalFunction("bigId", [] { return uint32_t { 2147483649u }; });
    // The null in the middle becomes nil at index 2 and the third item keeps index 3, so the
    // indices still match the vector.
    g_lua.exposeGlobalFunction("withHole", [&] { return std::vector<ItemPtr> { first, nullptr, second }; });
    g_lua.exposeGlobalFunction("path", [] {
        // A tuple comes back as separate results, not as one table: the list of directions first,
        // then the result code, which is 0 here.
        return std::tuple<std::vector<Kzn::Direction>, Kzn::PathFindResult>({ Kzn::East, Kzn::South }, Kzn::PathFindResultOk);
    });
    // The null container leaves no entry, since a Lua table can't hold nil under a key; walking
    // the table finds only key 3.
    g_lua.exposeGlobalFunction("containers", [&] { return std::map<int, ContainerPtr> { { 3, container }, { 0, nullptr } }; });
    g_lua.exposeGlobalFunction("itemsBySquare", [&] {
        // The map needs an ordering of its own for positions. In Lua each key becomes a table,
        // which is compared by identity, so scripts reach the items by walking the pairs.
        return std::map<Position, ItemPtr, Map::PositionOrder> { { Position(100, 101, 7), first }, { Position(5, 6, 8), second } };
    });
    g_lua.exposeGlobalFunction("vips", [] {
        return std::map<uint32_t, Game::Vip> { { 3000000000u, { "Ann", 1, "", 2, false } }, { 7, { "Bob", 0, "x", 0, true } } };
    });
    // A function without a result must give no value at all, which `select('#', ...)` tells apart
    // from a single nil.
    g_lua.exposeGlobalFunction("nothing", [] {});

    // Objects are replaced by their class name or id before `dump`, so the expected text doesn't
    // depend on how an object prints. The rows by square are also sorted, because `pairs` promises
    // no order.
    expectResults({
        { "bigId()", "2147483649" },
        { "select('#', withHole())", "1" },
        { "withHole()[1]:getId() .. ' ' .. tostring(withHole()[2]) .. ' ' .. withHole()[3]:getId()", "100 nil 101" },
        { "select('#', path())", "2" },
        { "dump({path()})", "{1={1=1,2=2},2=0}" },
        { "select('#', nothing())", "0" },
        { "dump((function() local t = {} for id, c in pairs(containers()) do t[id] = c:getClassName() end return t end)())",
            "{3=Container}" },
        { "dump((function() local t = {} for pos, item in pairs(itemsBySquare()) do t[#t + 1] = dump(pos) .. ':' .. item:getId() end "
          "table.sort(t) return t end)())",
            "{1={x=100,y=101,z=7}:100,2={x=5,y=6,z=8}:101}" },
        // A key is a table of its own: a table of equal coordinates finds nothing.
        { "itemsBySquare()[{x = 100, y = 101, z = 7}]", "nil" },
        { "dump(vips())", "{3000000000={1=Ann,2=1,3=,4=2,5=false},7={1=Bob,2=0,3=x,4=0,5=true}}" },
    });
}

} // namespace
