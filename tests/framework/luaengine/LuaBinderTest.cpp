// The binder on a real Lua state: classes, singletons and functions registered through the
// templates, called from Lua snippets whose results or errors are compared.
#include "framework/luaengine/luabinder/luabinder.h"

#include "framework/stdext/cast.h"
#include "framework/stdext/demangle.h"
#include "framework/core/InputEvent.h"
#include "framework/luaengine/AllocationCounter.h"
#include "framework/luaengine/LuaCallbacks.h"
#include "framework/luaengine/LuaTestSupport.h"

#include "support/StderrCapture.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <list>
#include <map>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace embr::test::binder {

// An enumeration of 8 bits, as some of the engine's are.
enum class Shade : uint8_t { Dark = 1 };

class Panel;
using PanelPtr = stdext::shared_object_ptr<Panel>;

class Panel : public LuaObject {
public:
    explicit Panel(int id = 0)
        : m_id(id)
    {
    }

    int getId() const { return m_id; }
    void setId(int id) { m_id = id; }
    int add3(int a, int b, int c) { return m_id + a + b + c; }
    virtual std::string kind() const { return "panel"; }
    void touch() { ++touches; }
    std::tuple<int, std::string> split() const { return { m_id, "half" }; }
    const std::string& getName() const { return m_name; }
    void setName(const std::string& name) { m_name = name; }
    PanelPtr getParent() const { return m_parent; }
    void setParent(const PanelPtr& parent) { m_parent = parent; }
    bool fire() { return callScriptField<bool>("onFire"); }
    // Reads the object again after a handler ran.
    int fireAndGetId() { return (callScriptField<bool>("onFire") ? 1 : 0) + m_id; }
    // Works on the Lua stack itself.
    int pushPair(LuaInterface* lua)
    {
        valuesSeen = lua->stackSize();
        lua->pushInteger(m_id);
        lua->pushStdString("pair");
        return 2;
    }

    int touches = 0;
    int valuesSeen = -1;

private:
    int m_id;
    std::string m_name = "unnamed";
    PanelPtr m_parent;
};

class Slider : public Panel {
public:
    using Panel::Panel;
    std::string kind() const override { return "slider"; }
};

class Sprite : public LuaObject {
public:
    int getId() const { return 7; }
};

// A class scripts can see that nobody binds anything to.
class Plain : public LuaObject { };

// The singleton: a global object behind a Lua table, whose virtual members run the instance's
// own override.
class Console {
public:
    virtual ~Console() = default;
    virtual std::string name() const { return "console"; }
    void print(const std::string& text) { last = text; }
    void clear() { last.clear(); }
    Rect getArea() const { return Rect(1, 2, 30, 40); }
    int lines() const { return 3; }

    std::string last;
};

class DebugConsole : public Console {
public:
    std::string name() const override { return "debug"; }
};

DebugConsole s_console;

// What the recording functions received, natively.
struct Received {
    uint64_t u64 = 0;
    int calls = 0;
};
Received s_received;

// A value whose pushes are recorded, so the order a container is pushed in shows.
struct Tracked {
    int n;
};
std::vector<int> s_pushOrder;

int toLua(const Tracked& tracked)
{
    s_pushOrder.push_back(tracked.n);
    g_lua.pushInteger(tracked.n);
    return 1;
}

// An exception that counts its live copies.
class CountedError : public std::runtime_error {
public:
    CountedError()
        : std::runtime_error("counted")
    {
        ++alive;
    }
    CountedError(const CountedError& other)
        : std::runtime_error(other)
    {
        ++alive;
    }
    ~CountedError() override { --alive; }
    static inline int alive = 0;
};

int echoIntPointer(int value) { return value; }
uint16_t echoU16Pointer(uint16_t value) { return value; }
unsigned echoU32Pointer(unsigned value) { return value; }
std::string echoStringPointer(std::string value) { return value; }
PanelPtr makePanel(int id) { return stdext::make_shared_object<Panel>(id); }

class LuaBinderTest : public LuaFixture {
protected:
    void SetUp() override
    {
        LuaFixture::SetUp();
        s_received = Received();
        s_pushOrder.clear();
        s_console.last.clear();
        registerClasses();
        registerFunctions();
        run(kHelpers, "=helpers");
        panel = stdext::make_shared_object<Panel>(10);
        slider = stdext::make_shared_object<Slider>(20);
        expose("p", panel);
        expose("s", slider);
        expose("sprite", stdext::make_shared_object<Sprite>());
    }

    void TearDown() override
    {
        panel.reset();
        slider.reset();
        LuaFixture::TearDown();
    }

    template <class T> void expose(const std::string& name, const stdext::shared_object_ptr<T>& object)
    {
        toLua(object);
        g_lua.setGlobal(name);
    }

    static void registerClasses()
    {
        g_lua.exposeClass<Panel, LuaObject>();
        g_lua.exposeClass<Slider, Panel>();
        g_lua.exposeClass<Sprite, LuaObject>();
        g_lua.exposeClass<Plain, LuaObject>();
        g_lua.exposeClassStatic<Panel>("create", [](int id) { return stdext::make_shared_object<Panel>(id); });
        g_lua.exposeClassStatic<Panel>("createByPointer", &makePanel);
        g_lua.exposeClassMethod<Panel>("getId", &Panel::getId);
        g_lua.exposeClassMethod<Panel>("setId", &Panel::setId);
        g_lua.exposeClassMethod<Panel>("add3", &Panel::add3);
        g_lua.exposeClassMethod<Panel>("kind", &Panel::kind);
        g_lua.exposeClassMethod<Panel>("touch", &Panel::touch);
        g_lua.exposeClassMethod<Panel>("split", &Panel::split);
        g_lua.exposeClassMethod<Panel>("getName", &Panel::getName);
        g_lua.exposeClassMethod<Panel>("setName", &Panel::setName);
        g_lua.exposeClassMethod<Panel>("getParent", &Panel::getParent);
        g_lua.exposeClassMethod<Panel>("setParent", &Panel::setParent);
        g_lua.exposeClassMethod<Panel>("fire", &Panel::fire);
        g_lua.exposeClassMethod<Panel>("fireAndGetId", &Panel::fireAndGetId);
        g_lua.exposeClassMethod<Panel>("pushPair", &Panel::pushPair);
        // A member of the base stored in the derived class's table.
        g_lua.exposeClassMethod<Slider>("getPanelId", &Panel::getId);
        g_lua.exposeClassMethod<Sprite>("getId", &Sprite::getId);

        g_lua.declareSingleton("g_console");
        g_lua.exposeSingletonMethod("g_console", "name", &Console::name, &s_console);
        g_lua.exposeSingletonMethod("g_console", "print", &Console::print, &s_console);
        g_lua.exposeSingletonMethod("g_console", "clear", &Console::clear, &s_console);
        g_lua.exposeSingletonMethod("g_console", "getArea", &Console::getArea, &s_console);
        g_lua.exposeSingletonMethod("g_console", "lines", &Console::lines, &s_console);
    }

