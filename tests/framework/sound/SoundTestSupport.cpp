/*
 * Prepares the global sound, resource and dispatcher objects around each test and takes the place
 * of an audio device by pulling frames from the engine. mix() moves playback on, while poll()
 * moves the clock and the queued work; neither does the other's part. startEngine() is a separate
 * step, so tests can also run without an engine, but it has to precede mix().
 */
#include "framework/sound/SoundTestSupport.h"

#include "framework/core/AsyncDispatcher.h"
#include "framework/core/EventDispatcher.h"
#include "framework/core/ResourceManager.h"

#include "support/TempDir.h"

#include <miniaudio.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace embr::test {

namespace {
    // One directory of fixtures for the whole program: the files are made once, on first use.
    const OggFixtures& fixtures()
    {
        // Declared first because files needs its path, and destroyed last because statics go in
        // reverse order.
        static TempDir dir;
        static OggFixtures files(dir.path() + "/sounds");
        return files;
    }
}

void SoundTest::SetUp()
{
    g_resources.terminate();
    g_resources.init(nullptr);
    // Cuts the trailing "/sounds", so that this directory stays part of the virtual paths.
    const std::string root = fixtures().dir().substr(0, fixtures().dir().rfind('/'));
    ASSERT_TRUE(g_resources.addSearchPath(root));
    g_sounds.setTimeSource([this] { return m_clock.micros(); });
    g_asyncDispatcher.init();
}

void SoundTest::TearDown()
{
    g_sounds.terminate();
    g_sounds.setTimeSource({});
    g_asyncDispatcher.terminate();
    // Runs after the task thread has ended, to handle what it left queued.
    g_dispatcher.poll();
    g_resources.terminate();
}

void SoundTest::startEngine()
{
    g_sounds.initWithoutDevice(kEngineChannels, kEngineRate);
    ASSERT_NE(g_sounds.getEngine(), nullptr);
}

std::string SoundTest::sound(const std::string& name)
{
    fixtures().make(name);
    return "/sounds/" + name + ".ogg";
}

float SoundTest::mix(double seconds)
{
    constexpr uint64_t chunk = 512;
    std::vector<float> frames(chunk * kEngineChannels);
    float peak = 0;
    // For example, 0.1 s gives 4800 frames: nine chunks of 512 and one of 192.
    for (auto left = static_cast<uint64_t>(seconds * kEngineRate); left > 0;) {
        const uint64_t count = std::min(left, chunk);
        ma_engine_read_pcm_frames(g_sounds.getEngine(), frames.data(), count, nullptr);
        for (uint64_t i = 0; i < count * kEngineChannels; ++i)
            peak = std::max(peak, std::fabs(frames[i]));
        left -= count;
    }
    return peak;
}

void SoundTest::poll(int64_t millis)
{
    m_clock.advance(millis);
    g_sounds.poll();
    g_dispatcher.poll();
}

bool SoundTest::pollUntilLoaded()
{
    return waitUntil([this] {
        poll();
        return g_sounds.getPendingLoadCount() == 0;
    });
}

} // namespace embr::test
