/*
 * Checks the conversions between Lua values and C++ types in both directions. For reading, a Lua
 * expression is evaluated and cast with fromLua, and an empty optional stands for a value that
 * does not fit. For writing, toLua pushes a value and a Lua helper turns it into text with sorted
 * keys, so whole tables compare as strings. Other tests work on the Lua stack directly, to check
 * what a failed cast leaves there and how long a callback's function stays alive. All of them
 * share the one global Lua state, which is set up anew for each test, so values left on the stack
 * matter only within a test.
 */
#include "framework/luaengine/luavaluecasts.h"

#include "framework/ksml/KSMLDocument.h"
#include "framework/ksml/KSMLNode.h"
#include "framework/luaengine/LuaTestSupport.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <tuple>
#include <vector>

using namespace embr::test;

namespace {

class LuaValueCastsTest : public LuaFixture {
protected:
    void SetUp() override
    {
        LuaFixture::SetUp();
        // The classes are declared in the Lua state, so this has to follow the base SetUp that
        // creates it.
        registerTestClasses();
    }

    // Reads the value of a Lua expression as T; nothing when it does not fit.
    template <class T> std::optional<T> read(const std::string& expression)
    {
        g_lua.evalExpression(expression);
        T value {};
        const bool fits = fromLua(-1, value);
        // The pop comes before the result is examined, so the stack is level whether or not the
        // value fits.
        g_lua.pop();
        if (!fits)
            return std::nullopt;
        return value;
    }

