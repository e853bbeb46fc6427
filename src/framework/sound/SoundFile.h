#pragma once

#include "framework/core/FileStream.h"
#include "framework/sound/declarations.h"

#include <cstdint>
#include <string>

// A sound file held in memory and decoded on demand into 16-bit PCM. The kind is told by the
// first bytes of the file; Ogg Vorbis is the one kind there is.
class SoundFile : public stdext::shared_object {
public:
    explicit SoundFile(const FileStreamPtr& file)
        : m_file(file)
    {
    }
    ~SoundFile() override = default;

    // Opens, reads into memory and prepares the file. Throws stdext::exception when the file
    // cannot be opened or is of no known kind; none when the kind is known but its content is
    // not usable (logged).
    static SoundFilePtr loadSoundFile(const std::string& filename);

    // Decodes up to size bytes into the buffer; the bytes written (whole frames), 0 at the end.
    virtual int read(void* buffer, int size);
    // Back to the first frame.
    virtual void reset() { }

    std::string getName() const { return m_file ? m_file->name() : std::string(); }
    const FileStreamPtr& getFile() const { return m_file; }
    int32_t getChannelCount() const { return m_channelCount; }
    int32_t getSampleRate() const { return m_sampleRate; }
    int32_t getBitsPerSample() const { return m_bitsPerSample; }
    // The whole decoded PCM in bytes.
    int32_t getSize() const { return m_size; }

protected:
    FileStreamPtr m_file;
    int32_t m_channelCount = 0;
    int32_t m_sampleRate = 0;
    int32_t m_bitsPerSample = 0;
    int32_t m_size = 0;
};
