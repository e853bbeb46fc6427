/*
 * Carries framed messages between a script or derived protocol and either a socket connection or a
 * relay session. Outgoing messages are enciphered, checksummed and given their size, in that
 * order, and incoming frames are undone in reverse. Socket frames arrive in two reads, size then
 * body, while relay frames arrive whole; both meet in internalRecvData, which ends in onRecv. A
 * nonzero relay session id is what selects relay mode throughout. Failures pass through onError,
 * whose base version disconnects.
 */
#include "framework/net/Protocol.h"

#include "framework/stdext/exception.h"
#include "framework/stdext/math_util.h"
#include "framework/core/Logger.h"
#include "framework/luaengine/LuaCallbacks.h"
#include "framework/proxy/ProxyManager.h"
#include "framework/net/Connection.h"
#include "framework/net/InputMessage.h"
#include "framework/net/OutputMessage.h"
#include "framework/net/RelayLink.h"

#include <boost/asio/error.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/system/error_code.hpp>

#include <atomic>
#include <random>

namespace asio = boost::asio;
using boost::system::error_code;

namespace {

// The program's relay layer: the sessions of g_proxy.
class ProxyManagerLink final : public RelayLink {
public:
    uint32_t createSession(uint16_t port, PacketCallback onPacket, EndCallback onEnd) override
    {
        return g_proxy.createSession(port, std::move(onPacket), std::move(onEnd));
    }
    void removeSession(uint32_t sessionId) override { g_proxy.removeSession(sessionId); }
    void send(uint32_t sessionId, std::vector<uint8_t> frame) override { g_proxy.send(sessionId, std::move(frame)); }
    size_t getRelayCount() override { return g_proxy.getProxyCount(); }
    bool isRunning() override { return g_proxy.isRunning(); }
};

ProxyManagerLink proxyManagerLink;
RelayLink* relayLink = &proxyManagerLink;

// What a dropped frame reports to the owner: the numbers scripts see are Linux's.
error_code badMessage() { return error_code(EBADMSG, boost::system::system_category()); }
error_code frameTooLarge() { return error_code(asio::error::message_size); }

} // namespace

// Stands between a session's callbacks and the protocol, and may outlive the protocol because the
// callbacks share it. The flag stops new packets early on the relay thread; the pointer, checked
// again on the main thread, stops those that were already posted when the protocol disconnected.
struct Protocol::RelayBinding {
    // Set on the main thread by disconnect, read on the relay thread.
    std::atomic<bool> disconnected { false };
    // Main thread only: cleared when the protocol disconnects or goes away.
    Protocol* protocol = nullptr;
};

void Protocol::setRelayLink(RelayLink* link) { relayLink = link ? link : &proxyManagerLink; }
RelayLink* Protocol::getRelayLink() { return relayLink; }

Protocol::Protocol()
    : m_inputMessage(InputMessage::create())
{
}

Protocol::~Protocol()
{
    // Not through the virtual: the derived parts are gone already.
    Protocol::disconnect();
}

ProtocolPtr Protocol::create() { return ProtocolPtr(new Protocol); }

