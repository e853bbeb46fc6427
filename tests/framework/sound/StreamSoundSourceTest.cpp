/*
 * Exercises a source that takes its samples from a sound file while playing, with miniaudio
 * reading them through a data source. play() and setSoundFile() may come in either order: a play
 * asked first is remembered until the file arrives, unless stop() cancels it. The tests pull
 * output with mix() and call update() where the source has to notice the end of its stream. The
 * durations and frame counts rely on the "music" fixture being two seconds of stereo at 44100 Hz.
 */
#include "framework/sound/StreamSoundSource.h"

#include "framework/sound/SoundFile.h"
#include "framework/sound/SoundTestSupport.h"

#include <gtest/gtest.h>

#include <miniaudio.h>

#include <vector>

using embr::test::SoundTest;

namespace {

class StreamSoundSourceTest : public SoundTest {
protected:
    SoundFilePtr file(const std::string& name) { return SoundFile::loadSoundFile(sound(name)); }

    // A stream on a started engine with its file attached and no play asked.
    StreamSoundSourcePtr attached(const std::string& name)
    {
        // The engine has to run before the file is attached; without one, the source would keep
        // the file but have no sound.
        startEngine();
        StreamSoundSourcePtr source(new StreamSoundSource);
        source->setSoundFile(file(name));
        return source;
    }

    // Needs a source whose sound has been built, as getSound() is null before that.
    static ma_data_source* dataSourceOf(const StreamSoundSourcePtr& source) { return ma_sound_get_data_source(source->getSound()); }
};

TEST_F(StreamSoundSourceTest, APlayAskedBeforeTheFileStartsWhenTheFileArrives)
{
    startEngine();
    const StreamSoundSourcePtr source(new StreamSoundSource);
    EXPECT_FALSE(source->isActive());
    source->play();
    // A waiting stream counts as active although it has no ma_sound yet, so being active does not
    // imply that getSound() can be used.
    EXPECT_TRUE(source->isActive());
    EXPECT_TRUE(source->isWaitingFile());
    EXPECT_EQ(source->getSound(), nullptr);

    source->setSoundFile(file("music"));
    EXPECT_FALSE(source->isWaitingFile());
    EXPECT_TRUE(source->isPlaying());
    EXPECT_GT(mix(0.1), 0.01f);
}

TEST_F(StreamSoundSourceTest, AFileWithoutAPlayIsReadyAndSilent)
{
    const StreamSoundSourcePtr source = attached("music");
    ASSERT_NE(source->getSound(), nullptr);
    EXPECT_FALSE(source->isActive());
    EXPECT_FALSE(source->isPlaying());
    EXPECT_EQ(mix(0.1), 0.0f);
    source->play();
    EXPECT_TRUE(source->isActive());
    EXPECT_GT(mix(0.1), 0.01f);
}

TEST_F(StreamSoundSourceTest, AStreamStoppedBeforeItsFileArrivesNeverStarts)
{
    startEngine();
    const StreamSoundSourcePtr source(new StreamSoundSource);
    source->play();
    // stop() withdraws the remembered play as well, so the file attached below leaves the source
    // ready but silent.
    source->stop();
    EXPECT_FALSE(source->isActive());
    EXPECT_FALSE(source->isWaitingFile());

    source->setSoundFile(file("music"));
    EXPECT_FALSE(source->isActive());
    EXPECT_FALSE(source->isPlaying());
    EXPECT_EQ(mix(0.1), 0.0f);
}

TEST_F(StreamSoundSourceTest, AStreamPlaysToItsEndAndThenEnds)
{
    const StreamSoundSourcePtr source = attached("music");
    source->play();
    mix(1.0);
    // One second of two has been mixed, so this update must leave the source active. The next mix
    // brings the total to 2.2 s, and the update after it finds the stream ended.
    source->update();
    EXPECT_TRUE(source->isActive());
    mix(1.2);
    source->update();
    EXPECT_FALSE(source->isActive());

    // At the end the data source hands out nothing more and says so.
    std::vector<int16_t> frames(2 * 64);
    // Starts at a value other than 0, so the check below shows that the read really wrote its
    // count.
    ma_uint64 read = 99;
    EXPECT_EQ(ma_data_source_read_pcm_frames(dataSourceOf(source), frames.data(), 64, &read), MA_AT_END);
    EXPECT_EQ(read, 0u);
}

TEST_F(StreamSoundSourceTest, ALoopingStreamStartsAgainFromTheFirstFrame)
{
    const StreamSoundSourcePtr source = attached("music");
    source->setLooping(true);
    source->play();
    mix(2.1);
    // Past the two seconds of the file: the stream went round through frame 0 and plays on.
    EXPECT_GT(mix(0.3), 0.01f);
    // The update must not take the jump back to frame 0 for the end of the stream.
    source->update();
    EXPECT_TRUE(source->isActive());
    EXPECT_FALSE(ma_sound_at_end(source->getSound()));
}

TEST_F(StreamSoundSourceTest, TheDataSourceSeeksOnlyToTheStartAndDescribesItsFormat)
{
    const StreamSoundSourcePtr source = attached("music");
    ma_data_source* data = dataSourceOf(source);

    std::vector<int16_t> first(2 * 256), again(2 * 256);
    ASSERT_EQ(ma_data_source_read_pcm_frames(data, first.data(), 256, nullptr), MA_SUCCESS);
    // Seeking is refused for any frame but 0 as far as tested here; going back to the start is
    // what looping needs.
    EXPECT_EQ(ma_data_source_seek_to_pcm_frame(data, 100), MA_NOT_IMPLEMENTED);
    EXPECT_EQ(ma_data_source_seek_to_pcm_frame(data, 0), MA_SUCCESS);
    ASSERT_EQ(ma_data_source_read_pcm_frames(data, again.data(), 256, nullptr), MA_SUCCESS);
    // Equal samples show that the seek really rewound the decoder; a seek that merely reported
    // success would give the frames after the first 256.
    EXPECT_EQ(again, first);

    ma_format format;
    ma_uint32 channels = 0, rate = 0;
    // Room for four channels, of which stereo fills the first two.
    ma_channel map[4] = {};
    ASSERT_EQ(ma_data_source_get_data_format(data, &format, &channels, &rate, map, 4), MA_SUCCESS);
    EXPECT_EQ(format, ma_format_s16);
    EXPECT_EQ(channels, 2u);
    EXPECT_EQ(rate, 44100u);
    EXPECT_EQ(map[0], MA_CHANNEL_FRONT_LEFT);
    EXPECT_EQ(map[1], MA_CHANNEL_FRONT_RIGHT);
}

TEST_F(StreamSoundSourceTest, StoppingAPlayingStreamEndsItAtOnce)
{
    const StreamSoundSourcePtr source = attached("music");
    source->play();
    mix(0.2);
    source->stop();
    // Checked without an update() in between: stop() takes effect by itself.
    EXPECT_FALSE(source->isActive());
    EXPECT_FALSE(source->isPlaying());
    EXPECT_EQ(mix(0.1), 0.0f);
}

TEST_F(StreamSoundSourceTest, WithoutAnEngineAPlayedStreamKeepsWaiting)
{
    const StreamSoundSourcePtr source(new StreamSoundSource);
    const SoundFilePtr music = file("music");
    source->play();
    source->setSoundFile(music);
    EXPECT_EQ(source->getSoundFile(), music);
    EXPECT_EQ(source->getSound(), nullptr);
    EXPECT_TRUE(source->isActive());
    // The file is already attached, yet the source still reports waiting, because without an
    // engine the play could not begin.
    EXPECT_TRUE(source->isWaitingFile());
}

} // namespace
