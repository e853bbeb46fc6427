/*
 * Exercises a sound source that plays a decoded buffer: which stored values reach the miniaudio
 * sound, when the source counts as active, and how gain fades run. Most tests start an engine
 * without a device, hand the source a buffer, and then either pull output with mix(), which is
 * what moves playback on, or read values back from the ma_sound. The fade tests move a manual
 * clock instead and call update() after each step. Where a test needs a ma_sound, startEngine()
 * has to come before setBuffer(), because a source given its buffer without an engine has none.
 */
#include "framework/sound/SoundSource.h"

#include "framework/sound/SoundBuffer.h"
#include "framework/sound/SoundFile.h"
#include "framework/sound/SoundTestSupport.h"
#include "framework/sound/StreamSoundSource.h"

#include <gtest/gtest.h>

#include <miniaudio.h>

#include <functional>
#include <string>

using embr::test::SoundTest;

namespace {

class SoundSourceTest : public SoundTest {
protected:
    // A failed load or decode is recorded, but the buffer is returned all the same and the test
    // goes on. The && keeps fillBuffer() from being called with a null file. ASSERT_TRUE could not
    // be used here, as it returns without a value.
    SoundBufferPtr decoded(const std::string& name)
    {
        SoundBufferPtr buffer(new SoundBuffer);
        const SoundFilePtr file = SoundFile::loadSoundFile(sound(name));
        EXPECT_TRUE(file && buffer->fillBuffer(file)) << name;
        return buffer;
    }

