/*
 * Drives the shared g_lua object through protected calls, compiled snippets, handler dispatch,
 * native functions entered from scripts, call-stack texts, tables, references and environments.
 * Values travel over the Lua stack: a test pushes or evaluates something, makes the call under
 * test, then checks the result together with the stack size, so a leaked or missing slot shows up
 * as well as a wrong value. Script errors reach C++ as LuaException, while errors in handlers are
 * logged and replaced by nils. Tests that switch the environment switch back before they read main
 * globals.
 */
#include "framework/stdext/exception.h"
#include "framework/core/Logger.h"
#include "framework/luaengine/LuaCallbacks.h"
#include "framework/luaengine/LuaTestSupport.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

using namespace embr::test;

namespace {

class LuaInterfaceTest : public LuaFixture { };

// --- protected calls -------------------------------------------------------------------------

struct ResultCountCase {
    // One chunk and the outcome of calling it: expected is the result count handed to
    // protectedCall, where -1 asks for whatever the chunk returns. left serves as both the
    // returned count and the stack size, and values lists the results bottom first, joined by
    // commas.
    const char* body;
    int expected;
    int left;
    const char* values;
};

TEST_F(LuaInterfaceTest, ProtectedCallAdjustsTheResultsToTheExpectedCount)
{
    // Surplus results are cut and missing ones filled with nil: asking for 2 keeps "1,2" of three
    // results and turns a single result into "1,nil". A chunk returning nothing still yields one
    // nil when 1 is expected.
    const ResultCountCase cases[] = {
        { "return 1, 2, 3", 2, 2, "1,2" },
        { "return 1", 2, 2, "1,nil" },
        { "return 1, 2, 3", -1, 3, "1,2,3" },
        { "return", 1, 1, "nil" },
    };
    for (const ResultCountCase& c : cases) {
        g_lua.loadChunk(c.body);
        EXPECT_EQ(g_lua.protectedCall(0, c.expected), c.left) << c.body;
        // An assertion rather than an expectation, because the loop below reads slots 1 to left
        // and those must exist.
        ASSERT_EQ(g_lua.stackSize(), c.left) << c.body;
        std::string values;
        // Positive indexes count from the bottom of the stack, which gives the results in return
        // order. Nil is tested first because readString would turn it into an empty text.
        for (int i = 1; i <= c.left; ++i)
            values += (i > 1 ? "," : "") + (g_lua.isNil(i) ? std::string("nil") : g_lua.readString(i));
        EXPECT_EQ(values, c.values) << c.body;
        // The sizes in the table count from an empty stack, so nothing may carry over to the next
        // case.
        g_lua.clearStack();
    }
}

TEST_F(LuaInterfaceTest, ProtectedCallPassesTheArgumentsAndKeepsTheFrameBelow)
{
    // This value lies under the function when the call is made. protectedCall(2, 1) consumes the
    // function and its two arguments and puts 5 in their place, so the next pop must find "below"
    // untouched.
    g_lua.pushStdString("below");
    run("function add(a, b) return a + b end");
    g_lua.getGlobal("add");
    g_lua.pushInteger(2);
    g_lua.pushInteger(3);
    ASSERT_EQ(g_lua.protectedCall(2, 1), 1);
    EXPECT_EQ(g_lua.popInt(), 5);
    EXPECT_EQ(g_lua.popStdString(), "below");
    EXPECT_EQ(g_lua.stackSize(), 0);
}

TEST_F(LuaInterfaceTest, AFailedCallThrowsWithOneTracebackAndEmptiesTheFrame)
{
    // Unlike a successful call, a failing one drops what lay below the function too: "left behind"
    // is gone afterwards and the stack size is 0. Code that catches the exception cannot go on
    // using values it pushed earlier.
    LogCapture log;
    g_lua.pushStdString("left behind");
    g_lua.loadChunk("local function inner() error('boom') end\ninner()", "@/modules/x/init.emx");
    try {
        g_lua.protectedCall(0, 0);
        FAIL() << "no exception";
    } catch (const LuaException& e) {
        const std::string what = e.what();
        EXPECT_TRUE(what.starts_with("LUA ERROR:\n/modules/x/init.emx:1: boom")) << what;
        EXPECT_EQ(count(what, "stack traceback:"), 1) << what;
        // The message itself is just "boom", so the name inner can come from nowhere but the
        // traceback.
        EXPECT_NE(what.find("inner"), std::string::npos) << what;
    }
    EXPECT_EQ(g_lua.stackSize(), 0);
    // The error is logged as well as thrown, under an ERROR prefix.
    EXPECT_TRUE(log.contains("ERROR: LUA ERROR:\n/modules/x/init.emx:1: boom"));
}

TEST_F(LuaInterfaceTest, MessageHandlerKeepsAnExistingTracebackAndTextOfNonStrings)
{
    LogCapture log;
    // Level 0 keeps Lua from adding a position, so the message arrives as written. As it already
    // holds the words "stack traceback:", the handler appends no second one, and the whole text
    // can be compared exactly.
    const std::string carried = failure("error('already\\nstack traceback:\\n\\tsomewhere', 0)");
    EXPECT_EQ(carried, "LUA ERROR:\nalready\nstack traceback:\n\tsomewhere");

    // A table as error value has no text: the native side sees an empty text and a traceback.
    const std::string table = failure("error({})");
    EXPECT_TRUE(table.starts_with("LUA ERROR:\n\nstack traceback:")) << table;
}

TEST_F(LuaInterfaceTest, SyntaxErrorsThrowWithTheCompilerMessageAndATraceback)
{
    LogCapture log;
    try {
        // A leading "=" makes Lua use the rest of the chunk name as it stands. Note the prefix:
        // compile errors follow "LUA ERROR:" on the same line, whereas the run-time errors above
        // start on a new one.
        g_lua.loadChunk("x = = 1", "=snippet");
        FAIL() << "no exception";
    } catch (const LuaException& e) {
        const std::string what = e.what();
        EXPECT_TRUE(what.starts_with("LUA ERROR: snippet:1:")) << what;
        EXPECT_NE(what.find("stack traceback:"), std::string::npos) << what;
    }
}

// --- snippets and expressions ----------------------------------------------------------------

TEST_F(LuaInterfaceTest, CompileFunctionMakesFunctionsFromBodiesAndExpressions)
{
    // An empty body is not an error and gives no function; nil is pushed, so exactly one value is
    // there to pop.
    g_lua.compileFunction("");
    EXPECT_TRUE(g_lua.isNil());
    g_lua.pop();

    // A body sees one parameter, self.
    g_lua.compileFunction("return self * 2");
    ASSERT_TRUE(g_lua.isFunction());
    g_lua.pushInteger(21);
    ASSERT_EQ(g_lua.protectedCall(1, 1), 1);
    EXPECT_EQ(g_lua.popInt(), 42);

    // Text that is itself a function expression is not wrapped in a body with self: both pushed
    // values reach its own parameters, giving 2 + 5 = 7.
    g_lua.compileFunction("function(a, b) return a + b end");
    g_lua.pushInteger(2);
    g_lua.pushInteger(5);
    ASSERT_EQ(g_lua.protectedCall(2, 1), 1);
    EXPECT_EQ(g_lua.popInt(), 7);

    // Compiling must leave no helper global of this name visible to scripts. The expression test
    // below checks __exp for the same reason.
    g_lua.getGlobal("__func");
    EXPECT_TRUE(g_lua.isNil());
    g_lua.pop();
}

TEST_F(LuaInterfaceTest, EvalExpressionPushesTheValue)
{
    g_lua.evalExpression("1 + 2");
    EXPECT_EQ(g_lua.popInt(), 3);
    // As with an empty body, an empty expression pushes nil instead of throwing.
    g_lua.evalExpression("");
    EXPECT_TRUE(g_lua.isNil());
    g_lua.pop();
    g_lua.getGlobal("__exp");
    EXPECT_TRUE(g_lua.isNil());
    g_lua.pop();

    LogCapture log;
    // An incomplete expression throws while compiling, and the stack is left empty, with no
    // half-made value for the caller to remove.
    EXPECT_THROW(g_lua.evalExpression("1 +"), LuaException);
    EXPECT_EQ(g_lua.stackSize(), 0);
}

// --- handlers --------------------------------------------------------------------------------

TEST_F(LuaInterfaceTest, HandlerTableStopsAtTheFirstHandlerReturningTrue)
{
    // Each handler records its argument in ran. The first returns true, which ends the walk, so
    // 'second!' must never appear.
    run("ran = {}\n"
        "handlers = { function(v) ran[#ran + 1] = 'first' .. v return true end,"
        "             function(v) ran[#ran + 1] = 'second' .. v end }");
    // A table of handlers gives one boolean whether the caller asks for 1 result or for any
    // number. The two passes each add one "first!" to ran.
    for (int expected : { 1, -1 }) {
        g_lua.getGlobal("handlers");
        g_lua.pushStdString("!");
        ASSERT_EQ(g_lua.callHandlers(1, expected), 1);
        EXPECT_TRUE(g_lua.popBool());
        EXPECT_EQ(g_lua.stackSize(), 0);
    }
    EXPECT_EQ(eval<std::string>("table.concat(ran, ',')"), "first!,first!");
}

TEST_F(LuaInterfaceTest, HandlerTableWhoseHandlersReturnNothingRunsThemAll)
{
    // The two steps differ so that the sum tells who ran: 1 or 10 would mean a single handler, 11
    // means both. Since neither returns true, the boolean result is false.
    run("n = 0\nhandlers = { function() n = n + 1 end, function() n = n + 10 end }");
    g_lua.getGlobal("handlers");
    ASSERT_EQ(g_lua.callHandlers(0, 1), 1);
    EXPECT_FALSE(g_lua.popBool());
    EXPECT_EQ(eval<int>("n"), 11);
}

// A handler expression that cannot be called properly: expected is the count given to
// callHandlers, and logged is a piece of text the log must contain.
struct HandlerFailureCase {
    const char* handler;
    int expected;
    const char* logged;
};

TEST_F(LuaInterfaceTest, HandlerFailuresAreLoggedAndGiveNils)
{
    // The cases cover a non-function inside a table, a plain value as the handler, too many
    // results from a single function and from a table entry, and an error raised inside the
    // handler.
    const HandlerFailureCase cases[] = {
        { "{ 5 }", 1, "protected lua call failed: LUA ERROR: attempt to call a non function" },
        { "'text'", 1, "protected lua call failed: LUA ERROR: attempt to call a non function value" },
        { "function() return 1, 2 end", 1, "function call didn't return the expected number of results" },
        { "{ function() return 1, 2 end }", -1, "function call didn't return the expected number of results" },
        { "function() error('inside') end", 2, "protected lua call failed: LUA ERROR:\n" },
    };
    for (const HandlerFailureCase& c : cases) {
        // Made anew for each case, so that a message from an earlier case cannot satisfy the
        // check.
        LogCapture log;
        g_lua.evalExpression(c.handler);
        const int rets = g_lua.callHandlers(0, c.expected);
        // The caller gets as many values as it asked for even on failure, all nil, so its pops
        // stay balanced: 2 expected gives two nils. With -1 there is no count to fill, and nothing
        // is pushed.
        EXPECT_EQ(rets, c.expected < 0 ? 0 : c.expected) << c.handler;
        EXPECT_EQ(g_lua.stackSize(), rets) << c.handler;
        for (int i = 1; i <= g_lua.stackSize(); ++i)
            EXPECT_TRUE(g_lua.isNil(i)) << c.handler;
        EXPECT_TRUE(log.contains(c.logged)) << c.handler << "\n" << log.text();
        g_lua.clearStack();
    }
}

TEST_F(LuaInterfaceTest, AHandlerTableGetsTheWidestArgumentListInFull)
{
    // Each handler records how many arguments it got and one of them: the first takes the
    // sixteenth, the second takes the first. Neither returns true, so both run, and the arguments
    // must be supplied in full again for the second.
    run("seen = {}\n"
        "g_game = { onDailyTasksWindow = { function(...) seen[1] = select('#', ...) .. ':' .. select(16, ...) end,"
        "                                  function(...) seen[2] = select('#', ...) .. ':' .. select(1, ...) end } }");
    g_lua.callGlobalHandler("g_game", "onDailyTasksWindow", 1u, std::string("a"), uint16_t(3), std::string("b"), uint16_t(5), uint16_t(6),
        std::string("c"), uint16_t(8), uint16_t(9), std::string("d"), uint16_t(11), uint16_t(12), uint16_t(13), uint16_t(14),
        std::string("e"), uint16_t(16));
    EXPECT_EQ(g_lua.stackSize(), 0);
    EXPECT_EQ(eval<std::string>("seen[1] .. ' ' .. seen[2]"), "16:16 16:1");
}

TEST_F(LuaInterfaceTest, NilHandlerRunsNothingAndLogsNothing)
{
    // The nil handler and its argument are both taken off the stack, 0 results are reported, and
    // the log stays empty: a missing handler is an ordinary case, not a failure.
    LogCapture log;
    g_lua.pushNil();
    g_lua.pushInteger(1);
    EXPECT_EQ(g_lua.callHandlers(1, -1), 0);
    EXPECT_EQ(g_lua.stackSize(), 0);
    EXPECT_EQ(log.text(), "");
}

TEST_F(LuaInterfaceTest, GlobalHandlersAreCalledWithTheirArgumentsOnly)
{
    // The function is variadic, so a hidden extra argument such as the g_game table would raise
    // the count. With the three values passed, seen becomes "3:4,hi,9".
    run("g_game = {}\nfunction g_game.onTextMessage(...) seen = select('#', ...) .. ':' .. table.concat({...}, ',') return 7 end");
    // The int form returns the number of results, here 1, and leaves the results themselves on the
    // stack for the caller to pop.
    EXPECT_EQ(g_lua.callGlobalHandler<int>("g_game", "onTextMessage", 4, std::string("hi"), 9u), 1);
    EXPECT_EQ(g_lua.popInt(), 7);
    EXPECT_EQ(eval<std::string>("seen"), "3:4,hi,9");

    LogCapture log;
    // A missing global, a missing field and, below, a global that is not a table are all passed
    // over in silence.
    g_lua.callGlobalHandler("g_nothing", "onRun");
    g_lua.callGlobalHandler("g_game", "onNothing", 1);
    // A global that a script replaced by a plain value holds no handlers.
    run("g_app = 5");
    EXPECT_EQ(g_lua.callGlobalHandler<int>("g_app", "onRun"), 0);
    EXPECT_EQ(g_lua.stackSize(), 0);
    EXPECT_EQ(log.text(), "");
}

// The handler a talk reaches, as "tag:argument", or "none" when no handler ran.
std::string talkReached(std::string_view global = "g_game", std::string_view field = "onTalk")
{
    // Read and cleared in the main globals, whatever environment is current.
    g_lua.pushRef(g_lua.getGlobalsRef());
    // Cleared before the call, so a value from an earlier talk cannot be taken for this one.
    // writeField consumes the nil and leaves the globals table, which the pop removes.
    g_lua.pushNil();
    g_lua.writeField("reached");
    g_lua.pop();
    g_lua.callGlobalHandler(global, field, std::string("hi"));
    EXPECT_EQ(g_lua.stackSize(), 0);
    g_lua.pushRef(g_lua.getGlobalsRef());
    g_lua.readField("reached");
    const std::string reached = g_lua.isNil() ? "none" : g_lua.readString();
    // Drops the value read and the globals table beneath it.
    g_lua.pop(2);
    return reached;
}

// A script that changes the handler and the text talkReached must give right after it.
struct HandlerChangeCase {
    const char* script;
    const char* reached;
};

// Every way a script changes what g_game.onTalk is, each after the same names were asked for.
TEST_F(LuaInterfaceTest, GlobalHandlersFollowEveryChangeScriptsMake)
{
    // The cases share one Lua state and run in order, each building on what the last one left.
    // After "b:hi", for instance, setting the field to nil must give "none", not the function
    // found before. The rawset and metatable cases change the answer without an ordinary
    // assignment to g_game or onTalk, and newproxy makes g_game a userdata whose fields come
    // solely from its metatable.
    const HandlerChangeCase cases[] = {
        { "", "none" },
        { "g_game = {}", "none" },
        { "g_game.onTalk = function(t) reached = 'a:' .. t end", "a:hi" },
        { "g_game.onTalk = function(t) reached = 'b:' .. t end", "b:hi" },
        { "g_game.onTalk = nil", "none" },
        { "g_game.onTalk = { function(t) reached = 'c:' .. t end }", "c:hi" },
        { "rawset(_G, 'g_game', { onTalk = function(t) reached = 'd:' .. t end })", "d:hi" },
        { "g_game = 5", "none" },
        { "g_game = 'text'", "none" },
        { "g_game = setmetatable({}, { __index = function(_, k)\n"
          "  if k == 'onTalk' then return function(t) reached = 'e:' .. t end end\n"
          "end })",
            "e:hi" },
        { "g_game = nil\n"
          "setmetatable(_G, { __index = function(_, k)\n"
          "  if k == 'g_game' then return { onTalk = function(t) reached = 'f:' .. t end } end\n"
          "end })",
            "f:hi" },
        { "setmetatable(_G, nil)", "none" },
        { "g_game = newproxy(true)\ngetmetatable(g_game).__index = { onTalk = function(t) reached = 'g:' .. t end }", "g:hi" },
        { "getmetatable(g_game).__index = {}", "none" },
    };
    for (const HandlerChangeCase& c : cases) {
        run(c.script);
        EXPECT_EQ(talkReached(), c.reached) << c.script;
    }
}

// Globals go through the environment current at the time of each call.
TEST_F(LuaInterfaceTest, GlobalHandlersAreLookedUpInTheCurrentEnvironment)
{
    // sandbox falls back on the main globals for names it lacks, while bare has no fallback, so
    // g_game cannot be found from there.
    run("g_game = { onTalk = function(t) reached = 'main:' .. t end }\n"
        "sandbox = setmetatable({}, { __index = _G })\n"
        "bare = {}");
    g_lua.getGlobal("sandbox");
    const int sandbox = g_lua.makeRef();
    g_lua.getGlobal("bare");
    const int bare = g_lua.makeRef();
    EXPECT_EQ(talkReached(), "main:hi");

    // With no g_game of its own yet, sandbox reaches the main handler through __index.
    g_lua.switchEnvironment(sandbox);
    EXPECT_EQ(talkReached(), "main:hi");
    // The assignment lands in sandbox and leaves the main g_game alone, as the last check shows.
    // The handler writes _G.reached because a plain reached would also land in sandbox, where
    // talkReached does not look.
    run("g_game = { onTalk = function(t) _G.reached = 'module:' .. t end }");
    EXPECT_EQ(talkReached(), "module:hi");
    g_lua.switchEnvironment(bare);
    EXPECT_EQ(talkReached(), "none");
    g_lua.switchEnvironment(sandbox);
    EXPECT_EQ(talkReached(), "module:hi");
    // The main environment is made current again before the references to the other two are
    // released.
    g_lua.switchEnvironment(g_lua.getGlobalsRef());
    EXPECT_EQ(talkReached(), "main:hi");

    g_lua.releaseRef(bare);
    g_lua.releaseRef(sandbox);
}

// Names are kept by their address, but a name is always its text: a buffer that held one name
// and now holds another asks for the other, and the same text at a new address is the same name.
TEST_F(LuaInterfaceTest, GlobalHandlerNamesAreTheirTextWhateverTheirAddress)
{
    run("g_game = { onTalk = function(t) reached = 'game:' .. t end }\n"
        "g_chat = { onTalk = function(t) reached = 'chat:' .. t end, onSay = function(t) reached = 'say:' .. t end }");
    // Writable arrays let the text change while the address stays the same. The copies below
    // overwrite them in place, and "g_game" and "g_chat" even have the same length, so neither
    // address nor length tells the names apart.
    char global[] = "g_game";
    char field[] = "onTalk";
    EXPECT_EQ(talkReached(global, field), "game:hi");
    std::memcpy(global, "g_chat", 6);
    EXPECT_EQ(talkReached(global, field), "chat:hi");
    // Six bytes are the five letters of "onSay" and its terminator; the view then limits the name
    // to those five letters.
    std::memcpy(field, "onSay", 6);
    EXPECT_EQ(talkReached(global, std::string_view(field, 5)), "say:hi");
    // The first five characters are "g_cha", which names no global. The length of the view counts,
    // not the terminator in the buffer.
    EXPECT_EQ(talkReached(std::string_view(global, 5), std::string_view(field, 5)), "none");
    const std::string copies[] = { "g_game", "onTalk" };
    EXPECT_EQ(talkReached(copies[0], copies[1]), "game:hi");
    // Many names, so that every kept one is replaced, and then the first again.
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(talkReached("g_game", "onTalk" + std::to_string(i)), "none");
    EXPECT_EQ(talkReached(), "game:hi");
}

// The kept names belong to one Lua state: a new state looks them up in its own.
TEST_F(LuaInterfaceTest, GlobalHandlerNamesOutliveNoState)
{
    run("g_game = { onTalk = function(t) reached = 'first:' .. t end }");
    EXPECT_EQ(talkReached(), "first:hi");
    // Closing the state drops g_game with it, so the same two names must find nothing in the new
    // state until a script defines them again.
    g_lua.terminate();
    g_lua.init();
    EXPECT_EQ(talkReached(), "none");
    run("g_game = { onTalk = function(t) reached = 'second:' .. t end }");
    EXPECT_EQ(talkReached(), "second:hi");
}

// --- the native entry ------------------------------------------------------------------------

// Records that the native frame was unwound and that no handled exception was left behind.
int g_liveGuards = 0;
// A live instance in a throwing native function raises g_liveGuards, which returns to 0 only if
// the destructor ran. An error that jumped over the frame would leave the count up.
struct FrameGuard {
    FrameGuard() { ++g_liveGuards; }
    ~FrameGuard() { --g_liveGuards; }
};

int g_liveExceptions = 0;
struct CountedError : std::runtime_error {
    explicit CountedError(const char* what)
        : std::runtime_error(what)
    {
        ++g_liveExceptions;
    }
    // Copies are counted too, since each copy also runs the destructor. Without this, one copy
    // would push the count below zero and could hide a leaked exception.
    CountedError(const CountedError& other)
        : std::runtime_error(other)
    {
        ++g_liveExceptions;
    }
    ~CountedError() override { --g_liveExceptions; }
};

TEST_F(LuaInterfaceTest, NativeExceptionsBecomeLuaErrorsWithOneTraceback)
{
    g_lua.setGlobalFunction("failStd", [](LuaInterface*) -> int {
        FrameGuard guard;
        throw CountedError("standard failure");
    });
    g_lua.setGlobalFunction("failEngine", [](LuaInterface* lua) -> int {
        FrameGuard guard;
        // Leaves a value in the frame before the throw; the script must still receive the error
        // text as e2, not this number.
        lua->pushInteger(1);
        throw stdext::exception("engine failure");
    });
    // After a raised error the handled exception must be gone: the error was raised outside the
    // handler that caught it.
    g_lua.setGlobalFunction("state", [](LuaInterface* lua) -> int {
        lua->pushInteger(g_liveGuards);
        lua->pushInteger(g_liveExceptions);
        lua->pushBoolean(std::current_exception() == nullptr);
        // Read while state itself is running, so the depth is 1 if the two failed calls before it
        // were properly counted out again. Outside, it must be 0.
        lua->pushInteger(lua->getNativeCallDepth());
        return 4;
    });

    run("ok1, e1 = pcall(failStd, 1, 2, 3)\n"
        "ok2, e2 = pcall(failEngine)\n"
        "guards, exceptions, clear, depth = state()");
    EXPECT_FALSE(eval<bool>("ok1"));
    const std::string e1 = eval<std::string>("e1");
    EXPECT_TRUE(e1.starts_with("C++ call failed: standard failure\nstack traceback:")) << e1;
    EXPECT_EQ(count(e1, "stack traceback:"), 1);
    EXPECT_TRUE(eval<std::string>("e2").starts_with("C++ call failed: engine failure\nstack traceback:"));
    EXPECT_EQ(eval<int>("guards"), 0);
    EXPECT_EQ(eval<int>("exceptions"), 0);
    EXPECT_TRUE(eval<bool>("clear"));
    EXPECT_EQ(eval<int>("depth"), 1);
    EXPECT_EQ(g_lua.getNativeCallDepth(), 0);

    // Through a protected call from native code the text keeps its one traceback.
    LogCapture log;
    // The error passes two places that can add a traceback, the native entry and the protected
    // call. The second finds one already in the text and adds only its own prefix.
    const std::string what = failure("failEngine()");
    EXPECT_TRUE(what.starts_with("LUA ERROR:\nC++ call failed: engine failure\nstack traceback:")) << what;
    EXPECT_EQ(count(what, "stack traceback:"), 1) << what;
}

TEST_F(LuaInterfaceTest, EveryValueLeftInTheFrameIsAResult)
{
    g_lua.setGlobalFunction("three", [](LuaInterface* lua) -> int {
        // The argument 'dropped' is removed first, leaving just the three numbers in the frame.
        // select('#', ...) then counts the results that reached the script.
        lua->pop(lua->stackSize());
        lua->pushInteger(1);
        lua->pushInteger(2);
        lua->pushInteger(3);
        return 3;
    });
    EXPECT_EQ(eval<int>("select('#', three('dropped'))"), 3);
}

TEST_F(LuaInterfaceTest, BoundCallsFromACoroutineWorkOnItsStack)
{
    // The leading + turns the lambda into a plain function pointer, from which bindFunction makes
    // the native entry.
    g_lua.setGlobalFunction("double", bindFunction(+[](int v) { return v * 2; }));
    g_lua.setGlobalFunction("raise", [](LuaInterface* lua) -> int {
        // A callback raised from inside the coroutine's call.
        return lua->callGlobalHandler<int>("g_test", "onValue", lua->popInt() + 1);
    });
    g_lua.setGlobalFunction("fail", [](LuaInterface*) -> int { throw stdext::exception("inside"); });

    // With a = 4, double gives 8; raise passes 8 + 1 to onValue, which gives 90, and returns the
    // handler's result count as its own. The wrapped coroutine doubles 3 twice to 12. In the last
    // one the native exception ends that coroutine alone, and resume reports it as false and a
    // message.
    run("g_test = { onValue = function(v) return v * 10 end }\n"
        "co = coroutine.create(function(a)\n"
        "  local d = double(a)\n"
        "  local r = raise(d)\n"
        "  return d, r\n"
        "end)\n"
        "ok, out1, out2 = coroutine.resume(co, 4)\n"
        "wrapped = coroutine.wrap(function() return double(double(3)) end)()\n"
        "failed, message = coroutine.resume(coroutine.create(function() fail() end))");
    EXPECT_TRUE(eval<bool>("ok"));
    EXPECT_EQ(eval<int>("out1"), 8);
    EXPECT_EQ(eval<int>("out2"), 90);
    EXPECT_EQ(eval<int>("wrapped"), 12);
    EXPECT_FALSE(eval<bool>("failed"));
    EXPECT_TRUE(eval<std::string>("message").starts_with("C++ call failed: inside")) << eval<std::string>("message");
    // After calls from several coroutines, including one that failed, the interface must be back
    // on the main thread's state.
    EXPECT_EQ(g_lua.getLuaState(), g_lua.getMainState());
}

TEST_F(LuaInterfaceTest, CoroutineCallsSeeTheirOwnArgumentsNotTheMainStack)
{
    // Adds up everything it can see until its stack is empty. If it saw the main thread's values,
    // the total would be 3006 instead of 6.
    g_lua.setGlobalFunction("sum", [](LuaInterface* lua) -> int {
        int total = 0;
        while (lua->stackSize() > 0)
            total += lua->popInt();
        lua->pushInteger(total);
        return 1;
    });
    // Values on the main thread's stack must not be seen by a call running in a coroutine.
    g_lua.pushInteger(1000);
    g_lua.pushInteger(2000);
    g_lua.loadChunk("return coroutine.wrap(function(...) return sum(...) end)(1, 2, 3)");
    ASSERT_EQ(g_lua.protectedCall(0, 1), 1);
    EXPECT_EQ(g_lua.popInt(), 6);
    EXPECT_EQ(g_lua.popInt(), 2000);
    EXPECT_EQ(g_lua.popInt(), 1000);
}

// --- call-stack texts ------------------------------------------------------------------------

TEST_F(LuaInterfaceTest, CallStackTexts)
{
    // With no Lua function running there is nothing to describe, and a level that does not exist,
    // such as 50, reads as ":0".
    EXPECT_EQ(g_lua.describeCallStack(), "");
    EXPECT_EQ(g_lua.sourceLocation(50), ":0");

    g_lua.setGlobalFunction("probe", [](LuaInterface* lua) -> int {
        lua->pushStdString(lua->describeCallStack());
        lua->pushStdString(lua->sourceLocation(1));
        return 2;
    });
    run("function caller()\n  local s, w = probe()\n  return s, w\nend\nstack, where = caller()", "@/modules/m/a.emx");
    const std::string stack = eval<std::string>("stack");
    EXPECT_NE(stack.find("  [0] [C++]:-1 -- probe [C++]\n"), std::string::npos) << stack;
    EXPECT_NE(stack.find("  [1] /modules/m/a.emx:2 -- caller [Lua]\n"), std::string::npos) << stack;
    EXPECT_NE(stack.find("  [2] /modules/m/a.emx:5 -- <unknown> [main]\n"), std::string::npos) << stack;
    EXPECT_EQ(eval<std::string>("where"), "/modules/m/a.emx:2");
}

struct SourceDirCase {
    const char* chunkName;
    const char* dir;
};

TEST_F(LuaInterfaceTest, FunctionSourceDirComesFromTheChunkName)
{
    // The directory is what lies between "@" and the last slash, so a file directly under the root
    // gives an empty text, as does a name without "@". A trailing ":12" makes no difference.
    const SourceDirCase cases[] = {
        { "@/modules/a/b.emx", "/modules/a" },
        { "@/init.emx", "" },
        { "=no at sign", "" },
        { "@/modules/a/b.emx:12", "/modules/a" },
    };
    for (const SourceDirCase& c : cases) {
        // The chunk is run to obtain a function that carries its name. functionSourceDir takes
        // that function off the stack, as the size check confirms.
        g_lua.loadChunk("return function() end", c.chunkName);
        g_lua.protectedCall(0, 1);
        EXPECT_EQ(g_lua.functionSourceDir(), c.dir) << c.chunkName;
        EXPECT_EQ(g_lua.stackSize(), 0);
    }

    // Asked from within a native call, the directory is that of the calling script; outside any
    // call it is empty.
    g_lua.setGlobalFunction("dir", [](LuaInterface* lua) -> int {
        lua->pushStdString(lua->currentSourceDir());
        return 1;
    });
    run("here = dir()", "@/modules/game/main.emx");
    EXPECT_EQ(eval<std::string>("here"), "/modules/game");
    EXPECT_EQ(g_lua.currentSourceDir(), "");
}

TEST_F(LuaInterfaceTest, WarningsInsideBoundCallsCarryTheLuaCallStack)
{
    g_lua.setGlobalFunction("warn", [](LuaInterface*) -> int {
        // A plain warning gets the Lua call stack appended, starting with the native function at
        // level 0. logWithTrace appends a Lua traceback instead, followed by the C++ function name
        // cut out of the signature.
        g_logger.warning("careful");
        g_logger.logWithTrace(Fw::LogError, "traced", "void Thing::work(int)");
        return 0;
    });
    LogCapture log;
    run("function outer() warn() end\nouter()", "@/w.emx");
    EXPECT_TRUE(log.contains("WARNING: careful\nLua Call Stack:\n  [0] [C++]:-1 -- warn [C++]\n")) << log.text();
    EXPECT_TRUE(log.contains("traced\nstack traceback:")) << log.text();
    EXPECT_TRUE(log.contains("\nat:\n\t[C++]: Thing::work")) << log.text();

    // Outside a bound call the warning stands alone, so the full text can be compared.
    log.clear();
    g_logger.warning("outside");
    EXPECT_EQ(log.text(), "WARNING: outside\n");
}

// --- globals, tables, references ------------------------------------------------------------

TEST_F(LuaInterfaceTest, ReadGlobalFieldPushesExactlyOneValue)
{
    run("g_t = { a = 1 }\ng_n = 3");
    // The found, missing and not-a-table cases each push one value, which lets callers pop once
    // without checking.
    g_lua.readGlobalField("g_t", "a");
    EXPECT_EQ(g_lua.popInt(), 1);
    g_lua.readGlobalField("g_missing", "a");
    EXPECT_TRUE(g_lua.isNil());
    g_lua.pop();
    g_lua.readGlobalField("g_n", "a");
    EXPECT_TRUE(g_lua.isNil());
    g_lua.pop();
    EXPECT_EQ(g_lua.stackSize(), 0);
}

TEST_F(LuaInterfaceTest, EmptyTableRemovesEveryKey)
{
    // Keys from the array part, strings, a boolean and a fraction: a loop over 1 to #t alone would
    // leave four entries behind.
    run("t = { 1, 2, 3, a = 1, b = 2, [true] = 3, [4.5] = 4 }");
    g_lua.getGlobal("t");
    g_lua.emptyTable();
    g_lua.pop();
    EXPECT_EQ(eval<bool>("next(t) == nil"), true);
}

TEST_F(LuaInterfaceTest, WeakReferencesCountFromOneAndDoNotHoldTheirValue)
{
    run("kept = {}");
    g_lua.getGlobal("kept");
    // makeWeakRef takes the value off the stack, so afterwards the first table is held by the
    // global kept, and the second by nothing. After a collection, reference 1 still gives a table
    // and reference 2 gives nil.
    EXPECT_EQ(g_lua.makeWeakRef(), 1);
    g_lua.createTable();
    const int dropped = g_lua.makeWeakRef();
    EXPECT_EQ(dropped, 2);
    g_lua.pushInteger(5);
    EXPECT_EQ(g_lua.makeWeakRef(), 3);

    g_lua.collectGarbage();
    g_lua.pushWeakRef(1);
    EXPECT_TRUE(g_lua.isTable());
    g_lua.pushWeakRef(dropped);
    EXPECT_TRUE(g_lua.isNil());
    g_lua.pop(2);
}

TEST_F(LuaInterfaceTest, RegistryReferences)
{
    // Nil takes no registry slot and is given -1 instead. releaseRef accepts that number below, so
    // callers can release without checking.
    g_lua.pushNil();
    EXPECT_EQ(g_lua.makeRef(), -1);
    g_lua.pushStdString("held");
    const int ref = g_lua.makeRef();
    EXPECT_GE(ref, 0);
    g_lua.pushRef(ref);
    EXPECT_EQ(g_lua.popStdString(), "held");
    g_lua.releaseRef(ref);
    g_lua.releaseRef(-1);
    g_lua.pushRef(ref);
    EXPECT_TRUE(g_lua.isNil());
    g_lua.pop();
}

TEST_F(LuaInterfaceTest, StringsKeepEveryByte)
{
    // The length is given because the literal would otherwise end at its zero byte. The script
    // must count 3 as well.
    const std::string bytes("a\0b", 3);
    g_lua.pushStdString(bytes);
    g_lua.setGlobal("s");
    EXPECT_EQ(eval<int>("#s"), 3);
    g_lua.getGlobal("s");
    EXPECT_EQ(g_lua.popStdString(), bytes);
    // Numbers read as their text; other values as the empty text.
    g_lua.pushInteger(12);
    EXPECT_EQ(g_lua.readString(), "12");
    // Reading a number as text converts the value in its stack slot, as lua_tolstring does, so the
    // type is now "string". Do not read a number this way if it is used as a number later.
    EXPECT_EQ(g_lua.typeNameAt(), "string");
    g_lua.createTable();
    EXPECT_EQ(g_lua.readString(), "");
    EXPECT_EQ(g_lua.typeNameAt(), "table");
    g_lua.pop(2);
}

TEST_F(LuaInterfaceTest, SwitchEnvironmentRedirectsGlobalsOfTheMainThread)
{
    run("sandbox = setmetatable({}, { __index = _G })");
    g_lua.getGlobal("sandbox");
    const int sandbox = g_lua.makeRef();

    // From here, assignments made by run land in sandbox, while print is still found through its
    // __index. The main environment must be restored before the checks, which read main globals.
    g_lua.switchEnvironment(sandbox);
    run("inside = 1\nseen = print ~= nil");
    g_lua.switchEnvironment(g_lua.getGlobalsRef());

    g_lua.getGlobal("inside");
    EXPECT_TRUE(g_lua.isNil());
    g_lua.pop();
    EXPECT_EQ(eval<int>("sandbox.inside"), 1);
    EXPECT_TRUE(eval<bool>("sandbox.seen"));
    g_lua.releaseRef(sandbox);
}

TEST_F(LuaInterfaceTest, TheStateHasBit32AndTheStandardLibraries)
{
    EXPECT_EQ(eval<int>("bit32.band(0xff, 0x0f)"), 15);
    // bit32 gives unsigned results, and 4294967295 does not fit a signed 32-bit int, hence the
    // read as a double.
    EXPECT_EQ(eval<double>("bit32.bnot(0)"), 4294967295.0);
    EXPECT_EQ(eval<std::string>("string.upper('a') .. type(table.concat) .. type(jit)"), "Afunctiontable");
}

TEST_F(LuaInterfaceTest, CollectGarbageAndTerminateReleaseNativeFunctions)
{
    // The count is compared with a starting value because other native functions may already be
    // registered. Once the global is nil, a collection must release the stored function and bring
    // the count back.
    const int base = g_lua.getTotalFunctionRefs();
    g_lua.setGlobalFunction("f", [](LuaInterface*) { return 0; });
    EXPECT_EQ(g_lua.getTotalFunctionRefs(), base + 1);
    run("f = nil");
    g_lua.collectGarbage();
    EXPECT_EQ(g_lua.getTotalFunctionRefs(), base);
}

} // namespace
