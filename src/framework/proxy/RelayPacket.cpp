/*
 * Builds the packets sent to a relay and reads those that come back. Each builder goes through one
 * helper that sizes the buffer and writes the 14 header bytes, then adds its own payload. Parsing
 * starts after the length field, so its offsets are two lower than the builders'.
 */
#include "framework/proxy/RelayPacket.h"

#include <cstring>

namespace relaypacket {

namespace {

    void putU16(uint8_t* p, uint16_t v)
    {
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
    }

    void putU32(uint8_t* p, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            p[i] = static_cast<uint8_t>(v >> (8 * i));
    }

    std::shared_ptr<std::vector<uint8_t>> header(size_t payloadSize, uint32_t sessionId, uint32_t number, uint32_t third)
    {
        auto packet = std::make_shared<std::vector<uint8_t>>(kHeaderSize + payloadSize);
        uint8_t* p = packet->data();
        // The length leaves out its own two bytes: a ping carries 4, so 16 is written into an
        // 18-byte packet. A larger sum than 65535 would be cut by the cast.
        putU16(p, static_cast<uint16_t>(kMinLength + payloadSize));
        putU32(p + 2, sessionId);
        putU32(p + 6, number);
        putU32(p + 10, third);
        return packet;
    }

} // namespace

Packet ping(uint32_t stamp, uint32_t currentPing)
{
    auto packet = header(4, 0, 0, stamp);
    putU32(packet->data() + kHeaderSize, currentPing);
    return packet;
}

Packet sessionOpen(uint32_t sessionId, uint16_t destinationPort) { return header(0, sessionId, 0, destinationPort); }

Packet sessionEnd(uint32_t sessionId) { return header(0, sessionId, kEndOfSession, 0); }

Packet data(uint32_t sessionId, uint32_t number, uint32_t acknowledgement, const uint8_t* frame, size_t frameSize)
{
    auto packet = header(frameSize, sessionId, number, acknowledgement);
    if (frameSize > 0)
        std::memcpy(packet->data() + kHeaderSize, frame, frameSize);
    return packet;
}

Incoming parse(const uint8_t* body, size_t length)
{
    Incoming packet;
    if (length < kMinLength)
        return packet;
    packet.session = readU32(body);
    packet.number = readU32(body + 4);
    packet.acknowledgement = readU32(body + 8);
    // Tested before the number, so session 0 is a Pong whatever its number.
    if (packet.session == 0) {
        packet.kind = Incoming::Pong;
        return packet;
    }
    if (packet.number == kEndOfSession) {
        packet.kind = Incoming::SessionEnd;
        return packet;
    }
    const uint8_t* payload = body + kMinLength;
    size_t payloadSize = length - kMinLength;
    // A size field of 5 needs 7 payload bytes. Kind is still Malformed on this return.
    if (payloadSize < 2 || size_t(readU16(payload)) + 2 > payloadSize)
        return packet;
    packet.kind = Incoming::Data;
    // Points into body, which must outlive the result.
    packet.frame = payload;
    packet.frameSize = size_t(readU16(payload)) + 2;
    return packet;
}

} // namespace relaypacket
