#include "Crypt.h"

#include "framework/core/Logger.h"

#include <array>
#include <cstdint>

Crypt g_crypt;

namespace {
constexpr char kBase64Chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// 6-bit value of each alphabet character, -1 elsewhere.
constexpr std::array<int8_t, 256> makeBase64Values()
{
    std::array<int8_t, 256> values {};
    for (auto& v : values)
        v = -1;
    for (int i = 0; i < 64; ++i)
        values[static_cast<uint8_t>(kBase64Chars[i])] = static_cast<int8_t>(i);
    return values;
}
constexpr auto kBase64Values = makeBase64Values();
}

std::string Crypt::base64Encode(const std::string& decodedString)
{
    std::string out;
    out.reserve((decodedString.size() + 2) / 3 * 4);
    const auto* bytes = reinterpret_cast<const uint8_t*>(decodedString.data());
    const size_t size = decodedString.size();
    size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        const uint32_t group = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += kBase64Chars[(group >> 18) & 63];
        out += kBase64Chars[(group >> 12) & 63];
        out += kBase64Chars[(group >> 6) & 63];
        out += kBase64Chars[group & 63];
    }
    if (const size_t rest = size - i; rest > 0) {
        uint32_t group = bytes[i] << 16;
        if (rest == 2)
            group |= bytes[i + 1] << 8;
        out += kBase64Chars[(group >> 18) & 63];
        out += kBase64Chars[(group >> 12) & 63];
        out += rest == 2 ? kBase64Chars[(group >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string Crypt::base64Decode(const std::string& encodedString)
{
    const size_t size = encodedString.size();
    if (size % 4 != 0) {
        g_logger.error("Invalid base64 length!");
        return {};
    }

    std::string out;
    out.reserve(size / 4 * 3);
    for (size_t i = 0; i < size; i += 4) {
        uint32_t group = 0;
        // Bytes the group yields: 3, or fewer when padding ends the text.
        int yield = 3;
        for (size_t j = 0; j < 4; ++j) {
            const size_t pos = i + j;
            const char c = encodedString[pos];
            if (c == '=') {
                if (pos == size - 1) {
                    yield = 2;
                } else if (pos == size - 2) {
                    yield = 1;
                } else {
                    g_logger.error("Invalid padding in base64!");
                    return {};
                }
                group <<= 6 * (4 - j);
                break;
            }
            int value = kBase64Values[static_cast<uint8_t>(c)];
            if (value < 0) {
                g_logger.error("Invalid character in base64!");
                value = 0;
            }
            group = (group << 6) | static_cast<uint32_t>(value);
        }
        out += static_cast<char>((group >> 16) & 0xFF);
        if (yield >= 2)
            out += static_cast<char>((group >> 8) & 0xFF);
        if (yield >= 3)
            out += static_cast<char>(group & 0xFF);
        if (yield < 3)
            break;
    }
    return out;
}
