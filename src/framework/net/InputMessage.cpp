#include "framework/net/InputMessage.h"

#include "framework/stdext/exception.h"
#include "framework/util/Crypt.h"
#include "framework/core/FileStream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace {
// Skips saturate here, well past the buffer, so that no sum of skips wraps back inside it.
constexpr uint32_t kMaxSkipPos = 2 * kNetworkMessageMaxSize;
}

InputMessagePtr InputMessage::create() { return InputMessagePtr(new InputMessage); }

void InputMessage::throwEof() { stdext::throw_exception("InputMessage eof reached"); }

void InputMessage::setBuffer(const std::string& buffer)
{
    if (buffer.size() + MAX_HEADER_SIZE > kNetworkMessageMaxSize)
        stdext::throw_exception("InputMessage max buffer size reached");
    // One block copy: std::copy from char to uint8_t went byte by byte.
    std::memcpy(m_buffer + MAX_HEADER_SIZE, buffer.data(), buffer.size());
    m_headerPos = MAX_HEADER_SIZE;
    m_readPos = MAX_HEADER_SIZE;
    m_messageSize = static_cast<uint32_t>(buffer.size());
}

std::string InputMessage::getBuffer() const
{
    // The size can be moved without a check; what is handed out never leaves the buffer.
    uint32_t size = std::min(m_messageSize, kNetworkMessageMaxSize - m_headerPos);
    return std::string(reinterpret_cast<const char*>(m_buffer + m_headerPos), size);
}

void InputMessage::skipBytes(uint32_t bytes)
{
    m_readPos = static_cast<uint32_t>(std::min<uint64_t>(uint64_t(m_readPos) + bytes, kMaxSkipPos));
}

uint64_t InputMessage::peekU64()
{
    checkRead(8);
    return stdext::readULE64(m_buffer + m_readPos);
}

uint64_t InputMessage::getU64()
{
    uint64_t value = peekU64();
    m_readPos += 8;
    return value;
}

std::string InputMessage::getString()
{
    // The length is checked together with the bytes, so a bad length moves nothing.
    checkRead(2);
    uint16_t length = peekU16();
    checkRead(2u + length);
    m_readPos += 2;
    std::string text(reinterpret_cast<const char*>(m_buffer + m_readPos), length);
    m_readPos += length;
    return text;
}

double InputMessage::getDouble()
{
    checkRead(5);
    uint8_t precision = getU8();
    int32_t value = static_cast<int32_t>(getU32() - 0x7FFFFFFFu);
    // The powers of ten up to 10^22 are exact doubles, so the table gives what std::pow gives.
    static constexpr double kPowersOfTen[] = { 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16,
        1e17, 1e18, 1e19, 1e20, 1e21, 1e22 };
    if (precision < std::size(kPowersOfTen))
        return value / kPowersOfTen[precision];
    return value / std::pow(10.0, precision);
}

bool InputMessage::decryptRsa(int size)
{
    if (size <= 0)
        return false;
    checkRead(static_cast<uint32_t>(size));
    if (!g_crypt.rsaDecrypt(m_buffer + m_readPos, size))
        return false;
    return getU8() == 0;
}

void InputMessage::setHeaderSize(uint32_t size)
{
    if (size > MAX_HEADER_SIZE)
        stdext::throw_exception("InputMessage header size too large");
    m_headerPos = MAX_HEADER_SIZE - size;
    m_readPos = m_headerPos;
    m_messageSize = 0;
}

void InputMessage::fillBuffer(const uint8_t* bytes, uint32_t size)
{
    if (uint64_t(m_readPos) + size > kNetworkMessageMaxSize)
        stdext::throw_exception("InputMessage max buffer size reached");
    std::copy(bytes, bytes + size, m_buffer + m_readPos);
    m_messageSize += size;
}