    static void registerFunctions()
    {
        // Echoes: what a parameter of the type receives, pushed back as the same type.
        g_lua.exposeGlobalFunction("echoInt", [](int value) { return value; });
        g_lua.exposeGlobalFunction("echoU8", [](uint8_t value) { return value; });
        g_lua.exposeGlobalFunction("echoU16", [](uint16_t value) { return value; });
        g_lua.exposeGlobalFunction("echoU32", [](uint32_t value) { return value; });
        g_lua.exposeGlobalFunction("echoU64", [](uint64_t value) { return value; });
        g_lua.exposeGlobalFunction("echoBool", [](bool value) { return value; });
        g_lua.exposeGlobalFunction("echoDouble", [](double value) { return value; });
        g_lua.exposeGlobalFunction("echoFloat", [](float value) { return value; });
        g_lua.exposeGlobalFunction("echoKey", [](Fw::Key key) { return static_cast<int>(key); });
        g_lua.exposeGlobalFunction("echoShade", [](Shade shade) { return static_cast<int>(shade); });
        g_lua.exposeGlobalFunction("echoLevel", [](Fw::LogLevel level) { return static_cast<int>(level); });
        g_lua.exposeGlobalFunction("echoString", [](const std::string& value) { return value; });
        g_lua.exposeGlobalFunction("echoStrings", [](const std::vector<std::string>& value) { return value; });
        g_lua.exposeGlobalFunction("echoInts", [](const std::vector<int>& value) { return value; });
        g_lua.exposeGlobalFunction("echoPoint", [](const Point& value) { return value; });
        g_lua.exposeGlobalFunction("echoSize", [](const Size& value) { return value; });
        g_lua.exposeGlobalFunction("echoSizeF", [](const SizeF& value) { return value; });
        g_lua.exposeGlobalFunction("echoRect", [](const Rect& value) { return value; });
        g_lua.exposeGlobalFunction("echoColor", [](const Color& value) { return value; });
        g_lua.exposeGlobalFunction("echoPanel", [](const PanelPtr& value) { return value; });
        g_lua.exposeGlobalFunction("takeU64", [](uint64_t value) { s_received.u64 = value; });
        // The same through plain function pointers.
        g_lua.exposeGlobalFunction("echoIntPointer", &echoIntPointer);
        g_lua.exposeGlobalFunction("echoU16Pointer", &echoU16Pointer);
        g_lua.exposeGlobalFunction("echoU32Pointer", &echoU32Pointer);
        g_lua.exposeGlobalFunction("echoStringPointer", echoStringPointer);

        // Results.
        g_lua.exposeGlobalFunction("panels", [] {
            return std::vector<PanelPtr> { stdext::make_shared_object<Panel>(1), nullptr, stdext::make_shared_object<Panel>(3) };
        });
        g_lua.exposeGlobalFunction("emptyList", [] { return std::vector<int>(); });
        g_lua.exposeGlobalFunction("names", [] { return std::deque<std::string> { "a", "b" }; });
        g_lua.exposeGlobalFunction("files", [] { return std::list<std::string> { "x", "y", "z" }; });
        g_lua.exposeGlobalFunction("tracked", [] {
            return std::map<std::string, Tracked> { { "b", { 2 } }, { "c", { 3 } }, { "a", { 1 } } };
        });
        g_lua.exposeGlobalFunction("byNumber", [] { return std::map<int, std::string> { { 2, "two" }, { 1, "one" } }; });
        g_lua.exposeGlobalFunction("largest", [] { return 4294967295u; });
        g_lua.exposeGlobalFunction("scale", [] { return SizeF(1.5f, 2.0f); });
        g_lua.exposeGlobalFunction("nothing", [] {});
        g_lua.exposeGlobalFunction("narrow", [] { return std::make_tuple(int8_t(-1), uint8_t(255), int16_t(-1), uint16_t(65535)); });
        g_lua.exposeGlobalFunction("wide", [] { return (int64_t(1) << 53) + 1; });

        // The text conversions that never fail a script.
        g_lua.exposeGlobalFunction("toRect", [](const std::string& text) { return stdext::castOrDefault<Rect>(text, Rect()); });
        g_lua.exposeGlobalFunction("toPoint", [](const std::string& text) { return stdext::castOrDefault<Point>(text, Point()); });
        g_lua.exposeGlobalFunction("toSize", [](const std::string& text) { return stdext::castOrDefault<Size>(text, Size()); });
        g_lua.exposeGlobalFunction("toColor", [](const std::string& text) { return stdext::castOrDefault<Color>(text, Color()); });
        g_lua.exposeGlobalFunction(
            "rectToString", [](const Rect& rect) { return stdext::castOrDefault<std::string>(rect, std::string()); });

        // Failures of every kind.
        g_lua.exposeGlobalFunction("throwRange", [] { throw std::out_of_range("invalid bitset position"); });
        g_lua.exposeGlobalFunction("throwAlloc", [] { throw std::bad_alloc(); });
        g_lua.exposeGlobalFunction("throwEngine", [] { throw stdext::exception("engine failure"); });
        g_lua.exposeGlobalFunction("throwLua", [] { throw LuaException("script failure", -1); });
        g_lua.exposeGlobalFunction("throwNumber", [] { throw 5; });
        g_lua.exposeGlobalFunction("throwCounted", [] { throw CountedError(); });
        g_lua.exposeGlobalFunction("throwAfterPushing", [] {
            g_lua.pushInteger(1);
            g_lua.pushInteger(2);
            throw std::runtime_error("after pushing");
        });
        g_lua.setGlobalFunction("empty", luabinder::makeLuaCallable(std::function<int(int)>()));
        g_lua.exposeClassStatic<Panel>("none", static_cast<PanelPtr (*)(int)>(nullptr));
        // Whether an exception is still being handled, or an error object still alive.
        g_lua.exposeGlobalFunction("handlingAnException", [] { return std::current_exception() != nullptr || CountedError::alive != 0; });

        // Callbacks.
        g_lua.exposeGlobalFunction("invoke", [](const std::function<void()>& callback) {
            ++s_received.calls;
            callback();
        });
    }

