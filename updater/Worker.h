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
// notice and manifest, removes local files the manifest does not list and downloads the files
// whose MD5 differs, reporting every step through its signals.
class Worker : public QObject
{
    Q_OBJECT

public:
    enum ErrorCode {
        MetadataFailed = 1,
        FileFailed = 2,
        ClientRunning = 3,
    };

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

public slots:
    void onFileDownloaderProgress(signed char progress, qulonglong speed);
    void onFileDownloaderFinished();
    void onStartProcessing(int downloadRegion);

private:
    void process();
    QByteArray downloadFile(const QString& address, int& error, const QString& path = {},
                            const QString& checksum = {});
    bool parseStructure(const QString& text);
    void checkFiles(QStringList& filesToRemove, QStringList& filesToDownload);
    void reportStep(int base, const char* text, qsizetype i, qsizetype n);
    bool isAborted() const;

    int region = 1;
    QString currentFilePath;
    UpdaterSettings settings;
    QMap<QString, QString> remoteFiles;
    std::atomic<bool> aborted{false};
    QSemaphore abortWakeup;
};

// True when a process runs whose executable's base name equals name, compared without regard to
// case. A process list that cannot be read counts as a running client, so that an update never
// replaces the files of a client it could not see.
bool isExeRunning(const QString& name, const QString& procDir = QStringLiteral("/proc"));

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

// True when root + "/" + relativePath, with every link on the way resolved, still lies inside
// root (or is root itself). A path that does not exist yet is judged by its deepest existing
// ancestor.
bool staysInside(const QString& root, const QString& relativePath);
