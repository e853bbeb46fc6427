/*
 * Checks the numbered channels of g_sounds, each of which plays one sound at a time and keeps a
 * play list. Enqueuing only fills the list. A later poll starts the front entry and moves it to
 * the back, while play replaces the current sound directly. The tests drive time themselves: poll
 * moves the manager on and mix consumes audio, so both are needed for a sound to end and the next
 * to start.
 */
#include "framework/sound/SoundChannel.h"

#include "framework/sound/SoundManager.h"
#include "framework/sound/SoundTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using embr::test::SoundTest;

namespace {

// Starts the engine and preloads three short files, so that a channel playing one of them has its
// sound at once and no test has to wait for a load.
class SoundChannelTest : public SoundTest {
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        startEngine();
        for (const char* name : { "mono", "stereo", "tiny" }) {
            // The file has to be made before preload looks for it. The returned path is not needed
            // here.
            sound(name);
            g_sounds.preload(std::string("sounds/") + name);
        }
        m_channel = g_sounds.getChannel(7);
    }

    // The queue's file names, front first, copied so that a test can compare the order before and
    // after a poll.
    std::vector<std::string> queuedFiles() const
    {
        std::vector<std::string> files;
        for (const auto& entry : m_channel->getQueue())
            files.push_back(entry.file);
        return files;
    }

    // Gives "none" when no source is current, so a test can compare names without checking the
    // pointer first.
    std::string currentName() const { return m_channel->getCurrentSource() ? m_channel->getCurrentSource()->getName() : "none"; }

    SoundChannelPtr m_channel;
};

TEST_F(SoundChannelTest, AChannelIsMadeOnceWithItsFirstValues)
{
    // Asking for the same number again gives the same object, so a channel's gain, list and state
    // last between calls.
    EXPECT_EQ(g_sounds.getChannel(7), m_channel);
    const SoundChannelPtr other = g_sounds.getChannel(8);
    EXPECT_NE(other, m_channel);
    EXPECT_EQ(other->getId(), 8);
    EXPECT_TRUE(other->isEnabled());
    EXPECT_EQ(other->getGain(), 1.0f);
    EXPECT_TRUE(other->getQueue().empty());
    EXPECT_FALSE(other->getCurrentSource());
}

