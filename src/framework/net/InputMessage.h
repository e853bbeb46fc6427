#pragma once

#include "framework/luaengine/LuaObject.h"
#include "framework/net/declarations.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

// One received frame, read field by field. Every read is checked against both the message and
// the buffer; a failed check throws "InputMessage eof reached" and moves nothing.
//
// Layout: the frame as received starts at the header position; Protocol chooses that position
// (8 minus the framing it expects) so that the payload always lands at offset 8.
class InputMessage : public LuaObject {
public:
    InputMessage() = default;
    static InputMessagePtr create();

    // The script's own bytes as a message starting at offset 8.
    void setBuffer(const std::string& buffer);
    // The whole message from the header position, framing included, however much was read.
    std::string getBuffer() const;

    // Unchecked position changes: the next read checks.
    void skipBytes(uint32_t bytes);
    void setReadPos(uint16_t readPos) { m_readPos = readPos; }

    uint8_t getU8() { return read<uint8_t>(); }
    uint8_t getByte() { return getU8(); }
    int8_t getI8() { return static_cast<int8_t>(read<uint8_t>()); }
    uint16_t getU16() { return read<uint16_t>(); }
    int16_t getI16() { return static_cast<int16_t>(read<uint16_t>()); }
    uint32_t getU32() { return read<uint32_t>(); }
    int32_t getI32() { return static_cast<int32_t>(read<uint32_t>()); }
    uint64_t getU64();
    int64_t getI64() { return static_cast<int64_t>(getU64()); }

    uint8_t peekU8() { return peek<uint8_t>(); }
    int8_t peekI8() { return static_cast<int8_t>(peek<uint8_t>()); }
    uint16_t peekU16() { return peek<uint16_t>(); }
    int16_t peekI16() { return static_cast<int16_t>(peek<uint16_t>()); }
    uint32_t peekU32() { return peek<uint32_t>(); }
    int32_t peekI32() { return static_cast<int32_t>(peek<uint32_t>()); }
    uint64_t peekU64();
    int64_t peekI64() { return static_cast<int64_t>(peekU64()); }

    // u16 length, then the bytes.
    std::string getString();
    // u8 precision P, u32 value V: (V - 0x7FFFFFFF) as a signed 32-bit number over 10^P.
    double getDouble();
    // Deciphers `size` bytes in place with the private key, then reads one byte and answers
    // whether it is 0. A size other than the key size, or a failed decipher, answers false and
    // moves nothing: undeciphered bytes never pass as a good block.
    bool decryptRsa(int size);

    int getReadSize() const { return static_cast<int>(m_readPos) - static_cast<int>(m_headerPos); }
    int getUnreadSize() const { return static_cast<int>(m_messageSize) - getReadSize(); }
    uint32_t getMessageSize() const { return m_messageSize; }
    uint32_t getReadPos() const { return m_readPos; }
    uint32_t getHeaderPos() const { return m_headerPos; }
    bool eof() const { return getReadSize() >= static_cast<int>(m_messageSize); }

    // For Protocol. A new frame begins: header and read position go to 8 - size, the message is
    // empty again.
    void setHeaderSize(uint32_t size);
    // Appends bytes at the read position (which stays) and grows the message by them.
    void fillBuffer(const uint8_t* bytes, uint32_t size);
    // Cuts the message to `size` bytes from the header position (the XTEA padding).
    void setMessageSize(uint32_t size) { m_messageSize = size; }
    // The bytes at the read position, for in-place deciphering of the unread part.
    uint8_t* getReadBuffer() { return m_buffer + m_readPos; }
    const uint8_t* getDataBuffer() const { return m_buffer; }

    // Throws unless `bytes` more bytes lie inside both the message and the buffer.
    void checkRead(uint32_t bytes) const
    {
        int64_t end = static_cast<int64_t>(m_readPos) + bytes;
        if (end - static_cast<int64_t>(m_headerPos) > static_cast<int64_t>(m_messageSize) || end > kNetworkMessageMaxSize) [[unlikely]]
            throwEof();
    }

private:
    [[noreturn]] static void throwEof();

    template <class T> T peek() const
    {
        checkRead(sizeof(T));
        // Unaligned little-endian: one load on a little-endian machine (the byte loop was not
        // always made one).
        T value = 0;
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(&value, m_buffer + m_readPos, sizeof(T));
        } else {
            for (size_t i = 0; i < sizeof(T); ++i)
                value = static_cast<T>(value | static_cast<T>(m_buffer[m_readPos + i]) << (8 * i));
        }
        return value;
    }
    template <class T> T read()
    {
        T value = peek<T>();
        m_readPos += sizeof(T);
        return value;
    }

    uint32_t m_headerPos = MAX_HEADER_SIZE;
    uint32_t m_readPos = MAX_HEADER_SIZE;
    uint32_t m_messageSize = 0;
    uint8_t m_buffer[kNetworkMessageMaxSize];
};