    SoundSourcePtr wholeSource(const std::string& name)
    {
        SoundSourcePtr source(new SoundSource);
        source->setBuffer(decoded(name));
        return source;
    }
};

TEST_F(SoundSourceTest, AWholeBufferPlaysFromItsOwnBytesToTheEnd)
{
    startEngine();
    const SoundSourcePtr source = wholeSource("mono");
    ASSERT_NE(source->getSound(), nullptr);
    // The cast holds because a source with a whole buffer gives miniaudio an ma_audio_buffer.
    // Comparing addresses rather than samples is the point: an equal copy would fail, and reading
    // in place means the bytes must outlive the sound.
    const auto* audio = static_cast<const ma_audio_buffer*>(ma_sound_get_data_source(source->getSound()));
    EXPECT_EQ(audio->ref.pData, source->getBuffer()->getData().data()) << "the engine reads the buffer in place";

    EXPECT_FALSE(source->isActive());
    source->play();
    EXPECT_TRUE(source->isActive());
    // 0.1 s is 4800 frames at 48000 Hz, less than the quarter second of the clip, so the source
    // must still be playing after it.
    EXPECT_GT(mix(0.1), 0.2f);
    EXPECT_TRUE(source->isPlaying());
    // The quarter second ends; miniaudio stops the sound by itself.
    mix(0.3);
    EXPECT_FALSE(source->isPlaying());
    EXPECT_FALSE(source->isActive());
}

TEST_F(SoundSourceTest, StoredPropertiesReachTheEngineWhenTheSoundIsBuiltAndAfterwards)
{
    startEngine();
    // Creating the source and giving it its sound data are separate steps, so that the loop can
    // set every property in between, while there is no ma_sound yet.
    struct Kind {
        std::string name;
        std::function<SoundSourcePtr()> make;
        std::function<void(const SoundSourcePtr&)> build;
        // The expected spatialization: on for the one-channel fixtures, off for the stereo ones,
        // whether buffered or streamed.
        bool placedInSpace;
    };
    // The name is captured by value because the returned function runs long after this call's
    // argument is gone.
    auto whole
        = [this](const std::string& name) { return [this, name](const SoundSourcePtr& source) { source->setBuffer(decoded(name)); }; };
    auto streamed = [this](const std::string& name) {
        return [this, name](const SoundSourcePtr& source) {
            // This downcast is valid only because the table pairs the streamed builders with the
            // stream factory.
            static_cast<StreamSoundSource*>(source.get())->setSoundFile(SoundFile::loadSoundFile(sound(name)));
        };
    };
    auto plain = [] { return SoundSourcePtr(new SoundSource); };
    auto stream = [] { return SoundSourcePtr(new StreamSoundSource); };
    const Kind kinds[] = {
        { "mono buffer", plain, whole("mono"), true },
        { "stereo buffer", plain, whole("stereo"), false },
        { "mono stream", stream, streamed("voice"), true },
        { "stereo stream", stream, streamed("music"), false },
    };

    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const SoundSourcePtr source = kind.make();
        // None of these calls has an engine sound to act on, so the values read back below must
        // have been stored and applied when the sound was built.
        source->setGain(0.5f);
        source->setPitch(1.5f);
        source->setLooping(true);
        source->setRelative(true);
        source->setReferenceDistance(64.0f);
        source->setPosition(Point(3, -4));
        source->setVelocity(Point(1, 2));
        kind.build(source);

        // The same pointer serves both halves of the loop body: the later setters have to change
        // this ma_sound, not replace it with another.
        ma_sound* sound = source->getSound();
        ASSERT_NE(sound, nullptr);
        EXPECT_FLOAT_EQ(ma_sound_get_volume(sound), 0.5f);
        EXPECT_FLOAT_EQ(ma_sound_get_pitch(sound), 1.5f);
        EXPECT_TRUE(ma_sound_is_looping(sound));
        EXPECT_EQ(ma_sound_get_positioning(sound), ma_positioning_relative);
        EXPECT_FLOAT_EQ(ma_sound_get_min_distance(sound), 64.0f);
        EXPECT_FLOAT_EQ(ma_sound_get_position(sound).x, 3.0f);
        EXPECT_FLOAT_EQ(ma_sound_get_position(sound).y, -4.0f);
        EXPECT_FLOAT_EQ(ma_sound_get_velocity(sound).y, 2.0f);
        EXPECT_EQ(static_cast<bool>(ma_sound_is_spatialization_enabled(sound)), kind.placedInSpace);

        // Each value differs from the first round, so a setter that stored its value without
        // passing it on would leave the old one in the engine and fail.
        source->setGain(0.25f);
        source->setPitch(0.75f);
        source->setLooping(false);
        source->setRelative(false);
        source->setReferenceDistance(10.0f);
        source->setPosition(Point(-7, 8));
        source->setVelocity(Point(5, 6));
        EXPECT_FLOAT_EQ(ma_sound_get_volume(sound), 0.25f);
        EXPECT_FLOAT_EQ(ma_sound_get_pitch(sound), 0.75f);
        EXPECT_FALSE(ma_sound_is_looping(sound));
        EXPECT_EQ(ma_sound_get_positioning(sound), ma_positioning_absolute);
        EXPECT_FLOAT_EQ(ma_sound_get_min_distance(sound), 10.0f);
        EXPECT_FLOAT_EQ(ma_sound_get_position(sound).x, -7.0f);
        EXPECT_FLOAT_EQ(ma_sound_get_velocity(sound).x, 5.0f);
    }
}

TEST_F(SoundSourceTest, APitchOfZeroOrLessIsKeptButNeverReachesTheEngine)
{
    startEngine();
    const SoundSourcePtr source(new SoundSource);
    // Set before the sound exists, so this covers the build path: the engine sound stays at
    // miniaudio's default pitch of 1.
    source->setPitch(0);
    source->setBuffer(decoded("mono"));
    EXPECT_FLOAT_EQ(ma_sound_get_pitch(source->getSound()), 1.0f);
    // A valid pitch other than 1 comes first, so the loop can tell "the engine keeps the last
    // valid pitch" from "the engine falls back to its default".
    source->setPitch(2.0f);
    for (float pitch : { 0.0f, -1.0f }) {
        source->setPitch(pitch);
        // The getter reports what was asked, even when the engine still runs at another pitch.
        EXPECT_EQ(source->getPitch(), pitch);
        EXPECT_FLOAT_EQ(ma_sound_get_pitch(source->getSound()), 2.0f);
    }
}

