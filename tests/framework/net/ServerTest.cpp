/*
 * Tests the listening Server from Lua and from C++: where it listens, how acceptNext and close
 * behave, and which address an accepted peer reports. Servers are created on port 0, so the kernel
 * picks a free port and getPort tells the clients where to go. Plain asio clients connect without
 * polling, while accepts and their handlers run when the test polls.
 */
#include "framework/luaengine/luavaluecasts.h"
#include "framework/net/NetLuaSupport.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <fstream>
#include <sstream>

using namespace embr::test;
namespace asio = boost::asio;

namespace {

using ServerTest = NetLuaFixture;

// The local address of the listening socket on the port, from the kernel's own table.
std::string listeningAddressOf(uint16_t port)
{
    for (const char* table : { "/proc/net/tcp", "/proc/net/tcp6" }) {
        std::ifstream in(table);
        std::string line;
        // Skips the table's heading line.
        std::getline(in, line);
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state;
            fields >> slot >> local >> remote >> state;
            size_t colon = local.rfind(':');
            // State 0A is a listening socket; other sockets on the same port, such as accepted
            // ones, are passed over.
            if (state == "0A" && std::stoul(local.substr(colon + 1), nullptr, 16) == port)
                return local.substr(0, colon);
        }
    }
    return "";
}

// A plain blocking client: the kernel completes its connect before anyone accepts.
struct Client {
    // Declared before the socket, which is built from it and must be destroyed first.
    asio::io_context io;
    asio::ip::tcp::socket socket { io };
    Client(const std::string& host, uint16_t port) { socket.connect({ asio::ip::make_address(host), port }); }
};

} // namespace

TEST_F(ServerTest, AcceptsOneConnectionPerAcceptNextOnLoopbackOnly)
{
    run("accepted = {}\n"
        "s = Server.create(0)\n"
        "function s:onAccept(connection, message, value) accepted[#accepted + 1] = {connection = connection, message = message, value = "
        "value} end\n"
        "s:acceptNext()");
    uint16_t port = eval<uint16_t>("s:getPort()");
    ASSERT_NE(port, 0);
    EXPECT_EQ(listeningAddressOf(port), "0100007F"); // 127.0.0.1, not every interface

    Client first("127.0.0.1", port);
    // Both clients are now in the kernel's queue, while a single accept is pending.
    Client second("127.0.0.1", port);
    ASSERT_TRUE(pollNetworkUntil([&] { return eval<int>("#accepted") == 1; }));
    EXPECT_EQ(eval<std::string>("accepted[1].message"), "Success");
    EXPECT_EQ(eval<int>("accepted[1].value"), 0);
    EXPECT_EQ(eval<uint32_t>("accepted[1].connection:getIp()"), 0x0100007Fu);
    for (int i = 0; i < 5; ++i)
        Connection::poll();
    EXPECT_EQ(eval<int>("#accepted"), 1); // the second waits for the next acceptNext
    run("s:acceptNext()");
    ASSERT_TRUE(pollNetworkUntil([&] { return eval<int>("#accepted") == 2; }));

    // The accepted connection is connected: it reads and writes.
    g_lua.evalExpression("accepted[1].connection");
    ConnectionPtr connection = g_lua.popAs<ConnectionPtr>();
    ASSERT_TRUE(connection && connection->isConnected());
    std::string got;
    connection->read(5, [&](uint8_t* bytes, uint16_t size) { got.assign(reinterpret_cast<char*>(bytes), size); });
    asio::write(first.socket, asio::buffer(std::string("hello")));
    ASSERT_TRUE(pollNetworkUntil([&] { return got == "hello"; }));
    connection->write(bytesOf("back"), 4);
    // Has to come before the blocking read below: that read holds this very thread, so no poll
    // could send the answer any more.
    Connection::poll();
    std::string answer(4, '\0');
    asio::read(first.socket, asio::buffer(answer));
    EXPECT_EQ(answer, "back");
    connection->close();
}

