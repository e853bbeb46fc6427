/*
 * Turns bytes into padded Base64 text, each three bytes becoming four characters of six bits, with
 * a shorter last group filled up with '='.
 */
#include "framework/stdext/base64.h"

#include <cstddef>
#include <cstdint>

namespace stdext {

std::string base64_encode(std::string_view text)
{
    std::string out;
    out.reserve((text.size() + 2) / 3 * 4);
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const size_t size = text.size();
    size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        const uint32_t group = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += base64_alphabet[(group >> 18) & 63];
        out += base64_alphabet[(group >> 12) & 63];
        out += base64_alphabet[(group >> 6) & 63];
        out += base64_alphabet[group & 63];
    }
    if (const size_t rest = size - i; rest > 0) {
        // Missing bytes count as zero bits. One byte left gives two characters and "==", so "M"
        // becomes "TQ=="; two bytes give three characters and one '='.
        uint32_t group = bytes[i] << 16;
        if (rest == 2)
            group |= bytes[i + 1] << 8;
        out += base64_alphabet[(group >> 18) & 63];
        out += base64_alphabet[(group >> 12) & 63];
        out += rest == 2 ? base64_alphabet[(group >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

} // namespace stdext
