/*
 * Plays one sound at a time through g_sounds and feeds itself from a looping play list. A direct
 * play replaces the current sound, while update starts a queued entry only once that sound is no
 * longer active. Disabling stops the sound but keeps the list, so enabling can resume from it at
 * once.
 */
#include "framework/sound/SoundChannel.h"

#include "framework/sound/SoundManager.h"
#include "framework/sound/SoundSource.h"

#include <algorithm>
#include <random>

// The current sound is let go, not stopped: whoever else holds it decides.
SoundChannel::~SoundChannel() = default;

SoundSourcePtr SoundChannel::play(const std::string& file, float fadeTime, float gain)
{
    if (!g_sounds.getEngine() || !g_sounds.isAudioEnabled() || !m_enabled)
        return nullptr;
    stopCurrent();
    // Kept apart from the channel gain so setGain can recompute the product: 0.5 here under a
    // channel gain of 0.8 gives 0.4.
    m_playGain = gain;
    m_currentSource = g_sounds.play(file, fadeTime, gain * m_gain);
    return m_currentSource;
}

void SoundChannel::stop(float fadeTime)
{
    m_queue.clear();
    if (!m_currentSource)
        return;
    // A fading sound stays current until update finds it inactive.
    if (fadeTime > 0)
        m_currentSource->setFading(SoundSource::FadingOff, fadeTime);
    else
        stopCurrent();
}

void SoundChannel::stopCurrent()
{
    if (!m_currentSource)
        return;
    m_currentSource->stop();
    m_currentSource = nullptr;
}

void SoundChannel::enqueue(const std::string& file, float fadeTime, float gain)
{
    // A gain of 0 is taken for one left out.
    if (gain == 0)
        gain = 1.0f;
    m_queue.push_back({ g_sounds.resolveSoundFile(file), fadeTime, gain });
    std::random_device seed;
    std::mt19937 generator(seed());
    std::shuffle(m_queue.begin(), m_queue.end(), generator);
}

void SoundChannel::update()
{
    if (m_currentSource && !m_currentSource->isActive())
        m_currentSource = nullptr;

    // The conditions of play are tested here first, otherwise the list would rotate without a
    // sound.
    if (m_currentSource || m_queue.empty() || !g_sounds.getEngine() || !g_sounds.isAudioEnabled() || !m_enabled)
        return;
    // The play list is a loop: the entry that starts goes to its back.
    QueueEntry entry = m_queue.front();
    m_queue.pop_front();
    m_queue.push_back(entry);
    play(entry.file, entry.fadeTime, entry.gain);
}

void SoundChannel::setEnabled(bool enable)
{
    if (enable == m_enabled)
        return;
    m_enabled = enable;
    if (enable)
        update();
    else
        stopCurrent();
}

void SoundChannel::setGain(float gain)
{
    m_gain = gain;
    if (m_currentSource)
        m_currentSource->setGain(gain * m_playGain);
}
