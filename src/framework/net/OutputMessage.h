#pragma once

#include "framework/luaengine/LuaObject.h"
#include "framework/net/declarations.h"

#include <cstddef>
#include <cstdint>
#include <string>

// A message being written. The body starts at offset 8; Protocol::send then writes the framing
// backwards into the 8 header bytes in front of it, so the finished frame is the contiguous
// range [header position, header position + message size) and the body is never copied.
// Every write is checked against the end of the buffer ("OutputMessage max buffer size
// reached"); a failed check writes nothing.
class OutputMessage : public LuaObject {
public:
    OutputMessage() = default;
    static OutputMessagePtr create();

    void reset();

    void addU8(uint8_t value) { write(value); }
    void addU16(uint16_t value) { write(value); }
    void addU32(uint32_t value) { write(value); }
    void addU64(uint64_t value) { write(value); }
    void addString(const std::string& buffer);
    void addPaddingBytes(int bytes, uint8_t byte = 0);

    // Enciphers in place, with the public key and no padding, the key-size bytes that end at
    // the write position: the writer has laid the block out to exactly that size.
    void encryptRsa();

    std::string getBuffer() const;
    uint32_t getMessageSize() const { return m_messageSize; }
    void setMessageSize(uint32_t size) { m_messageSize = size; }
    uint32_t getWritePos() const { return m_writePos; }
    void setWritePos(uint32_t writePos) { m_writePos = writePos; }
    uint32_t getHeaderPos() const { return m_headerPos; }

    // For Protocol::send: each moves the header position back over a field it stores there.
    void writeChecksum(uint32_t checksum);
    // Stores the size the message has before this call.
    void writeMessageSize();
    // The frame from the header position, and the bytes from the write position on.
    const uint8_t* getHeaderBuffer() const { return m_buffer + m_headerPos; }
    uint8_t* getHeaderBuffer() { return m_buffer + m_headerPos; }

    void checkWrite(uint32_t bytes) const
    {
        if (uint64_t(m_writePos) + bytes > kNetworkMessageMaxSize) [[unlikely]]
            throwFull();
    }

private:
    [[noreturn]] static void throwFull();
    void checkHeaderRoom(uint32_t bytes) const;

    template <class T> void write(T value)
    {
        checkWrite(sizeof(T));
        for (size_t i = 0; i < sizeof(T); ++i)
            m_buffer[m_writePos + i] = static_cast<uint8_t>(value >> (8 * i));
        m_writePos += sizeof(T);
        m_messageSize += sizeof(T);
    }

    uint32_t m_headerPos = MAX_HEADER_SIZE;
    uint32_t m_writePos = MAX_HEADER_SIZE;
    uint32_t m_messageSize = 0;
    uint8_t m_buffer[kNetworkMessageMaxSize];
};
