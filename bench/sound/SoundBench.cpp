// The two costs of sound that the player can hear: decoding a stream inside the engine's audio
// callback, which must fit the device period many times over, and preloading a file at the
// preload limit, which runs on the main thread.
#include "framework/core/ResourceManager.h"
#include "framework/sound/SoundManager.h"

#include "OggFixtures.h"

#include <benchmark/benchmark.h>

#include <miniaudio.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The fixtures under "/sounds" for the whole run.
class Files {
public:
    Files()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "embr-sound-bench-XXXXXX").string();
        m_root = mkdtemp(pattern.data());
        g_resources.init(nullptr);
        g_resources.addSearchPath(m_root);
    }
    ~Files()
    {
        g_resources.terminate();
        std::filesystem::remove_all(m_root);
    }
    std::string make(const std::string& name)
    {
        embr::test::OggFixtures(m_root + "/sounds").make(name);
        return "/sounds/" + name + ".ogg";
    }

private:
    std::string m_root;
};

Files& files()
{
    static Files instance;
    return instance;
}

// One second of the two-second stereo stream per iteration, read through the stream's data
// source in periods of the given length, as the audio thread does; "x_realtime" is how many
// seconds of sound one second of decoding gives.
void BM_StreamCallbackDecodesOneSecondOfStereo(benchmark::State& state)
{
    const std::string music = files().make("music");
    g_sounds.initWithoutDevice(2, 44100);
    const StreamSoundSourcePtr source(new StreamSoundSource);
    source->setSoundFile(SoundFile::loadSoundFile(music));
    ma_data_source* data = ma_sound_get_data_source(source->getSound());

    const auto periodFrames = static_cast<ma_uint64>(state.range(0)) * 44100 / 1000;
    std::vector<int16_t> period(periodFrames * 2);
    for (auto _ : state) {
        for (ma_uint64 done = 0; done < 44100; done += periodFrames)
            ma_data_source_read_pcm_frames(data, period.data(), periodFrames, nullptr);
        state.PauseTiming();
        ma_data_source_seek_to_pcm_frame(data, 0);
        state.ResumeTiming();
        benchmark::DoNotOptimize(period.data());
    }
    state.counters["x_realtime"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["period_ms"] = static_cast<double>(state.range(0));
    g_sounds.terminate();
}
BENCHMARK(BM_StreamCallbackDecodesOneSecondOfStereo)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);

// g_sounds.preload of a file that decodes to exactly the preload limit: open, read into memory,
// decode whole.
void BM_PreloadAtTheLimit(benchmark::State& state)
{
    const std::string limit = files().make("limit");
    for (auto _ : state) {
        g_sounds.preload(limit);
        state.PauseTiming();
        if (!g_sounds.getBuffer(limit))
            state.SkipWithError("the file was not preloaded");
        // Without an engine this only forgets the buffers.
        g_sounds.terminate();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * SoundManager::kMaxPreloadSize);
}
BENCHMARK(BM_PreloadAtTheLimit)->Unit(benchmark::kMicrosecond);

} // namespace
