#pragma once

#include <cstdint>
#include <cstdlib>

// What the PNG reader and writer share: the file signature and the Paeth predictor.
namespace png {

inline constexpr uint8_t kSignature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };

// The neighbour (left a, up b, upper-left c) nearest to a + b - c; ties prefer a, then b.
inline uint8_t paeth(int a, int b, int c)
{
    int p = a + b - c;
    int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return uint8_t(a);
    return uint8_t(pb <= pc ? b : c);
}

} // namespace png
