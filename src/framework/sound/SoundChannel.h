#pragma once

#include "framework/luaengine/LuaObject.h"
#include "framework/sound/SoundSource.h"
#include "framework/sound/declarations.h"

#include <cstdint>
#include <deque>
#include <string>

// A numbered channel of g_sounds: one sound at a time, a play list that loops in a shuffled
// order, a gain of its own over every sound it plays, and a switch.
class SoundChannel : public LuaObject {
public:
    struct QueueEntry {
        std::string file;
        float fadeTime = 0;
        float gain = 1.0f;
    };

    explicit SoundChannel(int id)
        : m_id(id)
    {
    }
    ~SoundChannel() override;

    SoundSourcePtr play(const std::string& file, float fadeTime = 0, float gain = 1.0f);
    void stop(float fadeTime = 0);
    void enqueue(const std::string& file, float fadeTime = 0, float gain = 1.0f);
    // Drops a sound that is over and starts the next one of the play list.
    void update();

    void setEnabled(bool enable);
    void enable() { setEnabled(true); }
    void disable() { setEnabled(false); }
    bool isEnabled() const { return m_enabled; }

    void setGain(float gain);
    float getGain() const { return m_gain; }
    int getId() const { return m_id; }

    const std::deque<QueueEntry>& getQueue() const { return m_queue; }
    SoundSourcePtr getCurrentSource() const { return m_currentSource; }
    void clearQueue() { m_queue.clear(); }
    // Stops and drops the current sound at once.
    void stopCurrent();

private:
    std::deque<QueueEntry> m_queue;
    SoundSourcePtr m_currentSource;
    bool m_enabled = true;
    int32_t m_id;
    float m_gain = 1.0f;
    float m_playGain = 1.0f;
};
