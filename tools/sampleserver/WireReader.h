#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace embr::sample {

// A read past the end of what a client sent; the server closes that client for it.
class MalformedInput : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Little-endian fields of bytes a client sent. Every read is checked against the end, and a
// string is refused above its bound before anything is copied.
class WireReader {
public:
    explicit WireReader(const std::string& bytes)
        : m_bytes(bytes)
    {
    }

    uint8_t u8();
    uint16_t u16();
    uint32_t u32();
    // u16 length, then the bytes; longer than maxSize is malformed.
    std::string string(size_t maxSize);
    std::string take(size_t size);
    size_t remaining() const { return m_bytes.size() - m_at; }

private:
    const std::string& m_bytes;
    size_t m_at = 0;
};

} // namespace embr::sample
