#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <random>
#include <type_traits>

namespace stdext {

// Adler-32 of RFC 1950; an empty input gives 1.
uint32_t adler32(const uint8_t* buffer, size_t size);

namespace detail {
    // One Mersenne Twister per kind of draw, seeded once from the system's random device. A draw
    // changes the generator without a lock: callers stay on one thread at a time.
    std::mt19937& integer_generator();
    std::mt19937& float_generator();
}

// A uniformly drawn integer from min to max, both included, over the whole range of T;
// min greater than max gives min.
template <std::integral T>
requires(!std::same_as<T, bool>) T random_range(T min, T max)
{
    if (min >= max)
        return min;
    // The distribution is not defined for character-sized types; draw them as shorts.
    using Draw = std::conditional_t<(sizeof(T) < sizeof(short)), std::conditional_t<std::is_signed_v<T>, short, unsigned short>, T>;
    std::uniform_int_distribution<Draw> distribution(min, max);
    return static_cast<T>(distribution(detail::integer_generator()));
}

// min + u * (max - min) with u uniform in [0, 1) at 24-bit resolution.
template <std::floating_point T> T random_range(T min, T max)
{
    uint32_t draw = detail::float_generator()();
    T u = static_cast<T>(draw >> 8) * static_cast<T>(1.0 / 16777216.0);
    return min + u * (max - min);
}

// Rounds halves away from zero.
double round(double value);

} // namespace stdext
