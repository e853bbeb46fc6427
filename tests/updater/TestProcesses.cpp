/*
 * Stands in for running game clients with renamed copies of sleep, and reports them through a
 * callable that other threads may use. The mutex covers the shared pid list only; starting and
 * stopping belong to one thread.
 */
#include "TestProcesses.h"

#include "RunningProcesses.h"

#include <QFile>
#include <QMutexLocker>

TestProcesses::TestProcesses()
    : running(std::make_shared<Pids>())
{
}

TestProcesses::~TestProcesses() { stopAll(); }

bool TestProcesses::startClient(const QString& name)
{
    if (!dir.isValid()) {
        error = QStringLiteral("no temporary directory for the client copies");
        return false;
    }
    const QString exe = dir.filePath(name);
    // A real copy is needed because /proc/<pid>/exe resolves links and would name sleep itself.
    // Starting the same name again reuses the copy.
    if (!QFile::exists(exe) && !QFile::copy(QStringLiteral("/bin/sleep"), exe)) {
        error = QStringLiteral("cannot copy /bin/sleep to ") + exe;
        return false;
    }
    auto process = std::make_unique<QProcess>();
    process->start(exe, { QStringLiteral("600") });
    if (!process->waitForStarted()) {
        error = QStringLiteral("cannot start %1: %2").arg(exe, process->errorString());
        return false;
    }
    QMutexLocker lock(&running->mutex);
    running->pids.append(process->processId());
    processes.push_back(std::move(process));
    return true;
}

QString TestProcesses::errorText() const { return error; }

void TestProcesses::stopAll()
{
    {
        // Forget the pids before killing, so a list read meanwhile cannot name a process that is
        // being ended.
        QMutexLocker lock(&running->mutex);
        running->pids.clear();
    }
    for (const std::unique_ptr<QProcess>& process : processes) {
        process->kill();
        process->waitForFinished();
    }
    processes.clear();
}

TestProcesses::ProcessList TestProcesses::processList() const
{
    // Captures the shared pid list instead of this, so the callable stays valid after the object
    // is gone and then returns an empty list.
    return [running = running]() -> std::optional<QStringList> {
        QMutexLocker lock(&running->mutex);
        QStringList names;
        for (const qint64 pid : running->pids) {
            const QString name = RunningProcesses::executableBaseName(QStringLiteral("/proc/%1/exe").arg(pid));
            if (!name.isEmpty())
                names.append(name);
        }
        return names;
    };
}

TestProcesses::ProcessList TestProcesses::none()
{
    return [] { return std::optional<QStringList>(QStringList()); };
}
