/*
 * Drives the script class ProtocolHttp against a loopback server in raw mode, where bytes travel
 * without framing. The Lua handlers put what they receive into globals, and the C++ side polls the
 * network until those globals show the expected state. The cases are header blocks, a close in
 * mid-block and an unresolvable host.
 */
#include "framework/net/NetLuaSupport.h"

#include "support/FramedTestServer.h"

#include <gtest/gtest.h>

using namespace embr::test;

namespace {
using ProtocolHttpTest = NetLuaFixture;
}

TEST_F(ProtocolHttpTest, SendsTheScriptsTextAndReadsOneHeaderBlockPerRecv)
{
    FramedTestServer server;
    server.setRaw(true);
    run("blocks = {}\n"
        "h = ProtocolHttp.create()\n"
        "h:send('too early')\n"
        "function h:onConnect() connected = true; self:send('GET / HTTP/1.0\\r\\n\\r\\n'); self:recv() end\n"
        "function h:onRecv(text) blocks[#blocks + 1] = text; if #blocks == 1 then self:recv() end end\n"
        "h:connect('127.0.0.1', "
        + std::to_string(server.port()) + ")");
    // The exact match also proves that the text sent before connecting was dropped, not queued.
    ASSERT_TRUE(pollNetworkUntil([&] { return server.received() == "GET / HTTP/1.0\r\n\r\n"; }));
    // Both blocks and a tail go out in one write, so the second recv must find its block among
    // bytes that may already have been read.
    server.sendRaw("HTTP/1.0 200 OK\r\nA: 1\r\n\r\nHTTP/1.0 404 Not Found\r\n\r\ntail");
    ASSERT_TRUE(pollNetworkUntil([&] { return eval<int>("#blocks") == 2; }));
    EXPECT_EQ(eval<std::string>("blocks[1]"), "HTTP/1.0 200 OK\r\nA: 1\r\n\r\n");
    EXPECT_EQ(eval<std::string>("blocks[2]"), "HTTP/1.0 404 Not Found\r\n\r\n");
    run("h:disconnect()");
    EXPECT_TRUE(pollNetworkUntil([&] { return server.peerClosed(); }));
}

TEST_F(ProtocolHttpTest, AnErrorReachesTheScriptAndDropsTheConnection)
{
    FramedTestServer server;
    server.setRaw(true);
    run("h = ProtocolHttp.create()\n"
        "function h:onConnect() self:recv() end\n"
        "function h:onError(message, value) errorText = message; errorValue = value end\n"
        "h:connect('127.0.0.1', "
        + std::to_string(server.port()) + ")");
    ASSERT_TRUE(pollNetworkUntil([&] { return server.peerCount() == 1; }));
    // No blank line ends this block, so the pending recv can finish only through the close that
    // follows.
    server.sendRaw("HTTP/1.0 200");
    server.closePeer();
    ASSERT_TRUE(pollNetworkUntil([&] { return isTrue("errorValue ~= nil"); }));
    EXPECT_EQ(eval<std::string>("errorText"), "End of file");
    EXPECT_EQ(eval<int>("errorValue"), 2);
    // Without a connection these do nothing.
    run("h:send('x') h:recv()");
    for (int i = 0; i < 5; ++i)
        Connection::poll();
}

TEST_F(ProtocolHttpTest, AResolveFailureReachesTheScript)
{
    // A DNS label holds at most 63 characters, so this one of 64 cannot resolve.
    run("h = ProtocolHttp.create()\n"
        "function h:onError(message, value) errorText = message; errorValue = value end\n"
        "h:connect('"
        + std::string(64, 'c') + ".invalid', 80)");
    ASSERT_TRUE(pollNetworkUntil([&] { return isTrue("errorValue ~= nil"); }));
    EXPECT_EQ(eval<std::string>("errorText"), "Host not found (authoritative)");
    EXPECT_EQ(eval<int>("errorValue"), 1);
}
