#include "ClientBuilds.h"

#include <array>

namespace {

constexpr const char* kOpenGlExecutable = "Emberfall-opengl";
constexpr const char* kDirectXExecutable = "Emberfall-directx";

struct PlatformBuild {
    const char* platform;
    const char* executable;
};

// "WIN32-WGL" and "WIN32-EGL" are what the Windows builds report; "X11-GLX" is what the client
// reports here, and it runs the OpenGL build. An empty platform string means the OpenGL build too.
constexpr std::array<PlatformBuild, 4> kPlatformBuilds { {
    { "", kOpenGlExecutable },
    { "WIN32-WGL", kOpenGlExecutable },
    { "X11-GLX", kOpenGlExecutable },
    { "WIN32-EGL", kDirectXExecutable },
} };

} // namespace

QString ClientBuilds::executableFor(const QString& platform)
{
    for (const PlatformBuild& build : kPlatformBuilds) {
        if (platform == QLatin1String(build.platform))
            return QString::fromLatin1(build.executable);
    }
    return {};
}

QStringList ClientBuilds::executableNames() { return { QString::fromLatin1(kDirectXExecutable), QString::fromLatin1(kOpenGlExecutable) }; }
