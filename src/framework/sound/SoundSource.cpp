#include "framework/sound/SoundSource.h"

#include "framework/sound/SoundBuffer.h"
#include "framework/sound/SoundManager.h"

#include <miniaudio.h>

#include <algorithm>

struct SoundSource::AudioBuffer {
    ma_audio_buffer buffer;
};

SoundSource::SoundSource() = default;

SoundSource::~SoundSource()
{
    // The sound goes before what it reads from; m_buffer is released after this body.
    SoundSource::releaseSound();
}

void SoundSource::releaseSound()
{
    uninitSound();
    if (m_audioBuffer) {
        ma_audio_buffer_uninit(&m_audioBuffer->buffer);
        delete m_audioBuffer;
        m_audioBuffer = nullptr;
    }
}

void SoundSource::uninitSound()
{
    if (!m_sound)
        return;
    ma_sound_uninit(m_sound);
    delete m_sound;
    m_sound = nullptr;
    g_sounds.unregisterSound(this);
}

bool SoundSource::buildSound(void* dataSource, uint32_t channels)
{
    ma_engine* engine = g_sounds.getEngine();
    if (!engine)
        return false;
    auto* sound = new ma_sound {};
    if (ma_sound_init_from_data_source(engine, dataSource, 0, nullptr, sound) != MA_SUCCESS) {
        delete sound;
        return false;
    }
    m_sound = sound;
    g_sounds.registerSound(this);
    applyProperties(channels);
    return true;
}

void SoundSource::applyProperties(uint32_t channels)
{
    ma_sound_set_volume(m_sound, m_gain);
    if (m_pitch > 0)
        ma_sound_set_pitch(m_sound, m_pitch);
    ma_sound_set_looping(m_sound, m_looping);
    ma_sound_set_positioning(m_sound, m_relative ? ma_positioning_relative : ma_positioning_absolute);
    ma_sound_set_min_distance(m_sound, m_referenceDistance);
    ma_sound_set_position(m_sound, static_cast<float>(m_position.x), static_cast<float>(m_position.y), 0);
    ma_sound_set_velocity(m_sound, static_cast<float>(m_velocity.x), static_cast<float>(m_velocity.y), 0);
    // Only a mono sound has a place in space; the channels of anything wider go out as they are.
    ma_sound_set_spatialization_enabled(m_sound, channels <= 1);
}

void SoundSource::setBuffer(const SoundBufferPtr& buffer)
{
    releaseSound();
    m_buffer = buffer;
    if (!g_sounds.getEngine() || !buffer || buffer->getChannelCount() <= 0)
        return;

    const auto channels = static_cast<uint32_t>(buffer->getChannelCount());
    // The engine reads the buffer's own bytes: nothing is copied, so m_buffer must outlive the sound.
    const ma_audio_buffer_config config = ma_audio_buffer_config_init(
        ma_format_s16, channels, static_cast<ma_uint64>(buffer->getFrameCount()), buffer->getData().data(), nullptr);
    auto* audioBuffer = new AudioBuffer {};
    if (ma_audio_buffer_init(&config, &audioBuffer->buffer) != MA_SUCCESS) {
        delete audioBuffer;
        return;
    }
    m_audioBuffer = audioBuffer;
    buildSound(&m_audioBuffer->buffer, channels);
}

void SoundSource::play()
{
    if (!m_sound)
        return;
    ma_sound_seek_to_pcm_frame(m_sound, 0);
    ma_sound_start(m_sound);
}

void SoundSource::stop()
{
    if (!m_sound)
        return;
    ma_sound_stop(m_sound);
    ma_sound_seek_to_pcm_frame(m_sound, 0);
}

bool SoundSource::isPlaying() { return m_sound && ma_sound_is_playing(m_sound); }

bool SoundSource::isActive() { return isPlaying(); }

void SoundSource::setLooping(bool looping)
{
    m_looping = looping;
    if (m_sound)
        ma_sound_set_looping(m_sound, looping);
}

void SoundSource::setRelative(bool relative)
{
    m_relative = relative;
    if (m_sound)
        ma_sound_set_positioning(m_sound, relative ? ma_positioning_relative : ma_positioning_absolute);
}

void SoundSource::setReferenceDistance(float distance)
{
    m_referenceDistance = distance;
    if (m_sound)
        ma_sound_set_min_distance(m_sound, distance);
}

void SoundSource::setGain(float gain)
{
    m_gain = gain;
    if (m_sound)
        ma_sound_set_volume(m_sound, gain);
}

void SoundSource::setPitch(float pitch)
{
    m_pitch = pitch;
    // The engine cannot play at no speed or backwards: such a pitch is kept but not handed on.
    if (m_sound && pitch > 0)
        ma_sound_set_pitch(m_sound, pitch);
}

void SoundSource::setPosition(const Point& position)
{
    m_position = position;
    if (m_sound)
        ma_sound_set_position(m_sound, static_cast<float>(position.x), static_cast<float>(position.y), 0);
}

void SoundSource::setVelocity(const Point& velocity)
{
    m_velocity = velocity;
    if (m_sound)
        ma_sound_set_velocity(m_sound, static_cast<float>(velocity.x), static_cast<float>(velocity.y), 0);
}

float SoundSource::fadeNow()
{
    // Whole milliseconds, as the fades have always counted them.
    return static_cast<float>(g_sounds.fadeClockMicros() / 1000) / 1000.0f;
}

void SoundSource::setFading(FadeState state, float fadeTime)
{
    const float now = fadeNow();
    if (m_fadeState == NoFading) {
        m_fadeStartTime = now;
        m_fadeState = state;
        m_fadeTime = fadeTime;
        m_fadeGain = m_gain;
        if (state == FadingOn)
            setGain(0);
        return;
    }

    // A fade replacing a running one goes on from the level the running one reached, towards or
    // from the same gain: no jump, and never past that gain. A fade that has run out but has
    // not been polled yet counts as complete.
    float done = m_fadeTime > 0 ? (now - m_fadeStartTime) / m_fadeTime : 1.0f;
    done = std::clamp(done, 0.0f, 1.0f);
    const float level = m_fadeState == FadingOn ? done : 1.0f - done;
    const float progress = state == FadingOn ? level : 1.0f - level;
    m_fadeStartTime = now - progress * fadeTime;
    m_fadeState = state;
    m_fadeTime = fadeTime;
}

void SoundSource::update()
{
    if (m_fadeState == NoFading)
        return;
    const float elapsed = fadeNow() - m_fadeStartTime;
    if (m_fadeState == FadingOn) {
        if (elapsed < m_fadeTime) {
            setGain(elapsed / m_fadeTime * m_fadeGain);
        } else {
            setGain(m_fadeGain);
            m_fadeState = NoFading;
        }
    } else if (m_fadeState == FadingOff) {
        if (elapsed < m_fadeTime) {
            setGain((m_fadeTime - elapsed) / m_fadeTime * m_fadeGain);
        } else {
            // The gain comes back for a later play; the silence was the stop.
            setGain(m_fadeGain);
            stop();
            m_fadeState = NoFading;
        }
    }
}
