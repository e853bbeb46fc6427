#include "client/session/DiscordIpcFrameReader.h"

namespace {

uint32_t readU32(const std::string& bytes, size_t at)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
    return value;
}

void appendU32(std::string& bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

} // namespace

std::string DiscordIpcFrameReader::encode(uint32_t opcode, const std::string& payload)
{
    std::string frame;
    frame.reserve(kHeaderBytes + payload.size());
    appendU32(frame, opcode);
    appendU32(frame, static_cast<uint32_t>(payload.size()));
    frame += payload;
    return frame;
}

void DiscordIpcFrameReader::feed(const char* data, size_t size)
{
    if (m_broken)
        return;
    m_buffer.append(data, size);
    // Every header is checked as soon as it is in, also those behind frames not yet taken.
    size_t at = m_start;
    while (m_buffer.size() - at >= kHeaderBytes) {
        const uint32_t length = readU32(m_buffer, at + 4);
        if (length > kMaxPayloadBytes) {
            breakStream();
            return;
        }
        if (m_buffer.size() - at - kHeaderBytes < length)
            return;
        at += kHeaderBytes + length;
    }
}

std::optional<DiscordIpcFrameReader::Frame> DiscordIpcFrameReader::next()
{
    if (m_broken || m_buffer.size() - m_start < kHeaderBytes)
        return std::nullopt;
    // feed has checked the length.
    const uint32_t length = readU32(m_buffer, m_start + 4);
    if (m_buffer.size() - m_start - kHeaderBytes < length)
        return std::nullopt;
    Frame frame;
    frame.opcode = readU32(m_buffer, m_start);
    frame.payload = m_buffer.substr(m_start + kHeaderBytes, length);
    m_start += kHeaderBytes + length;
    // What is taken is dropped once it is all of the buffer or half of it, so the buffer never
    // holds much more than one frame and a short tail is not copied per frame.
    if (m_start == m_buffer.size()) {
        m_buffer.clear();
        m_start = 0;
    } else if (m_start > m_buffer.size() / 2) {
        m_buffer.erase(0, m_start);
        m_start = 0;
    }
    return frame;
}

void DiscordIpcFrameReader::breakStream()
{
    m_broken = true;
    m_buffer.clear();
    m_buffer.shrink_to_fit();
    m_start = 0;
}

void DiscordIpcFrameReader::reset()
{
    m_buffer.clear();
    m_start = 0;
    m_broken = false;
}
