// Sound files come from the data directory, which anyone can replace. Any file must load as a
// sound or fail with the loader's error, and decoding it to the end (and again after a reset) must
// stay inside the buffer it is given: no crash, no read outside the file.
#include "framework/stdext/exception.h"
#include "framework/sound/SoundFile.h"

#include "support/FuzzLog.h"
#include "support/FuzzWorkspace.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Decoding stops here: a small hostile file may promise hours of sound.
constexpr size_t kMaxDecoded = 8u << 20;

void decodeAll(SoundFile& sound)
{
    // An odd size, so that a decoder writing whole frames has to stop short of the end.
    std::vector<char> buffer(4099 + 8);
    size_t total = 0;
    while (total < kMaxDecoded) {
        // Guard bytes behind the part handed over: a write past it shows up here.
        buffer[4099] = 0x5a;
        const int got = sound.read(buffer.data(), 4099);
        if (got < 0 || got > 4099 || buffer[4099] != 0x5a)
            std::abort();
        if (got == 0)
            break;
        total += static_cast<size_t>(got);
    }
}

} // namespace

// vorbisfile 1.3.7 forgets the serial-number list of a file whose headers fail to open (eight
// bytes per stream, inside ov_open_callbacks); that is the library's, not the loader's.
extern "C" const char* __lsan_default_suppressions() { return "leak:libvorbisfile.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzWorkspace workspace;
    workspace.writePlain("/fuzz.ogg", std::string(reinterpret_cast<const char*>(data), size));
    SoundFilePtr sound;
    try {
        sound = SoundFile::loadSoundFile("/fuzz.ogg");
    } catch (const stdext::exception&) {
    }
    if (sound) {
        if (sound->getChannelCount() <= 0 || sound->getSampleRate() <= 0 || sound->getBitsPerSample() != 16)
            std::abort();
        decodeAll(*sound);
        sound->reset();
        decodeAll(*sound);
    }
    FuzzLog::forget();
    return 0;
}
