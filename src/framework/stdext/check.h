#pragma once

namespace stdext {

// A broken programming contract: the expression's text goes to standard error and the program
// stops, in every build type. Used where going on would read the wrong type or a null object.
[[noreturn]] void contract_failed(const char* expression);

inline void require(bool condition, const char* expression)
{
    if (!condition) [[unlikely]]
        contract_failed(expression);
}

} // namespace stdext
