/*
 * Checks how native objects behave as Lua userdata: their script fields, computed fields,
 * inheritance, equality, argument conversion and lifetime, then the callbacks C++ raises on them.
 * Classes are registered in SetUp before objects are exposed, since pushing an undeclared class
 * ends the process. expose pushes an object and names it as a global; scripts act on that global,
 * and the tests compare the object, the log, the stack and the live counts. Fields belong to the
 * object, not to the userdata, so they outlast the global a script used to set them.
 */
#include "framework/luaengine/LuaCallbacks.h"
#include "framework/luaengine/LuaTestSupport.h"

#include <gtest/gtest.h>

#include <lua.hpp>

using namespace embr::test;

namespace {

class LuaObjectTest : public LuaFixture {
protected:
    void SetUp() override
    {
        LuaFixture::SetUp();
        registerTestClasses();
    }

    // Makes the object a Lua global.
    template <class T> void expose(const std::string& name, const stdext::shared_object_ptr<T>& object)
    {
        // toLua pushes one userdata and setGlobal takes it off again. Exposing the same object
        // twice gives two userdata, on which several tests rely.
        toLua(object);
        g_lua.setGlobal(name);
    }
};

TEST_F(LuaObjectTest, FieldsAreSharedByEveryUserdataOfAnObject)
{
    auto widget = stdext::make_shared_object<Widget>(1);
    expose("w", widget);
    // The fields table does not exist until a script first writes a field; before that the method
    // gives nil.
    EXPECT_TRUE(eval<bool>("w:getFieldsTable() == nil"));
    run("w.note = 5");
    expose("again", widget);
    // The note was written through w and is read through another userdata of the same object,
    // which rawequal shows to be a distinct value.
    EXPECT_EQ(eval<int>("again.note"), 5);
    EXPECT_EQ(eval<int>("w:getFieldsTable().note"), 5);
    EXPECT_FALSE(eval<bool>("rawequal(w, again)"));
}

TEST_F(LuaObjectTest, AFieldShadowsAMethodForItsObjectOnly)
{
    expose("a", stdext::make_shared_object<Widget>(1));
    expose("b", stdext::make_shared_object<Widget>(2));
    // The write goes into the fields of a, not into the class table, so b still finds the method.
    run("a.getId = 5");
    EXPECT_EQ(eval<int>("a.getId"), 5);
    EXPECT_EQ(eval<int>("b:getId()"), 2);
}

TEST_F(LuaObjectTest, ComputedFieldsOfABaseClassServeDerivedObjects)
{
    auto button = stdext::make_shared_object<Button>(7);
    expose("btn", button);
    // The accessors sit in the base class's table and work for a Button. Assigning 30 calls
    // set_area, which stores 30 / 10 = 3 as the id; reading calls get_area, which gives 3 * 10 =
    // 30.
    run("function Widget_fieldmethods.get_area(self) return self:getId() * 10 end\n"
        "function Widget_fieldmethods.set_area(self, v) self:setId(v / 10) end\n"
        "btn.area = 30");
    EXPECT_EQ(button->getId(), 3);
    EXPECT_EQ(eval<int>("btn.area"), 30);
    // The setter took the assignment: nothing went to the fields table.
    EXPECT_TRUE(eval<bool>("btn:getFieldsTable() == nil"));
}

TEST_F(LuaObjectTest, AFailingGetterIsLoggedAndReadsAsNil)
{
    expose("w", stdext::make_shared_object<Widget>(1));
    run("function Widget_fieldmethods.get_broken(self) error('getter failed') end");
    LogCapture log;
    // An error in a getter does not reach the script reading the field: the expression goes on
    // with nil, and the cause is found in the log alone.
    EXPECT_TRUE(eval<bool>("w.broken == nil"));
    EXPECT_TRUE(log.contains("protected lua call failed:")) << log.text();
    EXPECT_TRUE(log.contains("getter failed")) << log.text();
}

TEST_F(LuaObjectTest, MethodsAreInheritedAndOverriddenThroughTheClassTables)
{
    expose("btn", stdext::make_shared_object<Button>(4));
    expose("w", stdext::make_shared_object<Widget>(5));
    EXPECT_EQ(eval<int>("btn:getId()"), 4);
    EXPECT_EQ(eval<std::string>("btn:press()"), "pressed");
    // A method bound on the base dispatches on the dynamic class.
    EXPECT_EQ(eval<std::string>("btn:kind()"), "button");
    // Lookup goes from a class to its base, not the other way, so a Widget does not see what
    // Button adds.
    EXPECT_TRUE(eval<bool>("w.press == nil"));

    // Replacing the method in Button's table hides Widget's for buttons only; w still gets its id
    // 5.
    run("function Button.getId(self) return -1 end");
    EXPECT_EQ(eval<int>("btn:getId()"), -1);
    EXPECT_EQ(eval<int>("w:getId()"), 5);
    EXPECT_EQ(eval<std::string>("btn:getClassName() .. ' ' .. w:getClassName()"), "Button Widget");
}

TEST_F(LuaObjectTest, TwoUserdataOfOneObjectAreEqualButDifferentKeys)
{
    auto widget = stdext::make_shared_object<Widget>(1);
    expose("x", widget);
    expose("y", widget);
    expose("z", stdext::make_shared_object<Widget>(1));
    // The == operator compares the objects behind the userdata, so z differs although its id is
    // also 1. Table keys use raw identity instead, and the loop below counts two entries for x and
    // y. Scripts cannot rely on a userdata as the key for an object.
    EXPECT_TRUE(eval<bool>("x == y"));
    EXPECT_FALSE(eval<bool>("x == z"));
    EXPECT_FALSE(eval<bool>("rawequal(x, y)"));
    EXPECT_EQ(eval<int>("(function() local t = {} t[x] = 1 t[y] = 2 local n = 0 for _ in pairs(t) do n = n + 1 end return n end)()"), 2);
}

TEST_F(LuaObjectTest, ArgumentsAreFittedToTheParameterCount)
{
    expose("w", stdext::make_shared_object<Widget>(1));
    EXPECT_EQ(eval<int>("w:getId(1, 2, 3)"), 1);
    // The first three arguments are used and 40 is dropped: 1 + 10 + 20 + 30 = 61.
    EXPECT_EQ(eval<int>("w:add3(10, 20, 30, 40)"), 61);
    // A missing number arrives as nil, which reads as 0.
    EXPECT_EQ(eval<int>("w:add3(10)"), 11);
}

// An expression that must fail, and a piece of text its error must contain.
struct CallFailureCase {
    const char* call;
    const char* message;
};

TEST_F(LuaObjectTest, BadObjectsAndArgumentsFailTheCall)
{
    expose("w", stdext::make_shared_object<Widget>(1));
    expose("c", stdext::make_shared_object<Creature>());
    // The calls use a dot so that self can be given a wrong value. Nil and an object of another
    // class both count as a nil object, while a number or a userdata that is no script object
    // fails in the cast, with the expected type named in the message.
    const CallFailureCase cases[] = {
        { "w.getId(nil)", "C++ call failed: LUA ERROR:\nfailed to call a member function because the passed object is nil" },
        { "w.getId(c)", "C++ call failed: LUA ERROR:\nfailed to call a member function because the passed object is nil" },
        { "w.getId(5)",
            "C++ call failed: LUA ERROR: attempt to cast a 'number' lua value to 'stdext::shared_object_ptr<embr::test::Widget>'" },
        { "w.getId(io.stdout)",
            "C++ call failed: LUA ERROR: attempt to cast a 'userdata' lua value to 'stdext::shared_object_ptr<embr::test::Widget>'" },
        { "w:add3({}, 1, 2)", "C++ call failed: LUA ERROR: attempt to cast a 'table' lua value to 'int'" },
        { "LuaObject.getFieldsTable(nil)", "failed to call a member function because the passed object is nil" },
        { "LuaObject.getUseCount(newproxy(true))", "attempt to cast a 'userdata' lua value to 'stdext::shared_object_ptr<LuaObject>'" },
    };
    for (const CallFailureCase& c : cases) {
        LogCapture log;
        // The call is wrapped in a function so that pcall receives the error as a value, and run
        // itself does not throw.
        run(std::string("ok, err = pcall(function() return ") + c.call + " end)");
        EXPECT_FALSE(eval<bool>("ok")) << c.call;
        const std::string err = eval<std::string>("err");
        EXPECT_NE(err.find(c.message), std::string::npos) << c.call << "\n" << err;
        // A failed call must be counted out as well, or the depth would grow with each case.
        EXPECT_EQ(g_lua.getNativeCallDepth(), 0);
    }
}

TEST_F(LuaObjectTest, ForeignUserdataAreNotObjects)
{
    // io.stdout is a userdata made by Lua's io library. It passes isUserdata, so the check for
    // objects has to look further before reading the memory as an object pointer.
    run("f = io.stdout");
    g_lua.getGlobal("f");
    EXPECT_TRUE(g_lua.isUserdata());
    EXPECT_FALSE(g_lua.isLuaObject());
    EXPECT_EQ(g_lua.readObject(), nullptr);
    LuaObjectPtr object;
    EXPECT_FALSE(fromLua(-1, object));
    g_lua.pop();

    static int lightTarget = 0;
    // A light userdata is a bare pointer with no block of its own, a second kind of value that
    // must not be read as an object.
    lua_pushlightuserdata(g_lua.getLuaState(), &lightTarget);
    EXPECT_TRUE(g_lua.isUserdata());
    EXPECT_EQ(g_lua.readObject(), nullptr);
    stdext::shared_object_ptr<Widget> widget;
    EXPECT_FALSE(fromLua(-1, widget));
    g_lua.pop();

    // The metamethods refuse them too instead of reading them as objects.
    LogCapture log;
    // Calls the metamethods directly, as a script holding the metatable could. __index raises an
    // error for a foreign userdata, while __eq and __gc return without one.
    run("okIndex, errIndex = pcall(Widget_mt.__index, io.stdout, 'x')\n"
        "okEq = pcall(Widget_mt.__eq, io.stdout, io.stderr)\n"
        "okGc = pcall(Widget_mt.__gc, io.stdout)");
    EXPECT_FALSE(eval<bool>("okIndex"));
    EXPECT_NE(eval<std::string>("errIndex").find("not a script object"), std::string::npos);
    EXPECT_TRUE(eval<bool>("okEq"));
    EXPECT_TRUE(eval<bool>("okGc"));
}

TEST_F(LuaObjectTest, CollectingTheLastUserdataDestroysTheObject)
{
    // Both counts are compared with their starting values, so objects that exist for other reasons
    // do not matter.
    const int alive = Widget::s_alive;
    const int objectRefs = g_lua.getTotalObjectRefs();
    {
        auto widget = stdext::make_shared_object<Widget>(3);
        expose("w", widget);
        expose("w2", widget);
        run("w.note = {}");
        EXPECT_EQ(g_lua.getTotalObjectRefs(), objectRefs + 2);
        // Two userdata, this pointer and the one held by the call.
        EXPECT_EQ(eval<int>("w:getUseCount()"), 4);
    }
    // The C++ pointer went with the scope above, so the two userdata alone keep the widget alive.
    // Once both globals are nil, the collection destroys it.
    EXPECT_EQ(Widget::s_alive, alive + 1);
    run("w = nil w2 = nil");
    g_lua.collectGarbage();
    EXPECT_EQ(Widget::s_alive, alive);
    EXPECT_EQ(g_lua.getTotalObjectRefs(), objectRefs);
}

TEST_F(LuaObjectTest, ObjectsStillInLuaAreReleasedWhenTheStateCloses)
{
    const int alive = Widget::s_alive;
    expose("w", stdext::make_shared_object<Widget>(3));
    // keep holds the same userdata twice more and adds no new one. Closing the state must release
    // the object without any global being cleared first.
    run("w.note = 1 keep = { w, w }");
    EXPECT_EQ(Widget::s_alive, alive + 1);
    g_lua.terminate();
    EXPECT_EQ(Widget::s_alive, alive);
    EXPECT_EQ(g_lua.getTotalObjectRefs(), 0);
    EXPECT_EQ(g_lua.getTotalFunctionRefs(), 0);
    // Opens a state again, so the test ends with one open, as it began.
    g_lua.init();
}

TEST_F(LuaObjectTest, AnObjectOutlivingTheStateForgetsItsFields)
{
    auto widget = stdext::make_shared_object<Widget>(3);
    expose("w", widget);
    run("w.note = 1");
    // Anything but -1 means the object holds a reference to its fields table in the state that is
    // about to close.
    EXPECT_NE(widget->getFieldsRef(), -1);
    g_lua.terminate();
    // The last pointer goes while no state is open, so the destructor cannot hand the fields
    // reference back to Lua and must cope without it.
    widget.reset();
    g_lua.init();
}

TEST_F(LuaObjectTest, TheMetatableOfAClassIsLookedUpOnce)
{
    expose("first", stdext::make_shared_object<Widget>(1));
    // Replaces the global after the first push. The second widget still has its methods, so its
    // metatable was not fetched by name again.
    run("Widget_mt = {}");
    expose("second", stdext::make_shared_object<Widget>(2));
    EXPECT_EQ(eval<int>("second:getId()"), 2);
}

using LuaObjectDeathTest = LuaObjectTest;

TEST_F(LuaObjectDeathTest, PushingAnUndeclaredClassIsFatal)
{
    // The threadsafe style starts the test binary anew for the child process instead of continuing
    // from a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The message is a regular expression, hence the escaped plus signs and question mark.
    EXPECT_EXIT(
        {
            auto object = stdext::make_shared_object<Unbound>();
            g_lua.pushLuaObject(object);
        },
        ::testing::ExitedWithCode(255), "metatable for class 'Unbound' not found, did you bind the C\\+\\+ class\\?");
}

// --- callbacks on object fields --------------------------------------------------------------

class ScriptFieldTest : public LuaObjectTest {
protected:
    void SetUp() override
    {
        LuaObjectTest::SetUp();
        // The id 8 turns up in the expected texts of the tests below.
        m_widget = stdext::make_shared_object<Widget>(8);
        expose("w", m_widget);
    }