    // The results of an expression list as text ("3, x"), or "error: " and the error text.
    std::string outcome(const std::string& expressions)
    {
        g_lua.loadChunk("return outcome(function() return " + expressions + " end)", "=case");
        g_lua.protectedCall(0, 1);
        return g_lua.popStdString();
    }

    struct Case {
        std::string code;
        // The outcome; "error: " and a part of the error text for a failure.
        std::string expected;
    };

    void check(const std::vector<Case>& cases)
    {
        for (const Case& c : cases) {
            const std::string got = outcome(c.code);
            if (c.expected.starts_with("error: "))
                EXPECT_TRUE(got.starts_with("error: ") && got.find(c.expected.substr(7)) != std::string::npos)
                    << c.code << "\n  gave: " << got << "\n  expected: " << c.expected;
            else
                EXPECT_EQ(got, c.expected) << c.code;
            EXPECT_EQ(g_lua.stackSize(), 0) << c.code;
        }
    }

    static constexpr const char* kHelpers = R"lua(
        function render(value)
          local kind = type(value)
          if kind == "table" then
            local keys = {}
            for key in pairs(value) do keys[#keys + 1] = key end
            table.sort(keys, function(a, b) return tostring(a) < tostring(b) end)
            local parts = {}
            for _, key in ipairs(keys) do parts[#parts + 1] = tostring(key) .. "=" .. render(value[key]) end
            return "{" .. table.concat(parts, ",") .. "}"
          elseif kind == "userdata" then
            local ok, name = pcall(function() return value:getClassName() end)
            return ok and name or "userdata"
          end
          return tostring(value)
        end
        local function collect(ok, ...)
          if not ok then return "error: " .. tostring((...)) end
          local parts = {}
          for i = 1, select("#", ...) do parts[i] = render((select(i, ...))) end
          return table.concat(parts, ", ")
        end
        function outcome(f) return collect(pcall(f)) end
        many = {}
        for i = 1, 30 do many[i] = {} end
    )lua";

    PanelPtr panel;
    stdext::shared_object_ptr<Slider> slider;
};

const std::string kNilObject = "error: failed to call a member function because the passed object is nil";
const std::string kPanelType = "stdext::shared_object_ptr<embr::test::binder::Panel>";

// --- the call: arguments, receivers, results --------------------------------------------------

TEST_F(LuaBinderTest, ArgumentsAreFittedToTheParameterCount)
{
    check({
        { "p:add3(1, 2, 3)", "16" },
        { "p:add3(1, 2)", "13" },
        { "p:add3()", "10" },
        // Surplus values are dropped unread, however many.
        { "p:add3(1, 2, 3, {}, 'x')", "16" },
        { "p:add3(1, 2, 3, unpack(many))", "16" },
        { "p:getId(unpack(many))", "10" },
        { "Panel.create(5, 6, unpack(many)):getId()", "5" },
        { "g_console.lines(unpack(many))", "3" },
    });
}

TEST_F(LuaBinderTest, TheLastArgumentIsConvertedFirstAndTheObjectLast)
{
    check({
        // A bad later argument is reported before a nil object.
        { "Panel.add3(nil, 1, 2, {})", "error: attempt to cast a 'table' lua value to 'int'" },
        { "Panel.add3(nil, 1, 2, 3)", kNilObject },
        { "Panel.add3({}, 'x', 2, 3)", "error: attempt to cast a 'string' lua value to 'int'" },
        // A method called with a dot: the first value stands where the object belongs.
        { "p.setId(5)", "error: attempt to cast a 'number' lua value to '" + kPanelType + "'" },
        { "p.getId()", kNilObject },
        { "p.add3(1, 2, 3)", "error: attempt to cast a 'number' lua value to '" + kPanelType + "'" },
        { "Panel.getId(p)", "10" },
    });
}

TEST_F(LuaBinderTest, EveryObjectArgumentFollowsOneRule)
{
    check({
        // Another class's object reads as null, so the receiver is refused as nil is.
        { "Panel.getId(sprite)", kNilObject },
        { "Panel.getId(nil)", kNilObject },
        { "Panel.getId()", kNilObject },
        // A value that is no object at all is a cast error.
        { "Panel.getId(5)", "error: attempt to cast a 'number' lua value to '" + kPanelType + "'" },
        { "Panel.getId({})", "error: attempt to cast a 'table' lua value to '" + kPanelType + "'" },
        { "Panel.getId(true)", "error: attempt to cast a 'boolean' lua value to '" + kPanelType + "'" },
        { "Panel.getId(print)", "error: attempt to cast a 'function' lua value to '" + kPanelType + "'" },
        { "Panel.getId(coroutine.create(print))", "error: attempt to cast a 'thread' lua value to '" + kPanelType + "'" },
        // Userdata the engine did not make are never objects.
        { "Panel.getId(io.stdout)", "error: attempt to cast a 'userdata' lua value to '" + kPanelType + "'" },
        { "Panel.getId(newproxy(true))", "error: attempt to cast a 'userdata' lua value to '" + kPanelType + "'" },
        // A derived object is taken; for a plain parameter another class or nil arrive as null.
        { "Panel.getId(s)", "20" },
        { "echoPanel(s)", "Slider" },
        { "echoPanel(sprite)", "nil" },
        { "echoPanel(nil)", "nil" },
    });
    run("p:setParent(sprite)");
    check({ { "p:getParent()", "nil" } });
}

// A receiver whose class a method has met is taken on a quicker path; the rule stays the one
// above, the first time and every time after, for the class itself, a derived class and a member
// of a base stored in a derived class's table.
TEST_F(LuaBinderTest, AReceiverOfAKnownClassFollowsTheSameRule)
{
    run("stranger = newproxy(true) debug.setmetatable(stranger, Panel_mt)");
    for (int round = 0; round < 3; ++round) {
        check({
            { "p:getId()", "10" },
            { "s:getId()", "20" },
            { "s:kind()", "slider" },
            { "s:getPanelId()", "20" },
            { "Slider.getPanelId(p)", "10" },
            { "Panel.getId(sprite)", kNilObject },
            { "Sprite.getId(p)", kNilObject },
            { "Panel.getId(nil)", kNilObject },
            { "Panel.getId(5)", "error: attempt to cast a 'number' lua value to '" + kPanelType + "'" },
            // A userdata given a class's metatable by hand is still no object.
            { "Panel.getId(stranger)", "error: attempt to cast a 'userdata' lua value to '" + kPanelType + "'" },
            { "p:pushPair()", "10, pair" },
            { "Panel.pushPair(sprite)", kNilObject },
        });
    }
}

// Two classes may come to share a metatable when a script puts one class's in the other's place
// before the other's first push: from then on an object of either reaches a method only as what
// it is.
TEST_F(LuaBinderTest, AClassSharingAMetatableIsNoReceiverOfTheOthersMethods)
{
    check({ { "p:getId()", "10" }, { "p:getId()", "10" } });
    run("Plain_mt = Panel_mt");
    expose("plain", stdext::make_shared_object<Plain>());
    check({
        { "plain:getClassName()", "Plain" },
        { "Panel.getId(plain)", kNilObject },
        { "plain:getId()", kNilObject },
        { "p:getId()", "10" },
        { "Panel.getId(plain)", kNilObject },
        { "s:getId()", "20" },
    });
}

// A receiver's block is measured once while it stays the last one met; a collected object's
// memory may come back as another userdata, which is measured again. Many rounds and userdata
// give the allocator the chance to hand the same address out.
TEST_F(LuaBinderTest, AReceiverMetAgainAfterACollectionIsCheckedAgain)
{
    run("ids, strangers, others = 0, 0, 0\n"
        "for round = 1, 200 do\n"
        "  local panel = Panel.create(round)\n"
        "  if panel:getId() + panel:add3(1, 2, 3) == 2 * round + 6 then ids = ids + 1 end\n"
        "  panel = nil\n"
        "  collectgarbage() collectgarbage()\n"
        "  for i = 1, 10 do\n"
        "    local stranger = newproxy(true)\n"
        "    debug.setmetatable(stranger, Panel_mt)\n"
        "    local ok, err = pcall(Panel.getId, stranger)\n"
        "    if not ok and err:find(\"attempt to cast a 'userdata' lua value\", 1, true) then strangers = strangers + 1 end\n"
        "  end\n"
        "  local ok, err = pcall(Panel.getId, sprite)\n"
        "  if not ok and err:find('the passed object is nil', 1, true) and Panel.getId(s) == 20 then others = others + 1 end\n"
        "end");
    check({ { "ids", "200" }, { "strangers", "2000" }, { "others", "200" } });
}

// Quick or not, a number method takes its arguments and its object by the same rule each time:
// a frame of one number per parameter, then one that is not.
TEST_F(LuaBinderTest, ANumberMethodAnswersAlikeOnEveryCall)
{
    for (int round = 0; round < 3; ++round) {
        check({
            { "p:add3(1, 2, 3)", "16" },
            { "p:add3('1', 2, 3)", "16" },
            { "p:add3(1.9, -2.9, 3)", "12" },
            { "p:add3(1, 2, nil)", "13" },
            { "p:add3(1, 2, {})", "error: attempt to cast a 'table' lua value to 'int'" },
            { "Panel.add3(sprite, 1, 2, 3)", kNilObject },
            { "Panel.add3(5, 1, 2, 3)", "error: attempt to cast a 'number' lua value to '" + kPanelType + "'" },
            { "s:add3(1, 2, 3)", "26" },
            { "g_console.lines()", "3" },
            { "g_console.lines(1)", "3" },
            { "echoInt(4.5)", "4" },
            { "echoInt()", "0" },
        });
    }
}

TEST_F(LuaBinderTest, AForeignLightUserdataIsNoObject)
{
    static char marker;
    lua_pushlightuserdata(g_lua.getLuaState(), &marker);
    g_lua.setGlobal("light");
    // Even with an object's metatable the light userdata shares: only our blocks hold objects.
    run("debug.setmetatable(light, Panel_mt)");
    check({ { "Panel.getId(light)", "error: attempt to cast a 'userdata' lua value to '" + kPanelType + "'" } });
    run("debug.setmetatable(light, nil)");
}

TEST_F(LuaBinderTest, ClassesReachTheirBasesUpToLuaObject)
{
    check({
        { "s:getId()", "20" },
        { "s:kind()", "slider" },
        { "p:kind()", "panel" },
        { "s:getClassName()", "Slider" },
        { "p:getClassName()", "Panel" },
        { "type(s:getUseCount())", "number" },
        { "Slider.getClassName == LuaObject.getClassName", "true" },
        { "Slider.create(4):getId()", "4" },
        // A base member bound in the derived class's table serves every object it can.
        { "s:getPanelId()", "20" },
        { "Slider.getPanelId(p)", "10" },
        { "p.getPanelId", "nil" },
        // A class without bindings of its own still has its tables and its base's.
        { "type(Plain), type(Plain_fieldmethods), type(Plain_mt)", "table, table, table" },
        { "Plain.getClassName == LuaObject.getClassName", "true" },
        { "getmetatable(Slider_fieldmethods).__index == Panel_fieldmethods", "true" },
    });
}

TEST_F(LuaBinderTest, ResultsAreNoneOneOrTheTuplesElements)
{
    check({
        { "select('#', p:touch())", "0" },
        { "select('#', nothing())", "0" },
        { "select('#', p:getId())", "1" },
        { "p:split()", "10, half" },
        { "select('#', p:split())", "2" },
        { "select('#', p:getParent())", "1" },
        { "p:getParent()", "nil" },
        { "p:getName()", "unnamed" },
        { "Panel.createByPointer(8):getId()", "8" },
        { "largest()", "4294967295" },
        // Narrow integers keep their sign or stay positive; 64-bit ones go through a double.
        { "narrow()", "-1, 255, -1, 65535" },
        { "wide() == 2^53", "true" },
        { "scale()", "{height=2,width=1.5}" },
        { "g_console.getArea()", "{height=40,width=30,x=1,y=2}" },
    });
    EXPECT_EQ(panel->touches, 1);
}

TEST_F(LuaBinderTest, ContainersArePushedInTheirOrder)
{
    check({
        { "emptyList()", "{}" },
        { "names()", "{1=a,2=b}" },
        { "files()", "{1=x,2=y,3=z}" },
        // A null object leaves its index empty; the elements after it keep theirs.
        { "panels()", "{1=Panel,3=Panel}" },
        { "panels()[3]:getId()", "3" },
        { "byNumber()", "{1=one,2=two}" },
        { "type(next(byNumber()))", "number" },
        { "tracked()", "{a=1,b=2,c=3}" },
    });
    // The map's entries went in in its key order.
    EXPECT_EQ(s_pushOrder, (std::vector<int> { 1, 2, 3 }));
}

TEST_F(LuaBinderTest, SingletonFunctionsActOnTheirInstance)
{
    check({
        // The virtual member runs the instance's own override.
        { "g_console.name()", "debug" },
        { "g_console.print('hello')", "" },
        { "g_console.lines()", "3" },
    });
    EXPECT_EQ(s_console.last, "hello");
    // Called with a colon the table is the first value: the text is dropped, the table reads as
    // the empty text.
    check({ { "g_console:print('hello again')", "" } });
    EXPECT_EQ(s_console.last, "");
}

TEST_F(LuaBinderTest, StoringANameAgainReplacesTheFunction)
{
    g_lua.exposeClassMethod<Panel>("answer", &Panel::getId);
    check({ { "p:answer()", "10" } });
    g_lua.exposeClassMethod<Panel>("answer", &Panel::kind);
    check({ { "p:answer()", "panel" } });
    // Two names of one signature are two functions.
    g_lua.exposeGlobalFunction("first", [] { return 1; });
    g_lua.exposeGlobalFunction("second", [] { return 2; });
    check({ { "first(), second()", "1, 2" } });
}

TEST_F(LuaBinderTest, AMethodWorkingOnTheStackGetsAnEmptyFrame)
{
    check({
        { "p:pushPair()", "10, pair" },
        { "select('#', p:pushPair(1, 2, 3))", "2" },
        { "s:pushPair()", "20, pair" },
        { "Panel.pushPair(nil)", kNilObject },
        { "Panel.pushPair()", kNilObject },
        { "Panel.pushPair(sprite)", kNilObject },
        { "Panel.pushPair(5)", "error: attempt to cast a 'number' lua value to '" + kPanelType + "'" },
    });
    // The values after the object were gone before the member ran.
    EXPECT_EQ(panel->valuesSeen, 0);
}

// --- conversions --------------------------------------------------------------------------------

TEST_F(LuaBinderTest, IntegersAreCutTowardZeroAndKeepTheirLowBits)
{
    for (const std::string suffix : { "", "Pointer" }) {
        SCOPED_TRACE("echoInt" + suffix);
        const std::string echoInt = "echoInt" + suffix;
        check({
            { echoInt + "(3.9)", "3" },
            { echoInt + "(-3.9)", "-3" },
            { echoInt + "('12')", "12" },
            { echoInt + "(' 0x10 ')", "16" },
            { echoInt + "(nil)", "0" },
            { echoInt + "()", "0" },
            { echoInt + "(true)", "error: attempt to cast a 'boolean' lua value to 'int'" },
            { echoInt + "('twelve')", "error: attempt to cast a 'string' lua value to 'int'" },
            { echoInt + "({})", "error: attempt to cast a 'table' lua value to 'int'" },
            // No number has no integer value: NaN is 0, beyond the 64-bit range saturates first.
            { echoInt + "(0/0)", "0" },
            { echoInt + "(1e300)", "-1" },
            { echoInt + "(2^32 + 5)", "5" },
        });
    }
    check({
        { "echoU16(70000)", "4464" },
        { "echoU16Pointer(70000)", "4464" },
        { "echoU8(300)", "44" },
        { "echoU32(-1)", "4294967295" },
        { "echoU32Pointer(-1)", "4294967295" },
        { "echoU32(4294967296 + 7)", "7" },
        { "echoU32(1e300)", "4294967295" },
        { "echoU32(-1e300)", "0" },
        { "echoKey(269)", "13" },
        { "echoShade(300)", "44" },
        { "echoShade(-1)", "255" },
        { "echoLevel(2.9)", "2" },
        { "echoLevel(-2.9)", "-2" },
        { "echoLevel('3')", "3" },
        { "echoLevel(nil)", "0" },
        { "echoKey(true)", "error: attempt to cast a 'boolean' lua value to 'Fw::Key'" },
        { "echoShade({})", "error: attempt to cast a 'table' lua value to 'embr::test::binder::Shade'" },
        { "echoDouble('2.5')", "2.5" },
        { "echoFloat(0.1)", "0.10000000149012" },
        { "echoBool(nil), echoBool(false), echoBool(0), echoBool('')", "false, false, true, true" },
    });
}

TEST_F(LuaBinderTest, Unsigned64BitValuesGoThroughADouble)
{
    struct U64Case {
        const char* argument;
        uint64_t received;
    };
    const U64Case cases[] = {
        { "2^53 + 1", 9007199254740992ull },
        { "2^53 + 2", 9007199254740994ull },
        { "-1", 18446744073709551615ull },
        { "-2.5", 18446744073709551614ull },
        { "2^63", 9223372036854775808ull },
        { "2^64", 18446744073709551615ull },
        { "0/0", 0 },
        { "'42'", 42 },
    };
    for (const U64Case& c : cases) {
        s_received.u64 = 1;
        run(std::string("takeU64(") + c.argument + ")");
        EXPECT_EQ(s_received.u64, c.received) << c.argument;
    }
    check({ { "echoU64(2^53) == 2^53", "true" } });
}

TEST_F(LuaBinderTest, TextsTakeAnyValueAndListsOnlyTables)
{
    check({
        { "echoString('text')", "text" },
        { "echoString(12)", "12" },
        { "echoString(1.5)", "1.5" },
        { "echoString({})", "" },
        { "echoString(true)", "" },
        { "echoString(nil)", "" },
        { "#echoString('a\\0b')", "3" },
        { "echoStringPointer(7)", "7" },
        { "echoStrings({'a', 5})", "{1=a,2=5}" },
        { "echoStrings({})", "{}" },
        { "echoStrings(nil)", "error: attempt to cast a 'nil' lua value to 'std::vector<std::string, std::allocator<std::string> >'" },
        { "echoStrings('a')", "error: attempt to cast a 'string' lua value to 'std::vector" },
        // Elements that do not convert are left out.
        { "echoInts({1, 'x', 3})", "{1=1,2=3}" },
        { "echoInts({1, {}, '4'})", "{1=1,2=4}" },
    });
}

TEST_F(LuaBinderTest, ValueTypesFromTablesTextsAndNil)
{
    StderrCapture stderrText;
    check({
        { "echoPoint({x = 1, y = 2})", "{x=1,y=2}" },
        { "echoPoint({x = 1})", "{x=1,y=0}" },
        { "echoPoint('3 4')", "{x=3,y=4}" },
        { "echoPoint(nil)", "{x=0,y=0}" },
        { "echoPoint(5)", "error: attempt to cast a 'number' lua value to 'TPoint<int>'" },
        { "echoPoint(true)", "error: attempt to cast a 'boolean' lua value to 'TPoint<int>'" },
        { "echoSize({width = 3})", "{height=0,width=3}" },
        { "echoSize('7 8')", "{height=8,width=7}" },
        { "echoSize(nil)", "{height=-1,width=-1}" },
        { "echoSize('7 8 9')", "error: attempt to cast a 'string' lua value to 'TSize<int>'" },
        { "echoRect({x = 1, y = 2, width = 3, height = 4})", "{height=4,width=3,x=1,y=2}" },
        { "echoRect('10 20 30 40')", "{height=40,width=30,x=10,y=20}" },
        { "echoRect(nil)", "{height=0,width=0,x=0,y=0}" },
        { "echoRect('10 20 30')", "error: attempt to cast a 'string' lua value to 'TRect<int>'" },
        { "echoRect(print)", "error: attempt to cast a 'function' lua value to 'TRect<int>'" },
        // A colour table without "a" is transparent.
        { "echoColor({r = 255, g = 0, b = 0})", "{a=0,b=0,g=0,r=255}" },
        { "echoColor({r = 511, g = 128, b = 1, a = 255})", "{a=255,b=1,g=128,r=255}" },
        { "echoColor('#ff000080')", "{a=128,b=0,g=0,r=255}" },
        { "echoColor(nil)", "{a=255,b=255,g=255,r=255}" },
        { "echoColor('nocolor')", "error: attempt to cast a 'string' lua value to 'Color'" },
        { "echoSizeF({width = 1.5})", "{height=0,width=1.5}" },
        { "echoSizeF({width = 'x', height = 2})", "{height=2,width=0}" },
        { "echoSizeF('1.5 2')", "{height=2,width=1.5}" },
        { "echoSizeF(nil)", "{height=-1,width=-1}" },
        { "echoSizeF('1.5 2 ')", "error: attempt to cast a 'string' lua value to 'TSize<float>'" },
        { "echoSizeF(3)", "error: attempt to cast a 'number' lua value to 'TSize<float>'" },
        { "echoSizeF(true)", "error: attempt to cast a 'boolean' lua value to 'TSize<float>'" },
    });
    // Conversions that fail a script report nothing on standard error.
    EXPECT_EQ(stderrText.text(), "");
}

TEST_F(LuaBinderTest, TextCastsGiveTheDefaultAndReportOnStandardError)
{
    struct CastCase {
        std::string code;
        std::string expected;
        // The report on standard error, empty for none.
        std::string report;
    };
    const std::string failed = "CAST ERROR: failed to cast value of type 'std::string' to type '";
    const CastCase cases[] = {
        { "toRect('10 20 30 40')", "{height=40,width=30,x=10,y=20}", "" },
        { "toRect('  10 20 30 40')", "{height=40,width=30,x=10,y=20}", "" },
        { "toRect('10 20 30')", "{height=0,width=0,x=0,y=0}", failed + "TRect<int>'\n" },
        { "toRect('10 20 30 40 ')", "{height=0,width=0,x=0,y=0}", failed + "TRect<int>'\n" },
        { "toRect('1 2 3 4 5')", "{height=0,width=0,x=0,y=0}", failed + "TRect<int>'\n" },
        { "toPoint('5')", "{x=0,y=0}", failed + "TPoint<int>'\n" },
        { "toPoint('-1 2')", "{x=-1,y=2}", "" },
        { "toSize('')", "{height=-1,width=-1}", failed + "TSize<int>'\n" },
        { "toColor('#ff000080')", "{a=128,b=0,g=0,r=255}", "" },
        { "toColor('nocolor')", "{a=255,b=255,g=255,r=255}", failed + "Color'\n" },
        { "rectToString({x = 10, y = 20, width = 30, height = 40})", "10 20 30 40", "" },
        { "rectToString(toRect('0 0 10 10'))", "0 0 10 10", "" },
    };
    for (const CastCase& c : cases) {
        StderrCapture stderrText;
        LogCapture log;
        EXPECT_EQ(outcome(c.code), c.expected) << c.code;
        EXPECT_EQ(stderrText.text(), c.report) << c.code;
        EXPECT_FALSE(log.contains("CAST ERROR")) << c.code;
    }
}

// --- failures ---------------------------------------------------------------------------------

TEST_F(LuaBinderTest, EveryExceptionBecomesOneLuaErrorWithATraceback)
{
    struct FailureCase {
        const char* function;
        const char* text;
    };
    const FailureCase cases[] = {
        { "throwRange", "C++ call failed: invalid bitset position" },
        { "throwAlloc", "C++ call failed: std::bad_alloc" },
        { "throwEngine", "C++ call failed: engine failure" },
        { "throwLua", "C++ call failed: LUA ERROR:\nscript failure" },
        { "throwNumber", "C++ call failed: unknown exception" },
        { "throwAfterPushing", "C++ call failed: after pushing" },
        { "empty", "C++ call failed: bad_function_call" },
        { "Panel.none", "C++ call failed: bad_function_call" },
    };
    for (const FailureCase& c : cases) {
        LogCapture log;
        const std::string function = c.function;
        // One value besides false: the error; nothing the call left on its stack.
        EXPECT_EQ(outcome("select('#', pcall(" + function + ", 1, 2))"), "2") << function;
        const std::string error = outcome(function + "(1)");
        EXPECT_TRUE(error.starts_with(std::string("error: ") + c.text)) << error;
        EXPECT_NE(error.find("stack traceback:"), std::string::npos) << error;
        // The traceback reaches the script that called.
        EXPECT_NE(error.find("in function <helpers:"), std::string::npos) << error;
    }
}

TEST_F(LuaBinderTest, TheErrorIsRaisedOnlyOnceTheExceptionIsGone)
{
    // The message handler runs where the error is raised, before anything unwinds: had it been
    // raised from inside the handler of the exception, that exception would still be there.
    run("handled = nil\n"
        "ok, err = xpcall(throwCounted, function(e) handled = handlingAnException() return e end)");
    EXPECT_FALSE(eval<bool>("ok"));
    EXPECT_FALSE(eval<bool>("handled"));
    EXPECT_NE(eval<std::string>("err").find("C++ call failed: counted"), std::string::npos);
    EXPECT_EQ(CountedError::alive, 0);
}

TEST_F(LuaBinderTest, ANilObjectIsLoggedAndTheMemberNotRun)
{
    LogCapture log;
    check({ { "Panel.touch(nil)", kNilObject } });
    EXPECT_TRUE(log.contains("ERROR: LUA ERROR:\nfailed to call a member function because the passed object is nil")) << log.text();
    EXPECT_EQ(panel->touches, 0);
}

// --- the callables themselves ------------------------------------------------------------------

TEST_F(LuaBinderTest, MakingACallableLeavesTheTypedOneAsItWas)
{
    const std::string suffix(100, 'x');
    std::function<std::string(const std::string&)> typed = [suffix](const std::string& text) { return text + suffix; };
    LuaCppFunction callable = luabinder::makeLuaCallable(typed);
    EXPECT_EQ(typed("a"), "a" + suffix);
    ASSERT_NE(callable.target<luabinder::LuaCallable<std::string(const std::string&)>>(), nullptr);

    // Copies and moves of the callable share nothing and call the same target.
    LuaCppFunction copy = callable;
    typed = nullptr;
    callable = nullptr;
    g_lua.setGlobalFunction("suffixed", copy);
    check({ { "suffixed('b')", "b" + suffix } });
    // A move hands the block over.
    const std::size_t allocations = AllocationCounter::allocations();
    LuaCppFunction moved = std::move(copy);
    EXPECT_EQ(AllocationCounter::allocations(), allocations);
    EXPECT_NE(moved.target<luabinder::LuaCallable<std::string(const std::string&)>>(), nullptr);
}

TEST_F(LuaBinderTest, RunningOutOfMemoryWhileMakingACallableLeavesNothingBehind)
{
    const std::string suffix(100, 'x');
    const std::function<std::string(const std::string&)> typed = [suffix](const std::string& text) { return text + suffix; };
    int failures = 0;
    for (std::size_t n = 0;; ++n) {
        const long live = AllocationCounter::liveBlocks();
        try {
            LuaCppFunction callable;
            {
                FailingAllocation failing(n);
                callable = luabinder::makeLuaCallable(typed);
            }
            EXPECT_TRUE(callable);
            break;
        } catch (const std::bad_alloc&) {
            ++failures;
            EXPECT_EQ(AllocationCounter::liveBlocks(), live) << "allocation " << n;
            EXPECT_EQ(typed("a"), "a" + suffix);
        }
    }
    // The holder and the copy of the typed callable's capture: both can fail.
    EXPECT_GE(failures, 2);
}

TEST_F(LuaBinderTest, ARegistrationThatRunsOutOfMemoryStoresNothing)
{
    const int functions = g_lua.getTotalFunctionRefs();
    for (std::size_t n = 0;; ++n) {
        const long live = AllocationCounter::liveBlocks();
        try {
            FailingAllocation failing(n);
            g_lua.exposeClassMethod<Panel>("late", &Panel::getId);
        } catch (const std::bad_alloc&) {
            EXPECT_EQ(AllocationCounter::liveBlocks(), live) << "allocation " << n;
            EXPECT_EQ(g_lua.stackSize(), 0) << "allocation " << n;
            EXPECT_TRUE(eval<bool>("Panel.late == nil")) << "allocation " << n;
            EXPECT_EQ(g_lua.getTotalFunctionRefs(), functions);
            continue;
        }
        break;
    }
    check({ { "p:late()", "10" } });
    EXPECT_EQ(g_lua.getTotalFunctionRefs(), functions + 1);
}

TEST_F(LuaBinderTest, EveryCallableLuaHeldIsFreedWhenTheStateCloses)
{
    const int registered = g_lua.getTotalFunctionRefs();
    EXPECT_GT(registered, 50);
    // A replaced function goes with the next collection.
    g_lua.exposeGlobalFunction("echoInt", [](int value) { return value + 1; });
    g_lua.collectGarbage();
    EXPECT_EQ(g_lua.getTotalFunctionRefs(), registered);
    g_lua.terminate();
    EXPECT_EQ(g_lua.getTotalFunctionRefs(), 0);
    EXPECT_EQ(g_lua.getTotalObjectRefs(), 0);
    g_lua.init();
}

TEST_F(LuaBinderTest, ACallAllocatesNothingForNumbersAndObjects)
{
    run("function loop() for i = 1, 100 do p:add3(i, 2, 3) p:getParent() p:setParent(s) g_console.lines() end end loop()");
    const std::size_t before = AllocationCounter::allocations();
    run("loop()");
    EXPECT_EQ(AllocationCounter::allocations() - before, 0u);
}

using LuaBinderDeathTest = LuaBinderTest;

TEST_F(LuaBinderDeathTest, AMetatableAScriptReplacedByAValueIsNone)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    run("Plain_mt = 5");
    EXPECT_EXIT({ g_lua.pushLuaObject(stdext::make_shared_object<Plain>()); }, ::testing::ExitedWithCode(255),
        "metatable for class 'Plain' not found, did you bind the C\\+\\+ class\\?");
}

