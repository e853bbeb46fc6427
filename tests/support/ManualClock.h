#pragma once

#include <cstdint>

namespace embr::test {

// Takes over g_clock's time source for its lifetime: time moves only when the test says so.
// Every change is followed by g_clock.update(), so g_clock already shows the new time.
class ManualClock {
public:
    explicit ManualClock(int64_t startMicros = 1'000'000);
    ~ManualClock();
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    void set(int64_t micros);
    void advance(int64_t millis);
    int64_t micros() const { return m_micros; }

private:
    int64_t m_micros;
};

} // namespace embr::test
