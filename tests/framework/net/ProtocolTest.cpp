/*
 * Tests Protocol's framing byte for byte and the ways a connection ends, first over loopback
 * sockets and then through a fake relay link. A frame is a two-byte little-endian size, an
 * optional Adler-32, and then the body, or XTEA blocks that hold a two-byte inner length, the body
 * and padding. RecordingProtocol collects connects, bodies and errors as the main thread polls, so
 * the tests act, poll until a count is reached, and then compare. Client and server must be given
 * the same format for frames to pass.
 */
#include "framework/net/Protocol.h"

#include "framework/stdext/math_util.h"
#include "framework/net/InputMessage.h"
#include "framework/net/NetTestSupport.h"
#include "framework/net/OutputMessage.h"
#include "framework/net/RelayLink.h"

#include "support/FramedTestServer.h"
#include "support/LogCapture.h"
#include "support/RecordingProtocol.h"

#include <gtest/gtest.h>

#include <boost/asio/error.hpp>

#include <cerrno>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace embr::test;

namespace {

// Four different words, so that a mix-up in their order would make deciphering fail.
const xtea::Key kKey { 0x11223344, 0x55667788, 0x99AABBCC, 0xDDEEFF00 };

FrameFormat formatOf(bool checksum, bool xtea) { return FrameFormat { checksum, xtea, kKey }; }

// Connects a recording client in a given format and checks how a connection ended.
class ProtocolTest : public NetFixture {
protected:
    // The options are set before connecting, so that the first frame in either direction already
    // uses them. Setup failures are reported with EXPECT, because gtest's ASSERT macros cannot be
    // used in a function that returns a value.
    RecordingProtocolPtr connectTo(FramedTestServer& server, const FrameFormat& format)
    {
        RecordingProtocolPtr protocol(new RecordingProtocol);
        if (format.checksum)
            protocol->enableChecksum();
        if (format.xtea) {
            protocol->enableXteaEncryption();
            protocol->setXteaKey(kKey[0], kKey[1], kKey[2], kKey[3]);
        }
        protocol->connect(server.kHost, server.port());
        EXPECT_TRUE(protocol->isConnecting());
        // Waits for both sides: the client may be connected before the server has accepted it, and
        // a test that sends from the server right away needs the peer to be there.
        EXPECT_TRUE(pollNetworkUntil([&] { return protocol->connects == 1 && server.peerCount() == 1; }));
        EXPECT_TRUE(protocol->isConnected());
        return protocol;
    }

    // The misbehaving peer ended the connection through onError, and nothing else broke.
    void expectEndedWith(RecordingProtocol& protocol, int value, const std::string& message)
    {
        ASSERT_TRUE(pollNetworkUntil([&] { return !protocol.errors.empty(); }));
        EXPECT_EQ(protocol.errors.back().value(), value);
        EXPECT_EQ(protocol.errors.back().message(), message);
        EXPECT_EQ(protocol.errors.size(), 1u);
        EXPECT_FALSE(protocol.isConnected());
        EXPECT_FALSE(protocol.isConnecting());
        // The protocol must have let go of its connection, not just marked it closed.
        EXPECT_EQ(protocol.getConnection(), nullptr);
        // Gives a second, late error the chance to arrive before the count is checked again.
        for (int i = 0; i < 5; ++i)
            Connection::poll();
        EXPECT_EQ(protocol.errors.size(), 1u);
    }
};

struct Mode {
    bool checksum;
    bool xtea;
};
// The four combinations of the two optional layers; tests loop over them because the layers change
// the header size and the largest body.
const Mode kModes[] = { { false, false }, { true, false }, { false, true }, { true, true } };

} // namespace

