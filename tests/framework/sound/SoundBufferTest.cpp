/*
 * Checks how a decoded sound file becomes the frames of a SoundBuffer. Real Ogg fixtures go
 * through SoundFile::loadSoundFile and then fillBuffer, which either takes format, size and data
 * from the file or returns false. A scripted SoundFile stands in where a test needs a size, sample
 * width or read result of its own choosing. Failures are told apart by the captured log, which
 * therefore has to be empty before each scripted case.
 */
#include "framework/sound/SoundBuffer.h"

#include "framework/core/FileStream.h"
#include "framework/sound/SoundFile.h"
#include "framework/sound/SoundTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using embr::test::OggFixtures;
using embr::test::SoundTest;

namespace {

using SoundBufferTest = SoundTest;

// A file kind whose decoder is told what to report, for the outcomes no real Ogg file gives.
class ScriptedSoundFile : public SoundFile {
public:
    // The base class gets a stream over an empty string, since nothing here reads it. Only the
    // stream's name matters: it is the one the error messages quote.
    ScriptedSoundFile(int size, int bitsPerSample, int decoded)
        : SoundFile(FileStreamPtr(new FileStream("/sounds/scripted.ogg", std::string())))
        , m_decoded(decoded)
    {
        // Always stereo, so a 16-bit frame takes 2 * 2 = 4 bytes.
        m_channelCount = 2;
        m_sampleRate = 8000;
        m_bitsPerSample = bitsPerSample;
        m_size = size;
    }
    // Gives the same answer on every call and leaves the caller's memory untouched, so tests can
    // rely on sizes and counts but not on sample values.
    int read(void*, int) override { return m_decoded; }

private:
    int m_decoded;
};

TEST_F(SoundBufferTest, AWholeFileIsDecodedIntoFrames)
{
    const SoundFilePtr file = SoundFile::loadSoundFile(sound("stereo"));
    ASSERT_TRUE(file);
    SoundBufferPtr buffer(new SoundBuffer);
    ASSERT_TRUE(buffer->fillBuffer(file));
    EXPECT_EQ(buffer->getChannelCount(), 2);
    EXPECT_EQ(buffer->getSampleRate(), 22050);
    // 5512 frames of 4 bytes each make 22048 bytes of data: frames count both channels together.
    EXPECT_EQ(buffer->getFrameCount(), OggFixtures::kShortSamples);
    EXPECT_EQ(static_cast<int>(buffer->getData().size()), file->getSize());
}

TEST_F(SoundBufferTest, AStreamWithoutSamplesHasAnInvalidSize)
{
    const SoundFilePtr file = SoundFile::loadSoundFile(sound("empty"));
    // Loading succeeds even without samples. It is fillBuffer that refuses the file.
    ASSERT_TRUE(file);
    SoundBufferPtr buffer(new SoundBuffer);
    EXPECT_FALSE(buffer->fillBuffer(file));
    EXPECT_TRUE(m_log.contains("ERROR: invalid sound size for '/sounds/empty.ogg'")) << m_log.text();
}

TEST_F(SoundBufferTest, FillingFailsOnEveryUnusableDecode)
{
    struct Case {
        int size, bits, decoded;
        std::string message; // empty: fails without a word
    };
    // Each row spoils one thing. The first has a usable read but a negative size, the next two a
    // good size but a read of nothing or an error, and the last a full read of 4-bit samples.
    const Case cases[] = {
        { -8, 16, 8, "ERROR: invalid sound size for '/sounds/scripted.ogg'" },
        { 64, 16, 0, "ERROR: unable to fill audio buffer data for '/sounds/scripted.ogg'" },
        { 64, 16, -1, "ERROR: unable to fill audio buffer data for '/sounds/scripted.ogg'" },
        { 64, 4, 64, "" },
    };
    for (const Case& c : cases) {
        // The log is shared by the rows, so a message left from an earlier one would satisfy or
        // spoil the next check.
        m_log.clear();
        SoundBufferPtr buffer(new SoundBuffer);
        EXPECT_FALSE(buffer->fillBuffer(SoundFilePtr(new ScriptedSoundFile(c.size, c.bits, c.decoded))));
        if (c.message.empty())
            EXPECT_EQ(m_log.text(), "") << c.size << " " << c.bits;
        else
            EXPECT_TRUE(m_log.contains(c.message)) << m_log.text();
    }
}

TEST_F(SoundBufferTest, AShortDecodeKeepsTheFullSizeAndCountsOnlyTheFramesDecoded)
{
    SoundBufferPtr buffer(new SoundBuffer);
    ASSERT_TRUE(buffer->fillBuffer(SoundFilePtr(new ScriptedSoundFile(400, 16, 100))));
    EXPECT_EQ(buffer->getData().size(), 400u);
    // 100 decoded bytes / 4 bytes a frame = 25 frames, though the 400 bytes would hold 100. The
    // scripted file would hand out 100 more on each further call, so the count also shows that one
    // read is all that is counted.
    EXPECT_EQ(buffer->getFrameCount(), 25);
}

} // namespace
