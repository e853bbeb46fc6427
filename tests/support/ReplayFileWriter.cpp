/*
 * Appends records to one growing byte string and packs finished bytes as xz data. Both record
 * overloads end in header() and raw(), which append to m_bytes and return the writer so that calls
 * chain. The static functions work on their arguments alone, so a caller passes bytes() on to xz()
 * and can shorten the result with withoutTail().
 */
#include "support/ReplayFileWriter.h"

#include <lzma.h>
#include <stdexcept>

namespace embr::test {

ReplayFileWriter& ReplayFileWriter::record(uint32_t time, bool outgoing, const std::string& packet)
{
    return record(time, static_cast<uint8_t>(outgoing ? 1 : 0), packet);
}

ReplayFileWriter& ReplayFileWriter::record(uint32_t time, uint8_t direction, const std::string& packet)
{
    // Checked before anything is appended, so a throw leaves m_bytes as it was; the cast below
    // would turn 65536 into 0.
    if (packet.size() > 0xFFFF)
        throw std::invalid_argument("a record holds at most 65535 bytes");
    header(time, direction, static_cast<uint16_t>(packet.size()));
    return raw(packet);
}

ReplayFileWriter& ReplayFileWriter::header(uint32_t time, uint8_t direction, uint16_t length)
{
    // Lowest byte first: 0x01020304 is appended as 04 03 02 01.
    for (int shift = 0; shift < 32; shift += 8)
        m_bytes.push_back(static_cast<char>(time >> shift & 0xFF));
    m_bytes.push_back(static_cast<char>(direction));
    m_bytes.push_back(static_cast<char>(length & 0xFF));
    m_bytes.push_back(static_cast<char>(length >> 8));
    return *this;
}

ReplayFileWriter& ReplayFileWriter::raw(const std::string& bytes)
{
    m_bytes += bytes;
    return *this;
}

std::string ReplayFileWriter::xz(const std::string& bytes, uint32_t preset)
{
    // The encoder cannot grow its output, so the buffer starts at liblzma's worst case and is cut
    // to the written size.
    std::string out(lzma_stream_buffer_bound(bytes.size()), '\0');
    size_t written = 0;
    const lzma_ret result = lzma_easy_buffer_encode(preset, LZMA_CHECK_CRC32, nullptr, reinterpret_cast<const uint8_t*>(bytes.data()),
        bytes.size(), reinterpret_cast<uint8_t*>(out.data()), &written, out.size());
    if (result != LZMA_OK)
        throw std::runtime_error("xz encoding failed with code " + std::to_string(static_cast<int>(result)));
    out.resize(written);
    return out;
}

std::string ReplayFileWriter::xzStreams(const std::vector<std::string>& parts)
{
    std::string out;
    for (const std::string& part : parts)
        out += xz(part);
    return out;
}

std::string ReplayFileWriter::withoutTail(const std::string& bytes, size_t count)
{
    // The comparison keeps the unsigned subtraction from wrapping: of 10 bytes, a count of 3
    // leaves 7 and a count of 12 none.
    return bytes.substr(0, bytes.size() > count ? bytes.size() - count : 0);
}

} // namespace embr::test