TEST_F(ServerTest, CloseEndsAPendingAcceptAsCanceled)
{
    run("s = Server.create(0)\n"
        "function s:onAccept(connection, message, value) acceptMessage = message; acceptValue = value; acceptConnection = connection end\n"
        "s:acceptNext()\n"
        "s:close()");
    // The cancelled accept is reported through onAccept during a poll, like a successful one.
    ASSERT_TRUE(pollNetworkUntil([&] { return isTrue("acceptValue ~= nil"); }));
    EXPECT_EQ(eval<std::string>("acceptMessage"), "Operation canceled");
    EXPECT_EQ(eval<int>("acceptValue"), ECANCELED); // 125
    g_lua.evalExpression("acceptConnection");
    ConnectionPtr connection = g_lua.popAs<ConnectionPtr>();
    // The handler still gets a connection object when the accept fails, so a script must look at
    // the value and not test the connection for nil.
    ASSERT_TRUE(connection);
    EXPECT_FALSE(connection->isConnected() || connection->isConnecting());
    // A second close does nothing.
    run("s:close()");
}

TEST_F(ServerTest, ABindFailureLogsAndGivesNil)
{
    run("first = Server.create(0)");
    uint16_t port = eval<uint16_t>("first:getPort()");
    LogCapture log;
    // The first server still holds the port, so the bind fails; the script sees nil and the reason
    // goes to the log.
    run("second = Server.create(" + std::to_string(port) + ")");
    EXPECT_TRUE(isTrue("second == nil"));
    EXPECT_TRUE(log.contains("Failed to initialize server: Address already in use"));
    run("bad = Server.create(0, 'not an address')");
    EXPECT_TRUE(isTrue("bad == nil"));
    run("first:close()");
}

TEST_F(ServerTest, ANamedAddressIsListenedOnAndIPv6PeersAnswer)
{
    ServerPtr server = Server::create(0, "::1");
    ASSERT_TRUE(server);
    run("ipv6 = nil");
    // The address ::1 as four words, each in little-endian byte order, so the final 1 shows up as
    // 01000000.
    EXPECT_EQ(listeningAddressOf(server->getPort()), "00000000000000000000000001000000");
    ConnectionPtr client(new Connection);
    bool connected = false;
    client->connect("::1", server->getPort(), [&] { connected = true; });
    ASSERT_TRUE(pollNetworkUntil([&] { return connected; }));
    // A native IPv6 peer has no IPv4 number, and no longer throws for asking.
    EXPECT_EQ(client->getIp(), 0u);
    EXPECT_EQ(client->getIpText(), "::1");
    client->close();
    server->close();
}

TEST_F(ServerTest, AnIPv4PeerReachedOverIPv6AnswersItsIPv4Address)
{
    // Does in C++ what a script does with a handler: it keeps the accepted connection, and it
    // opens the server on an address the test chooses.
    struct Accepting : Server {
        ConnectionPtr accepted;
        bool listenOn(const std::string& address) { return listen(0, address); }
        void onAccept(const ConnectionPtr& connection, const std::string&, int) override { accepted = connection; }
    };
    stdext::shared_object_ptr<Accepting> server(new Accepting);
    // An IPv4-mapped address makes this an IPv6 socket that is reached by IPv4 clients.
    ASSERT_TRUE(server->listenOn("::ffff:127.0.0.1"));
    server->acceptNext();
    Client client("127.0.0.1", server->getPort());
    ASSERT_TRUE(pollNetworkUntil([&] { return server->accepted != nullptr; }));
    // The text keeps the mapped IPv6 form, while getIp takes the IPv4 address out of it and gives
    // the same number as for a plain IPv4 peer.
    EXPECT_EQ(server->accepted->getIpText(), "::ffff:127.0.0.1");
    EXPECT_EQ(server->accepted->getIp(), 0x0100007Fu);
    server->accepted->close();
    server->close();
}
