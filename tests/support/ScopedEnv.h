#pragma once

#include <optional>
#include <string>

namespace embr::test {

// Sets an environment variable (or, with a null value, removes it) for the object's lifetime;
// the old value comes back at its end.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

} // namespace embr::test