TEST_F(SoundSourceTest, TheGainScalesWhatTheEngineMixes)
{
    startEngine();
    const SoundSourcePtr source = wholeSource("mono");
    // The test mixes 0.34 s in all, more than the quarter second of the clip; without looping the
    // last silence could come from the end of the sound instead of the gain.
    source->setLooping(true);
    source->play();
    const float full = mix(0.1);
    // Fatal, because the later limits are fractions of this peak and would mean little if it were
    // near zero.
    ASSERT_GT(full, 0.2f);
    source->setGain(0.25f);
    mix(0.02); // miniaudio smooths a change of volume over a few frames
    // The tolerance is 5 % of the full peak: for a peak of 0.4 the result may lie between 0.08 and
    // 0.12.
    EXPECT_NEAR(mix(0.1), full * 0.25f, full * 0.05f);
    source->setGain(0);
    mix(0.02);
    EXPECT_EQ(mix(0.1), 0.0f);
}

TEST_F(SoundSourceTest, WithoutAnEngineEverythingIsStoredAndNothingIsBuilt)
{
    const SoundSourcePtr source(new SoundSource);
    const SoundBufferPtr buffer = decoded("mono");
    source->setBuffer(buffer);
    source->setGain(0.3f);
    source->setLooping(true);
    // Unlike a stream, which remembers a play until its file arrives, a plain source without an
    // engine stays inactive after play().
    source->play();
    EXPECT_EQ(source->getSound(), nullptr);
    EXPECT_EQ(source->getBuffer(), buffer);
    EXPECT_EQ(source->getGain(), 0.3f);
    EXPECT_TRUE(source->isLooping());
    EXPECT_FALSE(source->isActive());
}

// Fades count whole milliseconds of the test's clock; the clock moves only through poll() and
// the source is updated by hand, as the manager's poll would.
class SoundFadeTest : public SoundSourceTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because it mounts the fixtures and installs the clock; the
        // engine must then run before the source gets its buffer. A gain of 0.8 rather than 1
        // shows whether a fade scales the target gain or just runs from 0 to 1.
        SoundSourceTest::SetUp();
        startEngine();
        m_source = wholeSource("mono");
        m_source->setGain(0.8f);
        m_source->play();
    }
    // The time is a step, not a moment: at(500) followed by at(1000) stands 1500 ms after the
    // start. The clock moves before update(), which computes the gain from the time reached.
    void at(int64_t millis)
    {
        m_clock.advance(millis);
        m_source->update();
    }

    SoundSourcePtr m_source;
};

TEST_F(SoundFadeTest, AFadeInRisesInStepsAndEndsAtTheTargetGain)
{
    m_source->setFading(SoundSource::FadingOn, 2.0f);
    // The gain drops to 0 inside setFading() itself, before any update, so nothing is heard at
    // full volume in between.
    EXPECT_EQ(m_source->getGain(), 0.0f);
    EXPECT_FLOAT_EQ(ma_sound_get_volume(m_source->getSound()), 0.0f);
    at(500);
    EXPECT_FLOAT_EQ(m_source->getGain(), 0.25f * 0.8f);
    at(1000);
    EXPECT_FLOAT_EQ(m_source->getGain(), 0.75f * 0.8f);
    // This makes 2100 ms of a 2000 ms fade: the gain stops at the target instead of going on to
    // 105 % of it.
    at(600);
    EXPECT_FLOAT_EQ(m_source->getGain(), 0.8f);
    EXPECT_EQ(m_source->getFadeState(), SoundSource::NoFading);
    EXPECT_TRUE(m_source->isActive());
}

TEST_F(SoundFadeTest, AFadeShorterThanThePollIntervalEndsAtTheFirstPoll)
{
    // The fade lasts 50 ms, so the first update at 100 ms is already past its end and must finish
    // it in one go.
    m_source->setFading(SoundSource::FadingOn, 0.05f);
    at(100);
    EXPECT_FLOAT_EQ(m_source->getGain(), 0.8f);
    EXPECT_EQ(m_source->getFadeState(), SoundSource::NoFading);
}

