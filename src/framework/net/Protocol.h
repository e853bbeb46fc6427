#pragma once

#include "framework/luaengine/LuaObject.h"
#include "framework/net/Connection.h"
#include "framework/net/InputMessage.h"
#include "framework/net/Xtea.h"
#include "framework/net/declarations.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Turns a byte stream into messages and back. The frame on the wire, integers little-endian:
//
//   u16 S                 bytes that follow
//   u32 adler32           over everything after it          (checksum on)
//   payload               S, or S - 4 bytes
//
// With XTEA on, the payload is 8-byte cipher blocks whose plain text is u16 L, the L body bytes
// and zero padding up to a multiple of 8. Both options can only be switched on.
//
// A protocol talks either to a direct Connection or, chosen at connect, to a session of the
// relay layer (RelayLink). A frame that cannot be taken (too large for the input buffer, a
// wrong checksum, a bad cipher layer) is logged and ends the connection through onError:
// nothing is left waiting for a frame that will never be read.
class Protocol : public LuaObject {
public:
    Protocol();
    ~Protocol() override;
    static ProtocolPtr create();

    void connect(const std::string& host, uint16_t port);
    void disconnect();

    bool isConnected();
    bool isConnecting();
    ConnectionPtr getConnection() { return m_connection; }
    // Replaces the connection; the previous one is released, not closed.
    void setConnection(const ConnectionPtr& connection) { m_connection = connection; }

    void generateXteaKey();
    void setXteaKey(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
    std::vector<uint32_t> getXteaKey();
    void enableChecksum() { m_checksumEnabled = true; }
    void enableXteaEncryption() { m_xteaEncryptionEnabled = true; }
    bool isChecksumEnabled() const { return m_checksumEnabled; }
    bool isXteaEncryptionEnabled() const { return m_xteaEncryptionEnabled; }

    // Frames the message in place, hands it to the connection or the relay session, and resets
    // it for reuse.
    virtual void send(const OutputMessagePtr& outputMessage);
    // Reads exactly one frame; call again for the next.
    virtual void recv();

    // The cipher layer alone: the inner length and padding in front of and behind the body,
    // then the blocks enciphered in place; and the reverse on the unread part of a message.
    void xteaEncrypt(OutputMessage& outputMessage);
    bool xteaDecrypt(InputMessage& inputMessage);

    // The relay layer of relay mode: g_proxy, unless another is installed. Not owned; nullptr
    // puts g_proxy back.
    static void setRelayLink(RelayLink* link);
    static RelayLink* getRelayLink();

    // 2, plus 4 with the checksum, plus 2 with XTEA.
    uint32_t getHeaderSize() const;
    // The largest frame size S a received frame may announce: its body must fit into the input
    // buffer behind the header.
    uint32_t getMaxFrameSize() const;

protected:
    // The events; the game and login protocols override them. The base raises the script
    // callbacks "onConnect", "onRecv" and "onError" (message text, error number), and onError
    // then disconnects.
    virtual void onConnect();
    virtual void onRecv(const InputMessagePtr& inputMessage);
    virtual void onError(const boost::system::error_code& error);

    // One whole received frame, its size field included, as a relay session hands it over: the
    // same checks and events as a frame read from the socket. Frames of one byte or less are
    // ignored.
    void receiveFrame(const uint8_t* frame, size_t size);

    InputMessagePtr m_inputMessage;

private:
    struct RelayBinding;

    void receiveHeader(const uint8_t* buffer, uint16_t size);
    void internalRecvData(const uint8_t* buffer, uint16_t size);
    void onRelayEnd(const boost::system::error_code& error);
    // Logs, then ends the connection through onError.
    void dropFrame(const char* what, const char* function, const boost::system::error_code& error);
    bool isRelayMode() const { return m_proxySessionId != 0; }

    bool m_disconnected = false;
    uint32_t m_proxySessionId = 0;
    xtea::Key m_xteaKey {};
    bool m_checksumEnabled = false;
    bool m_xteaEncryptionEnabled = false;
    ConnectionPtr m_connection;
    // Shared with the relay session's callbacks, which run on the relay thread: they only read
    // its atomic flag and post it to the main thread, so no reference count of the protocol
    // ever moves off the main thread.
    std::shared_ptr<RelayBinding> m_relayBinding;
};
