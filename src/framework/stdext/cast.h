#pragma once

#include "framework/stdext/demangle.h"
#include "framework/stdext/exception.h"

#include <concepts>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>
#include <type_traits>
#include <typeinfo>

namespace stdext {

// A conversion between two types that did not succeed.
class cast_exception : public exception {
public:
    cast_exception(const std::type_info& from, const std::type_info& to) { buildMessage(from, to); }
    ~cast_exception() noexcept override = default;

    const char* what() const noexcept override { return m_message.c_str(); }

private:
    void buildMessage(const std::type_info& from, const std::type_info& to);

    std::string m_message;
};

namespace detail {
    // Digits with an optional leading minus; blanks, a plus sign and hexadecimal are refused.
    // A value outside the target's range is clamped to it.
    bool parse_integer(const std::string& text, long long& value);
    // As parse_integer with at most one point that is neither the first nor the last character.
    bool parse_decimal(const std::string& text, double& value);
}

// Reads one value from a text; true only when the whole text was that value. Signed integers and
// floating-point numbers follow strict rules of their own; every other type (the unsigned
// integers, the value types of framework/util, anything with a stream extractor) is read by
// formatted stream extraction, which skips leading white space but must consume the text to its
// end. On failure the value is left as it was.
template <class T> bool parseValue(const std::string& text, T& value)
{
    if constexpr (std::is_same_v<T, std::string>) {
        value = text;
        return true;
    } else if constexpr (std::is_same_v<T, bool>) {
        std::istringstream in(text);
        bool v;
        if (!(in >> std::boolalpha >> v) || in.peek() != std::char_traits<char>::eof())
            return false;
        value = v;
        return true;
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
        long long v;
        if (!detail::parse_integer(text, v))
            return false;
        if (v < std::numeric_limits<T>::min())
            v = std::numeric_limits<T>::min();
        if (v > std::numeric_limits<T>::max())
            v = std::numeric_limits<T>::max();
        value = static_cast<T>(v);
        return true;
    } else if constexpr (std::is_floating_point_v<T>) {
        double v;
        if (!detail::parse_decimal(text, v))
            return false;
        value = static_cast<T>(v);
        return true;
    } else if constexpr (std::is_same_v<T, unsigned char>) {
        // A stream would read a character here; the text is a number like the other unsigned types.
        unsigned int v;
        if (!parseValue(text, v) || v > std::numeric_limits<unsigned char>::max())
            return false;
        value = static_cast<unsigned char>(v);
        return true;
    } else {
        std::istringstream in(text);
        T v = value;
        if (!(in >> v) || in.peek() != std::char_traits<char>::eof())
            return false;
        value = v;
        return true;
    }
}

// The conversion under everything else: text to value through parseValue, value to text through
// the value's stream inserter (so a type gains a text form by defining operator<<).
template <class T> bool cast(const std::string& in, T& out) { return parseValue(in, out); }

inline bool cast(const char* in, std::string& out)
{
    out = in;
    return true;
}

template <class T> bool cast(const char* in, T& out) { return parseValue(std::string(in), out); }

template <class T>
requires(!std::is_same_v<T, std::string> && !std::is_convertible_v<const T&, const char*>) bool cast(const T& in, std::string& out)
{
    std::ostringstream os;
    if constexpr (std::is_same_v<T, bool>)
        os << std::boolalpha;
    if constexpr (std::is_same_v<T, unsigned char> || std::is_same_v<T, signed char>)
        os << static_cast<int>(in);
    else
        os << in;
    out = os.str();
    return true;
}

template <class R, class T> R castOrThrow(const T& in)
{
    R out {};
    if constexpr (std::is_array_v<T>) {
        if (!cast(static_cast<const char*>(in), out))
            throw cast_exception(typeid(std::string), typeid(R));
    } else {
        if (!cast(in, out))
            throw cast_exception(typeid(T), typeid(R));
    }
    return out;
}

// A conversion that must not fail: a failure is reported on standard error, not in the log.
template <class R, class T> R castOrDefault(const T& in, const R& def = R())
{
    try {
        return castOrThrow<R>(in);
    } catch (const cast_exception& e) {
        std::cerr << "CAST ERROR: " << e.what() << std::endl;
        return def;
    }
}

template <class T> std::string to_string(const T& value) { return castOrDefault<std::string>(value); }

} // namespace stdext
