/*
 * Runs XTEA in place over a buffer, with one template serving both directions. Each group of up to
 * 64 blocks is loaded into two word arrays, taken through all 32 cycles and stored back over the
 * same bytes. No block depends on another, so the grouping does not change the result.
 */
#include "framework/net/Xtea.h"

#include <algorithm>

namespace xtea {

namespace {

    constexpr uint32_t kDelta = 0x9E3779B9;
    constexpr int kCycles = 32;
    // Blocks are worked in groups held in local arrays: the cycle loop runs outermost over a group,
    // which the compiler can vectorise, and the group stays in registers and the first cache level.
    constexpr size_t kGroup = 64;

    uint32_t load(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

    void store(uint8_t* p, uint32_t v)
    {
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
        p[2] = static_cast<uint8_t>(v >> 16);
        p[3] = static_cast<uint8_t>(v >> 24);
    }

    template <bool Encrypt> void run(uint8_t* data, size_t size, const Key& key)
    {
        // The division drops the tail: a size of 20 gives 2 blocks, and bytes 16 to 19 are neither
        // read nor written.
        size_t blocks = size / 8;
        uint32_t v0[kGroup];
        uint32_t v1[kGroup];
        for (size_t first = 0; first < blocks; first += kGroup) {
            size_t count = std::min(kGroup, blocks - first);
            uint8_t* group = data + first * 8;
            for (size_t i = 0; i < count; ++i) {
                v0[i] = load(group + i * 8);
                v1[i] = load(group + i * 8 + 4);
            }
            if constexpr (Encrypt) {
                uint32_t sum = 0;
                for (int cycle = 0; cycle < kCycles; ++cycle) {
                    // Both round keys depend only on the cycle, so the whole group shares them. k0
                    // takes sum before the delta is added and k1 after it: in the first cycle k0
                    // is key[0] and k1 is kDelta + key[3].
                    uint32_t k0 = sum + key[sum & 3];
                    sum += kDelta;
                    uint32_t k1 = sum + key[(sum >> 11) & 3];
                    for (size_t i = 0; i < count; ++i) {
                        v0[i] += (((v1[i] << 4) ^ (v1[i] >> 5)) + v1[i]) ^ k0;
                        v1[i] += (((v0[i] << 4) ^ (v0[i] >> 5)) + v0[i]) ^ k1;
                    }
                }
            } else {
                // Starts from the sum that encryption ends with, wrapped to 32 bits: 0xC6EF3720.
                // Each cycle is undone in reverse, v1 before v0, because encryption changed v1
                // last, using the new v0.
                uint32_t sum = kDelta * kCycles;
                for (int cycle = 0; cycle < kCycles; ++cycle) {
                    uint32_t k1 = sum + key[(sum >> 11) & 3];
                    uint32_t k0 = sum - kDelta + key[(sum - kDelta) & 3];
                    sum -= kDelta;
                    for (size_t i = 0; i < count; ++i) {
                        v1[i] -= (((v0[i] << 4) ^ (v0[i] >> 5)) + v0[i]) ^ k1;
                        v0[i] -= (((v1[i] << 4) ^ (v1[i] >> 5)) + v1[i]) ^ k0;
                    }
                }
            }
            for (size_t i = 0; i < count; ++i) {
                store(group + i * 8, v0[i]);
                store(group + i * 8 + 4, v1[i]);
            }
        }
    }

} // namespace

void encrypt(uint8_t* data, size_t size, const Key& key) { run<true>(data, size, key); }
void decrypt(uint8_t* data, size_t size, const Key& key) { run<false>(data, size, key); }

} // namespace xtea
