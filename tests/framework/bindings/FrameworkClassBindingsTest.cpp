/*
 * Drives the bound framework classes from Lua and checks their results, errors and side effects
 * from C++. Objects come either from a script's own create call or from C++, pushed on the Lua
 * stack and named with setGlobal. Handlers written in Lua report through globals, which the
 * network tests poll until they are set. Most tests end by setting their globals to nil, so that
 * the collection in the fixture's TearDown can release the objects before the network is settled.
 */
#include "framework/bindings/ClassBindingsTestSupport.h"

#include "support/FramedTestServer.h"
#include "support/LogCapture.h"
#include "support/NetPoll.h"
#include "support/TempDir.h"
#include "support/VfsFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using embr::test::FramedTestServer;
using embr::test::LogCapture;
using embr::test::pollNetworkUntil;
using FrameworkClassBindingsTest = embr::test::ClassBindingsFixture;

// Bound methods raise this text both for a nil self and for an object of another class, so one
// constant serves both kinds of check.
constexpr const char* kNilObject = "failed to call a member function because the passed object is nil";

TEST_F(FrameworkClassBindingsTest, AScheduledEventAnswersTheEventMethodsAndRunsItsOwnExecution)
{
    int ran = 0;
    // The body never polls the dispatcher, so the single run counted below comes from the script's
    // execute call and not from the 250 delay running out.
    g_lua.pushLuaObject(g_dispatcher.scheduleEvent([&ran] { ++ran; }, 250));
    g_lua.setGlobal("event");
    EXPECT_EQ(eval<int>("event:delay()"), 250);
    EXPECT_EQ(eval<int>("event:maxCycles()"), 1);
    EXPECT_EQ(eval<int>("event:cyclesExecuted()"), 0);
    // The remaining time shrinks with the clock, so a range is checked instead of an exact number.
    EXPECT_TRUE(eval<bool>("event:remainingTicks() > 0 and event:remainingTicks() <= 250"));
    EXPECT_FALSE(eval<bool>("event:isExecuted()"));

    run("event:execute()");
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(eval<bool>("event:isExecuted()"));
    // The scheduled event's own execution counts the cycle; the plain one would not.
    EXPECT_EQ(eval<int>("event:cyclesExecuted()"), 1);

    // The callback refers to the local ran, and TearDown polls the dispatcher after this body has
    // returned, so the event must be cancelled before then.
    run("event:cancel()");
    EXPECT_TRUE(eval<bool>("event:isCanceled()"));
    run("event = nil");
}

TEST_F(FrameworkClassBindingsTest, AConfigKeepsWhatScriptsStoreAndSavesIt)
{
    embr::test::TempDir dir;
    embr::test::openVfs();
    ASSERT_NO_FATAL_FAILURE(embr::test::mountDataDir(dir));
    const ConfigPtr config(new Config);
    // The test stores no settings beforehand, yet load must succeed; it also gives the config the
    // file name that save writes to.
    ASSERT_TRUE(config->load("/settings.ekx"));
    g_lua.pushLuaObject(config);
    g_lua.setGlobal("config");

    run("config:setValue('volume', '80') config:setList('servers', {'north', 'south'}) config:setValue('gone', 'x')");
    EXPECT_EQ(eval<std::string>("config:getValue('volume')"), "80");
    EXPECT_EQ(eval<std::string>("table.concat(config:getList('servers'), ' ')"), "north south");
    EXPECT_TRUE(eval<bool>("config:exists('gone')"));
    run("config:remove('gone')");
    EXPECT_FALSE(eval<bool>("config:exists('gone')"));
    // Merging replaces only the keys it is given: height goes from 480 to 400 while width stays
    // 640. With setNode in its place, width would be lost.
    run("config:setNode('window', {width = '640', height = '480'}) config:mergeNode('window', {height = '400'})");
    EXPECT_EQ(eval<std::string>("config:getNode('window').width .. 'x' .. config:getNode('window').height"), "640x400");
    EXPECT_EQ(eval<std::string>("config:getFileName()"), "/settings.ekx");
    EXPECT_TRUE(eval<bool>("config:save()"));

    // A second Config reads the file afresh, so these values can only have come through save and
    // not from the first object's memory.
    const ConfigPtr reread(new Config);
    ASSERT_TRUE(reread->load("/settings.ekx"));
    EXPECT_EQ(reread->getValue("volume"), "80");
    EXPECT_EQ(reread->getList("servers"), (std::vector<std::string> { "north", "south" }));
    run("config = nil collectgarbage()");
    embr::test::closeVfs();
}

