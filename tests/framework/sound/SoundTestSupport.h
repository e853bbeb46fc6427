#pragma once

#include "framework/sound/OggFixtures.h"
#include "framework/sound/SoundManager.h"

#include "support/DispatcherScope.h"
#include "support/LogCapture.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace embr::test {

// Each sound test gets the fixture files mounted under "/sounds", a running task thread, a
// clock that moves only when the test says so (for the poll and for the fades alike) and, when
// it starts one, an engine without a device whose mix the test pulls itself: a sound gets
// exactly as far as the test has mixed.
class SoundTest : public ::testing::Test {
protected:
    static constexpr uint32_t kEngineChannels = 2;
    static constexpr uint32_t kEngineRate = 48000;

    void SetUp() override;
    void TearDown() override;

    void startEngine();
    // The virtual path of a fixture ("/sounds/<name>.ogg"), made on first use.
    std::string sound(const std::string& name);
    // Mixes that much output; the loudest sample in it.
    float mix(double seconds);
    // Moves the clock on by a poll interval (or the given time) and polls the manager and the
    // dispatcher, which writes what the task thread logged.
    void poll(int64_t millis = 100);
    // Polls until no load is pending; false when that did not happen in time.
    bool pollUntilLoaded();

    ManualClock m_clock;
    DispatcherScope m_dispatcher;
    LogCapture m_log;
};

} // namespace embr::test
