// The sound library's device probe kept off standard error, and nothing else: the library is the
// system's ALSA, run on a configuration file of the test's own that defines no device at all, so
// that every probe fails (and says so) whatever sound hardware the machine has.
#include "framework/sound/SoundLibraryQuiet.h"

#include "framework/sound/SoundManager.h"

#include "support/LogCapture.h"
#include "support/StderrCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>

using namespace embr::test;

namespace {

// Sets a variable of the environment for the test's lifetime.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value)
        : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable()
    {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

class SoundLibraryQuietTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_library = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_library, nullptr) << "the ALSA library (libasound.so.2) is not installed: " << dlerror();
        m_open = reinterpret_cast<Open>(dlsym(m_library, "snd_pcm_open"));
        m_close = reinterpret_cast<Close>(dlsym(m_library, "snd_pcm_close"));
        ASSERT_TRUE(m_open && m_close);
    }

    void TearDown() override
    {
        if (m_library)
            dlclose(m_library);
    }

    // Opens a playback device by name, as the sound engine's probe does.
    bool openDevice(const char* name)
    {
        void* pcm = nullptr;
        if (m_open(&pcm, name, 0, 0) != 0)
            return false;
        m_close(pcm);
        return true;
    }

    TempDir m_dir;
    // Neither the system's configuration nor a sound server of the machine takes part.
    ScopedVariable m_config { "ALSA_CONFIG_PATH", (m_dir.write("asound.conf", "# no devices\n"), m_dir.file("asound.conf")) };
    ScopedVariable m_pulse { "PULSE_SERVER", "unix:" + m_dir.file("no-sound-server") };
    ScopedVariable m_jack { "JACK_NO_START_SERVER", "1" };
    ScopedVariable m_jackServer { "JACK_DEFAULT_SERVER", "embr-test-no-server" };

    using Open = int (*)(void** pcm, const char* name, int stream, int mode);
    using Close = int (*)(void* pcm);
    void* m_library = nullptr;
    Open m_open = nullptr;
    Close m_close = nullptr;
};

TEST_F(SoundLibraryQuietTest, OnlyTheLibrarysMessagesOnItsThreadAreDropped)
{
    {
        StderrCapture captured;
        EXPECT_FALSE(openDevice("embr_no_such_device"));
        ASSERT_TRUE(captured.contains("ALSA lib")) << "the library says nothing of a failed open: " << captured.text();
    }
    {
        StderrCapture captured;
        SoundLibraryQuiet quiet;
        EXPECT_TRUE(quiet.active());
        EXPECT_FALSE(openDevice("embr_no_such_device"));
        std::cerr << "our stream line" << std::endl;
        std::fprintf(stderr, "our stdio line\n");
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, "our raw line\n", 13);
        // Another thread is not quiet: only the probe's own messages go.
        std::thread other([this] { openDevice("embr_other_thread_device"); });
        other.join();

        const std::string text = captured.text();
        EXPECT_EQ(text.find("embr_no_such_device"), std::string::npos) << text;
        EXPECT_NE(text.find("our stream line\n"), std::string::npos) << text;
        EXPECT_NE(text.find("our stdio line\n"), std::string::npos) << text;
        EXPECT_NE(text.find("our raw line\n"), std::string::npos) << text;
        EXPECT_NE(text.find("embr_other_thread_device"), std::string::npos) << text;
    }
    {
        StderrCapture captured;
        EXPECT_FALSE(openDevice("embr_no_such_device"));
        EXPECT_TRUE(captured.contains("embr_no_such_device")) << "the library's own handler is back: " << captured.text();
    }
}

TEST_F(SoundLibraryQuietTest, AStartWithoutADeviceSaysOnceThatTheSoundRunsSilent)
{
    {
        // Every device the engine probes is one the library reports on.
        StderrCapture captured;
        EXPECT_FALSE(openDevice("default"));
        ASSERT_TRUE(captured.contains("ALSA lib")) << captured.text();
    }
    StderrCapture captured;
    LogCapture log;
    g_sounds.init();
    const bool started = g_sounds.getEngine() != nullptr;
    g_sounds.terminate();

    EXPECT_TRUE(started) << "the engine runs, on no device";
    EXPECT_EQ(captured.text(), "");
    EXPECT_EQ(log.text(), "No sound device found: the sound runs silent\n");
}

} // namespace