TEST_F(LuaBinderTest, AnObjectsUserdataHoldsOnePointer)
{
    toLua(panel);
    EXPECT_EQ(lua_objlen(g_lua.getLuaState(), -1), sizeof(LuaObject*));
    EXPECT_EQ(*static_cast<LuaObject**>(lua_touserdata(g_lua.getLuaState(), -1)), panel.get());
    g_lua.pop();
}

// --- class names ------------------------------------------------------------------------------

TEST_F(LuaBinderTest, ClassNamesAreTheUnqualifiedNativeNames)
{
    EXPECT_EQ(stdext::demangle_class<Panel>(), "Panel");
    EXPECT_EQ(stdext::demangle_class<Slider>(), "Slider");
    EXPECT_EQ(stdext::demangle_class<LuaObject>(), "LuaObject");
    const LuaObject& object = *slider;
    EXPECT_EQ(stdext::demangle_class(typeid(object)), "Slider");
    EXPECT_EQ(slider->getClassName(), "Slider");
    // Type names in messages are the qualified ones.
    EXPECT_EQ(stdext::type_name<PanelPtr>(), kPanelType);
    EXPECT_EQ(stdext::type_name<Fw::Key>(), "Fw::Key");
    EXPECT_EQ(stdext::type_name<std::function<void()>>(), "std::function<void ()>");
}