TEST_F(FrameworkClassBindingsTest, AModuleTellsItsReloadableFlagUnderTheOldSpellingOnly)
{
    g_lua.pushLuaObject(ModulePtr(new Module("quests")));
    g_lua.setGlobal("module");
    EXPECT_EQ(eval<std::string>("type(module.isReloadble)"), "function");
    EXPECT_FALSE(eval<bool>("module:isReloadble()"));
    // Reading a missing method gives nil without an error; only calling it fails, with a message
    // that names it. Both are checked, so adding the corrected spelling to the binding breaks this
    // test.
    EXPECT_TRUE(eval<bool>("module.isReloadable == nil"));
    EXPECT_NE(failure("module:isReloadable()").find("isReloadable"), std::string::npos);
    EXPECT_EQ(eval<std::string>("module:getName()"), "quests");
    EXPECT_FALSE(eval<bool>("module:isLoaded()"));
    run("module = nil");
}

TEST_F(FrameworkClassBindingsTest, AModuleSandboxIsRefusedOnNilAndComesAloneAfterExtraValues)
{
    g_lua.pushLuaObject(ModulePtr(new Module("quests")));
    g_lua.setGlobal("module");
    // The dot call passes self by hand. Written as a colon call on nil, it would fail inside Lua
    // before reaching the binding. Leaving self out must be refused just like an explicit nil.
    EXPECT_NE(failure("Module.getSandbox(nil)").find(kNilObject), std::string::npos);
    EXPECT_NE(failure("Module.getSandbox()").find(kNilObject), std::string::npos);
    // select('#') counts returned values, nil included. Arguments left on the stack and returned
    // by mistake would make this 4 instead of 1.
    EXPECT_EQ(eval<int>("select('#', module:getSandbox(1, 2, 3))"), 1);
    run("module = nil");
}

TEST_F(FrameworkClassBindingsTest, MethodsRefuseNilAndObjectsOfAnotherClass)
{
    // Two calls pass nil and two pass a live object of the wrong class. Each goes through the
    // class table, since a colon call would look the method up on the object's own class.
    const char* calls[] = {
        "Protocol.isConnected(nil)",
        "InputMessage.getU8(OutputMessage.create())",
        "UIWidget.getWidth(UIGridLayout.create(nil))",
        "Connection.getIp(nil)",
    };
    for (const char* call : calls) {
        SCOPED_TRACE(call);
        EXPECT_NE(failure(call).find(kNilObject), std::string::npos);
    }
}

TEST_F(FrameworkClassBindingsTest, MessageReadersConvertTheirResultAndAdvance)
{
    // The bytes field is Lua source: '\\255' here reaches Lua as '\255', one byte of 0xff.
    // expected is a double because results are compared as Lua numbers, and readSize is how far
    // the read moves on, 0 for a peek.
    struct Case {
        const char* bytes;
        const char* reads;
        double expected;
        int readSize;
    };
    const Case cases[] = {
        { "'\\255'", "msg:getI8()", -1, 1 },
        { "'\\255'", "msg:getU8()", 255, 1 },
        { "'\\255'", "msg:getByte()", 255, 1 },
        { "'\\255\\255'", "msg:getI16()", -1, 2 },
        { "'\\255\\255'", "msg:peekI16()", -1, 0 },
        { "'\\255'", "msg:peekU8()", 255, 0 },
        { "'\\255\\255\\255\\255'", "msg:getU32()", 4294967295.0, 4 },
        { "'\\255\\255\\255\\255'", "msg:getI32()", -1, 4 },
        // 2^53 + 1, little end first: a Lua number holds 2^53, the nearest double.
        { "'\\1\\0\\0\\0\\0\\0\\32\\0'", "msg:getU64()", 9007199254740992.0, 8 },
        { "'\\2\\0hi'", "#msg:getString()", 2, 4 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reads);
        // A new message for each case keeps getReadSize down to that one read. It stays in a
        // global because the size is asked for in a later snippet.
        run(std::string("msg = InputMessage.create() msg:setBuffer(") + c.bytes + ")");
        EXPECT_EQ(eval<double>(c.reads), c.expected);
        EXPECT_EQ(eval<int>("msg:getReadSize()"), c.readSize);
    }
    run("msg = nil");
}

