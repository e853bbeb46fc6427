#pragma once

#include <string>

namespace embr::sample {

// One line per event on standard output, flushed at once so that a supervising script or test
// reads it as it happens. Callers never pass a password or a token.
class ServerLog {
public:
    static void line(const std::string& text);
};

} // namespace embr::sample
