#include "ClientBuilds.h"

#include <array>

namespace {

constexpr const char* openGlExecutable = "Emberfall-opengl";
constexpr const char* directXExecutable = "Emberfall-directx";

struct PlatformBuild {
    const char* platform;
    const char* executable;
};

// "WIN32-WGL" and "WIN32-EGL" are what the Windows builds report; "X11-GLX" is what the client
// reports here, and it runs the OpenGL build. An empty platform string means the OpenGL build too.
constexpr std::array<PlatformBuild, 4> platformBuilds{{
    {"", openGlExecutable},
    {"WIN32-WGL", openGlExecutable},
    {"X11-GLX", openGlExecutable},
    {"WIN32-EGL", directXExecutable},
}};

} // namespace

QString ClientBuilds::executableFor(const QString& platform)
{
    for (const PlatformBuild& build : platformBuilds) {
        if (platform == QLatin1String(build.platform))
            return QString::fromLatin1(build.executable);
    }
    return {};
}

QStringList ClientBuilds::executableNames()
{
    return {QString::fromLatin1(directXExecutable), QString::fromLatin1(openGlExecutable)};
}