TEST_F(ProtocolTest, FramesRoundTripInEveryMode)
{
    // The lengths fall on different sides of the 8-byte cipher block once the two-byte inner
    // length is added: 3 + 2 fits one block, 7 + 2 and 8 + 2 need two, and an empty body still
    // takes one.
    const std::string bodies[] = { "", "a", "abc", std::string(7, 'x'), std::string(8, 'y'), std::string(4000, 'z') };
    for (const Mode& mode : kModes) {
        SCOPED_TRACE(::testing::Message() << "checksum " << mode.checksum << " xtea " << mode.xtea);
        FramedTestServer server(formatOf(mode.checksum, mode.xtea));
        server.setEcho(true);
        RecordingProtocolPtr protocol = connectTo(server, formatOf(mode.checksum, mode.xtea));
        // The bodies are sent without polling in between, so several frames can be under way at
        // once and must come back in order.
        for (const std::string& body : bodies)
            protocol->sendBody(body);
        ASSERT_TRUE(pollNetworkUntil([&] { return protocol->bodies.size() == std::size(bodies); }));
        // Checked before the frames are indexed: the server found nothing wrong with the size,
        // checksum or cipher layer of what it received.
        EXPECT_TRUE(server.errors().empty());
        for (size_t i = 0; i < std::size(bodies); ++i) {
            EXPECT_EQ(server.frames()[i], bodies[i]);
            EXPECT_EQ(protocol->bodies[i], bodies[i]);
        }
        protocol->disconnect();
    }
}

TEST_F(ProtocolTest, TheLargestFrameOfEachModeRoundTrips)
{
    for (const Mode& mode : kModes) {
        SCOPED_TRACE(::testing::Message() << "checksum " << mode.checksum << " xtea " << mode.xtea);
        FramedTestServer server(formatOf(mode.checksum, mode.xtea));
        RecordingProtocolPtr protocol = connectTo(server, formatOf(mode.checksum, mode.xtea));
        // Received: S may reach getMaxFrameSize(), the buffer end exactly.
        size_t largest = protocol->getMaxFrameSize() - (mode.checksum ? 4 : 0);
        // The cipher works in whole 8-byte blocks, and two bytes of them go to the inner length.
        // With both layers on, 65534 - 4 = 65530 is cut to 65528, less 2 gives a body of 65526
        // bytes.
        if (mode.xtea)
            largest = (largest / 8) * 8 - 2;
        std::string body(largest, 'q');
        // A last byte unlike the rest shows whether the very end of the buffer arrived.
        body.back() = 'e';
        server.sendFrame(body);
        ASSERT_TRUE(pollNetworkUntil([&] { return protocol->bodies.size() == 1; }));
        // Compared inside EXPECT_TRUE, so that a failure does not print two bodies of some 65
        // thousand bytes.
        EXPECT_TRUE(protocol->bodies[0] == body);
        EXPECT_EQ(protocol->errors.size(), 0u);
        protocol->disconnect();
    }
}

TEST_F(ProtocolTest, WireLayoutWithChecksumAndXtea)
{
    FramedTestServer server(formatOf(true, true));
    RecordingProtocolPtr protocol = connectTo(server, formatOf(true, true));
    protocol->sendBody("abc");
    ASSERT_TRUE(pollNetworkUntil([&] { return server.frameCount() == 1; }));
    const std::string wire = server.received();
    // Size field, checksum and one cipher block: the inner length and "abc" take 2 + 3 = 5 bytes,
    // padded to 8.
    ASSERT_EQ(wire.size(), 2u + 4 + 8);
    // The size counts what follows it, 4 + 8 = 12, and not its own two bytes.
    EXPECT_EQ(wire.substr(0, 2), std::string("\x0C\x00", 2));
    std::string blocks = wire.substr(6);
    // The checksum covers the blocks as they travel, still enciphered, so it is compared before
    // they are deciphered. It is stored lowest byte first.
    EXPECT_EQ(stdext::adler32(bytesOf(blocks), blocks.size()),
        uint32_t(uint8_t(wire[2])) | uint32_t(uint8_t(wire[3])) << 8 | uint32_t(uint8_t(wire[4])) << 16 | uint32_t(uint8_t(wire[5])) << 24);
    xteaDecipherBlocks(blocks, kKey);
    // The inner length 3 tells the body from the zero padding. The literal is split because a hex
    // escape would otherwise swallow the letters a, b and c as further digits.
    EXPECT_EQ(blocks,
        std::string("\x03\x00"
                    "abc\0\0\0",
            8));
}

TEST_F(ProtocolTest, WireLayoutOfTheSimplerModes)
{
    {
        FramedTestServer server;
        RecordingProtocolPtr protocol = connectTo(server, {});
        protocol->sendBody("hey");
        ASSERT_TRUE(pollNetworkUntil([&] { return server.frameCount() == 1; }));
        EXPECT_EQ(server.received(), std::string("\x03\x00hey", 5));
    }
    {
        FramedTestServer server(formatOf(true, false));
        RecordingProtocolPtr protocol = connectTo(server, formatOf(true, false));
        // An empty body still makes a frame: its size is 4, for the checksum alone.
        protocol->sendBody("");
        ASSERT_TRUE(pollNetworkUntil([&] { return server.frameCount() == 1; }));
        // Adler-32 of nothing is 1.
        EXPECT_EQ(server.received(), std::string("\x04\x00\x01\x00\x00\x00", 6));
    }
}

