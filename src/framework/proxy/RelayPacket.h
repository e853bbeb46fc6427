#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The packets between the client and a relay, both directions, integers little-endian:
//
//   u16 L            bytes that follow, 12 or more
//   u32 session id   0: the relay connection itself (ping, pong)
//   u32 number       0xFFFFFFFF: end of session; 0 in control packets; data from 1
//   u32 third word   ping: the client stamp; open: the game port; data: acknowledgement
//   payload          L - 12 bytes
//
// A data payload starts with one game frame: its u16 size S and the S bytes after it.
namespace relaypacket {

constexpr size_t kHeaderSize = 14;
// The smallest L: the three words.
constexpr uint16_t kMinLength = 12;
constexpr uint32_t kEndOfSession = 0xFFFFFFFF;

using Packet = std::shared_ptr<const std::vector<uint8_t>>;

Packet ping(uint32_t stamp, uint32_t currentPing);
Packet sessionOpen(uint32_t sessionId, uint16_t destinationPort);
Packet sessionEnd(uint32_t sessionId);
// frameSize + kHeaderSize must not exceed 65535 (the caller checks).
Packet data(uint32_t sessionId, uint32_t number, uint32_t acknowledgement, const uint8_t* frame, size_t frameSize);

// One packet from a relay, read from the L bytes after its length field (L >= kMinLength).
struct Incoming {
    enum Kind { Pong, SessionEnd, Data, Malformed };
    Kind kind = Malformed;
    uint32_t session = 0;
    uint32_t number = 0;
    uint32_t acknowledgement = 0;
    // Data only: the game frame inside the packet, its size field included.
    const uint8_t* frame = nullptr;
    size_t frameSize = 0;
};

// A data packet whose frame size does not fit its payload is Malformed: nothing outside the
// packet is ever part of a frame.
Incoming parse(const uint8_t* body, size_t length);

inline uint32_t readU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
inline uint16_t readU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

} // namespace relaypacket
