#pragma once

#include <QString>
#include <QStringList>

// The client builds that share the installation directory with the updater.
namespace ClientBuilds {

// The executable that the platform string of a client build names (the updater's first
// argument), or empty text when the string names no build.
QString executableFor(const QString& platform);

// Every client executable, in the order in which the running-client check looks for them.
QStringList executableNames();

} // namespace ClientBuilds
