#include "framework/sound/OggSoundFile.h"

#include "framework/stdext/exception.h"
#include "framework/core/FileStream.h"
#include "framework/core/ResourceManager.h"
#include "framework/sound/SoundFile.h"
#include "framework/sound/SoundTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using embr::test::OggFixtures;
using embr::test::SoundTest;

namespace {

class OggSoundFileTest : public SoundTest {
protected:
    // The text of the stdext::exception that loading throws, or "loaded" / "none".
    std::string loadOutcome(const std::string& file)
    {
        try {
            return SoundFile::loadSoundFile(file) ? "loaded" : "none";
        } catch (const stdext::exception& e) {
            return e.what();
        }
    }

    // Everything the file decodes to, read in pieces of the given size.
    static std::string decodeAll(const SoundFilePtr& file, int piece)
    {
        std::string pcm;
        std::vector<char> buffer(static_cast<size_t>(piece));
        for (int n; (n = file->read(buffer.data(), piece)) > 0;)
            pcm.append(buffer.data(), static_cast<size_t>(n));
        return pcm;
    }
};

TEST_F(OggSoundFileTest, FilesAreKnownByTheirFirstFourBytes)
{
    struct Case {
        std::string fixture;
        std::string expected;
    };
    const Case cases[] = {
        { "mono", "loaded" },
        { "stereo", "loaded" },
        { "notogg", "unknown sound file format /sounds/notogg.ogg" },
        // Shorter than the four bytes that tell the kind.
        { "stub", "unknown sound file format /sounds/stub.ogg" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(loadOutcome(sound(c.fixture)), c.expected) << c.fixture;
    EXPECT_EQ(loadOutcome("/sounds/missing.ogg"), "unable to open /sounds/missing.ogg");
}

TEST_F(OggSoundFileTest, StreamInformationComesFromTheVorbisHeaders)
{
    const SoundFilePtr mono = SoundFile::loadSoundFile(sound("mono"));
    ASSERT_TRUE(mono);
    EXPECT_EQ(mono->getChannelCount(), 1);
    EXPECT_EQ(mono->getSampleRate(), 22050);
    EXPECT_EQ(mono->getBitsPerSample(), 16);
    EXPECT_EQ(mono->getName(), "/sounds/mono.ogg");

    const SoundFilePtr stereo = SoundFile::loadSoundFile(sound("stereo"));
    ASSERT_TRUE(stereo);
    EXPECT_EQ(stereo->getChannelCount(), 2);
    // Both channels, two bytes a sample.
    EXPECT_EQ(stereo->getSize(), OggFixtures::kShortSamples * 2 * 2);

    const SoundFilePtr limit = SoundFile::loadSoundFile(sound("limit"));
    ASSERT_TRUE(limit);
    EXPECT_EQ(limit->getSize(), OggFixtures::kLimitBytes);
}

TEST_F(OggSoundFileTest, AnOggFileWithoutVorbisInformationIsRefusedWithItsName)
{
    EXPECT_EQ(loadOutcome(sound("damaged")), "none");
    EXPECT_TRUE(m_log.contains("ERROR: ogg file not supported: /sounds/damaged.ogg")) << m_log.text();
}

TEST_F(OggSoundFileTest, ReadDecodesTheWholeFileAndResetStartsItAgain)
{
    const SoundFilePtr file = SoundFile::loadSoundFile(sound("stereo"));
    ASSERT_TRUE(file);
    // An odd piece size: every read still hands out whole frames.
    const std::string first = decodeAll(file, 4 * 1001);
    EXPECT_EQ(static_cast<int>(first.size()), file->getSize());
    std::vector<char> buffer(4096);
    EXPECT_EQ(file->read(buffer.data(), 4096), 0) << "past the end";

    file->reset();
    EXPECT_EQ(decodeAll(file, 4096), first);
}

TEST_F(OggSoundFileTest, AFileWithBrokenPagesDecodesPastTheGap)
{
    const SoundFilePtr intact = SoundFile::loadSoundFile(sound("music"));
    const SoundFilePtr bruised = SoundFile::loadSoundFile(sound("bruised"));
    ASSERT_TRUE(intact);
    ASSERT_TRUE(bruised);
    const size_t whole = decodeAll(intact, 8192).size();
    const size_t got = decodeAll(bruised, 8192).size();
    // The pages after the damage still play: far more than the part before it.
    EXPECT_GT(got, whole / 2);
    EXPECT_LE(got, whole);
}

TEST_F(OggSoundFileTest, AStreamLostUnderTheDecoderEndsTheReadWithoutThrowing)
{
    // Read straight from the file, not from memory, so that closing the stream takes the data
    // away from a decoder in the middle of the file: every further read fails.
    const FileStreamPtr stream = g_resources.openFile(sound("music"));
    stdext::shared_object_ptr<OggSoundFile> file(new OggSoundFile(stream));
    ASSERT_TRUE(file->prepareOgg());
    std::vector<char> buffer(8192);
    ASSERT_EQ(file->read(buffer.data(), 8192), 8192);

    stream->close();
    int total = 0;
    for (int n; (n = file->read(buffer.data(), 8192)) > 0;)
        total += n;
    EXPECT_LT(total, file->getSize());
    file->reset();
    EXPECT_EQ(file->read(buffer.data(), 8192), 0);
}

TEST_F(OggSoundFileTest, ADecoderThatNeverOpenedReadsNothingAtOnce)
{
    // vorbisfile answers every read of an unopened decoder with the same error: the read must end
    // there rather than ask again for ever.
    stdext::shared_object_ptr<OggSoundFile> file(new OggSoundFile(g_resources.openFile(sound("damaged"))));
    ASSERT_FALSE(file->prepareOgg());
    std::vector<char> buffer(4096);
    EXPECT_EQ(file->read(buffer.data(), 4096), 0);
    file->reset();
    EXPECT_EQ(file->read(buffer.data(), 4096), 0);
}

} // namespace
