#pragma once

// For its lifetime, the messages that the system's sound library (ALSA) prints to standard error
// on this thread are dropped: the probe of the sound devices, where a machine without a sound
// card gets some thirty lines of "ALSA lib ... cannot find card" at every start. Standard error
// itself is untouched, so our own lines and those of other threads still reach it. Without the
// library (or one too old for a thread's own handler) it does nothing.
class SoundLibraryQuiet {
public:
    SoundLibraryQuiet();
    ~SoundLibraryQuiet();
    SoundLibraryQuiet(const SoundLibraryQuiet&) = delete;
    SoundLibraryQuiet& operator=(const SoundLibraryQuiet&) = delete;

    // The library was found and its messages on this thread are dropped.
    bool active() const { return m_library != nullptr; }

private:
    void* m_library = nullptr;
    // The handler that was in place, kept by a type that any function pointer converts to and
    // back from.
    void (*m_previousHandler)() = nullptr;
};
