// What a game server sends down a direct socket, through the whole receive path: the size field
// read on its own (Protocol::receiveHeader), the body read behind it, the checksum and cipher
// layers, then a parser's typed reads; each message read asks for the next, as the game
// protocols do. The stream must end in onError with the protocol disconnected, after nothing
// but whole frames: without checksum and cipher, exactly the whole frames that fit the input
// buffer, in order; no crash, no read outside the buffers, no exception out of the path.
//
// Input: byte 0 picks the options (bit 0 checksum, bit 1 XTEA); the rest is the stream as it
// travels, each frame its u16 size and that many bytes.
#include "framework/stdext/exception.h"
#include "framework/net/InputMessage.h"
#include "framework/net/Protocol.h"

#include "ConnectionTestHook.h"
#include "FrameParser.h"
#include "support/FuzzLog.h"
#include "support/SocketFeed.h"

#include <boost/asio/io_context.hpp>
#include <boost/system/error_code.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern boost::asio::io_context g_ioService;

namespace {

class DirectProtocol : public Protocol {
public:
    // What Protocol::connect wires up for a connection of its own.
    void useConnection(const ConnectionPtr& connection)
    {
        ProtocolPtr self(this);
        connection->setErrorCallback(
            [self](const boost::system::error_code& error) { static_cast<DirectProtocol*>(self.get())->onError(error); });
        setConnection(connection);
    }

    bool ended = false;
    size_t messages = 0;

protected:
    void onConnect() override { }
    void onRecv(const InputMessagePtr& message) override
    {
        if (ended)
            std::abort();
        ++messages;
        frameparser::readAll(message);
        recv();
    }
    void onError(const boost::system::error_code&) override
    {
        ended = true;
        disconnect();
    }
};

// The whole frames a plain stream holds before its first frame too large to take.
size_t plainFrames(const std::string& stream, uint32_t maxFrameSize)
{
    size_t frames = 0;
    for (size_t at = 0; at + 2 <= stream.size();) {
        const size_t frameSize = static_cast<uint8_t>(stream[at]) | size_t(static_cast<uint8_t>(stream[at + 1])) << 8;
        if (frameSize > maxFrameSize || at + 2 + frameSize > stream.size())
            break;
        ++frames;
        at += 2 + frameSize;
    }
    return frames;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzLog::silence();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string stream(reinterpret_cast<const char*>(data + 1), size - 1);
    SocketFeed feed(stream);

    stdext::shared_object_ptr<DirectProtocol> protocol(new DirectProtocol);
    frameparser::applyOptions(*protocol, data[0]);
    protocol->useConnection(ConnectionTestHook::adopt(feed.takeReaderEnd()));
    protocol->recv();

    feed.run(
        [] {
            g_ioService.restart();
            return g_ioService.poll();
        },
        [&] { return protocol->ended; }, "Protocol");

    if (protocol->isConnected())
        std::abort();
    if ((data[0] & 3) == 0 && protocol->messages != plainFrames(stream, protocol->getMaxFrameSize()))
        std::abort();
    protocol->disconnect();
    // What the closed connection still had queued runs now, not in the next input.
    g_ioService.restart();
    g_ioService.poll();
    FuzzLog::forget();
    return 0;
}
