/*
 * Checks that a Lua script can drive Protocol: its handlers get the protocol itself plus the
 * message or the error, and leaving them out is allowed. The handlers store what they see in
 * globals, which the tests read back while polling the network against a loopback server.
 */
#include "framework/net/NetLuaSupport.h"

#include "support/FramedTestServer.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace embr::test;

namespace {
using ProtocolScriptTest = NetLuaFixture;
}

TEST_F(ProtocolScriptTest, ScriptCallbacksGetTheProtocolAndTheMessage)
{
    // The server's format has to match the enableChecksum call in the script, or the two sides
    // would disagree on the frame layout.
    FramedTestServer server(FrameFormat { true, false, {} });
    server.setEcho(true);
    run("events = {}\n"
        "p = Protocol.create()\n"
        "p:enableChecksum()\n"
        "function p:onConnect()\n"
        "  events[#events + 1] = 'connect ' .. tostring(self == p)\n"
        "  local m = OutputMessage.create()\n"
        "  m:addString('ping')\n"
        "  self:send(m)\n"
        "  self:recv()\n"
        "end\n"
        "function p:onRecv(message)\n"
        "  events[#events + 1] = 'recv ' .. tostring(self == p) .. ' ' .. message:getString()\n"
        "end\n"
        "p:connect('127.0.0.1', "
        + std::to_string(server.port()) + ")");
    ASSERT_TRUE(pollNetworkUntil([&] { return eval<int>("#events") == 2; }));
    EXPECT_EQ(eval<std::string>("events[1]"), "connect true");
    EXPECT_EQ(eval<std::string>("events[2]"), "recv true ping");
    // addString puts a two-byte little-endian length before the text: 4, 0, then the four letters.
    // The size 6 is given because the literal holds a zero byte.
    EXPECT_EQ(server.frames(), (std::vector<std::string> { std::string("\x04\x00ping", 6) }));
    run("p:disconnect()");
}

TEST_F(ProtocolScriptTest, OnErrorGetsTheTextAndTheLinuxNumberThenTheProtocolIsDisconnected)
{
    useShortTimeout();
    FramedTestServer server; // never answers
    run("p = Protocol.create()\n"
        "function p:onConnect() self:recv() end\n"
        "function p:onError(message, value) errorText = message; errorValue = value; stillConnected = self:isConnected() end\n"
        "p:connect('127.0.0.1', "
        + std::to_string(server.port()) + ")");
    ASSERT_TRUE(pollNetworkUntil([&] { return isTrue("errorValue ~= nil"); }));
    EXPECT_EQ(eval<std::string>("errorText"), "Connection timed out");
    EXPECT_EQ(eval<int>("errorValue"), ETIMEDOUT);
    // The handler runs before the base protocol disconnects.
    EXPECT_TRUE(isTrue("stillConnected"));
    // By now onError has returned and the disconnect that follows it has run.
    EXPECT_FALSE(isTrue("p:isConnected()"));
    EXPECT_TRUE(pollNetworkUntil([&] { return server.peerClosed(); }));
}

TEST_F(ProtocolScriptTest, AProtocolWithoutHandlersRunsSilently)
{
    FramedTestServer server;
    run("p = Protocol.create()\n"
        "p:connect('127.0.0.1', "
        + std::to_string(server.port()) + ")");
    ASSERT_TRUE(pollNetworkUntil([&] { return isTrue("p:isConnected()"); }));
    server.closePeer();
    // No onConnect handler has started a read, so this one meets the close; its error must
    // disconnect the protocol even without onError.
    run("p:recv()");
    ASSERT_TRUE(pollNetworkUntil([&] { return !isTrue("p:isConnected()"); }));
}
