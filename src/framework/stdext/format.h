#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <type_traits>

namespace stdext {

namespace detail {
template<class T>
decltype(auto) format_arg(const T& value)
{
    if constexpr (std::is_same_v<T, std::string>)
        return value.c_str();
    else
        return (value);
}
}

// printf-style formatting into a text; text arguments may be passed as std::string.
template<class... Args>
std::string format(const std::string& fmt, const Args&... args)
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
            if (n == -1) {
                std::fputs("assertion failed: n != -1\n", stderr);
                std::abort();
            }
            if (static_cast<size_t>(n) < result.size()) {
                result.resize(n);
                return result;
            }
            result.resize(result.size() * 2);
        }
    }
}

} // namespace stdext
