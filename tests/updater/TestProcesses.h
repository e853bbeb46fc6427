#pragma once

#include <QMutex>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The processes a test made, as the running-client check sees them: a test hands processList() to
// UpdaterSettings::runningExecutables, so that a client running elsewhere on the machine is never
// seen and one the test started always is.
class TestProcesses {
public:
    using ProcessList = std::function<std::optional<QStringList>()>;

    TestProcesses();
    ~TestProcesses();

    // Starts a copy of sleep under a client program's name; false (see errorText()) on failure.
    bool startClient(const QString& name);
    QString errorText() const;
    // Ends every process started here.
    void stopAll();

    // Safe from any thread: the executables' base names of the processes started here that still
    // run, read from /proc/<pid>/exe.
    ProcessList processList() const;
    // A process list in which nothing runs.
    static ProcessList none();

private:
    struct Pids {
        QMutex mutex;
        QList<qint64> pids;
    };

    QTemporaryDir dir;
    std::vector<std::unique_ptr<QProcess>> processes;
    std::shared_ptr<Pids> running;
    QString error;
};