    // Held here as well as by the global w, so a script that clears w does not destroy the widget
    // under test.
    stdext::shared_object_ptr<Widget> m_widget;
};

TEST_F(ScriptFieldTest, AMissingHandlerIsSilent)
{
    LogCapture log;
    // Without a handler each result form gives its empty value: 0, false or an empty text. The
    // void form simply returns.
    m_widget->callScriptField("onClick", Point(1, 2));
    EXPECT_EQ(m_widget->callScriptField<int>("onClick"), 0);
    EXPECT_FALSE(m_widget->callScriptField<bool>("onClick"));
    EXPECT_EQ(m_widget->callScriptField<std::string>("onClick"), "");
    EXPECT_EQ(g_lua.stackSize(), 0);
    EXPECT_EQ(log.text(), "");
}

// An object without fields of its own whose class chain has no such handler is answered without
// reaching Lua; a handler that a class, a base's getter or the object gains later is still found.
TEST_F(ScriptFieldTest, AnUnhandledCallbackLeavesTheObjectOutOfLua)
{
    // Not exposed, so no userdata exists for it. An unchanged reference count, and a use count of
    // 1, show that the two calls pushed nothing.
    auto button = stdext::make_shared_object<Button>(3);
    const int refsBefore = g_lua.getTotalObjectRefs();
    button->callScriptField("onPress");
    EXPECT_EQ(button->callScriptField<int>("onPress"), 0);
    EXPECT_EQ(g_lua.getTotalObjectRefs(), refsBefore) << "no userdata made for a callback nobody handles";
    EXPECT_EQ(button->getUseCount(), 1);

    // The handler is added to the base class after the same name went unanswered, so that earlier
    // answer must not be remembered. Then a getter and lastly a field of the object take its
    // place, giving "method3", ",getter" and ",own" in turn.
    run("presses = '' function Widget.onPress(self) presses = presses .. 'method' .. self:getId() end");
    button->callScriptField("onPress");
    run("Widget.onPress = nil function Widget_fieldmethods.get_onPress(self) return function() presses = presses .. ',getter' end end");
    button->callScriptField("onPress");
    run("Widget_fieldmethods.get_onPress = nil");
    expose("b", button);
    // Clearing b drops the userdata but not the handler, which stays in the object's fields.
    run("b.onPress = function() presses = presses .. ',own' end b = nil");
    button->callScriptField("onPress");
    EXPECT_EQ(eval<std::string>("presses"), "method3,getter,own");
    EXPECT_EQ(g_lua.stackSize(), 0);
}

// Handlers defined and removed while objects exist, on a class table, a base's, a getters table
// and an object: each call sees what is there at that moment, and one that nothing answers never
// makes a userdata.
TEST_F(ScriptFieldTest, HandlersDefinedAndRemovedAtRunTime)
{
    auto button = stdext::make_shared_object<Button>(3);
    auto other = stdext::make_shared_object<Button>(4);
    expose("b", button);
    // Gives button a fields table while other has none, so each step below covers both kinds of
    // object.
    run("b.note = 'an unrelated field' b = nil calls = ''");
    g_lua.collectGarbage();
    struct Step {
        const char* script;
        // What one call on button and one on other add to calls.
        const char* calls;
    };
    // The steps build on each other. In the "bb" step Button's handler hides Widget's, which is
    // still defined, so the next step has to clear both before the result is empty again. The
    // digits are the ids of button and other.
    const Step steps[] = {
        { "", "" },
        { "function Button.onTap(self) calls = calls .. 'B' .. self:getId() end", "B3B4" },
        { "Button.onTap = nil", "" },
        { "function Widget.onTap(self) calls = calls .. 'W' .. self:getId() end", "W3W4" },
        { "function Button.onTap(self) calls = calls .. 'b' end", "bb" },
        { "Button.onTap = nil Widget.onTap = nil", "" },
        { "function Widget_fieldmethods.get_onTap(self) return function(o) calls = calls .. 'g' .. o:getId() end end", "g3g4" },
        { "Widget_fieldmethods.get_onTap = nil", "" },
    };
    for (const Step& step : steps) {
        run(std::string("calls = '' ") + step.script);
        button->callScriptField("onTap");
        other->callScriptField("onTap");
        EXPECT_EQ(eval<std::string>("calls"), step.calls) << step.script;
    }
    // On the object itself, and removed again.
    expose("b", button);
    run("calls = '' b.onTap = function(self) calls = calls .. 'own' .. self:getId() end");
    button->callScriptField("onTap");
    other->callScriptField("onTap");
    EXPECT_EQ(eval<std::string>("calls"), "own3");
    run("calls = '' b.onTap = nil b = nil");
    button->callScriptField("onTap");
    EXPECT_EQ(eval<std::string>("calls"), "");
    // A callback nobody ever defined stays out of Lua, fields of the object's own or not.
    g_lua.collectGarbage();
    // Taken right after a collection, so userdata left from the steps above are already gone and
    // cannot be collected later and offset a new one.
    const int refs = g_lua.getTotalObjectRefs();
    button->callScriptField("onNeverDefined");
    other->callScriptField("onNeverDefined");
    EXPECT_EQ(g_lua.getTotalObjectRefs(), refs);
    // Through the fields table a script took.
    expose("b", button);
    // This write goes straight into the table and not through the object's own assignment, yet the
    // handler must still be found.
    run("calls = '' b:getFieldsTable().onTap = function() calls = calls .. 'table' end b = nil");
    button->callScriptField("onTap");
    EXPECT_EQ(eval<std::string>("calls"), "table");
    EXPECT_EQ(g_lua.stackSize(), 0);
}

// A class declared after its base gained a handler inherits it, as its class table does.
class Toggle : public Widget {
public:
    using Widget::Widget;
};

TEST_F(ScriptFieldTest, AClassDeclaredLaterInheritsTheHandlersOfItsBase)
{
    // Defined before Toggle is declared, so exposeClass has to take over handlers that Widget
    // already has.
    run("function Widget.onFlip(self) flipped = self:getId() end");
    g_lua.exposeClass<Toggle, Widget>();
    auto toggle = stdext::make_shared_object<Toggle>(6);
    toggle->callScriptField("onFlip");
    EXPECT_EQ(eval<int>("flipped"), 6);
}

TEST_F(ScriptFieldTest, AHandlerGetsTheObjectAndTheArguments)
{
    // The object comes first, then the arguments in order; the Point can be read through x and y.
    // With id 8 the text becomes "8:3,4:5:t".
    run("function w.onMove(self, pos, n, text) got = self:getId() .. ':' .. pos.x .. ',' .. pos.y .. ':' .. n .. ':' .. text return true "
        "end");
    EXPECT_TRUE(m_widget->callScriptField<bool>("onMove", Point(3, 4), 5u, std::string("t")));
    EXPECT_EQ(eval<std::string>("got"), "8:3,4:5:t");
    EXPECT_EQ(g_lua.stackSize(), 0);
}

TEST_F(ScriptFieldTest, AMethodOfTheLuaClassIsAHandler)
{
    run("function Widget.onSetup(self) setupOf = self:getId() end");
    m_widget->callScriptField("onSetup");
    EXPECT_EQ(eval<int>("setupOf"), 8);
}

TEST_F(ScriptFieldTest, HandlerTables)
{
    // onFirst stops after its first handler, which returns true; onAll runs both and gives false.
    // Two calls of onFirst and one of onAll therefore leave "aacd".
    run("calls = ''\n"
        "w.onFirst = { function() calls = calls .. 'a' return true end, function() calls = calls .. 'b' end }\n"
        "w.onAll = { function() calls = calls .. 'c' end, function() calls = calls .. 'd' end }\n"
        "w.onEmpty = {}");
    EXPECT_TRUE(m_widget->callScriptField<bool>("onFirst"));
    EXPECT_EQ(eval<std::string>("calls"), "a");
    // The int form leaves the boolean on the stack and returns 1, so it must be popped here. The
    // bool form above has already consumed it.
    EXPECT_EQ(m_widget->callScriptField<int>("onFirst"), 1);
    EXPECT_TRUE(g_lua.popBool());
    EXPECT_FALSE(m_widget->callScriptField<bool>("onAll"));
    EXPECT_EQ(eval<std::string>("calls"), "aacd");
    EXPECT_FALSE(m_widget->callScriptField<bool>("onEmpty"));
    m_widget->callScriptField("onEmpty");
    EXPECT_EQ(g_lua.stackSize(), 0);
}

TEST_F(ScriptFieldTest, ResultForms)
{
    run("w.onNil = function() return nil end\n"
        "w.onNumber = function() return 12 end\n"
        "w.onTwo = function() return 'first', 'second' end\n"
        "w.onThree = function() return 1, 2, 3 end");
    EXPECT_EQ(m_widget->callScriptField<std::string>("onNil"), "");
    EXPECT_EQ(m_widget->callScriptField<std::string>("onNumber"), "12");
    // Lua's notion of truth applies: any number counts as true, and nil as false.
    EXPECT_TRUE(m_widget->callScriptField<bool>("onNumber"));
    EXPECT_FALSE(m_widget->callScriptField<bool>("onNil"));
    // The second result is discarded, and the stack is empty after the string form.
    EXPECT_EQ(m_widget->callScriptField<std::string>("onTwo"), "first");
    EXPECT_EQ(g_lua.stackSize(), 0);
    // The int form returns how many results there are, not the first of them: 3 here, all left for
    // the caller to pop. The void form below discards them itself.
    EXPECT_EQ(m_widget->callScriptField<int>("onThree"), 3);
    EXPECT_EQ(g_lua.stackSize(), 3);
    g_lua.pop(3);
    m_widget->callScriptField("onThree");
    EXPECT_EQ(g_lua.stackSize(), 0);
}

TEST_F(ScriptFieldTest, FailuresAreLoggedAndTheNextCallbackWorks)
{
    run("w.onFail = function() error('handler broke') end\n"
        "w.onValue = 5\n"
        "w.onOk = function() return true end");
    LogCapture log;
    EXPECT_FALSE(m_widget->callScriptField<bool>("onFail"));
    EXPECT_TRUE(log.contains("protected lua call failed: LUA ERROR:\n")) << log.text();
    EXPECT_TRUE(log.contains("handler broke"));
    // Cleared so that the next check cannot be met by the message of the first failure.
    log.clear();
    EXPECT_FALSE(m_widget->callScriptField<bool>("onValue"));
    EXPECT_TRUE(log.contains("protected lua call failed: LUA ERROR: attempt to call a non function value")) << log.text();
    EXPECT_TRUE(m_widget->callScriptField<bool>("onOk"));
    EXPECT_EQ(g_lua.stackSize(), 0);
}

TEST_F(ScriptFieldTest, CallbacksRaisedInsideABoundCallKeepTheCallersFrame)
{
    g_lua.setTableFunction("Widget", "notify", [](LuaInterface* lua) -> int {
        auto widget = lua->popAs<stdext::shared_object_ptr<Widget>>();
        // popAs took the object off, so "mine" is the one value in the frame when the callback
        // runs. The function returns the stack size as its result count, and anything the callback
        // left behind would be passed on as an extra result.
        lua->pushStdString("mine");
        widget->callScriptField("onNotify", 1);
        // The callback's values are gone again; the frame is as the call left it.
        return lua->stackSize();
    });
    run("w.onNotify = function(self, n) notified = n end");
    EXPECT_EQ(eval<std::string>("w:notify()"), "mine");
    EXPECT_EQ(eval<int>("notified"), 1);
}

} // namespace
