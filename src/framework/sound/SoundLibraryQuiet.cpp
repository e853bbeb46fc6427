#include "framework/sound/SoundLibraryQuiet.h"

#include <cstdarg>
#include <dlfcn.h>

namespace {
// The library's thread-local error handler (snd_lib_error_set_local, ALSA 1.1.6 and later); it
// hands back the one it replaces.
using LocalHandler = void (*)(const char* file, int line, const char* function, int error, const char* format, va_list arguments);
using SetLocalHandler = LocalHandler (*)(LocalHandler handler);

void dropMessage(const char*, int, const char*, int, const char*, va_list) { }

// The names the sound backend itself loads the library by, so that both hold the same copy.
constexpr const char* kLibraryNames[] = { "libasound.so.2", "libasound.so" };

SetLocalHandler setLocalHandler(void* library) { return reinterpret_cast<SetLocalHandler>(dlsym(library, "snd_lib_error_set_local")); }
} // namespace

SoundLibraryQuiet::SoundLibraryQuiet()
{
    for (const char* name : kLibraryNames) {
        m_library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (m_library)
            break;
    }
    if (!m_library)
        return;
    SetLocalHandler set = setLocalHandler(m_library);
    if (!set) {
        dlclose(m_library);
        m_library = nullptr;
        return;
    }
    m_previousHandler = reinterpret_cast<void (*)()>(set(&dropMessage));
}

SoundLibraryQuiet::~SoundLibraryQuiet()
{
    if (!m_library)
        return;
    setLocalHandler(m_library)(reinterpret_cast<LocalHandler>(m_previousHandler));
    dlclose(m_library);
}
