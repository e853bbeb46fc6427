// What a server (or a relay) sends through the receive path of the framing: the frame size, the
// checksum, the cipher layer and then the typed reads of a parser. Any frame must end in onRecv
// or in onError with the protocol disconnected: no crash, no read outside the input buffer, and
// no exception out of the receive path.
//
// Input: byte 0 picks the options (bit 0 checksum, bit 1 XTEA); the rest is a stream of frames
// as they travel, each its u16 size and that many bytes (a short last frame is cut).
#include "framework/stdext/exception.h"
#include "framework/net/InputMessage.h"
#include "framework/net/Protocol.h"
#include "framework/net/RelayLink.h"

#include "FrameParser.h"
#include "support/FuzzLog.h"

#include <boost/system/error_code.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// A relay session that stays in the fuzzer's hands: frames go straight into the receive path.
class QuietRelay : public RelayLink {
public:
    uint32_t createSession(uint16_t, PacketCallback, EndCallback) override { return 1; }
    void removeSession(uint32_t) override { }
    void send(uint32_t, std::vector<uint8_t>) override { }
    size_t getRelayCount() override { return 0; }
    bool isRunning() override { return true; }
};

class FuzzProtocol : public Protocol {
public:
    using Protocol::receiveFrame;
    bool ended = false;

protected:
    void onConnect() override { }
    void onRecv(const InputMessagePtr& message) override { frameparser::readAll(message); }
    void onError(const boost::system::error_code&) override
    {
        ended = true;
        disconnect();
    }
};

} // namespace

// Every dropped frame is logged; the fuzzer would spend its time writing.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzLog::silence();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static QuietRelay relay;
    Protocol::setRelayLink(&relay);

    stdext::shared_object_ptr<FuzzProtocol> protocol(new FuzzProtocol);
    frameparser::applyOptions(*protocol, data[0]);
    protocol->connect("proxy", 7172);

    size_t at = 1;
    while (at + 2 <= size && !protocol->ended) {
        size_t frameSize = 2 + (data[at] | size_t(data[at + 1]) << 8);
        frameSize = std::min(frameSize, size - at);
        protocol->receiveFrame(data + at, frameSize);
        if (protocol->ended != !protocol->isConnected())
            std::abort();
        at += frameSize;
    }
    protocol->disconnect();
    Protocol::setRelayLink(nullptr);
    FuzzLog::forget();
    return 0;
}