TEST_F(SoundFadeTest, AFadeOutThatRunsOutStopsTheSourceAndKeepsItsGainForLater)
{
    m_source->setFading(SoundSource::FadingOff, 1.0f);
    at(250);
    EXPECT_FLOAT_EQ(m_source->getGain(), 0.75f * 0.8f);
    // Exactly 1000 ms have passed, so reaching the length already counts as the end. The source
    // stops and its gain goes back to 0.8 instead of staying at 0, ready for another play.
    at(750);
    EXPECT_FALSE(m_source->isActive());
    EXPECT_FLOAT_EQ(m_source->getGain(), 0.8f);
    EXPECT_EQ(m_source->getFadeState(), SoundSource::NoFading);
}

TEST_F(SoundFadeTest, AFadeOutTakingOverARunningFadeInGoesOnFromTheGainReached)
{
    m_source->setFading(SoundSource::FadingOn, 1.0f);
    at(300);
    ASSERT_FLOAT_EQ(m_source->getGain(), 0.3f * 0.8f);

    m_source->setFading(SoundSource::FadingOff, 1.0f);
    // Counted as begun 0.7 s ago, falling from the target gain: the gain goes on from 30 %.
    at(0);
    EXPECT_FLOAT_EQ(m_source->getGain(), 0.3f * 0.8f);
    // 0.8 s of the fade-out now count as passed, which leaves 20 % of the target gain.
    at(100);
    EXPECT_NEAR(m_source->getGain(), 0.2f * 0.8f, 1e-5);
    EXPECT_TRUE(m_source->isActive());
    // 0.7 s taken over plus 0.1 s and 0.2 s make the full second, so the source stops here.
    at(200);
    EXPECT_FALSE(m_source->isActive()) << "the fade-out ends 0.3 s after the switch";
    EXPECT_FLOAT_EQ(m_source->getGain(), 0.8f);
}

TEST_F(SoundFadeTest, AFadeThatRanOutBeforeItsSwitchCountsAsCompleteAndNeverExceedsTheTarget)
{
    m_source->setFading(SoundSource::FadingOn, 1.0f);
    at(500);
    // The fade-in is over but no update has seen it yet.
    m_clock.advance(1500);
    m_source->setFading(SoundSource::FadingOff, 1.0f);
    at(0);
    // 2000 ms of a 1000 ms fade have passed. Taken as 200 % progress, they would put the start of
    // the fade-out above the target; capped at 100 %, the fade-out begins at the full 0.8.
    EXPECT_FLOAT_EQ(m_source->getGain(), 0.8f);
    // Nine steps bring the fade to 900 ms and 10 % of the gain. A tenth would end it, stop the
    // source and put the gain back to 0.8.
    for (int step = 0; step < 9; ++step) {
        at(100);
        EXPECT_LE(m_source->getGain(), 0.8f);
    }
    EXPECT_NEAR(m_source->getGain(), 0.1f * 0.8f, 1e-5);
}

TEST_F(SoundFadeTest, AFadeInTakingOverARunningFadeOutRisesFromTheGainReached)
{
    m_source->setFading(SoundSource::FadingOff, 1.0f);
    at(400);
    ASSERT_FLOAT_EQ(m_source->getGain(), 0.6f * 0.8f);
    // The new fade is twice as long, so the 60 % reached counts as 1.2 s of its 2 s. The next 400
    // ms give 1.6 / 2 = 80 %, and another 400 ms complete it.
    m_source->setFading(SoundSource::FadingOn, 2.0f);
    at(0);
    EXPECT_FLOAT_EQ(m_source->getGain(), 0.6f * 0.8f);
    at(400);
    EXPECT_FLOAT_EQ(m_source->getGain(), 0.8f * 0.8f);
    at(400);
    EXPECT_FLOAT_EQ(m_source->getGain(), 0.8f);
    EXPECT_TRUE(m_source->isActive());
}

} // namespace
