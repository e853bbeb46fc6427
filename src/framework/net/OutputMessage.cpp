/*
 * Builds an outgoing message around two positions in one fixed buffer: the body grows forward from
 * the write position, while the framing grows backward from the header position. The message size
 * counts both, so each add and each header write raises it along with the position it moves. Body
 * writes check the buffer's end and header writes check the room in front, before anything is
 * stored. Framing comes after the body is complete, and reset must follow before the object takes
 * another message.
 */
#include "framework/net/OutputMessage.h"

#include "framework/stdext/exception.h"
#include "framework/stdext/format.h"
#include "framework/util/Crypt.h"

#include <algorithm>
#include <cstring>

OutputMessagePtr OutputMessage::create() { return OutputMessagePtr(new OutputMessage); }

void OutputMessage::throwFull() { stdext::throw_exception("OutputMessage max buffer size reached"); }

void OutputMessage::reset()
{
    // Only the positions and the size go back; the old bytes stay in the buffer until they are
    // overwritten.
    m_headerPos = MAX_HEADER_SIZE;
    m_writePos = MAX_HEADER_SIZE;
    m_messageSize = 0;
}

void OutputMessage::addString(const std::string& buffer)
{
    // Compared at full width first, so that the cast and the added 2 below cannot wrap a huge
    // length into a small one.
    if (buffer.size() > kNetworkMessageMaxSize)
        stdext::throw_exception(stdext::format("string length > %d", static_cast<int>(kNetworkMessageMaxSize)));
    // Length field and text are checked together, so a string that does not fit leaves no stray
    // length behind.
    checkWrite(static_cast<uint32_t>(buffer.size()) + 2);
    addU16(static_cast<uint16_t>(buffer.size()));
    std::memcpy(m_buffer + m_writePos, buffer.data(), buffer.size());
    m_writePos += static_cast<uint32_t>(buffer.size());
    m_messageSize += static_cast<uint32_t>(buffer.size());
}

void OutputMessage::addPaddingBytes(int bytes, uint8_t byte)
{
    if (bytes <= 0)
        return;
    checkWrite(static_cast<uint32_t>(bytes));
    std::memset(m_buffer + m_writePos, byte, static_cast<size_t>(bytes));
    m_writePos += static_cast<uint32_t>(bytes);
    m_messageSize += static_cast<uint32_t>(bytes);
}

void OutputMessage::encryptRsa()
{
    int size = g_crypt.rsaGetSize();
    // The write position can be moved without a check: the block must also lie in the buffer.
    if (size <= 0 || m_messageSize < static_cast<uint32_t>(size) || m_writePos < static_cast<uint32_t>(size)
        || m_writePos > kNetworkMessageMaxSize)
        stdext::throw_exception("insufficient bytes in buffer to encrypt");
    // The block is found by counting back from the write position: with a 128-byte key and the
    // write position at 136, bytes 8 to 135 are replaced.
    if (!g_crypt.rsaEncrypt(m_buffer + m_writePos - size, size))
        stdext::throw_exception("rsa encryption failed");
}

std::string OutputMessage::getBuffer() const
{
    uint32_t size = std::min(m_messageSize, kNetworkMessageMaxSize - m_headerPos);
    return std::string(reinterpret_cast<const char*>(m_buffer + m_headerPos), size);
}

void OutputMessage::checkHeaderRoom(uint32_t bytes) const
{
    // A send that failed half-way leaves the header moved; sending the message again must end in
    // an error, not in bytes written in front of the buffer.
    if (m_headerPos < bytes)
        stdext::throw_exception(stdext::format("m_headerPos - %d >= 0", static_cast<int>(bytes)));
}

void OutputMessage::writeChecksum(uint32_t checksum)
{
    checkHeaderRoom(4);
    m_headerPos -= 4;
    // Lowest byte first: 0x11223344 is stored as 44 33 22 11.
    for (int i = 0; i < 4; ++i)
        m_buffer[m_headerPos + i] = static_cast<uint8_t>(checksum >> (8 * i));
    m_messageSize += 4;
}

void OutputMessage::writeMessageSize()
{
    checkHeaderRoom(2);
    m_headerPos -= 2;
    m_buffer[m_headerPos] = static_cast<uint8_t>(m_messageSize);
    m_buffer[m_headerPos + 1] = static_cast<uint8_t>(m_messageSize >> 8);
    // Raised after the store, so the field does not count itself: a 10-byte message stores 10 and
    // becomes 12 bytes long.
    m_messageSize += 2;
}