    // The Lua text of a pushed value, for comparing tables.
    template <class T> std::string pushed(const T& value)
    {
        // pairs visits keys in no fixed order, so they are sorted by their text first; nested
        // tables go through the same function. The text hides types: the number 1 and the string
        // '1' both show as 1.
        run("function show(v)\n"
            "  if type(v) ~= 'table' then return tostring(v) end\n"
            "  local keys = {}\n"
            "  for k in pairs(v) do keys[#keys + 1] = k end\n"
            "  table.sort(keys, function(a, b) return tostring(a) < tostring(b) end)\n"
            "  local parts = {}\n"
            "  for _, k in ipairs(keys) do parts[#parts + 1] = tostring(k) .. '=' .. show(v[k]) end\n"
            "  return '{' .. table.concat(parts, ',') .. '}'\n"
            "end");
        g_lua.getGlobal("show");
        // A protected call needs the function below its arguments, hence show is pushed first. The
        // call passes exactly one argument, so toLua must have pushed one value.
        EXPECT_EQ(toLua(value), 1);
        g_lua.protectedCall(1, 1);
        return g_lua.popStdString();
    }
};

// An empty expected value means that the cast must refuse the expression, which differs from
// fitting and giving zero.
template <class T> struct ReadCase {
    const char* lua;
    std::optional<T> expected;
};

template <class T>
void expectReads(
    LuaValueCastsTest& test, std::initializer_list<ReadCase<T>> cases, std::optional<T> (LuaValueCastsTest::*read)(const std::string&))
{
    // The expression is added to the failure text, since all rows of a table fail at this same
    // line.
    for (const ReadCase<T>& c : cases)
        EXPECT_EQ((test.*read)(c.lua), c.expected) << c.lua;
}

TEST_F(LuaValueCastsTest, IntegersAreCutAndNarrowed)
{
    // Fractions are cut towards zero, so -3.9 gives -3 and not -4. A string fits only when all of
    // it is a number, and nil fits as 0.
    expectReads<int>(*this,
        { { "3.9", 3 }, { "-3.9", -3 }, { "'12'", 12 }, { "'12abc'", std::nullopt }, { "true", std::nullopt }, { "nil", 0 },
            { "{}", std::nullopt } },
        &LuaValueCastsTest::read<int>);
    // Out-of-range values wrap instead of failing: 256 modulo 256 is 0, and -1 becomes 255.
    expectReads<uint8_t>(*this, { { "256", 0 }, { "255", 255 }, { "-1", 255 } }, &LuaValueCastsTest::read<uint8_t>);
    expectReads<uint16_t>(*this, { { "65536", 0 }, { "65535", 65535 } }, &LuaValueCastsTest::read<uint16_t>);
    // 4294967296 is 2 to the power 32 and wraps to 0; 0/0 is not a number and also reads as 0.
    expectReads<uint32_t>(*this,
        { { "-1", 4294967295u }, { "4294967295", 4294967295u }, { "4294967296", 0u }, { "0/0", 0u }, { "nil", 0u } },
        &LuaValueCastsTest::read<uint32_t>);
    expectReads<double>(
        *this, { { "1.25", 1.25 }, { "'2.5'", 2.5 }, { "nil", 0.0 }, { "'x'", std::nullopt } }, &LuaValueCastsTest::read<double>);
}

TEST_F(LuaValueCastsTest, EveryValueIsABooleanAndAText)
{
    // This is Lua's own rule of truth: only nil and false are false, so 0 and the empty string
    // read as true.
    expectReads<bool>(
        *this, { { "0", true }, { "''", true }, { "{}", true }, { "nil", false }, { "false", false } }, &LuaValueCastsTest::read<bool>);
    // No value is refused, but only strings and numbers carry text; the boolean true gives an
    // empty string, not 'true'.
    expectReads<std::string>(
        *this, { { "'abc'", "abc" }, { "12", "12" }, { "{}", "" }, { "nil", "" }, { "true", "" } }, &LuaValueCastsTest::read<std::string>);
}

TEST_F(LuaValueCastsTest, EnumerationsGoThroughTheIntegerRule)
{
    enum class Small : uint8_t { A = 1 };
    // 257 is first narrowed to the uint8_t below the enumeration, 257 - 256 = 1, which is A.
    EXPECT_EQ(read<Small>("257"), Small::A);
    EXPECT_EQ(read<Small>("'x'"), std::nullopt);
    EXPECT_EQ(pushed(Small::A), "1");
}

TEST_F(LuaValueCastsTest, PointsSizesAndRectangles)
{
    // A missing field counts as nil, so {y = 3.7} gives x = 0 and y = 3. The text form is strict:
    // a trailing blank or a missing number makes it not fit.
    expectReads<Point>(*this,
        { { "{x = 1, y = 2}", Point(1, 2) }, { "'1 2'", Point(1, 2) }, { "{y = 3.7}", Point(0, 3) }, { "'1 2 '", std::nullopt },
            { "'1'", std::nullopt }, { "nil", Point(0, 0) }, { "true", std::nullopt } },
        &LuaValueCastsTest::read<Point>);
    // Unlike a point, a size read from nil is -1 by -1 and not zero.
    expectReads<Size>(*this, { { "{width = 3, height = 4}", Size(3, 4) }, { "'5 6'", Size(5, 6) }, { "nil", Size(-1, -1) } },
        &LuaValueCastsTest::read<Size>);
    expectReads<SizeF>(*this,
        { { "{width = 1.5, height = 2}", SizeF(1.5f, 2.0f) }, { "'0.5 1.5'", SizeF(0.5f, 1.5f) }, { "nil", SizeF(-1, -1) } },
        &LuaValueCastsTest::read<SizeF>);

    const auto rect = read<Rect>("{x = 10, y = 20, width = 5, height = 6}");
    ASSERT_TRUE(rect);
    EXPECT_EQ(rect->topLeft(), Point(10, 20));
    // The bottom right corner is the last point inside: 10 + 5 - 1 = 14 and 20 + 6 - 1 = 25.
    EXPECT_EQ(rect->bottomRight(), Point(14, 25));
    EXPECT_EQ(pushed(*rect), "{height=6,width=5,x=10,y=20}");
    EXPECT_EQ(read<Rect>("'1 2 3 4'"), Rect(1, 2, 3, 4));
    EXPECT_TRUE(read<Rect>("nil")->isNull());
    EXPECT_EQ(pushed(Rect()), "{height=0,width=0,x=0,y=0}");
    EXPECT_EQ(pushed(Point(-1, 2)), "{x=-1,y=2}");
    EXPECT_EQ(pushed(Size(3, 4)), "{height=4,width=3}");
}

TEST_F(LuaValueCastsTest, Colors)
{
    const auto red = read<Color>("{r = 255, g = 0, b = 0}");
    ASSERT_TRUE(red);
    // The table has no a field, so alpha is 0 and the red is fully transparent, not opaque.
    EXPECT_EQ(*red, Color(1.0f, 0.0f, 0.0f, 0.0f));
    // Channels narrow like other bytes: 256 wraps to 0 instead of stopping at 255.
    EXPECT_EQ(read<Color>("{r = 256}")->r(), 0.0f);
    EXPECT_EQ(read<Color>("nil"), Color());
    EXPECT_EQ(read<Color>("'#ff000080'")->a8(), 0x80);
    EXPECT_EQ(read<Color>("'nocolour'"), std::nullopt);
    EXPECT_EQ(read<Color>("{}")->a(), 0.0f);
    // Channels push as whole numbers from 0 to 255, cut and not rounded: 0.5 * 255 = 127.5 gives
    // 127.
    EXPECT_EQ(pushed(Color(1.0f, 0.5f, 0.0f, 1.0f)), "{a=255,b=0,g=127,r=255}");
}

TEST_F(LuaValueCastsTest, PopAsRaisesTheCastErrorAndKeepsTheValue)
{
    // The trailing blank is what makes this text unfit for a point.
    g_lua.pushStdString("1 2 ");
    try {
        g_lua.popAs<Point>();
        FAIL() << "no exception";
    } catch (const LuaBadValueCastException& e) {
        const std::string what = e.what();
        EXPECT_TRUE(what.starts_with("LUA ERROR: attempt to cast a 'string' lua value to 'TPoint<int>'\nstack traceback:")) << what;
    }
    // A failed popAs leaves the value in place, so the caller has to pop it after catching the
    // exception.
    EXPECT_EQ(g_lua.stackSize(), 1);
    g_lua.pop();

    g_lua.pushInteger(5);
    // A value that is no object at all raises the error, while an object of another class reads as
    // null without one.
    EXPECT_THROW(g_lua.popAs<stdext::shared_object_ptr<Creature>>(), LuaBadValueCastException);
    g_lua.pop();
    g_lua.pushNil();
    // nil is no empty container: it is refused here, though numbers, points and sizes accept it.
    EXPECT_THROW(g_lua.popAs<std::vector<std::string>>(), LuaBadValueCastException);
    g_lua.pop();
}

TEST_F(LuaValueCastsTest, ObjectsOfAnotherClassReadAsNull)
{
    toLua(stdext::make_shared_object<Creature>());
    // The pointer starts out filled, so the null checked below can only come from fromLua clearing
    // it.
    stdext::shared_object_ptr<Widget> widget = stdext::make_shared_object<Widget>();
    EXPECT_TRUE(fromLua(-1, widget));
    EXPECT_EQ(widget, nullptr);
    LuaObjectPtr object;
    // The common base class accepts the same object, and its class name shows that it is still a
    // Creature.
    EXPECT_TRUE(fromLua(-1, object));
    EXPECT_EQ(object->getClassName(), "Creature");
    g_lua.pop();

    auto button = stdext::make_shared_object<Button>(2);
    toLua(button);
    // A Button derives from Widget, so it fits, and the pointer must lead to the very same object
    // and not to a copy.
    EXPECT_TRUE(fromLua(-1, widget));
    EXPECT_EQ(widget.get(), button.get());
    g_lua.pop();

    stdext::shared_object_ptr<Widget> none;
    EXPECT_EQ(pushed(none), "nil");
    Widget* raw = button.get();
    // A raw pointer pushes as an object too; only the start of the text is compared because the
    // address after it varies.
    EXPECT_EQ(pushed(raw).substr(0, 8), "userdata");
}

TEST_F(LuaValueCastsTest, TablesAsContainers)
{
    // Elements that do not fit are left out and the rest close up: 'x' is no number, so 4 becomes
    // the third element.
    EXPECT_EQ(read<std::vector<int>>("{1, '2', 'x', 4}"), (std::vector<int> { 1, 2, 4 }));
    // The inner table stays as an empty string, since any value reads as text and so nothing is
    // left out.
    EXPECT_EQ(read<std::vector<std::string>>("{'a', 2, {}}"), (std::vector<std::string> { "a", "2", "" }));
    EXPECT_EQ(read<std::vector<std::string>>("nil"), std::nullopt);
    EXPECT_EQ(read<std::set<uint16_t>>("{3, 1, 3}"), (std::set<uint16_t> { 1, 3 }));
    EXPECT_EQ(read<std::set<std::string>>("{'b', 'a'}"), (std::set<std::string> { "a", "b" }));
}

TEST_F(LuaValueCastsTest, ContainersAndTuplesPush)
{
    EXPECT_EQ(pushed(std::vector<int> {}), "{}");
    EXPECT_EQ(pushed(std::map<std::string, std::string> {}), "{}");
    EXPECT_EQ(pushed(std::vector<std::string> { "a", "b" }), "{1=a,2=b}");
    EXPECT_EQ(pushed(std::deque<uint8_t> { 7, 8 }), "{1=7,2=8}");
    EXPECT_EQ(pushed(std::map<std::string, std::string> { { "b", "2" }, { "a", "1" } }), "{a=1,b=2}");
    EXPECT_EQ(pushed(std::map<uint8_t, double> { { 2, 0.5 } }), "{2=0.5}");
    // A null object leaves a hole in the array.
    auto widget = stdext::make_shared_object<Widget>();
    // The null takes index 1, which as nil does not exist in the table, and the widget stays at
    // index 2 instead of moving down.
    EXPECT_EQ(pushed(std::vector<stdext::shared_object_ptr<Widget>> { nullptr, widget }).substr(0, 12), "{2=userdata:");
    EXPECT_EQ(pushed(std::vector<std::tuple<std::string, uint32_t>> { { "x", 4294967295u } }), "{1={1=x,2=4294967295}}");
    // The value is 2 to the power 53 plus 1, which a double cannot hold exactly; tostring prints
    // 14 significant digits, hence the rounded form.
    EXPECT_EQ(pushed(uint64_t(9007199254740993ull)), "9.007199254741e+15");
    EXPECT_EQ(pushed(int64_t(-5)), "-5");

    toLua(std::tuple<stdext::shared_object_ptr<Widget>, int>(widget, 3));
    // Element 1 goes on top of the table and stays there after readObject, so the table is at -2
    // for the next read. popInt removes the number, which leaves the object and the table for the
    // final pop.
    g_lua.rawGeti(1);
    EXPECT_EQ(g_lua.readObject(), widget);
    g_lua.rawGeti(2, -2);
    EXPECT_EQ(g_lua.popInt(), 3);
    g_lua.pop(2);

    // Each argument takes one stack slot of its own, and the returned count equals the growth of
    // the stack.
    EXPECT_EQ(g_lua.pushValues(uint8_t(1), std::string("s"), uint8_t(2), uint8_t(3)), 4);
    EXPECT_EQ(g_lua.stackSize(), 4);
    g_lua.pop(4);
}

// --- markup nodes ----------------------------------------------------------------------------

KSMLNodePtr parse(const std::string& text)
{
    std::istringstream in(text);
    return KSMLDocument::parse(in, "test");
}

TEST_F(LuaValueCastsTest, MarkupNodesPushAsTables)
{
    // Tagged children become named keys, and the untagged item gets the index 1 although it comes
    // fourth in the document.
    EXPECT_EQ(pushed(parse("a: 1\nb: true\nc: x\n- 5\n")), "{1=5,a=1,b=true,c=x}");
    // Texts that only resemble numbers keep their spelling: as numbers, .5 would show as 0.5 and
    // 5. as 5. The value of big is beyond 32 bits and must not wrap.
    EXPECT_EQ(pushed(parse("n: 1.5\ns1: 1.2.3\ns2: .5\ns3: 5.\nbig: 12345678901\nneg: -7\n")),
        "{big=12345678901,n=1.5,neg=-7,s1=1.2.3,s2=.5,s3=5.}");
    // Inside nested tables a child without value is left out; at the top level it keeps its index.
    EXPECT_EQ(pushed(parse("outer:\n  - 1\n  empty:\n  - 2\n")), "{outer={1=1,2=2}}");
    // The empty second item leaves a gap, so the last one is found at 3; in the nested list above
    // the same case gives 1 and 2.
    EXPECT_EQ(pushed(parse("- 1\n-\n- 3\n")), "{1=1,3=3}");
    EXPECT_EQ(pushed(parse("holder:\n  empty:\n")), "{}");
    EXPECT_EQ(pushed(KSMLNodePtr()), "nil");
}

TEST_F(LuaValueCastsTest, QuotedMarkupValuesPushAsTheirText)
{
    // What the emitter quotes so that it reads back unchanged reaches scripts without the quotes.
    EXPECT_EQ(pushed(parse("a: \"~\"\nb: \"true\"\nc: \"12\"\nd: \" x \"\n")), "{a=~,b=true,c=12,d= x }");
    g_lua.pushValues(parse("b: \"true\"\nc: \"12\"\n"));
    g_lua.getField("b", -1);
    // The helper's text cannot tell the string 'true' from the boolean, so the type is checked on
    // the stack itself.
    EXPECT_TRUE(g_lua.isString(-1) && !g_lua.isBoolean(-1));
    g_lua.pop(2);
}

TEST_F(LuaValueCastsTest, LuaTablesReadAsMarkupNodes)
{
    // Covers a plain value, an array, a boolean value and a key that is neither string nor number.
    const auto node = read<KSMLNodePtr>("{name = 'x', list = {'a', 'b'}, flag = true, [true] = 'unnamed'}");
    ASSERT_TRUE(node);
    const KSMLNodePtr root = *node;
    EXPECT_TRUE(root->isUnique());
    EXPECT_EQ(root->valueAt<std::string>("name"), "x");
    EXPECT_TRUE(root->childByTag("name")->isUnique());
    EXPECT_EQ(root->valueAt<std::string>("flag"), "true");
    const KSMLNodePtr list = root->childByTag("list");
    EXPECT_TRUE(list->isUnique());
    ASSERT_EQ(list->size(), 2);
    // Array entries become children tagged with their index as text, so they are looked up by '1'
    // and '2' and not as untagged items.
    EXPECT_EQ(list->valueAt<std::string>("1"), "a");
    EXPECT_EQ(list->valueAt<std::string>("2"), "b");
    EXPECT_TRUE(list->childByTag("1")->isUnique());
    // The boolean key gives a list item.
    int items = 0;
    for (const KSMLNodePtr& child : root->children())
        if (child->tag().empty()) {
            EXPECT_EQ(child->value<std::string>(), "unnamed");
            ++items;
        }
    // Without this count the loop would also pass if the item had been lost.
    EXPECT_EQ(items, 1);
    // A plain string is not taken as a node with a value; it does not fit.
    EXPECT_EQ(read<KSMLNodePtr>("'text'"), std::nullopt);
}

TEST_F(LuaValueCastsTest, CyclicAndOverlyDeepTablesAreCastErrors)
{
    // cyclic contains itself through a.back; deep has 200 levels below its root; dag reaches one
    // table by two keys; nested has 30 levels, and the table at level i holds v = i.
    run("cyclic = { a = {} }\ncyclic.a.back = cyclic\n"
        "deep = {}\nlocal t = deep\nfor i = 1, 200 do t.next = {} t = t.next end\n"
        "shared = {}\ndag = { one = shared, two = shared }\n"
        "nested = {}\nlocal u = nested\nfor i = 1, 30 do u.next = { v = i } u = u.next end");
    for (const char* name : { "cyclic", "deep" }) {
        g_lua.getGlobal(name);
        try {
            g_lua.popAs<KSMLNodePtr>();
            ADD_FAILURE() << name;
        } catch (const LuaBadValueCastException& e) {
            EXPECT_NE(std::string(e.what()).find("attempt to cast a 'table' lua value to"), std::string::npos) << e.what();
        }
        // The cast fails far down in the nesting, and the tables pushed on the way must be gone,
        // with only the original value left.
        EXPECT_EQ(g_lua.stackSize(), 1) << name;
        g_lua.pop();
    }
    // A table reached twice without a cycle is read twice; nesting deeper than a frame's slots works.
    g_lua.getGlobal("dag");
    // Finding the second key shows that a table met before is refused only when it contains
    // itself.
    EXPECT_TRUE(g_lua.popAs<KSMLNodePtr>()->hasChild("two"));
    g_lua.getGlobal("nested");
    KSMLNodePtr node = g_lua.popAs<KSMLNodePtr>();
    for (int i = 1; i <= 30; ++i)
        node = node->childByTag("next");
    // The loop follows next 30 times, so it ends at the deepest table, where v is 30.
    EXPECT_EQ(node->valueAt<int>("v"), 30);

    // The way back: a deep tree pushes as nested tables.
    g_lua.getGlobal("nested");
    const KSMLNodePtr tree = g_lua.popAs<KSMLNodePtr>();
    toLua(tree);
    g_lua.setGlobal("back");
    // Twelve steps along next reach the table with v = 12, so the order of the levels survived the
    // way through the nodes and back.
    EXPECT_EQ(eval<int>("back.next.next.next.next.next.next.next.next.next.next.next.next.v"), 12);
}

// --- callbacks -------------------------------------------------------------------------------

TEST_F(LuaValueCastsTest, LuaFunctionsBecomeNativeCallbacks)
{
    run("received = {}\nfunction keep(a, b) received[#received + 1] = a .. ':' .. b end");
    std::function<void(int, const std::string&)> callback;
    g_lua.getGlobal("keep");
    ASSERT_TRUE(fromLua(-1, callback));
    // The stack entry is no longer needed, as the global keep still refers to the function.
    g_lua.pop();
    callback(1, "one");
    callback(2, "two");
    EXPECT_EQ(eval<std::string>("table.concat(received, ',')"), "1:one,2:two");

    g_lua.pushNil();
    // nil fits and empties the callback, which still held the function from above; a number is
    // refused further down.
    ASSERT_TRUE(fromLua(-1, callback));
    g_lua.pop();
    EXPECT_FALSE(callback);

    g_lua.pushInteger(3);
    EXPECT_FALSE(fromLua(-1, callback));
    g_lua.pop();
}

TEST_F(LuaValueCastsTest, ACallbackWhoseFunctionWasCollectedLogsInsteadOfRunning)
{
    std::function<void(int64_t)> callback;
    // The function is returned and not stored in a global, so the stack slot is the only thing
    // that keeps it alive.
    g_lua.loadChunk("return function(v) ran = v end");
    g_lua.protectedCall(0, 1);
    ASSERT_TRUE(fromLua(-1, callback));
    // 1 << 40 is 1099511627776, beyond 32 bits, so a narrowed argument would show in the result.
    callback(int64_t(1) << 40);
    EXPECT_EQ(eval<double>("ran"), 1099511627776.0);
    // The pop drops the last reference and the full collection removes the function: a callback
    // does not keep its function alive.
    g_lua.pop();
    g_lua.collectGarbage();

    LogCapture log;
    // The call returns normally; the failure shows only in the log, so native code calling it
    // needs no handler.
    callback(1);
    EXPECT_TRUE(log.contains("lua function callback failed: LUA ERROR: attempt to call an expired lua function from C++,did you forget to "
                             "hold a reference for that function?"))
        << log.text();

    run("function failing() error('callback broke') end");
    std::function<void()> failing;
    g_lua.getGlobal("failing");
    ASSERT_TRUE(fromLua(-1, failing));
    g_lua.pop();
    // Clearing keeps the message of the expired callback from satisfying the checks for this one.
    log.clear();
    failing();
    EXPECT_TRUE(log.contains("lua function callback failed: LUA ERROR:\n")) << log.text();
    EXPECT_TRUE(log.contains("callback broke"));
    // Neither failed call may leave an error value or a function on the stack.
    EXPECT_EQ(g_lua.stackSize(), 0);
}

} // namespace