TEST_F(LuaBinderTest, ClassNamesShareNoBufferBetweenThreads)
{
    auto names = [] {
        bool same = true;
        for (int i = 0; i < 2000; ++i)
            same = same && stdext::demangle_class<Panel>() == "Panel" && stdext::type_name<Slider>() == "embr::test::binder::Slider";
        return same;
    };
    bool first = false;
    bool second = false;
    std::thread other([&] { first = names(); });
    second = names();
    other.join();
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
}

// --- nested calls and coroutines ----------------------------------------------------------------

TEST_F(LuaBinderTest, ACallbackInsideACallCallsBoundFunctionsAgain)
{
    run("function inner() result = p:add3(1, 1, 1) + echoInt(invoke == nil and 0 or 1) end\n"
        "invoke(inner)");
    EXPECT_EQ(eval<int>("result"), 14);
    EXPECT_EQ(s_received.calls, 1);
    // A handler raised by a bound member, calling bound members of the object itself.
    run("function p.onFire(self) fired = self:getId() + s:getId() return true end");
    check({ { "p:fire()", "true" } });
    EXPECT_EQ(eval<int>("fired"), 30);
}

// A handler may let the object go while its member runs: a script can run the metatable's __gc
// on every userdata of an object only Lua holds. The call holds it until the member is done.
TEST_F(LuaBinderTest, AnObjectLetGoByAHandlerLivesUntilItsMemberReturns)
{
    for (int round = 0; round < 3; ++round) {
        run("local lone = Panel.create(5)\n"
            "function lone.onFire(self) Panel_mt.__gc(self) Panel_mt.__gc(lone) return true end\n"
            "result = lone:fireAndGetId()");
        EXPECT_EQ(eval<int>("result"), 6) << round;
    }
}

TEST_F(LuaBinderTest, CoroutinesCallOnTheirOwnStack)
{
    // Values on the main thread's stack must not be taken for the coroutine's arguments.
    g_lua.pushStdString("main");
    g_lua.pushInteger(99);
    lua_State* main = g_lua.getLuaState();
    luaL_loadstring(main,
        "co = coroutine.wrap(function(a)\n"
        "  local x = p:add3(a, 1, 1)\n"
        "  local y = coroutine.yield(x, echoString('in'))\n"
        "  return p:add3(y, 0, 0), s:kind()\n"
        "end)\n"
        "first, firstText = co(5)\n"
        "second, secondKind = co(1)");
    ASSERT_EQ(lua_pcall(main, 0, 0, 0), 0) << lua_tostring(main, -1);
    EXPECT_EQ(g_lua.stackSize(), 2);
    g_lua.pop(2);
    EXPECT_EQ(eval<int>("first"), 17);
    EXPECT_EQ(eval<std::string>("firstText"), "in");
    EXPECT_EQ(eval<int>("second"), 11);
    EXPECT_EQ(eval<std::string>("secondKind"), "slider");
    check({ { "coroutine.wrap(function() return Panel.getId(nil) end)()", kNilObject } });
}

} // namespace embr::test::binder