TEST_F(SoundChannelTest, ThePlayListLoopsInItsShuffledOrderForEver)
{
    m_channel->enqueue("sounds/mono");
    m_channel->enqueue("sounds/stereo");
    m_channel->enqueue("sounds/tiny");
    EXPECT_FALSE(m_channel->getCurrentSource()) << "enqueue starts nothing";

    std::vector<std::string> played;
    // Six rounds over three entries go through the list twice, which is what shows that the order
    // is kept when it starts over.
    for (int round = 0; round < 6; ++round) {
        // Taken before the poll, because the poll itself rotates the list.
        const std::vector<std::string> before = queuedFiles();
        poll();
        ASSERT_NE(currentName(), "none");
        // The entry that starts is the front one, and it goes to the back.
        EXPECT_EQ(currentName(), before.front());
        EXPECT_EQ(queuedFiles().back(), before.front());
        EXPECT_EQ(queuedFiles().size(), 3u);
        played.push_back(currentName());
        // Longer than the quarter second of the longest file, so the current sound has ended and
        // the next poll starts another entry.
        mix(0.3);
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(played[i], played[i + 3]);
    // Sorted because the shuffle leaves the order of the first pass unknown. All three names must
    // appear, each once.
    std::vector<std::string> once(played.begin(), played.begin() + 3);
    std::sort(once.begin(), once.end());
    EXPECT_EQ(once, (std::vector<std::string> { "/sounds/mono.ogg", "/sounds/stereo.ogg", "/sounds/tiny.ogg" }));
}

TEST_F(SoundChannelTest, EnqueueShufflesTheWholeListAndTakesGainZeroForOne)
{
    std::vector<std::string> names;
    for (int i = 0; i < 10; ++i) {
        names.push_back("/sounds/track" + std::to_string(i) + ".ogg");
        // These tracks do not exist. That does no harm, as enqueuing only records the resolved
        // name, such as "/sounds/track3.ogg", and this test never polls.
        m_channel->enqueue("sounds/track" + std::to_string(i), 0.5f, i == 0 ? 0.0f : 0.3f);
    }
    std::vector<std::string> files = queuedFiles();
    EXPECT_NE(files, names) << "ten entries left in their order (one chance in 3628800)";
    std::sort(files.begin(), files.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(files, names);
    for (const auto& entry : m_channel->getQueue()) {
        EXPECT_EQ(entry.fadeTime, 0.5f);
        EXPECT_EQ(entry.gain, entry.file == "/sounds/track0.ogg" ? 1.0f : 0.3f) << entry.file;
    }
}

TEST_F(SoundChannelTest, TheChannelGainScalesEverySoundItPlays)
{
    m_channel->setGain(0.5f);
    const SoundSourcePtr source = m_channel->play("sounds/mono", 0, 0.8f);
    ASSERT_TRUE(source);
    // 0.8 * 0.5 = 0.4. After the next setGain it is 0.8 * 0.25 = 0.2, not 0.4 * 0.25 = 0.1: the
    // sound's own gain is kept and scaled afresh.
    EXPECT_FLOAT_EQ(source->getGain(), 0.4f);
    m_channel->setGain(0.25f);
    EXPECT_FLOAT_EQ(source->getGain(), 0.2f);
    EXPECT_EQ(m_channel->getGain(), 0.25f);
}

TEST_F(SoundChannelTest, PlayingAnotherSoundStopsTheCurrentOne)
{
    const SoundSourcePtr first = m_channel->play("sounds/mono");
    const SoundSourcePtr second = m_channel->play("sounds/stereo");
    EXPECT_FALSE(first->isPlaying());
    EXPECT_TRUE(second->isPlaying());
    EXPECT_EQ(m_channel->getCurrentSource(), second);
}

TEST_F(SoundChannelTest, AStreamReplacedBeforeItsFileArrivedNeverPlays)
{
    sound("music");
    sound("voice");
    const SoundSourcePtr first = m_channel->play("sounds/music");
    const SoundSourcePtr second = m_channel->play("sounds/voice");
    // Both loads finish here, including that of the stream already replaced. Its late file must
    // not start it.
    ASSERT_TRUE(pollUntilLoaded());
    EXPECT_FALSE(first->isActive());
    EXPECT_FALSE(first->isPlaying());
    EXPECT_TRUE(second->isPlaying());
    EXPECT_EQ(m_channel->getCurrentSource(), second);
}

TEST_F(SoundChannelTest, AStopWithAFadeEmptiesTheListAndLetsTheSoundFadeOut)
{
    m_channel->enqueue("sounds/mono");
    m_channel->enqueue("sounds/stereo");
    poll();
    const SoundSourcePtr current = m_channel->getCurrentSource();
    ASSERT_TRUE(current);
    // The sound lasts a quarter second and the fade two. Looping rules out that it ends by itself,
    // so only the fade can end it.
    current->setLooping(true);

    m_channel->stop(2.0f);
    EXPECT_TRUE(m_channel->getQueue().empty());
    EXPECT_EQ(current->getFadeState(), SoundSource::FadingOff);
    for (int i = 0; i < 19; ++i) {
        poll();
        ASSERT_EQ(m_channel->getCurrentSource(), current) << "kept while it fades, poll " << i;
    }
    // Each poll is a tenth of a second, so 19 of them are 1.9 s of the 2 s fade: 1 - 1.9 / 2 =
    // 0.05.
    EXPECT_NEAR(current->getGain(), 0.05f, 1e-4);
    // Two seconds on (give or take the float seconds of the fade clock) the fade is over.
    poll();
    poll();
    EXPECT_FALSE(current->isPlaying());
    EXPECT_FALSE(m_channel->getCurrentSource());
}

TEST_F(SoundChannelTest, AStopWithoutAFadeEndsTheSoundAtOnce)
{
    const SoundSourcePtr current = m_channel->play("sounds/mono");
    m_channel->enqueue("sounds/stereo");
    m_channel->stop(0);
    EXPECT_FALSE(current->isPlaying());
    // Without a fade the channel lets go of its source inside stop. No poll is needed, unlike
    // after a fade.
    EXPECT_FALSE(m_channel->getCurrentSource());
    EXPECT_TRUE(m_channel->getQueue().empty());
}

TEST_F(SoundChannelTest, ADisabledChannelStopsAndRefusesUntilEnabledAgain)
{
    m_channel->enqueue("sounds/mono");
    poll();
    const SoundSourcePtr current = m_channel->getCurrentSource();
    ASSERT_TRUE(current);

    m_channel->disable();
    EXPECT_FALSE(m_channel->isEnabled());
    EXPECT_FALSE(current->isPlaying());
    EXPECT_FALSE(m_channel->getCurrentSource());
    EXPECT_FALSE(m_channel->play("sounds/stereo"));
    poll();
    EXPECT_FALSE(m_channel->getCurrentSource());
    // Disabling keeps the list, where stop empties it. That is why enabling has something to start
    // again.
    EXPECT_EQ(m_channel->getQueue().size(), 1u);

    m_channel->enable();
    EXPECT_EQ(currentName(), "/sounds/mono.ogg") << "enabling starts the list at once";
}

TEST_F(SoundChannelTest, DisabledAudioKeepsTheListsAndTheNextPollAfterEnablingGoesOn)
{
    m_channel->enqueue("sounds/mono");
    poll();
    const SoundSourcePtr current = m_channel->getCurrentSource();
    ASSERT_TRUE(current);

    // This switches off the whole manager, not the channel: the channel stays enabled, and its
    // list waits until audio is back.
    g_sounds.disableAudio();
    EXPECT_FALSE(current->isPlaying());
    poll();
    EXPECT_FALSE(m_channel->getCurrentSource());
    EXPECT_EQ(m_channel->getQueue().size(), 1u);
    EXPECT_FALSE(m_channel->play("sounds/mono"));

    g_sounds.enableAudio();
    EXPECT_FALSE(m_channel->getCurrentSource()) << "enabling audio starts nothing by itself";
    poll();
    EXPECT_EQ(currentName(), "/sounds/mono.ogg");
}

} // namespace
