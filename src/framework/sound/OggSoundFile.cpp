#include "framework/sound/OggSoundFile.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>

namespace {

// vorbisfile reads through these on whichever thread decodes (the task thread while the file is
// prepared, the audio thread while it plays). An exception must not unwind through its C
// frames: every failure becomes the error value the callback's C counterpart would give.

size_t readFile(void* buffer, size_t size, size_t count, void* source)
{
    auto* file = static_cast<FileStream*>(source);
    try {
        constexpr size_t limit = std::numeric_limits<uint32_t>::max();
        if (size == 0 || size > limit)
            return 0;
        const size_t items = std::min(count, limit / size);
        return file->read(buffer, static_cast<uint32_t>(size), static_cast<uint32_t>(items));
    } catch (...) {
        // Nothing read with errno set is a read error to vorbisfile, not the end of the file.
        errno = EIO;
        return 0;
    }
}

int seekFile(void* source, ogg_int64_t offset, int whence)
{
    auto* file = static_cast<FileStream*>(source);
    try {
        int64_t position;
        switch (whence) {
        case SEEK_SET:
            position = offset;
            break;
        case SEEK_CUR:
            position = static_cast<int64_t>(file->tell()) + offset;
            break;
        case SEEK_END:
            position = static_cast<int64_t>(file->size()) + offset;
            break;
        default:
            return -1;
        }
        // Stream positions are 32-bit: anything outside is refused, not wrapped.
        if (position < 0 || position > std::numeric_limits<uint32_t>::max())
            return -1;
        file->seek(static_cast<uint32_t>(position));
        return 0;
    } catch (...) {
        return -1;
    }
}

int closeFile(void* source)
{
    try {
        static_cast<FileStream*>(source)->close();
        return 0;
    } catch (...) {
        return EOF;
    }
}

long tellFile(void* source)
{
    try {
        return static_cast<long>(static_cast<FileStream*>(source)->tell());
    } catch (...) {
        return -1;
    }
}

const ov_callbacks s_callbacks = { readFile, seekFile, closeFile, tellFile };

} // namespace

OggSoundFile::OggSoundFile(const FileStreamPtr& file)
    : SoundFile(file)
    , m_vorbisFile(new OggVorbis_File {})
{
}

OggSoundFile::~OggSoundFile()
{
    // Closes the stream through the close callback (after a failed open there is nothing to
    // close: vorbisfile has already let go of it).
    ov_clear(m_vorbisFile.get());
}

bool OggSoundFile::prepareOgg()
{
    // Success is judged by the stream information alone: a failed open leaves none.
    ov_open_callbacks(m_file.get(), m_vorbisFile.get(), nullptr, 0, s_callbacks);
    const vorbis_info* info = ov_info(m_vorbisFile.get(), -1);
    if (!info)
        return false;
    m_channelCount = info->channels;
    m_sampleRate = static_cast<int32_t>(info->rate);
    m_bitsPerSample = 16;
    // Saturated rather than wrapped: a file of hours must not pass for a short one.
    const int64_t bytes = static_cast<int64_t>(ov_pcm_total(m_vorbisFile.get(), -1)) * 2 * info->channels;
    m_size = static_cast<int32_t>(std::clamp<int64_t>(bytes, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    return true;
}

int OggSoundFile::read(void* buffer, int size)
{
    char* out = static_cast<char*>(buffer);
    int written = 0;
    int section = 0;
    while (written < size) {
        const long got = ov_read(m_vorbisFile.get(), out + written, size - written, 0, 2, 1, &section);
        // A hole is a gap in the data that the decoder has stepped over; any other error would
        // come back on every further call, so the read ends there as at the end of the stream.
        if (got == OV_HOLE)
            continue;
        if (got <= 0)
            break;
        written += static_cast<int>(got);
    }
    return written;
}

void OggSoundFile::reset() { ov_pcm_seek(m_vorbisFile.get(), 0); }
