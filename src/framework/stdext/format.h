#pragma once

#include "framework/stdext/check.h"

#include <cstdio>
#include <string>
#include <type_traits>

namespace stdext {

namespace detail {
    template <class T>
    constexpr bool is_format_arg_v
        = std::is_arithmetic_v<
              T> || std::is_enum_v<T> || std::is_pointer_v<T> || std::is_null_pointer_v<T> || std::is_same_v<T, std::string> || (std::is_array_v<T> && std::is_same_v<std::remove_cv_t<std::remove_extent_t<T>>, char>);

    template <class T> auto format_arg(const T& value)
    {
        static_assert(is_format_arg_v<T>, "stdext::format takes numbers, pointers and texts only");
        if constexpr (std::is_same_v<T, std::string>)
            return value.c_str();
        else if constexpr (std::is_array_v<T>)
            return static_cast<const char*>(value);
        else if constexpr (std::is_enum_v<T>)
            return static_cast<std::underlying_type_t<T>>(value);
        else
            return value;
    }
}

// printf-style formatting into a text; text arguments may be passed as std::string. The text is
// formatted into 1024 characters first and, when it did not fit, into that room doubled as
// often as needed.
template <class... Args> std::string format(const std::string& fmt, const Args&... args)
{
    if constexpr (sizeof...(Args) == 0) {
        return fmt;
    } else {
        std::string result(1024, '\0');
        for (;;) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
            int n = std::snprintf(result.data(), result.size(), fmt.c_str(), detail::format_arg(args)...);
#pragma GCC diagnostic pop
            require(n != -1, "n != -1");
            if (static_cast<size_t>(n) < result.size()) {
                result.resize(n);
                return result;
            }
            // The first pass told the needed length, so the doublings that could not hold it are
            // skipped rather than formatted into; a cut-off pass is the slow one.
            size_t size = result.size();
            while (size <= static_cast<size_t>(n))
                size *= 2;
            result.resize(size);
        }
    }
}

} // namespace stdext