void Protocol::connect(const std::string& host, uint16_t port)
{
    // Cleared for a reused protocol: while it is set, receiveFrame ignores relay frames and
    // onRelayEnd reports nothing.
    m_disconnected = false;

    bool relayMode = relayLink && (host == "proxy" || host == "0.0.0.0" || (host == "127.0.0.1" && relayLink->getRelayCount() > 0));
    if (relayMode) {
        // Packets of an earlier session that are still queued then find no protocol and are
        // dropped, instead of mixing with the new session's.
        if (m_relayBinding)
            m_relayBinding->protocol = nullptr;
        auto binding = std::make_shared<RelayBinding>();
        binding->protocol = this;
        m_relayBinding = binding;
        m_proxySessionId = relayLink->createSession(
            port,
            [binding](const std::shared_ptr<std::vector<uint8_t>>& packet) {
                if (binding->disconnected || !packet)
                    return;
                // The handler shares the packet, so its bytes live until the main thread reads
                // them. The counted pointer made inside keeps the protocol alive through
                // receiveFrame, even if a callback drops the last outside reference.
                asio::post(g_ioService, [binding, packet] {
                    if (binding->protocol)
                        ProtocolPtr(binding->protocol)->receiveFrame(packet->data(), packet->size());
                });
            },
            [binding](const error_code& error) {
                if (binding->disconnected)
                    return;
                asio::post(g_ioService, [binding, error] {
                    if (binding->protocol)
                        ProtocolPtr(binding->protocol)->onRelayEnd(error);
                });
            });
        // Raised before connect returns, unlike the direct path, where it waits for the
        // connection's callback.
        onConnect();
        return;
    }

    // A connection still open would go on raising its errors on this protocol, and end the new
    // one with them.
    if (m_connection) {
        ConnectionPtr previous = std::move(m_connection);
        previous->close();
    }
    // The callbacks below hold a counted reference, so the protocol still exists when they run,
    // even if its owner has let go of it.
    ProtocolPtr self(this);
    m_connection = ConnectionPtr(new Connection);
    m_connection->setErrorCallback([self](const error_code& error) { self->onError(error); });
    m_connection->connect(host, port, [self] { self->onConnect(); });
}

void Protocol::disconnect()
{
    // Can be called repeatedly, as onError, dropFrame and the destructor may do in turn: the
    // session id and the connection are cleared on the first pass, and later passes find nothing
    // to release.
    m_disconnected = true;
    if (m_proxySessionId != 0) {
        if (m_relayBinding) {
            // Cut off before the session is removed, so that nothing it still delivers reaches
            // this protocol.
            m_relayBinding->disconnected = true;
            m_relayBinding->protocol = nullptr;
            m_relayBinding.reset();
        }
        if (relayLink && relayLink->isRunning())
            relayLink->removeSession(m_proxySessionId);
        m_proxySessionId = 0;
    }
    if (m_connection) {
        // Released first: the close may run callbacks that look at this protocol again.
        ConnectionPtr connection = std::move(m_connection);
        connection->close();
    }
}

bool Protocol::isConnected()
{
    if (isRelayMode())
        return !m_disconnected;
    return m_connection && m_connection->isConnected();
}

bool Protocol::isConnecting()
{
    if (isRelayMode())
        return false;
    return m_connection && m_connection->isConnecting();
}

void Protocol::generateXteaKey()
{
    // Fills in the key only; frames stay plain until enableXteaEncryption is called.
    std::random_device device;
    for (uint32_t& word : m_xteaKey)
        word = device();
}

