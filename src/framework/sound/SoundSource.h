#pragma once

#include "framework/util/Point.h"
#include "framework/luaengine/LuaObject.h"
#include "framework/sound/SoundBuffer.h"
#include "framework/sound/declarations.h"

#include <cstdint>
#include <string>

// One sound played through g_sounds' engine. This kind plays a SoundBuffer that the engine reads
// in place; StreamSoundSource decodes its file while it plays. Every setter stores its value, so
// a source without an engine, or whose sound is built later, still hands the values over when
// the sound comes.
class SoundSource : public LuaObject {
public:
    enum FadeState : int32_t { NoFading = 0, FadingOn = 1, FadingOff = 2 };

    SoundSource();
    ~SoundSource() override;

    virtual void play();
    virtual void stop();
    virtual bool isPlaying();
    virtual bool isActive();
    virtual void setLooping(bool looping);
    virtual void setRelative(bool relative);
    virtual void setReferenceDistance(float distance);
    virtual void setGain(float gain);
    virtual void setPitch(float pitch);
    virtual void setPosition(const Point& position);
    virtual void setVelocity(const Point& velocity);
    virtual void setFading(FadeState state, float fadeTime);
    virtual void update();

    void setBuffer(const SoundBufferPtr& buffer);
    void setName(const std::string& name) { m_name = name; }

    const std::string& getName() const { return m_name; }
    SoundBufferPtr getBuffer() const { return m_buffer; }
    FadeState getFadeState() const { return m_fadeState; }
    float getGain() const { return m_gain; }
    float getPitch() const { return m_pitch; }
    bool isRelative() const { return m_relative; }
    bool isLooping() const { return m_looping; }
    float getReferenceDistance() const { return m_referenceDistance; }
    const Point& getPosition() const { return m_position; }
    const Point& getVelocity() const { return m_velocity; }
    // The engine's sound, none until it is built; for those who inspect what reached the engine.
    ma_sound* getSound() const { return m_sound; }

    // Lets go of everything the engine reads (the sound, then what it reads from) while the
    // engine still exists; g_sounds calls it for every source left when the engine shuts down.
    virtual void releaseSound();

protected:
    // Builds m_sound over the data source and hands it the stored properties; false (and no
    // sound) when the engine refuses.
    bool buildSound(void* dataSource, uint32_t channels);
    void uninitSound();
    // Seconds since program start on the fade clock.
    static float fadeNow();

    ma_sound* m_sound = nullptr;

private:
    struct AudioBuffer;

    void applyProperties(uint32_t channels);

    AudioBuffer* m_audioBuffer = nullptr;
    std::string m_name;
    SoundBufferPtr m_buffer;
    FadeState m_fadeState = NoFading;
    float m_fadeStartTime = 0;
    float m_fadeTime = 0;
    float m_fadeGain = 0;
    float m_gain = 1.0f;
    float m_pitch = 1.0f;
    bool m_relative = false;
    bool m_looping = false;
    float m_referenceDistance = 128.0f;
    Point m_position;
    Point m_velocity;
};
