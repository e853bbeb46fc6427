// Lua functions kept as native callbacks, held by weak reference.
#include "framework/luaengine/LuaFunctionCallback.h"

#include "framework/core/EventDispatcher.h"
#include "framework/core/Logger.h"
#include "framework/luaengine/LuaTestSupport.h"
#include "framework/luaengine/luabinder/luabinder.h"

#include "support/DispatcherScope.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Reaches into the interface for what a test cannot bring about in reasonable time.
class LuaInterfaceTestAccess {
public:
    // The counter holds the id handed out last, so the next makeWeakRef starts its search one
    // above the value set here.
    static void setLastWeakId(int id) { g_lua.m_lastWeakId = id; }
};

namespace embr::test {
namespace {

    using LogCallback = std::function<void(Fw::LogLevel, const std::string&, int64_t)>;

    // The two Lua globals carry functions from a script into the fixture's members, where a test
    // can inspect the native callback or call it directly.
    class LuaFunctionCallbackTest : public LuaFixture {
    protected:
        void SetUp() override
        {
            LuaFixture::SetUp();
            // Both lambdas capture this, so keep and keepLog may be called only while the fixture
            // is alive.
            g_lua.exposeGlobalFunction("keep", [this](const std::function<void()>& callback) { kept.push_back(callback); });
            g_lua.exposeGlobalFunction("keepLog", [this](const LogCallback& callback) { keptLog = callback; });
        }

        void TearDown() override
        {
            // The logger lets go of a callback a test may have installed, then the fixture drops
            // its own copies, all before the base class tears down.
            g_logger.setOnLog(nullptr);
            kept.clear();
            keptLog = nullptr;
            LuaFixture::TearDown();
        }

        // Lines the logger wrote at the error level.
        static int errorLines(const LogCapture& log)
        {
            // Counts by prefix, so a line such as "ERROR: lua function callback failed: LUA ERROR:
            // ..." adds one although it names two errors.
            int lines = 0;
            for (const std::string& line : log.lines())
                lines += line.starts_with("ERROR: ") ? 1 : 0;
            return lines;
        }

        std::vector<std::function<void()>> kept;
        LogCallback keptLog;
    };

    TEST_F(LuaFunctionCallbackTest, AFunctionBecomesACallbackHoldingItsId)
    {
        // bump is passed twice to force two separate conversions of one function. The nil is
        // stored as well, which makes three entries.
        run("count = 0 function bump() count = count + 1 end keep(bump) keep(bump) keep(nil)");
        ASSERT_EQ(kept.size(), 3u);
        // target returns a pointer into the stored std::function, or null if it holds another
        // type. It stays valid because nothing is added to kept afterwards.
        const LuaFunctionCallback* first = kept[0].target<LuaFunctionCallback>();
        const LuaFunctionCallback* second = kept[1].target<LuaFunctionCallback>();
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        // Every read makes an id of its own; nil is an empty callback.
        EXPECT_NE(first->weakRef(), second->weakRef());
        EXPECT_FALSE(kept[2]);

        // Copies share the id and call the same function.
        std::function<void()> copy = kept[0];
        EXPECT_EQ(copy.target<LuaFunctionCallback>()->weakRef(), first->weakRef());
        kept[0]();
        kept[1]();
        copy();
        // Three calls through two ids all reach bump, so the count goes from 0 to 3.
        EXPECT_EQ(eval<int>("count"), 3);
        EXPECT_EQ(g_lua.stackSize(), 0);
    }

    TEST_F(LuaFunctionCallbackTest, ArgumentsArriveInOrder)
    {
        run("function onLog(level, text, time) got = { level, text, type(time) } end keepLog(onLog)");
        ASSERT_TRUE(keptLog);
        // The level reaches Lua as a plain number, 2 for LogWarning, and the time is checked by
        // its type alone.
        keptLog(Fw::LogWarning, "careful", 1700000000);
        EXPECT_EQ(eval<int>("got[1]"), 2);
        EXPECT_EQ(eval<std::string>("got[2]"), "careful");
        EXPECT_EQ(eval<std::string>("got[3]"), "number");
    }

    TEST_F(LuaFunctionCallbackTest, OnlyFunctionsAndNilBecomeCallbacks)
    {
        const std::string error = failure("keepLog(5)");
        // The message spells out the full callback signature, with int64_t as long, so a change to
        // LogCallback has to be repeated in this text.
        EXPECT_NE(error.find("attempt to cast a 'number' lua value to 'std::function<void (Fw::LogLevel, std::string const&, long)>'"),
            std::string::npos)
            << error;
        EXPECT_NE(failure("keep({})").find("attempt to cast a 'table' lua value to 'std::function<void ()>'"), std::string::npos);
        run("keepLog(nil)");
        EXPECT_FALSE(keptLog);
    }