void Protocol::setXteaKey(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { m_xteaKey = { a, b, c, d }; }

std::vector<uint32_t> Protocol::getXteaKey() { return std::vector<uint32_t>(m_xteaKey.begin(), m_xteaKey.end()); }

uint32_t Protocol::getHeaderSize() const { return 2 + (m_checksumEnabled ? 4 : 0) + (m_xteaEncryptionEnabled ? 2 : 0); }

// The body is stored right after the 2-byte size field, at offset 8 - header size + 2, and may run
// to the buffer's end. With both options on the header is 8, so the body starts at offset 2 and
// may take all but 2 bytes of the buffer.
uint32_t Protocol::getMaxFrameSize() const { return kNetworkMessageMaxSize - MAX_HEADER_SIZE - 2 + getHeaderSize(); }

void Protocol::send(const OutputMessagePtr& outputMessage)
{
    // With both options on, a 5-byte body gets its inner length (7 bytes), one byte of padding
    // (8), the checksum (12) and the size field, which stores 12. The frame is 14 bytes and starts
    // at offset 0.
    OutputMessage& message = *outputMessage;
    if (m_xteaEncryptionEnabled)
        xteaEncrypt(message);
    // Computed over the enciphered bytes, because the receiver verifies the checksum before it
    // deciphers.
    if (m_checksumEnabled)
        message.writeChecksum(stdext::adler32(message.getHeaderBuffer(), message.getMessageSize()));
    // The size field holds 16 bits; a size moved past that by hand would go out cut.
    if (message.getMessageSize() > 0xFFFF)
        stdext::throw_exception("OutputMessage max buffer size reached");
    message.writeMessageSize();

    uint32_t size = message.getMessageSize();
    if (message.getHeaderPos() + size > kNetworkMessageMaxSize)
        stdext::throw_exception("OutputMessage max buffer size reached");
    const uint8_t* frame = message.getHeaderBuffer();
    if (isRelayMode()) {
        // The relay gets its own copy, since the message's buffer is reused after the reset below.
        if (relayLink)
            relayLink->send(m_proxySessionId, std::vector<uint8_t>(frame, frame + size));
    } else if (m_connection) {
        m_connection->write(frame, size);
    }
    // Gives back the header room that the framing used up; without this a second send of the same
    // object would soon run out of it.
    message.reset();
}

void Protocol::recv()
{
    // Relay sessions push their frames.
    if (isRelayMode())
        return;

    // Worked out anew for each frame, because the options may have been switched on since the last
    // one. An option has to be on before the recv whose frame uses it.
    m_inputMessage->setHeaderSize(getHeaderSize());
    if (m_connection) {
        ProtocolPtr self(this);
        m_connection->read(2, [self](uint8_t* buffer, uint16_t size) { self->receiveHeader(buffer, size); });
    }
}

void Protocol::receiveHeader(const uint8_t* buffer, uint16_t size)
{
    // fillBuffer leaves the read position alone and getU16 then moves it past the size field,
    // which is where internalRecvData appends the body.
    m_inputMessage->fillBuffer(buffer, size);
    uint16_t frameSize = m_inputMessage->getU16();
    // Refused before its body is read: the peer cannot make the input buffer overflow.
    if (frameSize > getMaxFrameSize()) {
        dropFrame("network message too large for the input buffer", "Protocol::receiveHeader", frameTooLarge());
        return;
    }
    if (m_connection) {
        ProtocolPtr self(this);
        m_connection->read(frameSize, [self](uint8_t* body, uint16_t bodySize) { self->internalRecvData(body, bodySize); });
    }
}

void Protocol::internalRecvData(const uint8_t* buffer, uint16_t size)
{
    // The connection may have ended before this data was delivered. The frame is then only logged,
    // with no onError.
    bool connected = isRelayMode() ? !m_disconnected : (m_connection && m_connection->isConnected());
    if (!connected) {
        g_logger.logWithTrace(Fw::LogError, "received data while disconnected", "Protocol::internalRecvData");
        return;
    }

    m_inputMessage->fillBuffer(buffer, size);

    if (m_checksumEnabled) {
        // A frame too short to hold its checksum cannot carry a right one.
        if (m_inputMessage->getUnreadSize() < 4) {
            dropFrame("got a network message with invalid checksum", "Protocol::internalRecvData", badMessage());
            return;
        }
        // Reading the checksum first moves past it, so the sum below covers just the bytes that
        // follow: 8 of them when the frame size is 12.
        uint32_t checksum = m_inputMessage->getU32();
        uint32_t computed = stdext::adler32(m_inputMessage->getReadBuffer(), static_cast<size_t>(m_inputMessage->getUnreadSize()));
        if (checksum != computed) {
            dropFrame("got a network message with invalid checksum", "Protocol::internalRecvData", badMessage());
            return;
        }
    }

    if (m_xteaEncryptionEnabled && !xteaDecrypt(*m_inputMessage)) {
        dropFrame("failed to decrypt message", "Protocol::internalRecvData", badMessage());
        return;
    }

    // The same message object serves every frame, so a handler that keeps it will see its contents
    // replaced by the next one.
    onRecv(m_inputMessage);
}

void Protocol::dropFrame(const char* what, const char* function, const error_code& error)
{
    g_logger.logWithTrace(Fw::LogError, what, function);
    // The protocol must survive this call for the disconnect below; the callers' callbacks hold a
    // reference to it meanwhile.
    onError(error);
    // Whatever an override of onError did, the stream cannot go on after a lost frame.
    disconnect();
}

void Protocol::xteaEncrypt(OutputMessage& outputMessage)
{
    // The inner length goes in before the padding, so it counts the body alone and lets the
    // receiver tell the two apart.
    outputMessage.writeMessageSize();
    uint32_t size = outputMessage.getMessageSize();
    // The padding is added at the write position, which therefore has to be at the end of the
    // body. A size that is already a multiple of 8 gets none.
    if (size % 8 != 0)
        outputMessage.addPaddingBytes(static_cast<int>(8 - size % 8));
    xtea::encrypt(outputMessage.getHeaderBuffer(), outputMessage.getMessageSize(), m_xteaKey);
}

bool Protocol::xteaDecrypt(InputMessage& inputMessage)
{
    int encryptedSize = inputMessage.getUnreadSize();
    // Less than one block cannot hold the inner length.
    if (encryptedSize < 8 || encryptedSize % 8 != 0) {
        g_logger.logWithTrace(Fw::LogError, "invalid encrypted network message", "Protocol::xteaDecrypt");
        return false;
    }

    xtea::decrypt(inputMessage.getReadBuffer(), static_cast<size_t>(encryptedSize), m_xteaKey);

    uint16_t decryptedSize = inputMessage.getU16();
    // The sum is done in int, so a length of 65535 gives 65537 and is refused rather than wrapping
    // to a small number.
    if (decryptedSize + 2 > encryptedSize) {
        g_logger.logWithTrace(Fw::LogError, "invalid decrypted network message", "Protocol::xteaDecrypt");
        return false;
    }
    // Cut the padding off.
    inputMessage.setMessageSize(inputMessage.getMessageSize() - static_cast<uint32_t>(encryptedSize - (decryptedSize + 2)));
    // The unread part is now exactly the body. For 16 enciphered bytes with an inner length of 9,
    // 5 bytes are cut; with the checksum on, the message goes from 22 bytes to 17, of which 8 are
    // read and 9 remain.
    return true;
}

void Protocol::receiveFrame(const uint8_t* frame, size_t size)
{
    // At least two bytes are needed for the subtractions below not to wrap; a frame of exactly two
    // has an empty body.
    if (m_disconnected || size <= 1)
        return;
    m_inputMessage->setHeaderSize(getHeaderSize());
    if (size - 2 > getMaxFrameSize()) {
        dropFrame("network message too large for the input buffer", "Protocol::receiveFrame", frameTooLarge());
        return;
    }
    // The size field is stored so that the layout matches a socket frame, but it is skipped
    // unread: the body length comes from the size argument.
    m_inputMessage->fillBuffer(frame, 2);
    m_inputMessage->skipBytes(2);
    internalRecvData(frame + 2, static_cast<uint16_t>(size - 2));
}

void Protocol::onRelayEnd(const error_code& error)
{
    if (m_disconnected)
        return;
    // Set before onError, so an override already sees isConnected answer false. The session id
    // stays, for disconnect to remove the session by.
    m_disconnected = true;
    onError(error);
}

void Protocol::onConnect() { callScriptField("onConnect"); }

void Protocol::onRecv(const InputMessagePtr& inputMessage) { callScriptField("onRecv", inputMessage); }

void Protocol::onError(const error_code& error)
{
    // The script hears of the error before the connection is released.
    callScriptField("onError", error.message(), error.value());
    disconnect();
}
