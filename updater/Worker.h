#pragma once

#include "UpdaterSettings.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QSemaphore>
#include <QString>
#include <QStringList>

#include <atomic>
#include <optional>

// Runs one update on the updater's worker thread: waits until no client runs, reads the region's
// notice and manifest, creates the installation directory when it is missing, removes local files
// the manifest does not list (only where a client program shows that the directory is an
// installation) and downloads the files whose MD5 differs, reporting every step through its signals.
// Why a step failed goes to the log (standard error); the window shows the texts of the codes.
class Worker : public QObject {
    Q_OBJECT

public:
    enum ErrorCode {
        MetadataFailed = 1,
        FileFailed = 2,
        ClientRunning = 3,
        InstallDirFailed = 5,
    };

    // How a run ended, as the program's exit status: 0 when the installation is up to date, the
    // error code shown when it failed, and notUpdated when the server's notice stopped the run
    // (which shows no code) or the run never ended.
    static constexpr int updated = 0;
    static constexpr int notUpdated = 4;

    // Settings from the environment (see UpdaterSettings).
    Worker();
    explicit Worker(const UpdaterSettings& settings);

    // Safe from any thread. The run stops at its next step and emits nothing more; a pause between
    // client checks ends at once. A transfer in progress ends when the thread leaves its event loops.
    void requestAbort();

signals:
    void processProgress(signed char progress, QString description);
    void processError(QString description);
    void processMessage(QString message);
    void processFinished(QString description);
    void downloadProgress(signed char progress, qulonglong speed, QString filePath);
    void downloadFinished();
    // Comes just before the one of processError, processMessage and processFinished that ends a
    // run, so that whoever shows the result already knows the status (the window may close at once).
    void runEnded(int exitStatus);

public slots:
    void onFileDownloaderProgress(signed char progress, qulonglong speed);
    void onFileDownloaderFinished();
    void onStartProcessing(int downloadRegion);

private:
    // Fuzz targets and tests read a manifest without a server.
    friend struct WorkerTestHook;

    void process();
    void fail(int code, const QString& detail = {});
    QByteArray downloadFile(const QString& address, int& error, const QString& path = {}, const QString& checksum = {});
    void removeFiles(const QStringList& paths);
    bool parseStructure(const QString& text);
    void checkFiles(QStringList& filesToRemove, QStringList& filesToDownload);
    void reportStep(int base, const char* text, qsizetype i, qsizetype n);
    bool isAborted() const;

    int region = 1;
    QString currentFilePath;
    UpdaterSettings settings;
    QMap<QString, QString> remoteFiles;
    std::atomic<bool> aborted { false };
    QSemaphore abortWakeup;
};

// True when executables (a process list, see UpdaterSettings::runningExecutables) holds name,
// compared without regard to case. A process list that could not be read counts as a running
// client, so that an update never replaces the files of a client it could not see.
bool isExeRunning(const QString& name, const std::optional<QStringList>& executables);

// True when directory holds one of the client programs. Only such a directory is an installation
// whose unlisted files an update may remove: anywhere else they are someone's own files.
bool holdsClientProgram(const QString& directory);

// The text of an error code followed by " (code: N)".
QString errorDescription(int code);

// Every file under directory whose name holds a dot, recursively, as '/'-separated paths relative
// to it; hidden files and linked directories are left out.
QStringList listLocalFiles(const QString& directory);

// The MD5 digest (16 bytes) of the whole file, or nothing when it cannot be opened or read.
std::optional<QByteArray> fileChecksum(const QString& path);

// A manifest path that may be joined to the install directory: not empty, not absolute (no leading
// '/', '\' or drive letter) and without a ".." part.
bool isAcceptedManifestPath(const QString& path);

// An accepted manifest path in the form the local scan writes: "." parts and repeated or trailing
// '/' dropped, so that "./keep.txt" names the local "keep.txt". Empty text when nothing is left.
QString normalizeManifestPath(const QString& path);

// True when root + "/" + relativePath, with every link on the way resolved, still lies inside
// root (or is root itself). A path that does not exist yet is judged by its deepest existing
// ancestor.
bool staysInside(const QString& root, const QString& relativePath);
