#pragma once

#include "framework/stdext/exception.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>

// Every binary file and message of the engine stores its integers least significant byte first,
// whatever the machine's own order.
namespace stdext {

template <std::unsigned_integral T> constexpr T read_le(const uint8_t* bytes)
{
    T value = 0;
    for (size_t i = sizeof(T); i-- > 0;)
        value = static_cast<T>(value << 8 | bytes[i]);
    return value;
}

template <std::unsigned_integral T> constexpr void write_le(uint8_t* bytes, T value)
{
    for (size_t i = 0; i < sizeof(T); ++i)
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

inline uint16_t readULE16(const uint8_t* bytes) { return read_le<uint16_t>(bytes); }
inline uint32_t readULE32(const uint8_t* bytes) { return read_le<uint32_t>(bytes); }
inline uint64_t readULE64(const uint8_t* bytes) { return read_le<uint64_t>(bytes); }
// The signed form is two's complement.
inline int64_t readSLE64(const uint8_t* bytes) { return static_cast<int64_t>(read_le<uint64_t>(bytes)); }
inline void writeULE16(uint8_t* bytes, uint16_t value) { write_le(bytes, value); }
inline void writeULE32(uint8_t* bytes, uint32_t value) { write_le(bytes, value); }

// The typed writers of the engine's byte writers (file streams, node trees) are these two: they
// encode a value and hand its bytes to put(const uint8_t* data, size_t size), which alone
// decides where the bytes go and how (a node tree escapes its marks, a stream does not).
template <std::unsigned_integral T, class Put> void put_le(Put&& put, T value)
{
    uint8_t bytes[sizeof(T)];
    write_le(bytes, value);
    put(static_cast<const uint8_t*>(bytes), sizeof(T));
}

// A 16-bit length, then the bytes. A longer text raises before anything is written.
template <class Put> void put_string16(Put&& put, const std::string& text)
{
    if (text.size() > 0xFFFF)
        throw_exception("too long string");
    put_le(put, static_cast<uint16_t>(text.size()));
    put(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

} // namespace stdext
