// One update run in a process of its own, for the tests that look at what only a whole process
// shows: its peak memory and what reaches its standard error.
//   updater_worker_process <server base address> <CA file or ""> <installation directory>
// Prints every signal of the run on standard output, one a line, then "maxrss <KiB>" and exits with
// the run's exit status. It sees no running client.
#include "TestProcesses.h"
#include "UpdaterSettings.h"
#include "Worker.h"

#include <QCoreApplication>
#include <QSslCertificate>
#include <QTextStream>

#include <sys/resource.h>

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 4) {
        QTextStream(stderr) << "usage: updater_worker_process <base address> <CA file or \"\"> <installation directory>\n";
        return 64;
    }
    UpdaterSettings settings;
    settings.euServerBaseAddress = arguments.at(1);
    if (!arguments.at(2).isEmpty())
        settings.extraCaCertificates = QSslCertificate::fromPath(arguments.at(2));
    settings.installDir = arguments.at(3);
    settings.transferTimeoutMs = 10000;
    settings.clientCheckIntervalMs = 0;
    settings.runningExecutables = TestProcesses::none();

    QTextStream out(stdout);
    int exitStatus = -1;
    Worker worker(settings);
    QObject::connect(&worker, &Worker::processError, [&out](const QString& text) { out << "error " << text << '\n'; });
    QObject::connect(&worker, &Worker::processMessage, [&out](const QString& text) { out << "message " << text << '\n'; });
    QObject::connect(&worker, &Worker::processFinished, [&out](const QString& text) { out << "finished " << text << '\n'; });
    QObject::connect(&worker, &Worker::runEnded, [&exitStatus](int status) { exitStatus = status; });
    worker.onStartProcessing(1);

    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    out << "maxrss " << usage.ru_maxrss << '\n';
    return exitStatus;
}
