/*
 * Computes Adler-32 checksums, owns the two generators behind random_range and rounds doubles.
 * Integer and floating-point draws use separate generators, so draws of one kind do not shift the
 * sequence of the other.
 */
#include "framework/stdext/math_util.h"

#include <cmath>

namespace stdext {

uint32_t adler32(const uint8_t* buffer, size_t size)
{
    // 5552 is the largest run after which the sums still fit in 32 bits before the reduction.
    constexpr uint32_t kModulus = 65521;
    constexpr size_t kBlock = 5552;
    uint32_t a = 1;
    uint32_t b = 0;
    while (size > 0) {
        size_t run = size < kBlock ? size : kBlock;
        size -= run;
        for (size_t i = 0; i < run; ++i) {
            a += buffer[i];
            b += a;
        }
        buffer += run;
        a %= kModulus;
        b %= kModulus;
    }
    return (b << 16) | a;
}

namespace detail {

    namespace {
        std::mt19937 seeded()
        {
            std::random_device device;
            return std::mt19937(device());
        }
    }

    std::mt19937& integer_generator()
    {
        // Seeded on the first call only; later calls return the same object, so its state carries
        // on between draws.
        static std::mt19937 generator = seeded();
        return generator;
    }

    std::mt19937& float_generator()
    {
        static std::mt19937 generator = seeded();
        return generator;
    }

} // namespace detail

// 2.5 gives 3 and -2.5 gives -3.
double round(double value) { return value > 0 ? std::floor(value + 0.5) : std::ceil(value - 0.5); }

} // namespace stdext