TEST_F(ProtocolTest, SendResetsTheMessageForReuse)
{
    FramedTestServer server(formatOf(true, true));
    RecordingProtocolPtr protocol = connectTo(server, formatOf(true, true));
    OutputMessagePtr message = OutputMessage::create();
    message->addU8('1');
    protocol->send(message);
    // send leaves the write position where a new message starts, behind the room kept for the
    // headers, so the caller can fill the same message again.
    EXPECT_EQ(message->getWritePos(), MAX_HEADER_SIZE);
    EXPECT_EQ(message->getMessageSize(), 0u);
    message->addU8('2');
    // Nothing has been polled since the first send, so the first frame's bytes must not depend on
    // the message that is being refilled here.
    protocol->send(message);
    ASSERT_TRUE(pollNetworkUntil([&] { return server.frameCount() == 2; }));
    EXPECT_EQ(server.frames(), (std::vector<std::string> { "1", "2" }));
}

TEST_F(ProtocolTest, TrickledFramesStillArriveWhole)
{
    FramedTestServer server(formatOf(true, true));
    RecordingProtocolPtr protocol = connectTo(server, formatOf(true, true));
    // The frame has 14 bytes: 2 of size, 4 of checksum and one block of 8. Arriving in pieces, it
    // makes both the header read and the body read wait for their full length.
    server.sendTrickled(encodeFrame("slow", formatOf(true, true)), std::chrono::milliseconds(3));
    ASSERT_TRUE(pollNetworkUntil([&] { return protocol->bodies.size() == 1; }));
    EXPECT_EQ(protocol->bodies[0], "slow");
}

TEST_F(ProtocolTest, AWrongChecksumEndsTheConnection)
{
    FramedTestServer server(formatOf(true, false));
    RecordingProtocolPtr protocol = connectTo(server, formatOf(true, false));
    LogCapture log;
    server.sendFrameWithBadChecksum("data");
    // A valid frame right behind the bad one: the empty list of bodies below shows that reading
    // stopped at the error.
    server.sendFrame("never read");
    expectEndedWith(*protocol, EBADMSG, "Bad message"); // 74
    EXPECT_TRUE(log.contains("got a network message with invalid checksum"));
    EXPECT_TRUE(protocol->bodies.empty());
    // The client has to close its socket as well, not just report the error.
    EXPECT_TRUE(pollNetworkUntil([&] { return server.peerClosed(); }));
}

