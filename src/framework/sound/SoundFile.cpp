/*
 * Opens a sound file, caches it, checks its first four bytes and hands it to the Ogg decoder,
 * throwing or returning null depending on which step fails.
 */
#include "framework/sound/SoundFile.h"

#include "framework/stdext/exception.h"
#include "framework/stdext/format.h"
#include "framework/core/Logger.h"
#include "framework/core/ResourceManager.h"
#include "framework/sound/OggSoundFile.h"

#include <cstring>

SoundFilePtr SoundFile::loadSoundFile(const std::string& filename)
{
    FileStreamPtr file;
    try {
        file = g_resources.openFile(filename);
    } catch (const stdext::exception&) {
    }
    // A swallowed exception and a null result both end in this one throw.
    if (!file)
        stdext::throw_exception(stdext::format("unable to open %s", filename));

    // The decoder then reads from memory, wherever it runs: the audio thread never waits on
    // the disk.
    file->cache();

    char magic[4] = {};
    const uint32_t got = file->read(magic, 1, 4);
    // The decoder opens from the current position, so the signature must be unread first.
    file->seek(0);
    if (got != 4 || std::memcmp(magic, "OggS", 4) != 0)
        stdext::throw_exception(stdext::format("unknown sound file format %s", filename));

    stdext::shared_object_ptr<OggSoundFile> ogg(new OggSoundFile(file));
    if (!ogg->prepareOgg()) {
        g_logger.error(stdext::format("ogg file not supported: %s", ogg->getName()));
        return nullptr;
    }
    return ogg;
}

int SoundFile::read(void*, int) { return -1; }
