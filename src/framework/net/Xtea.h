#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The XTEA block cipher (32 cycles, delta 0x9E3779B9) over independent 8-byte blocks: no
// chaining, no initialisation vector, as the game servers expect. Each block is two 32-bit
// words read little-endian. Only whole blocks are touched: a trailing partial block stays as
// it is, so callers pass sizes that are multiples of 8.
namespace xtea {

using Key = std::array<uint32_t, 4>;

void encrypt(uint8_t* data, size_t size, const Key& key);
void decrypt(uint8_t* data, size_t size, const Key& key);

} // namespace xtea
