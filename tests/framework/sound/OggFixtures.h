#pragma once

#include <string>

namespace embr::test {

// The Ogg files the sound tests play, made with sox and oggenc in a directory of their own, each
// on first use. Names are file names without ".ogg":
//   "mono", "stereo"   a quarter second of a sine (5512 samples at 22050 Hz): preloadable
//   "tiny"             32 samples
//   "empty"            a Vorbis stream without a single sample
//   "limit", "over"    mono, exactly 100000 and 100002 decoded bytes
//   "music", "voice"   two seconds of noise, stereo (44100 Hz) and mono (22050 Hz): streamed
//   "bruised"          "music" with a run of its audio pages overwritten
//   "damaged"          "OggS" and then noise
//   "stub"             two bytes
//   "notogg"           a RIFF/WAVE file under an Ogg name
class OggFixtures {
public:
    explicit OggFixtures(std::string dir)
        : m_dir(std::move(dir))
    {
    }

    // The real path of the file, made when missing; throws when it cannot be made.
    std::string make(const std::string& name) const;
    const std::string& dir() const { return m_dir; }

    // Decoded bytes of the made files, where they are known exactly.
    static constexpr int kLimitBytes = 100000;
    static constexpr int kShortSamples = 5512;
    static constexpr int kTinySamples = 32;

private:
    std::string m_dir;
};

} // namespace embr::test
