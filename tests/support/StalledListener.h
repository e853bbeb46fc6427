#pragma once

#include <cstdint>
#include <memory>

namespace embr::test {

// A port on 127.0.0.1 whose connects never complete: it listens with a backlog of 0, never
// accepts, and fills its one queue place itself, so the kernel drops every further handshake
// and a client's connect waits until its own time-out.
class StalledListener {
public:
    StalledListener();
    ~StalledListener();
    StalledListener(const StalledListener&) = delete;
    StalledListener& operator=(const StalledListener&) = delete;

    static constexpr const char* kHost = "127.0.0.1";
    uint16_t port() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace embr::test
