#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// The framing of the presence service's local socket: an 8-byte header of two little-endian
// u32, the opcode and the payload's length, then the payload (UTF-8 JSON). Bytes go in as they
// arrive; whole frames come out. A header announcing more than kMaxPayloadBytes breaks the
// stream at once, before any of that payload is buffered, so a hostile length costs nothing.
class DiscordIpcFrameReader {
public:
    static constexpr size_t kHeaderBytes = 8;
    // The service's largest answer (its READY with the user and the configuration) is a few
    // kilobytes.
    static constexpr uint32_t kMaxPayloadBytes = 64 * 1024;

    struct Frame {
        uint32_t opcode = 0;
        std::string payload;
    };

    static std::string encode(uint32_t opcode, const std::string& payload);

    // Ignored once the stream is broken.
    void feed(const char* data, size_t size);
    // The oldest whole frame not yet taken; none while it is incomplete or the stream is broken.
    std::optional<Frame> next();
    bool broken() const { return m_broken; }
    // Forgets every byte and the break: a new connection.
    void reset();

private:
    void breakStream();

    std::string m_buffer;
    // Where the next frame's header starts in m_buffer.
    size_t m_start = 0;
    bool m_broken = false;
};