TEST_F(FrameworkClassBindingsTest, NewMessagesStartEmptyAfterTheirHeaderRoom)
{
    run("input = InputMessage.create() output = OutputMessage.create()");
    EXPECT_EQ(eval<int>("input:getReadSize()"), 0);
    EXPECT_EQ(eval<int>("input:getMessageSize()"), 0);
    EXPECT_TRUE(eval<bool>("input:eof()"));
    EXPECT_EQ(eval<int>("output:getMessageSize()"), 0);
    // Writing starts at 8, leaving room in front for headers, and that room is not counted in the
    // message size, which is still 0.
    EXPECT_EQ(eval<int>("output:getWritePos()"), 8);

    // What one message writes, the other reads back.
    run("output:addU8(7) output:addU16(513) output:addU32(4294967295) output:addString('abc') output:addPaddingBytes(2, 9)");
    // 1 + 2 + 4 bytes of integers, 2 + 3 for the length-prefixed string and 2 of padding make 14.
    EXPECT_EQ(eval<int>("output:getMessageSize()"), 14);
    run("input:setBuffer(output:getBuffer())");
    EXPECT_EQ(eval<int>("input:getMessageSize()"), 14);
    EXPECT_EQ(eval<std::string>("input:getU8() .. ' ' .. input:getU16() .. ' ' .. input:getU32() .. ' ' .. input:getString()"),
        "7 513 4294967295 abc");
    EXPECT_EQ(eval<int>("input:getUnreadSize()"), 2);
    // The two unread bytes are the padding, each holding 9, so their sum is 18.
    EXPECT_EQ(eval<int>("input:getU8() + input:getU8()"), 18);
    EXPECT_TRUE(eval<bool>("input:eof()"));
    EXPECT_NE(failure("input:getU8()").find("eof"), std::string::npos);
    run("input = nil output = nil");
}

TEST_F(FrameworkClassBindingsTest, AParticleEffectTypeStartsWithoutNameOrDescription)
{
    EXPECT_EQ(eval<std::string>("ParticleEffectType.create():getName()"), "");
    EXPECT_EQ(eval<std::string>("ParticleEffectType.create():getDescription()"), "");
}

TEST_F(FrameworkClassBindingsTest, ASoundChannelWithoutAnEngineKeepsItsSettingsAndPlaysNothing)
{
    g_lua.pushLuaObject(SoundChannelPtr(new SoundChannel(3)));
    g_lua.setGlobal("channel");
    EXPECT_EQ(eval<int>("channel:getId()"), 3);
    run("channel:setGain(0.5)");
    EXPECT_FLOAT_EQ(eval<float>("channel:getGain()"), 0.5f);
    run("channel:disable()");
    EXPECT_FALSE(eval<bool>("channel:isEnabled()"));
    // Enabling the channel again means the nil from play below cannot be put down to a disabled
    // channel.
    run("channel:setEnabled(true)");
    EXPECT_TRUE(eval<bool>("channel:isEnabled()"));
    EXPECT_TRUE(eval<bool>("channel:play('sounds/none.ogg', 0, 1) == nil"));
    run("channel = nil");
}

TEST_F(FrameworkClassBindingsTest, AServerOnABusyPortIsNilWithTheReasonLogged)
{
    // Port 0 lets the system choose a free port. The holder must outlive the script's attempt
    // below, or the port would no longer be busy.
    const ServerPtr holder = Server::create(0);
    ASSERT_TRUE(holder) << "no server on 127.0.0.1 port 0";
    g_lua.pushInteger(holder->getPort());
    g_lua.setGlobal("port");
    LogCapture log;
    EXPECT_TRUE(eval<bool>("Server.create(port) == nil"));
    EXPECT_TRUE(log.contains("Failed to initialize server")) << log.text();

    run("server = Server.create(0)");
    EXPECT_TRUE(eval<bool>("server:isOpen()"));
    run("server:close()");
    EXPECT_FALSE(eval<bool>("server:isOpen()"));
    run("server = nil port = nil");
}

