#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What the running-client check knows of the machine: the executables of the processes it can see.
namespace RunningProcesses {

// The base name of the executable of every process under procDir whose link can be read (processes
// of other users and zombies have none), or nothing when the process list itself cannot be read.
// The base names come from /proc/<pid>/exe rather than comm, which the kernel cuts at 15 characters.
std::optional<QStringList> executableNames(const QString& procDir = QStringLiteral("/proc"));

// The base name of the file a /proc/<pid>/exe link points to, or empty text when it cannot be read.
QString executableBaseName(const QString& exeLink);

} // namespace RunningProcesses