    TEST_F(LuaFunctionCallbackTest, ACollectedFunctionLogsTwoLinesAndStaysInstalled)
    {
        // Only the callback holds the function, which the collector may then take.
        run("ran = false keep(function() ran = true end)");
        // The weak reference does not keep the function alive. Without a forced collection it
        // could still be there and set ran to true.
        g_lua.collectGarbage();
        LogCapture log;
        kept[0]();
        EXPECT_FALSE(eval<bool>("ran"));
        // One failed call gives two lines: the Lua error itself, then the callback's report that
        // wraps the same text. The call still returns normally to C++.
        EXPECT_EQ(errorLines(log), 2) << log.text();
        EXPECT_TRUE(log.contains(
            "ERROR: LUA ERROR: attempt to call an expired lua function from C++,did you forget to hold a reference for that function?"))
            << log.text();
        EXPECT_TRUE(log.contains("ERROR: lua function callback failed: LUA ERROR: attempt to call an expired lua function")) << log.text();
        EXPECT_EQ(g_lua.stackSize(), 0);

        // Calling it again does the same and nothing else.
        log.clear();
        // The std::function is still non-empty after its Lua function is gone, so calling it is
        // defined and reports the failure again.
        kept[0]();
        EXPECT_EQ(errorLines(log), 2) << log.text();
    }

    TEST_F(LuaFunctionCallbackTest, ARaisingFunctionLogsTwoLines)
    {
        // broken is a global and so stays alive, which makes the raised error the cause here and
        // not an expired id.
        run("function broken() error('callback broke') end keep(broken)");
        LogCapture log;
        kept[0]();
        EXPECT_EQ(errorLines(log), 2) << log.text();
        EXPECT_TRUE(log.contains("ERROR: LUA ERROR:\n")) << log.text();
        EXPECT_TRUE(log.contains("ERROR: lua function callback failed: LUA ERROR:\n")) << log.text();
        EXPECT_TRUE(log.contains("callback broke"));
        EXPECT_EQ(g_lua.stackSize(), 0);
    }

    TEST_F(LuaFunctionCallbackTest, AFailingOnLogCallbackIsNotFedItsOwnLines)
    {
        DispatcherScope dispatcher;
        // The count goes up before the error is raised, so failed calls are counted too.
        run("calls = 0 function onLog() calls = calls + 1 error('on-log broke') end keepLog(onLog)");
        g_logger.setOnLog(keptLog);
        LogCapture log;
        g_logger.info("first line");
        // The logger posts the line to the dispatcher, and the callback runs during poll. The
        // count is therefore read only after polling.
        g_dispatcher.poll();
        EXPECT_EQ(eval<int>("calls"), 1);
        EXPECT_EQ(errorLines(log), 2) << log.text();
        // The two failure lines were not posted back to it.
        log.clear();
        // The first poll would deliver failure lines that had been posted back, and the second
        // whatever that delivery had posted in turn.
        g_dispatcher.poll();
        g_dispatcher.poll();
        EXPECT_EQ(eval<int>("calls"), 1);
        EXPECT_EQ(log.text(), "");
        // A line logged outside it is still delivered.
        g_logger.info("second line");
        // The failure neither removes the callback nor silences it for good, so the count moves
        // from 1 to 2.
        g_dispatcher.poll();
        EXPECT_EQ(eval<int>("calls"), 2);
    }

    TEST_F(LuaFunctionCallbackTest, WeakIdsPassOverLiveEntriesWhenTheyWrap)
    {
        run("function a() end function b() end");
        g_lua.getGlobal("a");
        const int first = g_lua.makeWeakRef();
        g_lua.getGlobal("b");
        const int second = g_lua.makeWeakRef();
        // The exact ids matter below, where 1 and 2 must be the occupied ones. A weak reference
        // made earlier in this Lua state, for instance during set-up, would shift them.
        EXPECT_EQ(first, 1);
        EXPECT_EQ(second, 2);

        // The id after 2147483646 is 0, then 1 and 2 again, which still hold a and b.
        LuaInterfaceTestAccess::setLastWeakId(2147483645);
        run("function c() end function d() end function e() end");
        g_lua.getGlobal("c");
        EXPECT_EQ(g_lua.makeWeakRef(), 2147483646);
        g_lua.getGlobal("d");
        EXPECT_EQ(g_lua.makeWeakRef(), 0);
        g_lua.getGlobal("e");
        // The search goes on from 0, finds 1 held by a and 2 held by b, and settles on 3.
        EXPECT_EQ(g_lua.makeWeakRef(), 3);

        g_lua.pushWeakRef(first);
        g_lua.getGlobal("a");
        // Raw equality on functions compares identity, so this fails if id 1 had been given to a
        // later function.
        EXPECT_TRUE(lua_rawequal(g_lua.getLuaState(), -1, -2));
        g_lua.pop(2);
        g_lua.pushWeakRef(second);
        g_lua.getGlobal("b");
        EXPECT_TRUE(lua_rawequal(g_lua.getLuaState(), -1, -2));
        g_lua.pop(2);
    }

} // namespace
} // namespace embr::test
