#include "framework/sound/SoundManager.h"

#include "framework/stdext/format.h"
#include "framework/core/AsyncDispatcher.h"
#include "framework/core/Clock.h"
#include "framework/core/Logger.h"
#include "framework/core/ResourceManager.h"
#include "framework/sound/SoundBuffer.h"
#include "framework/sound/SoundChannel.h"
#include "framework/sound/SoundFile.h"
#include "framework/sound/SoundLibraryQuiet.h"
#include "framework/sound/StreamSoundSource.h"

#include <miniaudio.h>

#include <algorithm>
#include <chrono>
#include <exception>

SoundManager g_sounds;

namespace {
constexpr int64_t kPollInterval = 100;

// The probe of the devices is where the system's library talks: to the terminal, on a machine
// without sound, at every start. Null when the engine did not start.
ma_engine* engineOnDefaultDevice()
{
    auto* engine = new ma_engine {};
    SoundLibraryQuiet quiet;
    if (ma_engine_init(nullptr, engine) != MA_SUCCESS) {
        delete engine;
        return nullptr;
    }
    return engine;
}

} // namespace

void SoundManager::init() { startEngine(true, 0, 0); }

void SoundManager::probeDevice()
{
    if (m_engine || m_probe.valid())
        return;
    m_probe = g_asyncDispatcher.schedule(&engineOnDefaultDevice);
}

void SoundManager::initWithoutDevice(uint32_t channels, uint32_t sampleRate) { startEngine(false, channels, sampleRate); }

void SoundManager::startEngine(bool withDevice, uint32_t channels, uint32_t sampleRate)
{
    if (m_engine)
        return;
    ma_engine* engine = nullptr;
    if (withDevice) {
        engine = takeProbedEngine();
    } else {
        engine = new ma_engine {};
        ma_engine_config config = ma_engine_config_init();
        config.noDevice = MA_TRUE;
        config.channels = channels;
        config.sampleRate = sampleRate;
        if (ma_engine_init(&config, engine) != MA_SUCCESS) {
            delete engine;
            engine = nullptr;
        }
    }
    if (!engine) {
        g_logger.error("unable to initialize audio engine");
        return;
    }
    m_engine = engine;
    m_audioEnabled = true;
    // Without a device the backend of last resort plays into nothing.
    const ma_device* device = withDevice ? ma_engine_get_device(engine) : nullptr;
    if (device && device->pContext && device->pContext->backend == ma_backend_null)
        g_logger.info("No sound device found: the sound runs silent");
}

ma_engine* SoundManager::takeProbedEngine()
{
    if (!m_probe.valid())
        return engineOnDefaultDevice();
    try {
        return m_probe.get();
    } catch (const std::future_error&) {
        // The task thread stopped before the probe ran.
        return engineOnDefaultDevice();
    }
}

void SoundManager::terminate()
{
    // A load still running finishes first (a task that terminate of the task thread dropped has
    // broken its promise, which counts as finished).
    for (auto& [source, future] : m_streamFiles)
        future.wait();
    m_streamFiles.clear();
    m_sources.clear();
    m_buffers.clear();
    m_channels.clear();
    m_audioEnabled = false;
    m_lastPoll = 0;

    // A probe that init never took up.
    if (m_probe.valid()) {
        try {
            if (ma_engine* probed = m_probe.get()) {
                ma_engine_uninit(probed);
                delete probed;
            }
        } catch (const std::future_error&) {
        }
    }
    if (!m_engine)
        return;
    // Sources that others still hold lose their sound now: it must not outlive the engine.
    while (!m_soundHolders.empty())
        (*m_soundHolders.begin())->releaseSound();
    ma_engine_uninit(m_engine);
    delete m_engine;
    m_engine = nullptr;
}

int64_t SoundManager::fadeClockMicros() const { return m_timeSource ? m_timeSource() : stdext::micros(); }

std::string SoundManager::resolveSoundFile(const std::string& file)
{
    return g_resources.resolvePath(g_resources.guessFilePath(file, "ogg"));
}

