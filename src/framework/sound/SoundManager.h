#pragma once

#include "framework/sound/SoundBuffer.h"
#include "framework/sound/SoundChannel.h"
#include "framework/sound/SoundFile.h"
#include "framework/sound/SoundSource.h"
#include "framework/sound/StreamSoundSource.h"
#include "framework/sound/declarations.h"

#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// The client's sound player. Short files can be preloaded and decoded whole; every other file is
// streamed: opened and prepared on the task thread, decoded while it plays. The manager keeps
// every source started by play alive, advances its fade and drops it once it is over. Everything
// here runs on the main thread; only the load tasks run on the task thread and hand their file
// back through a future that poll collects.
class SoundManager {
public:
    // Microseconds since program start.
    using TimeSource = std::function<int64_t()>;

    SoundManager() = default;
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;

    // Starts the engine on the system's default device. When it cannot start, the program runs
    // silent: isAudioEnabled is false and nothing plays. On a machine without a device the engine
    // plays into nothing, which one log line says; the sound library's own chatter of the probe
    // stays off the terminal.
    void init();
    // Starts init's probe of the default device on the task thread, which must be running, so
    // that it runs beside what the main thread does until init, which then waits for it and takes
    // its engine. A probe that the task thread dropped unrun leaves init to probe itself.
    void probeDevice();
    // An engine that no device pulls: whoever owns it reads the mix with
    // ma_engine_read_pcm_frames, so a sound advances exactly as far as that reader goes.
    void initWithoutDevice(uint32_t channels, uint32_t sampleRate);
    void poll();
    // Waits for every pending load, lets go of sources, buffers and channels, and stops the engine.
    void terminate();

    // Decoded sizes up to this many bytes are preloaded; longer files always stream.
    static constexpr int32_t kMaxPreloadSize = 100000;

    void preload(std::string file);
    SoundSourcePtr play(std::string file, float fadeTime = 0, float gain = 1.0f);
    SoundChannelPtr getChannel(int channel);
    void stopAll();

    void enableAudio() { m_audioEnabled = true; }
    void disableAudio() { setAudioEnabled(false); }
    void setAudioEnabled(bool enable);
    bool isAudioEnabled() const { return m_engine && m_audioEnabled; }

    std::string resolveSoundFile(const std::string& file);

    ma_engine* getEngine() const { return m_engine; }
    const std::vector<SoundSourcePtr>& getSources() const { return m_sources; }
    SoundBufferPtr getBuffer(const std::string& resolvedFile) const;
    size_t getPendingLoadCount() const { return m_streamFiles.size(); }

    // The clock of the fades (Clock::setTimeSource's counterpart); an empty one restores the
    // steady clock.
    void setTimeSource(TimeSource source) { m_timeSource = std::move(source); }
    int64_t fadeClockMicros() const;

    // Every source that holds an engine sound is known here, so that shutting the engine down
    // first takes the sounds of sources that others still hold.
    void registerSound(SoundSource* source) { m_soundHolders.insert(source); }
    void unregisterSound(SoundSource* source) { m_soundHolders.erase(source); }

private:
    void startEngine(bool withDevice, uint32_t channels, uint32_t sampleRate);
    ma_engine* takeProbedEngine();
    SoundSourcePtr createSoundSource(const std::string& file);
    std::shared_future<SoundFilePtr> loadSoundFileAsync(const std::string& file);
    void stopSources();

    // First, so that it is still there while the members below destroy their sources.
    std::unordered_set<SoundSource*> m_soundHolders;
    ma_engine* m_engine = nullptr;
    // The engine on the default device that probeDevice started, null when it did not start.
    std::future<ma_engine*> m_probe;
    std::map<StreamSoundSourcePtr, std::shared_future<SoundFilePtr>> m_streamFiles;
    std::unordered_map<std::string, SoundBufferPtr> m_buffers;
    std::vector<SoundSourcePtr> m_sources;
    bool m_audioEnabled = true;
    std::unordered_map<int, SoundChannelPtr> m_channels;
    int64_t m_lastPoll = 0;
    TimeSource m_timeSource;
};

extern SoundManager g_sounds;
