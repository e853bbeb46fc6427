#pragma once

#include <cstdint>

namespace embr::test {

// For its lifetime the calling thread is held to file permissions even when the tests run as
// root: its effective capabilities lose the overrides of read, write and search permission, so
// that a read-only folder refuses it as it refuses any user. Other threads keep theirs.
class NoPermissionOverride {
public:
    NoPermissionOverride();
    ~NoPermissionOverride();
    NoPermissionOverride(const NoPermissionOverride&) = delete;
    NoPermissionOverride& operator=(const NoPermissionOverride&) = delete;

private:
    uint32_t m_effective[2] {};
    bool m_dropped = false;
};

} // namespace embr::test