SoundBufferPtr SoundManager::getBuffer(const std::string& resolvedFile) const
{
    const auto it = m_buffers.find(resolvedFile);
    return it == m_buffers.end() ? nullptr : it->second;
}

void SoundManager::preload(std::string file)
{
    file = resolveSoundFile(file);
    if (m_buffers.contains(file))
        return;

    // A missing or foreign file throws on to the caller (a script sees a Lua error).
    const SoundFilePtr soundFile = SoundFile::loadSoundFile(file);
    if (!soundFile || soundFile->getSize() > kMaxPreloadSize)
        return;

    SoundBufferPtr buffer(new SoundBuffer);
    if (buffer->fillBuffer(soundFile))
        m_buffers[file] = buffer;
}

SoundSourcePtr SoundManager::play(std::string file, float fadeTime, float gain)
{
    // Without an engine nothing could ever play: sources made now would wait for ever.
    if (!isAudioEnabled())
        return nullptr;

    file = resolveSoundFile(file);
    SoundSourcePtr source = createSoundSource(file);
    if (!source) {
        g_logger.error(stdext::format("unable to play '%s'", file));
        return nullptr;
    }

    source->setName(file);
    source->setRelative(true);
    source->setGain(gain);
    if (fadeTime > 0)
        source->setFading(SoundSource::FadingOn, fadeTime);
    source->play();
    m_sources.push_back(source);
    return source;
}

SoundSourcePtr SoundManager::createSoundSource(const std::string& file)
{
    try {
        if (const auto it = m_buffers.find(file); it != m_buffers.end()) {
            SoundSourcePtr source(new SoundSource);
            source->setBuffer(it->second);
            return source;
        }
        StreamSoundSourcePtr source(new StreamSoundSource);
        m_streamFiles[source] = loadSoundFileAsync(file);
        return source;
    } catch (const std::exception& e) {
        g_logger.error(stdext::format("failed to load sound source: '%s'", std::string(e.what())));
        return nullptr;
    }
}

std::shared_future<SoundFilePtr> SoundManager::loadSoundFileAsync(const std::string& file)
{
    return g_asyncDispatcher
        .schedule([file]() -> SoundFilePtr {
            try {
                return SoundFile::loadSoundFile(file);
            } catch (const std::exception& e) {
                g_logger.error(e.what());
                return nullptr;
            }
        })
        .share();
}

SoundChannelPtr SoundManager::getChannel(int channel)
{
    SoundChannelPtr& entry = m_channels[channel];
    if (!entry)
        entry = SoundChannelPtr(new SoundChannel(channel));
    return entry;
}

void SoundManager::stopSources()
{
    for (const SoundSourcePtr& source : m_sources)
        source->stop();
}

void SoundManager::stopAll()
{
    stopSources();
    for (auto& [id, channel] : m_channels) {
        channel->clearQueue();
        channel->stopCurrent();
    }
}

void SoundManager::setAudioEnabled(bool enable)
{
    if (enable == m_audioEnabled)
        return;
    m_audioEnabled = enable;
    if (!enable)
        stopSources();
}

void SoundManager::poll()
{
    const int64_t now = g_clock.millis();
    if (now - m_lastPoll < kPollInterval)
        return;
    m_lastPoll = now;

    for (auto it = m_streamFiles.begin(); it != m_streamFiles.end();) {
        auto& [source, future] = *it;
        if (future.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            ++it;
            continue;
        }
        SoundFilePtr file;
        try {
            file = future.get();
        } catch (const std::exception&) {
            // The load never ran (the task thread stopped first): no file.
        }
        if (file)
            source->setSoundFile(file);
        else
            source->stop();
        it = m_streamFiles.erase(it);
    }

    for (const SoundSourcePtr& source : m_sources)
        source->update();
    std::erase_if(m_sources, [](const SoundSourcePtr& source) { return !source->isActive(); });

    // A channel's update may start a sound, which adds to m_sources: not while walking that.
    for (auto& [id, channel] : m_channels)
        channel->update();
}
