#include "framework/proxy/RelayPacket.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

// Whatever a relay sends, a data frame lies wholly inside the packet and carries its own size field.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < relaypacket::kMinLength || size > 0xFFFF)
        return 0;
    // A copy of exactly the packet's length, so that the address sanitizer sees any read past it.
    const std::vector<uint8_t> body(data, data + size);
    const relaypacket::Incoming packet = relaypacket::parse(body.data(), body.size());
    if (packet.kind == relaypacket::Incoming::Data) {
        if (packet.frame < body.data() || packet.frameSize < 2 || packet.frame + packet.frameSize > body.data() + body.size())
            std::abort();
        if (size_t(relaypacket::readU16(packet.frame)) + 2 != packet.frameSize)
            std::abort();
    }
    return 0;
}