TEST_F(ProtocolTest, BadCipherLayersEndTheConnection)
{
    struct Case {
        const char* what;
        std::string payload; // the frame after its size field
        const char* logged;
    };
    // An inner length of 65535 in front of six bytes. Enciphered properly, it passes the block
    // check and fails only once deciphered. The literal is split so that the letters are not read
    // as hex digits.
    std::string badLength("\xFF\xFF"
                          "abcdef",
        8);
    xteaEncipherBlocks(badLength, kKey);
    // The first two fail before deciphering: 12 is no multiple of 8, and an empty payload has no
    // block to hold the inner length.
    const Case cases[] = {
        { "12 enciphered bytes", std::string(12, 'x'), "invalid encrypted network message" },
        { "no block at all", std::string(), "invalid encrypted network message" },
        { "inner length 65535", badLength, "invalid decrypted network message" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FramedTestServer server(formatOf(false, true));
        RecordingProtocolPtr protocol = connectTo(server, formatOf(false, true));
        LogCapture log;
        // The size field is built by hand to match the payload, so the frame arrives complete and
        // the cipher layer is what refuses it.
        server.sendRaw(sizeField(static_cast<uint16_t>(c.payload.size())) + c.payload);
        expectEndedWith(*protocol, EBADMSG, "Bad message");
        EXPECT_TRUE(log.contains(c.logged));
        EXPECT_TRUE(log.contains("failed to decrypt message"));
    }
}

TEST_F(ProtocolTest, AFrameLargerThanTheBufferIsRefusedBeforeItsBody)
{
    for (const Mode& mode : kModes) {
        SCOPED_TRACE(::testing::Message() << "checksum " << mode.checksum << " xtea " << mode.xtea);
        FramedTestServer server(formatOf(mode.checksum, mode.xtea));
        RecordingProtocolPtr protocol = connectTo(server, formatOf(mode.checksum, mode.xtea));
        const uint32_t limit = protocol->getMaxFrameSize();
        // The limit applies to the value of the size field and grows with the headers in use:
        // 65526 + 2 = 65528 without options, 65526 + 8 = 65534 with both.
        EXPECT_EQ(limit, 65526u + protocol->getHeaderSize());
        LogCapture log;
        // Nothing but the size field is sent, so the refusal cannot have waited for a body. The
        // largest value used, 65534 + 1 = 65535, still fits the two bytes.
        server.sendRaw(sizeField(static_cast<uint16_t>(limit + 1)));
        expectEndedWith(*protocol, EMSGSIZE, "Message too long");
        EXPECT_TRUE(log.contains("network message too large for the input buffer"));
    }
}

TEST_F(ProtocolTest, ThePeerClosingMidFrameEndsTheConnection)
{
    FramedTestServer server(formatOf(true, true));
    RecordingProtocolPtr protocol = connectTo(server, formatOf(true, true));
    // The whole frame would take 22 bytes: 2 of size, 4 of checksum and 16 of blocks, as 2 + 9 is
    // padded to 16. The read left waiting for the rest ends with asio's end-of-file error, whose
    // value is 2.
    server.sendPartialFrameAndClose("cut short", 7);
    expectEndedWith(*protocol, 2, "End of file");
}

TEST_F(ProtocolTest, APeerThatNeverAnswersTimesOut)
{
    useShortTimeout();
    FramedTestServer server;
    // The recording protocol starts reading when it connects, so the server's silence is enough to
    // run into the time-out.
    RecordingProtocolPtr protocol = connectTo(server, {});
    expectEndedWith(*protocol, ETIMEDOUT, "Connection timed out");
}

TEST_F(ProtocolTest, AFailedConnectReachesOnError)
{
    RecordingProtocolPtr protocol(new RecordingProtocol);
    // The first label has 64 characters, one more than DNS permits, so the lookup fails.
    protocol->connect(std::string(64, 'b') + ".invalid", 7171);
    expectEndedWith(*protocol, 1, "Host not found (authoritative)");
    EXPECT_EQ(protocol->connects, 0);
}

TEST_F(ProtocolTest, ReconnectingClosesThePreviousConnection)
{
    FramedTestServer first;
    FramedTestServer second;
    RecordingProtocolPtr protocol = connectTo(first, {});
    // Connects again without a disconnect in between; dropping the first connection is left to
    // connect itself.
    protocol->connect(second.kHost, second.port());
    ASSERT_TRUE(pollNetworkUntil([&] { return protocol->connects == 2 && first.peerClosed(); }));
    // The old connection's end reaches no one: the new one stays up.
    for (int i = 0; i < 5; ++i)
        Connection::poll();
    EXPECT_EQ(protocol->errors.size(), 0u);
    EXPECT_TRUE(protocol->isConnected());
}

TEST_F(ProtocolTest, KeysAndOptions)
{
    ProtocolPtr protocol = Protocol::create();
    EXPECT_EQ(protocol->getXteaKey(), (std::vector<uint32_t> { 0, 0, 0, 0 }));
    EXPECT_EQ(protocol->getHeaderSize(), 2u);
    protocol->setXteaKey(1, 2, 3, 4);
    EXPECT_EQ(protocol->getXteaKey(), (std::vector<uint32_t> { 1, 2, 3, 4 }));
    protocol->generateXteaKey();
    // A copy of the first key, to compare with the next one: two calls must not give the same key.
    std::vector<uint32_t> generated = protocol->getXteaKey();
    protocol->generateXteaKey();
    EXPECT_NE(protocol->getXteaKey(), generated);
    protocol->enableChecksum();
    protocol->enableXteaEncryption();
    // 2 bytes of size, 4 of checksum and 2 of inner length.
    EXPECT_EQ(protocol->getHeaderSize(), 8u);
    EXPECT_FALSE(protocol->isConnected());
    EXPECT_FALSE(protocol->isConnecting());
}

// The relay layer, as the proxy area will offer it: sessions whose callbacks run on another
// thread.
namespace {

// Stands in for the relay layer without a network. It records what Protocol asks of it and keeps
// the session's callbacks, which a test then calls from another thread. The callbacks are those of
// the latest createSession, so one session at a time can be served.
class FakeRelayLink : public RelayLink {
public:
    // Reported by getRelayCount; loopback hosts go through the link once this is not 0.
    size_t relays = 0;
    bool running = true;
    // Stays 0 until a session is opened, which lets a test prove that none was.
    uint16_t openedPort = 0;
    std::vector<uint32_t> removed;
    std::vector<std::vector<uint8_t>> sent;
    PacketCallback onPacket;
    EndCallback onEnd;
    // Raised before it is handed out, so the first session gets 42 and this field holds the id
    // given last.
    uint32_t nextId = 41;

    uint32_t createSession(uint16_t port, PacketCallback packet, EndCallback end) override
    {
        openedPort = port;
        onPacket = std::move(packet);
        onEnd = std::move(end);
        return ++nextId;
    }
    void removeSession(uint32_t id) override { removed.push_back(id); }
    void send(uint32_t, std::vector<uint8_t> frame) override { sent.push_back(std::move(frame)); }
    size_t getRelayCount() override { return relays; }
    bool isRunning() override { return running; }

    // Delivers from a thread of its own, as the relay thread does.
    void deliverFromThread(const std::string& frame)
    {
        auto packet = std::make_shared<std::vector<uint8_t>>(frame.begin(), frame.end());
        // The join means the callback has returned when this does. What it posted to the main
        // thread still waits for a poll.
        std::thread([this, packet] { onPacket(packet); }).join();
    }
    void endFromThread(const boost::system::error_code& error)
    {
        std::thread([this, error] { onEnd(error); }).join();
    }
};

// Installs the fake link for the length of one test.
class ProtocolRelayTest : public NetFixture {
protected:
    void SetUp() override { Protocol::setRelayLink(&m_link); }
    void TearDown() override
    {
        // Protocol keeps the pointer in static state that outlives the fixture, so it is cleared
        // before m_link is destroyed.
        Protocol::setRelayLink(nullptr);
        NetFixture::TearDown();
    }
    FakeRelayLink m_link;
};

} // namespace

TEST_F(ProtocolRelayTest, RelayHostsOpenASessionAndConnectAtOnce)
{
    for (const char* host : { "proxy", "0.0.0.0" }) {
        RecordingProtocolPtr protocol(new RecordingProtocol);
        protocol->readOnConnect = false;
        protocol->connect(host, 7172);
        EXPECT_EQ(protocol->connects, 1) << host; // before connect returned
        EXPECT_EQ(m_link.openedPort, 7172);
        EXPECT_TRUE(protocol->isConnected());
        EXPECT_FALSE(protocol->isConnecting());
        // A relayed protocol counts as connected without a Connection object; code that uses
        // getConnection has to expect null here.
        EXPECT_EQ(protocol->getConnection(), nullptr);
        protocol->disconnect();
        EXPECT_EQ(m_link.removed.back(), m_link.nextId);
        EXPECT_FALSE(protocol->isConnected());
    }
}

TEST_F(ProtocolRelayTest, LoopbackGoesThroughRelaysOnlyWhenSomeAreConfigured)
{
    FramedTestServer server;
    // No relays are configured yet, so loopback takes a real socket and the fake link stays
    // unused.
    RecordingProtocolPtr direct(new RecordingProtocol);
    direct->connect(server.kHost, server.port());
    EXPECT_NE(direct->getConnection(), nullptr);
    EXPECT_EQ(m_link.openedPort, 0);
    ASSERT_TRUE(pollNetworkUntil([&] { return direct->connects == 1; }));

    m_link.relays = 1;
    RecordingProtocolPtr relayed(new RecordingProtocol);
    // Nothing needs to listen on this port, because the session is opened on the link instead.
    relayed->connect("127.0.0.1", 7172);
    EXPECT_EQ(relayed->connects, 1);
    EXPECT_EQ(relayed->getConnection(), nullptr);
    EXPECT_EQ(m_link.openedPort, 7172);
}

TEST_F(ProtocolRelayTest, FramesTravelWholeThroughTheSession)
{
    RecordingProtocolPtr protocol(new RecordingProtocol);
    protocol->enableChecksum();
    protocol->enableXteaEncryption();
    protocol->setXteaKey(kKey[0], kKey[1], kKey[2], kKey[3]);
    protocol->connect("proxy", 7172);

    protocol->sendBody("up");
    // No poll is needed: send hands the finished frame to the link before it returns.
    ASSERT_EQ(m_link.sent.size(), 1u);
    std::string frame(m_link.sent[0].begin(), m_link.sent[0].end());
    std::string body, error;
    // Decoding starts behind the two size bytes, which are checked separately below.
    ASSERT_TRUE(decodeFramePayload(frame.substr(2), formatOf(true, true), body, error)) << error;
    EXPECT_EQ(frame.substr(0, 2), sizeField(static_cast<uint16_t>(frame.size() - 2)));
    EXPECT_EQ(body, "up");

    // recv reads nothing in relay mode; the session pushes frames.
    protocol->recv();
    m_link.deliverFromThread(encodeFrame("down", formatOf(true, true)));
    EXPECT_TRUE(protocol->bodies.empty()); // not before the main thread's poll
    ASSERT_TRUE(pollNetworkUntil([&] { return protocol->bodies.size() == 1; }));
    EXPECT_EQ(protocol->bodies[0], "down");

    // A corrupted frame ends the session like a direct connection.
    std::string corrupt = encodeFrame("bad", formatOf(true, true));
    // Bytes 2 to 5 are the checksum, so flipping one bit of byte 3 makes it disagree with
    // untouched blocks.
    corrupt[3] = static_cast<char>(corrupt[3] ^ 1);
    LogCapture log;
    m_link.deliverFromThread(corrupt);
    ASSERT_TRUE(pollNetworkUntil([&] { return protocol->errors.size() == 1; }));
    EXPECT_EQ(protocol->errors.back().value(), EBADMSG);
    EXPECT_FALSE(protocol->isConnected());
    // The test never called disconnect; handling the error removed the session.
    EXPECT_EQ(m_link.removed.size(), 1u);
}

TEST_F(ProtocolRelayTest, LateFramesAndEndsAfterDisconnectAreIgnored)
{
    RecordingProtocolPtr protocol(new RecordingProtocol);
    protocol->connect("proxy", 7172);
    m_link.deliverFromThread(encodeFrame("queued before", {}));
    // Disconnects while the first frame is still queued for the main thread, so that frame has to
    // be dropped when the poll gets to it.
    protocol->disconnect();
    // The fake still holds the callbacks after removeSession, just as a relay thread may deliver
    // once more before it learns of the removal.
    m_link.deliverFromThread(encodeFrame("after", {}));
    m_link.endFromThread(boost::asio::error::eof);
    for (int i = 0; i < 5; ++i)
        Connection::poll();
    EXPECT_TRUE(protocol->bodies.empty());
    EXPECT_EQ(protocol->errors.size(), 0u);
}

TEST_F(ProtocolRelayTest, ASessionEndReachesOnErrorOnce)
{
    RecordingProtocolPtr protocol(new RecordingProtocol);
    protocol->connect("proxy", 7172);
    m_link.endFromThread(boost::asio::error::eof);
    // Both ends are queued before the first poll, so the second is handled when the protocol is
    // already disconnected.
    m_link.endFromThread(boost::asio::error::eof);
    ASSERT_TRUE(pollNetworkUntil([&] { return !protocol->errors.empty(); }));
    for (int i = 0; i < 5; ++i)
        Connection::poll();
    EXPECT_EQ(protocol->errors.size(), 1u);
    EXPECT_EQ(protocol->errors.back().message(), "End of file");
    EXPECT_FALSE(protocol->isConnected());
}

TEST_F(ProtocolRelayTest, AProtocolGoneBeforeItsPostedFrameIsNotTouched)
{
    {
        RecordingProtocolPtr protocol(new RecordingProtocol);
        protocol->connect("proxy", 7172);
        m_link.deliverFromThread(encodeFrame("orphan", {}));
    }
    // The queued delivery comes up here, after the protocol's scope has ended, and must find
    // nobody to deliver to.
    for (int i = 0; i < 5; ++i)
        ASSERT_NO_FATAL_FAILURE(Connection::poll());
}
