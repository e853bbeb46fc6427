#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace embr::test {

// Bytes of recorded sessions, written from the recording's layout alone: records of u32 time,
// u8 direction (1 for the client's messages), u16 length and the bytes, little-endian; and the
// same bytes as xz streams made with liblzma's encoder, one or several in a row, whole or with
// their tail cut off.
class ReplayFileWriter {
public:
    // A record whose length is its packet's (up to 65535 bytes, more than a message holds).
    ReplayFileWriter& record(uint32_t time, bool outgoing, const std::string& packet);
    // A record with any direction byte.
    ReplayFileWriter& record(uint32_t time, uint8_t direction, const std::string& packet);
    // A header alone, claiming a length; the bytes after it, if any, come from raw().
    ReplayFileWriter& header(uint32_t time, uint8_t direction, uint16_t length);
    ReplayFileWriter& raw(const std::string& bytes);

    const std::string& bytes() const { return m_bytes; }
    size_t size() const { return m_bytes.size(); }

    // One xz stream (with a CRC32 check) holding the bytes; preset 0 to 9.
    static std::string xz(const std::string& bytes, uint32_t preset = 1);
    // One stream per part, back to back.
    static std::string xzStreams(const std::vector<std::string>& parts);
    // The bytes without their last `count` (all of them when there are fewer).
    static std::string withoutTail(const std::string& bytes, size_t count);

private:
    std::string m_bytes;
};

} // namespace embr::test
