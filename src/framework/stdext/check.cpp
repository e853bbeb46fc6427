/*
 * Reports a broken contract and flushes it before std::abort ends the process.
 */
#include "framework/stdext/check.h"

#include <cstdio>
#include <cstdlib>

namespace stdext {

void contract_failed(const char* expression)
{
    std::fprintf(stderr, "assertion failed: %s\n", expression);
    std::fflush(stderr);
    std::abort();
}

} // namespace stdext
