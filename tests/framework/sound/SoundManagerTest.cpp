/*
 * Checks the g_sounds manager from start to terminate: how files are preloaded or streamed, how
 * sources are polled, faded and dropped, and how the engine comes and goes. A preloaded file plays
 * from its buffer at once. Another file gives a source that waits while the task thread loads it,
 * and a later poll starts it or drops it. Most of the tests use startEngine and pull the audio
 * with mix, so time passes only when they say so, while those calling init use the machine's
 * device and wait in real time.
 */
#include "framework/sound/SoundManager.h"

#include "framework/stdext/exception.h"
#include "framework/core/AsyncDispatcher.h"
#include "framework/core/EventDispatcher.h"
#include "framework/sound/SoundTestSupport.h"

#include <gtest/gtest.h>

#include <miniaudio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <string>

using embr::test::OggFixtures;
using embr::test::SoundTest;
using embr::test::waitUntil;

namespace {

using SoundManagerTest = SoundTest;

// A source that streams has the type StreamSoundSource. One that plays a preloaded buffer does
// not, and neither does a null pointer, for which the cast gives null.
bool isStream(const SoundSourcePtr& source) { return dynamic_cast<StreamSoundSource*>(source.get()) != nullptr; }

// Whether the manager itself still lists the source. The test's own pointer keeps the object alive
// after it is dropped, so the pointer alone would not show it.
bool isKept(const SoundSourcePtr& source)
{
    const auto& sources = g_sounds.getSources();
    return std::find(sources.begin(), sources.end(), source) != sources.end();
}

// Turns the exception of a preload into text. "no error" means only that nothing was thrown: the
// file may still have been refused with a log message.
std::string preloadError(const std::string& file)
{
    try {
        g_sounds.preload(file);
    } catch (const stdext::exception& e) {
        return e.what();
    }
    return "no error";
}

TEST_F(SoundManagerTest, APreloadedFilePlaysWholeAtOnce)
{
    startEngine();
    sound("mono");
    g_sounds.preload("sounds/mono");
    const SoundSourcePtr source = g_sounds.play("sounds/mono", 0, 0.7f);
    ASSERT_TRUE(source);
    EXPECT_FALSE(isStream(source));
    // Buffers are found by the resolved name, with the leading slash and the ".ogg" that the
    // caller left out.
    EXPECT_EQ(source->getBuffer(), g_sounds.getBuffer("/sounds/mono.ogg"));
    EXPECT_EQ(source->getName(), "/sounds/mono.ogg");
    EXPECT_TRUE(source->isRelative());
    // Read from miniaudio's own sound object, to show that the gain reached the mixer and not just
    // the source.
    EXPECT_FLOAT_EQ(ma_sound_get_volume(source->getSound()), 0.7f);
    EXPECT_TRUE(source->isPlaying());
    EXPECT_TRUE(isKept(source));

    // Plays past the file's quarter second. The source stays listed until a poll notices the end.
    mix(0.4);
    poll();
    EXPECT_FALSE(isKept(source)) << "dropped at the first poll after its end";
}

TEST_F(SoundManagerTest, AnyOtherFileStreamsFromTheFirstPollAfterItsLoad)
{
    startEngine();
    sound("music");
    const SoundSourcePtr source = g_sounds.play("sounds/music.ogg");
    ASSERT_TRUE(source);
    ASSERT_TRUE(isStream(source));
    EXPECT_TRUE(static_cast<StreamSoundSource*>(source.get())->isWaitingFile());
    EXPECT_TRUE(source->isActive());
    // The load is counted from the call to play, before any poll.
    EXPECT_EQ(g_sounds.getPendingLoadCount(), 1u);

    ASSERT_TRUE(pollUntilLoaded());
    EXPECT_TRUE(source->isPlaying());
    EXPECT_GT(mix(0.5), 0.01f);
    poll();
    EXPECT_TRUE(isKept(source));
    // Together with the 0.5 s above this makes 2.2 s, past the end of the two-second file.
    mix(1.7);
    poll();
    EXPECT_FALSE(isKept(source)) << "a stream that ended is dropped in the same poll";
}

TEST_F(SoundManagerTest, PollingWorksAtMostEveryHundredMilliseconds)
{
    startEngine();
    sound("mono");
    g_sounds.preload("sounds/mono");
    const SoundSourcePtr source = g_sounds.play("sounds/mono", 1.0f, 1.0f);
    // A one-second fade makes elapsed time readable as gain: 100 ms give 0.1. The next 99 ms are
    // too few to do any work, and 1 ms more completes the step to 0.2.
    poll(100);
    EXPECT_FLOAT_EQ(source->getGain(), 0.1f);
    poll(99);
    EXPECT_FLOAT_EQ(source->getGain(), 0.1f);
    poll(1);
    EXPECT_FLOAT_EQ(source->getGain(), 0.2f);
}

TEST_F(SoundManagerTest, AFadeTimeFadesTheSoundInToItsGain)
{
    startEngine();
    sound("mono");
    g_sounds.preload("sounds/mono");
    const SoundSourcePtr source = g_sounds.play("sounds/mono", 1.0f, 0.8f);
    EXPECT_EQ(source->getFadeState(), SoundSource::FadingOn);
    EXPECT_EQ(source->getGain(), 0.0f);
    for (int i = 0; i < 5; ++i)
        poll();
    // Five polls of 100 ms are half of the one-second fade, so the gain is half of 0.8. Five more
    // reach it and end the fade.
    EXPECT_FLOAT_EQ(source->getGain(), 0.4f);
    for (int i = 0; i < 5; ++i)
        poll();
    EXPECT_FLOAT_EQ(source->getGain(), 0.8f);
    EXPECT_EQ(source->getFadeState(), SoundSource::NoFading);
}

TEST_F(SoundManagerTest, AGainOfZeroPlaysSilently)
{
    startEngine();
    sound("mono");
    g_sounds.preload("sounds/mono");
    // Here zero is a real gain, unlike in a channel's enqueue, where it stands for one.
    const SoundSourcePtr source = g_sounds.play("sounds/mono", 0, 0);
    ASSERT_TRUE(source);
    EXPECT_TRUE(source->isPlaying());
    EXPECT_EQ(mix(0.1), 0.0f);
}

TEST_F(SoundManagerTest, OnlyFilesThatDecodeToAtMostTheLimitArePreloaded)
{
    struct Case {
        std::string fixture;
        bool kept;
    };
    // "limit" is 50000 mono samples of two bytes, exactly 100000, and is kept. "over" has one
    // sample more, 100002 bytes, and is not. A refused file is no error: it just has no buffer and
    // would be streamed.
    const Case cases[] = { { "mono", true }, { "limit", true }, { "over", false }, { "music", false } };
    for (const Case& c : cases) {
        sound(c.fixture);
        g_sounds.preload("sounds/" + c.fixture);
        EXPECT_EQ(static_cast<bool>(g_sounds.getBuffer("/sounds/" + c.fixture + ".ogg")), c.kept) << c.fixture;
    }
    const SoundBufferPtr first = g_sounds.getBuffer("/sounds/mono.ogg");
    // Spelled in full this time, and still the same buffer object as for the short name.
    g_sounds.preload("/sounds/mono.ogg");
    EXPECT_EQ(g_sounds.getBuffer("/sounds/mono.ogg"), first) << "a preloaded file is not decoded again";
    // Ties the fixture's size to the manager's limit. If the limit changes, "limit" and "over"
    // have to be made anew around it.
    EXPECT_EQ(OggFixtures::kLimitBytes, SoundManager::kMaxPreloadSize);
}

TEST_F(SoundManagerTest, PreloadingAFileThatIsMissingOrNotOggThrowsToTheCaller)
{
    sound("notogg");
    sound("damaged");
    EXPECT_EQ(preloadError("sounds/missing"), "unable to open /sounds/missing.ogg");
    EXPECT_EQ(preloadError("sounds/notogg"), "unknown sound file format /sounds/notogg.ogg");
    // Its first four bytes are those of an Ogg file, so the format is recognized and only the
    // decoder refuses it. That ends in a log message and no buffer, not in an exception.
    EXPECT_EQ(preloadError("sounds/damaged"), "no error");
    EXPECT_FALSE(g_sounds.getBuffer("/sounds/damaged.ogg"));
    EXPECT_TRUE(m_log.contains("ERROR: ogg file not supported: /sounds/damaged.ogg"));
}

TEST_F(SoundManagerTest, AStreamWhoseFileCannotLoadIsStoppedAndDropped)
{
    startEngine();
    sound("damaged");
    // A streamed play returns a source even for a missing file, because the file is opened later.
    // The failure therefore shows in the log and in the source's state, not as an exception to the
    // caller.
    const SoundSourcePtr missing = g_sounds.play("sounds/missing");
    const SoundSourcePtr damaged = g_sounds.play("sounds/damaged");
    ASSERT_TRUE(missing);
    ASSERT_TRUE(damaged);
    ASSERT_TRUE(pollUntilLoaded());
    for (const SoundSourcePtr& source : { missing, damaged }) {
        EXPECT_FALSE(source->isActive());
        EXPECT_FALSE(isKept(source));
    }
    EXPECT_TRUE(m_log.contains("ERROR: unable to open /sounds/missing.ogg")) << m_log.text();
    EXPECT_TRUE(m_log.contains("ERROR: ogg file not supported: /sounds/damaged.ogg")) << m_log.text();
}

TEST_F(SoundManagerTest, TheAudioSwitchStopsSoundsAndRefusesNewOnes)
{
    startEngine();
    sound("mono");
    g_sounds.preload("sounds/mono");
    const SoundSourcePtr first = g_sounds.play("sounds/mono");
    EXPECT_TRUE(g_sounds.isAudioEnabled());

    g_sounds.setAudioEnabled(false);
    EXPECT_FALSE(g_sounds.isAudioEnabled());
    EXPECT_FALSE(first->isPlaying());
    EXPECT_FALSE(g_sounds.play("sounds/mono"));
    EXPECT_EQ(m_log.text(), "") << "a refused play says nothing";

    // Unchanged: nothing is stopped again.
    first->play();
    // The sound was started again directly on its source, past the manager's refusal, to serve as
    // a marker. If switching off twice did its work twice, the marker would stop.
    g_sounds.setAudioEnabled(false);
    EXPECT_TRUE(first->isPlaying());
    g_sounds.disableAudio();
    EXPECT_TRUE(first->isPlaying());

    g_sounds.enableAudio();
    EXPECT_TRUE(g_sounds.isAudioEnabled());
    // After enabling, this is a real change from on to off, so now the marker does stop.
    g_sounds.disableAudio();
    EXPECT_FALSE(first->isPlaying());
    g_sounds.setAudioEnabled(true);
    EXPECT_TRUE(g_sounds.play("sounds/mono"));
}

TEST_F(SoundManagerTest, WithoutAnEngineTheProgramRunsSilent)
{
    // Asking for an engine with a zero here makes its creation fail, which gives the state of a
    // program with no engine on any machine.
    g_sounds.initWithoutDevice(0, kEngineRate);
    EXPECT_TRUE(m_log.contains("ERROR: unable to initialize audio engine")) << m_log.text();
    EXPECT_EQ(g_sounds.getEngine(), nullptr);
    EXPECT_FALSE(g_sounds.isAudioEnabled());
    // Without an engine the switch cannot be turned on, so a caller cannot bring the manager into
    // a state where play would need one.
    g_sounds.enableAudio();
    EXPECT_FALSE(g_sounds.isAudioEnabled());

    sound("mono");
    g_sounds.preload("sounds/mono");
    EXPECT_FALSE(g_sounds.play("sounds/mono"));
    EXPECT_FALSE(g_sounds.play("sounds/music"));
    // The refused play of a file that is not preloaded has not queued a load either.
    EXPECT_EQ(g_sounds.getPendingLoadCount(), 0u);
    EXPECT_FALSE(g_sounds.getChannel(1)->play("sounds/mono"));
    g_sounds.getChannel(1)->enqueue("sounds/mono");
    poll();
    EXPECT_FALSE(g_sounds.getChannel(1)->getCurrentSource());
}

TEST_F(SoundManagerTest, TheDefaultDevicePlaysASoundToItsEnd)
{
    // Whatever the machine has: a sound card, or miniaudio's null device, which consumes the
    // mix in real time.
    g_sounds.init();
    ASSERT_NE(g_sounds.getEngine(), nullptr);
    sound("tiny");
    g_sounds.preload("sounds/tiny");
    const SoundSourcePtr source = g_sounds.play("sounds/tiny");
    ASSERT_TRUE(source);
    // The device consumes the audio on its own, so the test polls repeatedly until the source is
    // dropped instead of calling mix.
    EXPECT_TRUE(waitUntil([&] {
        poll();
        return !isKept(source);
    }));
}

// The device probed on the task thread while the main thread does other work: init takes that
// engine; a probe the task thread dropped leaves init to probe itself; one that init never took
// is released by terminate (the leak checker sees it otherwise).
TEST_F(SoundManagerTest, InitTakesTheEngineProbedOnTheTaskThread)
{
    g_sounds.probeDevice();
    g_sounds.init();
    ASSERT_NE(g_sounds.getEngine(), nullptr);
    EXPECT_TRUE(g_sounds.isAudioEnabled());
    sound("tiny");
    // Not preloaded, so even these 32 samples are streamed. This also shows that the task thread
    // goes on serving loads after the probe.
    const SoundSourcePtr source = g_sounds.play("sounds/tiny");
    ASSERT_TRUE(source);
    EXPECT_TRUE(waitUntil([&] {
        poll();
        return !isKept(source);
    }));
}

TEST_F(SoundManagerTest, AProbeTheTaskThreadDroppedLeavesInitToProbe)
{
    // Has to come before probeDevice, so that the probe is handed to a thread that no longer runs
    // it. Init must then neither wait for it for ever nor end up without an engine.
    g_asyncDispatcher.terminate();
    g_sounds.probeDevice();
    g_sounds.init();
    EXPECT_NE(g_sounds.getEngine(), nullptr);
}

TEST_F(SoundManagerTest, AProbeInitNeverTookEndsWithTerminate)
{
    g_sounds.probeDevice();
    g_sounds.terminate();
    EXPECT_EQ(g_sounds.getEngine(), nullptr);
    // A later start probes afresh.
    g_sounds.init();
    EXPECT_NE(g_sounds.getEngine(), nullptr);
}

TEST_F(SoundManagerTest, TerminateWaitsForThePendingLoads)
{
    startEngine();
    // The task thread is held up, so the load cannot be done before terminate starts waiting.
    std::promise<void> gate;
    // Shared so that the task can hold its own copy of the future by value.
    std::shared_future<void> open = gate.get_future().share();
    std::atomic<bool> held { false };
    g_asyncDispatcher.dispatch([open, &held] {
        held = true;
        open.wait();
    });
    // Waits until the task thread really is inside the blocking task. Only then is the load queued
    // below certain to stay behind it.
    ASSERT_TRUE(waitUntil([&] { return held.load(); }));
    ASSERT_TRUE(g_sounds.play("sounds/missing"));

    // Nothing else touches g_sounds while terminate runs on the helper.
    auto terminated = std::async(std::launch::async, [] { g_sounds.terminate(); });
    // A timeout is the wanted result: terminate is still waiting for the load that the gate holds
    // back.
    EXPECT_EQ(terminated.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout)
        << "terminate returned while a load was still queued";
    // Has to happen before the test ends. The future from std::async waits in its destructor, and
    // terminate cannot finish while the gate is shut.
    gate.set_value();
    ASSERT_EQ(terminated.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(g_sounds.getPendingLoadCount(), 0u);
    g_dispatcher.poll();
    EXPECT_TRUE(m_log.contains("ERROR: unable to open /sounds/missing.ogg")) << m_log.text();
}

TEST_F(SoundManagerTest, ALoadThatTheStoppedTaskThreadDroppedCountsAsNoFile)
{
    startEngine();
    // Stopped before play, so the load is handed over but never run. A single poll must settle it
    // as a load without a file, or the source would wait for ever and the pending count would
    // never return to zero.
    g_asyncDispatcher.terminate();
    sound("music");
    const SoundSourcePtr source = g_sounds.play("sounds/music");
    ASSERT_TRUE(source);
    poll();
    EXPECT_EQ(g_sounds.getPendingLoadCount(), 0u);
    EXPECT_FALSE(source->isActive());
    EXPECT_FALSE(isKept(source));
}

TEST_F(SoundManagerTest, TerminateTakesTheSoundOfSourcesHeldElsewhere)
{
    startEngine();
    sound("mono");
    sound("music");
    g_sounds.preload("sounds/mono");
    const SoundSourcePtr whole = g_sounds.play("sounds/mono");
    const SoundSourcePtr stream = g_sounds.play("sounds/music");
    // Both kinds of source need a live miniaudio sound first, and the stream gets its own only
    // once its file has arrived.
    ASSERT_TRUE(pollUntilLoaded());
    ASSERT_NE(whole->getSound(), nullptr);
    ASSERT_NE(stream->getSound(), nullptr);

    // The sounds belong to the engine that goes away here, so they must be taken from sources that
    // the test still holds.
    g_sounds.terminate();
    EXPECT_EQ(g_sounds.getEngine(), nullptr);
    EXPECT_EQ(whole->getSound(), nullptr);
    EXPECT_EQ(stream->getSound(), nullptr);
    EXPECT_FALSE(whole->isActive());
    // A source that outlives the engine must accept these calls quietly, without touching or
    // making a sound.
    whole->play();
    whole->setGain(0.5f);
    EXPECT_EQ(whole->getSound(), nullptr);
}

TEST_F(SoundManagerTest, StopAllStopsEverySoundAndEmptiesEveryChannel)
{
    startEngine();
    sound("mono");
    sound("stereo");
    g_sounds.preload("sounds/mono");
    g_sounds.preload("sounds/stereo");
    // A sound played outside any channel, to set beside the one the channel starts at the poll.
    // stopAll has to reach both.
    const SoundSourcePtr loose = g_sounds.play("sounds/mono");
    const SoundChannelPtr channel = g_sounds.getChannel(3);
    channel->enqueue("sounds/mono");
    channel->enqueue("sounds/stereo");
    poll();
    const SoundSourcePtr current = channel->getCurrentSource();
    ASSERT_TRUE(current);

    g_sounds.stopAll();
    EXPECT_FALSE(loose->isPlaying());
    EXPECT_FALSE(current->isPlaying());
    EXPECT_FALSE(channel->getCurrentSource());
    // If the list were kept, the next poll would start its front entry and undo the stop.
    EXPECT_TRUE(channel->getQueue().empty());
}

} // namespace
