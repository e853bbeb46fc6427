#pragma once

#include "framework/sound/SoundFile.h"

#include <memory>

struct OggVorbis_File;

// An Ogg Vorbis file decoded with vorbisfile, which reads the file through our FileStream.
// Decoding runs on the engine's audio thread: nothing may throw out of read or reset.
class OggSoundFile : public SoundFile {
public:
    explicit OggSoundFile(const FileStreamPtr& file);
    ~OggSoundFile() override;

    // Opens the decoder over the file from its current position; false when the stream gives
    // no Vorbis information.
    bool prepareOgg();

    int read(void* buffer, int size) override;
    void reset() override;

private:
    std::unique_ptr<OggVorbis_File> m_vorbisFile;
};
