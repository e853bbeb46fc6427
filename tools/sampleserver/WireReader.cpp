/*
 * Every read ends in take(), which holds the one check against the end and advances the position
 * only when it passes.
 */
#include "WireReader.h"

namespace embr::sample {

uint8_t WireReader::u8() { return static_cast<uint8_t>(take(1)[0]); }

uint16_t WireReader::u16()
{
    const std::string b = take(2);
    // Bytes 0x34 0x12 give 0x1234. The uint8_t casts keep a signed char from spreading its sign.
    return static_cast<uint16_t>(uint8_t(b[0]) | uint8_t(b[1]) << 8);
}

uint32_t WireReader::u32()
{
    // Read in its own statement, since the operands of | have no fixed order.
    const uint32_t low = u16();
    return low | uint32_t(u16()) << 16;
}

std::string WireReader::string(size_t maxSize)
{
    const uint16_t size = u16();
    if (size > maxSize)
        throw MalformedInput("a string of " + std::to_string(size) + " bytes, above its bound of " + std::to_string(maxSize));
    return take(size);
}

std::string WireReader::take(size_t size)
{
    if (size > remaining())
        throw MalformedInput("the message ends early");
    std::string part = m_bytes.substr(m_at, size);
    m_at += size;
    return part;
}

} // namespace embr::sample