TEST_F(FrameworkClassBindingsTest, AProtocolTalksToALoopbackServer)
{
    FramedTestServer server;
    g_lua.pushInteger(server.port());
    g_lua.setGlobal("port");
    // connected and received are plain globals set by the handlers, so the polling predicates can
    // read them from C++.
    run("protocol = Protocol.create()\n"
        "received = nil\n"
        "function protocol:onConnect() connected = true end\n"
        "function protocol:onRecv(msg) received = msg:getString() end");
    EXPECT_TRUE(eval<bool>("protocol:getConnection() == nil"));
    EXPECT_FALSE(eval<bool>("protocol:isConnected()"));

    run("protocol:connect('127.0.0.1', port)");
    // connect only starts the attempt; the handler runs while the network is polled, so nothing
    // may assume a connection before this wait ends.
    ASSERT_TRUE(pollNetworkUntil([&] { return eval<bool>("connected == true"); }));
    EXPECT_TRUE(eval<bool>("protocol:isConnected()"));
    // 127.0.0.1 as an address number: the first octet in the lowest byte.
    EXPECT_EQ(eval<double>("protocol:getConnection():getIp()"), 127 + 16777216);

    run("msg = OutputMessage.create() msg:addString('hail') protocol:send(msg)");
    ASSERT_TRUE(pollNetworkUntil([&] { return server.frameCount() == 1; }));
    // The string travels as a two-byte length, low byte first, then its text: 4, 0 and "hail" make
    // 6 bytes. The explicit size keeps the zero byte from ending the literal early.
    EXPECT_EQ(server.frames().front(), std::string("\x04\x00hail", 6));

    run("protocol:recv()");
    server.sendFrame(std::string("\x05\x00"
                                 "ready",
        7));
    ASSERT_TRUE(pollNetworkUntil([&] { return eval<bool>("received ~= nil"); }));
    EXPECT_EQ(eval<std::string>("received"), "ready");

    run("protocol:disconnect()");
    EXPECT_FALSE(eval<bool>("protocol:isConnected()"));
    EXPECT_TRUE(pollNetworkUntil([&] { return server.peerClosed(); }));
    run("protocol:setConnection(nil)");
    EXPECT_TRUE(eval<bool>("protocol:getConnection() == nil"));
    run("protocol = nil msg = nil received = nil connected = nil port = nil");
}

TEST_F(FrameworkClassBindingsTest, AServerAcceptsAPeerAndTellsItsAddress)
{
    const ServerPtr server = Server::create(0);
    ASSERT_TRUE(server) << "no server on 127.0.0.1 port 0";
    g_lua.pushLuaObject(server);
    g_lua.setGlobal("server");
    g_lua.pushInteger(server->getPort());
    g_lua.setGlobal("port");
    run("function server:onAccept(connection, message, value) accepted = connection end\n"
        "server:acceptNext()\n"
        "http = ProtocolHttp.create()\n"
        "function http:onConnect() connected = true end\n"
        "http:connect('127.0.0.1', port)");
    // The accept and the connect complete in no fixed order, so both are awaited before either
    // side is examined.
    ASSERT_TRUE(pollNetworkUntil([&] { return eval<bool>("accepted ~= nil and connected == true"); }));
    EXPECT_EQ(eval<std::string>("accepted:getClassName()"), "Connection");
    EXPECT_EQ(eval<double>("accepted:getIp()"), 127 + 16777216);
    run("http:disconnect() server:close()");
    EXPECT_FALSE(eval<bool>("server:isOpen()"));
    run("server = nil http = nil accepted = nil connected = nil port = nil");
}

TEST_F(FrameworkClassBindingsTest, AProtocolKeepsTheXteaKeyItIsGiven)
{
    // The last word is the largest 32-bit value, so a conversion through a signed integer would
    // show up as -1.
    run("protocol = Protocol.create() protocol:setXteaKey(1, 2, 3, 4294967295)");
    EXPECT_EQ(eval<std::string>("table.concat(protocol:getXteaKey(), ' ')"), "1 2 3 4294967295");
    run("protocol:generateXteaKey()");
    // Generated words are not predictable, so only their number is checked.
    EXPECT_EQ(eval<int>("#protocol:getXteaKey()"), 4);
    run("protocol = nil");
}

} // namespace
