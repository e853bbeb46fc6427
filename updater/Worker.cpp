/*
 * Runs one update on the worker thread: it waits until no client program runs, then brings the
 * installation directory in line with the server's manifest. process() asks for a notice, reads
 * the manifest into remoteFiles, compares it with the local files by MD5, removes what is unlisted
 * and downloads what is missing or different. Downloads block in a FileDownloader, whose own event
 * loop keeps progress signals flowing. A run that ends by itself emits runEnded and then one
 * result signal; an aborted run returns without either. The path helpers keep removal and download
 * inside the installation.
 */
#include "Worker.h"

#include "ClientBuilds.h"
#include "Directories.h"
#include "FileDownloader.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <QtDebug>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The wait falls between attempts, so 11 attempts make 10 pauses: with the default interval of 500
// ms the client has about 5 seconds to close.
constexpr int kClientCheckAttempts = 11;

// What an update server serves, below its base address.
constexpr QLatin1String noticePath("/message.txt");
constexpr QLatin1String manifestPath("/client-structure.xml");
constexpr QLatin1String filesPath("/files/");

struct ErrorText {
    int code;
    const char* text;
};

constexpr std::array<ErrorText, 4> kErrorTexts { {
    { Worker::MetadataFailed, "Failed to download the metadata." },
    { Worker::FileFailed, "Failed to download the file." },
    { Worker::ClientRunning, "The update cannot be performed while the client is running." },
    { Worker::InstallDirFailed, "The installation directory cannot be created." },
} };

} // namespace

// An unreadable process list counts as running, because replacing files under a running client is
// worse than refusing to update.
bool isExeRunning(const QString& name, const std::optional<QStringList>& executables)
{
    return !executables || executables->contains(name, Qt::CaseInsensitive);
}

// Guards the removal step: in a directory set by mistake every file the manifest does not list
// would be deleted, so process() removes files only where at least one client program is found.
bool holdsClientProgram(const QString& directory)
{
    const QDir dir(directory);
    const QStringList clients = ClientBuilds::executableNames();
    return std::any_of(clients.begin(), clients.end(), [&dir](const QString& exe) { return QFileInfo(dir.filePath(exe)).isFile(); });
}

// A code without an entry in the table keeps the general text; the number is appended in both
// cases.
QString errorDescription(int code)
{
    QString text = QStringLiteral("An unknown error has occurred.");
    for (const ErrorText& entry : kErrorTexts) {
        if (entry.code == code)
            text = QString::fromLatin1(entry.text);
    }
    return text + QLatin1String(" (code: ") + QString::number(code) + QLatin1Char(')');
}

QStringList listLocalFiles(const QString& directory)
{
    const QDir root(directory);
    QStringList files;
    QDirIterator it(directory, { QStringLiteral("*.*") }, QDir::Files, QDirIterator::Subdirectories);
    // Paths are made relative to the directory, with forward slashes, so that they compare equal
    // to the normalized manifest paths.
    while (it.hasNext())
        files.append(root.relativeFilePath(it.next()));
    return files;
}

// Gives the raw digest, or nothing when the file cannot be opened or read to its end. The file is
// hashed from the device in pieces, so its size does not matter for memory.
std::optional<QByteArray> fileChecksum(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&file))
        return std::nullopt;
    return hash.result();
}

// Refuses paths that are empty, absolute, begin with a drive such as "C:", or contain a ".." part.
// Both kinds of slash separate parts, so "data\..\x" is refused too, while "a..b" is an ordinary
// name and passes.
bool isAcceptedManifestPath(const QString& path)
{
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1Char('\\')))
        return false;
    if (path.size() >= 2 && path.at(1) == QLatin1Char(':') && path.at(0).isLetter() && path.at(0).unicode() < 128)
        return false;
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    const QStringList parts = path.split(separators);
    return std::none_of(parts.begin(), parts.end(), [](const QString& part) { return part == QLatin1String(".."); });
}

// Brings a path to the form listLocalFiles gives: "data//./a.pak" becomes "data/a.pak". Without
// this a listed file would look unlisted, be removed and be downloaded again. A path such as "./"
// ends up empty, which parseStructure refuses.
QString normalizeManifestPath(const QString& path)
{
    QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    parts.removeAll(QStringLiteral("."));
    return parts.join(QLatin1Char('/'));
}

// Tells whether a path, with symbolic links resolved, lies in root. The target may not exist yet,
// so the loop climbs to the nearest part that does: for "data/new/a.pak" with only "data" present,
// "data" is judged. If "data" is a link to a directory elsewhere, the answer is false. A root that
// does not exist also gives false, so the installation directory has to be created first.
bool staysInside(const QString& root, const QString& relativePath)
{
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    if (canonicalRoot.isEmpty())
        return false;
    QString probe = QDir::cleanPath(root + QLatin1Char('/') + relativePath);
    QFileInfo info(probe);
    // A dangling link is judged by where it points (it has no canonical path, so it fails).
    while (!info.exists() && !info.isSymLink()) {
        const QString parent = info.path();
        // The parent of the topmost directory is itself; without this check the loop would not
        // end.
        if (parent == probe)
            return false;
        probe = parent;
        info = QFileInfo(probe);
    }
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty())
        return false;
    // Adding a slash to this root would give "//", which no canonical path starts with.
    if (canonicalRoot == QLatin1String("/"))
        return true;
    // The added slash keeps a sibling out: "/opt/game2/a" begins with "/opt/game" but not with
    // "/opt/game/".
    return canonical == canonicalRoot || canonical.startsWith(canonicalRoot + QLatin1Char('/'));
}

Worker::Worker()
    : Worker(UpdaterSettings::fromEnvironment())
{
}

Worker::Worker(const UpdaterSettings& settings)
    : settings(settings)
{
}

// Called from the window's thread while the worker is busy. The flag is what the steps of a run
// poll; the semaphore ends the pause between two client checks early.
void Worker::requestAbort()
{
    aborted = true;
    abortWakeup.release();
}

bool Worker::isAborted() const { return aborted; }

void Worker::onFileDownloaderProgress(signed char progress, qulonglong speed) { emit downloadProgress(progress, speed, currentFilePath); }

void Worker::onFileDownloaderFinished() { emit downloadFinished(); }

void Worker::onStartProcessing(int downloadRegion)
{
    const QStringList clients = ClientBuilds::executableNames();
    for (int attempt = 1; !isAborted(); ++attempt) {
        // The list is read anew for each attempt, since the client may have closed during the
        // pause.
        const std::optional<QStringList> executables = settings.runningExecutables();
        const bool running
            = std::any_of(clients.begin(), clients.end(), [&](const QString& exe) { return isExeRunning(exe, executables); });
        if (!running) {
            region = downloadRegion;
            process();
            return;
        }
        if (attempt == kClientCheckAttempts) {
            qWarning().noquote() << (executables ? QStringLiteral("A client program still runs")
                                                 : QStringLiteral("The process list cannot be read, so a client may run"));
            fail(ClientRunning);
            return;
        }
        // A successful acquire means requestAbort was called; a time-out means it is time for the
        // next attempt.
        if (abortWakeup.tryAcquire(1, settings.clientCheckIntervalMs))
            return;
    }
}

void Worker::fail(int code, const QString& detail)
{
    QString text = errorDescription(code);
    if (!detail.isEmpty())
        text += QLatin1Char('\n') + detail;
    // The status goes first, so the window already holds it when the error text is shown.
    emit runEnded(code);
    emit processError(text);
}

void Worker::process()
{
    const QString baseAddress = settings.serverBaseAddress(region);
    qDebug().noquote() << baseAddress;

    int error = 0;
    const QString notice = QString::fromUtf8(downloadFile(baseAddress + noticePath, error));
    // An abort is checked before the error here and after the later downloads, because a transfer
    // cut short also reports an error and would be shown as a failure.
    if (isAborted())
        return;
    // A notice that can be fetched replaces the update: its text is shown and the run ends as not
    // updated. Any error here, a missing notice or a failed connection alike, leads on to the
    // manifest, whose download then decides.
    if (error == 0) {
        emit runEnded(notUpdated);
        emit processMessage(notice);
        return;
    }

    emit processProgress(0, QStringLiteral("Downloading metadata..."));
    const QString manifest = QString::fromUtf8(downloadFile(baseAddress + manifestPath, error));
    if (isAborted())
        return;
    if (error != 0) {
        fail(MetadataFailed);
        return;
    }

    emit processProgress(20, QStringLiteral("Prasing metadata..."));
    if (!parseStructure(manifest)) {
        fail(MetadataFailed);
        return;
    }

    // A new installation starts in a directory that does not exist yet.
    const QString directoryError = Directories::create(settings.installDir);
    if (!directoryError.isEmpty()) {
        const QString detail = settings.installDir + QLatin1String(": ") + directoryError;
        qWarning().noquote() << QLatin1String("Cannot create the installation directory ") + detail;
        fail(InstallDirFailed, detail);
        return;
    }

    emit processProgress(40, QStringLiteral("Checking files integrity..."));
    QStringList filesToRemove;
    QStringList filesToDownload;
    checkFiles(filesToRemove, filesToDownload);
    if (isAborted())
        return;
    // Only the removal is given up; the listed files are still downloaded.
    if (!filesToRemove.isEmpty() && !holdsClientProgram(settings.installDir)) {
        qWarning().noquote() << QStringLiteral("%1 holds no client program, so it is not taken for an installation: "
                                               "none of its %2 unlisted files is removed")
                                    .arg(settings.installDir)
                                    .arg(filesToRemove.size());
        filesToRemove.clear();
    }

    emit processProgress(60, QStringLiteral("Removing local files..."));
    // Removal comes before the downloads, so an unlisted file "a.b" is gone by the time a listed
    // "a.b/c" needs a directory of that name.
    removeFiles(filesToRemove);
    if (isAborted())
        return;

    emit processProgress(80, QStringLiteral("Downloading missing files..."));
    for (qsizetype i = 0; i < filesToDownload.size(); ++i) {
        if (isAborted())
            return;
        const QString& path = filesToDownload.at(i);
        reportStep(80, "Downloading missing files", i, filesToDownload.size());
        // Checked right before each download, because a link on disk can lead an accepted manifest
        // path out of the installation.
        if (!staysInside(settings.installDir, path)) {
            qWarning().noquote() << QLatin1String("Refusing to write outside the installation: ") + path;
            fail(FileFailed);
            return;
        }
        downloadFile(baseAddress + filesPath + path, error, path, remoteFiles.value(path));
        if (isAborted())
            return;
        // The first failure ends the run. Files installed before it stay, and the next run finds
        // their checksums matching and skips them.
        if (error != 0) {
            fail(FileFailed);
            return;
        }
    }

    emit processProgress(100, QStringLiteral("Done"));
    emit runEnded(updated);
    emit processFinished(
        filesToDownload.isEmpty() ? QStringLiteral("All files are up-to-date.") : QStringLiteral("Download completed successfully."));
}

void Worker::removeFiles(const QStringList& paths)
{
    for (qsizetype i = 0; i < paths.size() && !isAborted(); ++i) {
        const QString& path = paths.at(i);
        reportStep(60, "Removing local files", i, paths.size());
        QString reason;
        // Only the directory is checked, not the file itself: removing a symbolic link deletes the
        // link and leaves its target alone, wherever that lies.
        if (!staysInside(settings.installDir, QFileInfo(path).path())) {
            reason = QStringLiteral("refused, its directory lies outside the installation");
        } else {
            QFile file(settings.installDir + QLatin1Char('/') + path);
            // A file that cannot be removed is logged and the run goes on; it is still unlisted
            // next time and will be tried again.
            if (!file.remove())
                reason = file.errorString();
        }
        if (!reason.isEmpty())
            qWarning().noquote() << QLatin1String("Could not remove file: ") + path + QLatin1String(" (") + reason + QLatin1Char(')');
    }
}

void Worker::reportStep(int base, const char* text, qsizetype i, qsizetype n)
{
    // Spreads the files over ten points of the bar: for i = 3 of n = 4 from base 60, 0.75 * 10 is
    // cut to 7 and the bar shows 67 with "(4/4)". Callers pass i below n, so n is not zero.
    const int step = base + static_cast<int>(std::floor(static_cast<float>(i) / static_cast<float>(n) * 10.0f));
    emit processProgress(static_cast<signed char>(step), QStringLiteral("%1 (%2/%3)...").arg(QLatin1String(text)).arg(i + 1).arg(n));
}

// Fetches one address and waits for it. Without a path the body is returned; with one it goes to
// that file under the installation, the checksum must match, and the returned data is empty. error
// is overwritten on each call, with 0 for success.
QByteArray Worker::downloadFile(const QString& address, int& error, const QString& path, const QString& checksum)
{
    // Set before the transfer, because the progress signals carry this path to the window.
    currentFilePath = path;
    const QString target = path.isEmpty() ? QString() : settings.installDir + QLatin1Char('/') + path;
    FileDownloader downloader(QUrl(address, QUrl::TolerantMode), target, settings, checksum.toLatin1());
    connect(&downloader, &FileDownloader::progress, this, &Worker::onFileDownloaderProgress);
    connect(&downloader, &FileDownloader::done, this, &Worker::onFileDownloaderFinished);
    // Returns when the reply has finished or when the thread is told to exit; in the second case
    // getError() reads as a cancelled operation.
    downloader.exec();
    error = downloader.getError();
    // A missing notice is the normal case, not worth a line; an abort has its own reason.
    const bool notice = path.isEmpty() && address.endsWith(noticePath);
    if (error != 0 && !isAborted() && !(notice && downloader.isHttpError()))
        qWarning().noquote() << QLatin1String("Failed to download ") + address + QLatin1String(": ") + downloader.getErrorText();
    return downloader.getData();
}

// Fills remoteFiles with normalized path and checksum. False means that the run must stop before
// checkFiles, because the text is not XML or no usable entry was found.
bool Worker::parseStructure(const QString& text)
{
    remoteFiles.clear();
    QDomDocument document;
    QString message;
    int line = 0;
    int column = 0;
    if (!document.setContent(text, &message, &line, &column)) {
        qWarning().noquote()
            << QStringLiteral("The manifest is not well-formed XML: %1 (line %2, column %3)").arg(message).arg(line).arg(column);
        return false;
    }
    // A comment or stray text among the entries no longer ends the list: stopping there would
    // make every later file look unlisted, and unlisted files are deleted.
    for (QDomNode node = document.documentElement().firstChild(); !node.isNull(); node = node.nextSibling()) {
        if (!node.isElement())
            continue;
        const QDomElement entry = node.toElement();
        if (entry.tagName() != QLatin1String("file"))
            continue;
        const QString path = entry.attribute(QStringLiteral("path"));
        const QString normalized = isAcceptedManifestPath(path) ? normalizeManifestPath(path) : QString();
        if (normalized.isEmpty()) {
            qWarning().noquote() << QLatin1String("Refusing the manifest path \"") + path
                    + QLatin1String("\": it does not name a file inside the installation");
            // A refused entry is skipped, and the rest of the manifest still counts.
            continue;
        }
        remoteFiles.insert(normalized, entry.attribute(QStringLiteral("checksum")));
    }
    // A manifest that lists nothing would make every local file one to remove.
    if (remoteFiles.isEmpty())
        qWarning().noquote() << QStringLiteral("The manifest lists no file");
    return !remoteFiles.isEmpty();
}

// Sorts files into the two lists. With "a.dat" and "b.dat" in the manifest, and an unchanged
// "a.dat" and a "c.dat" on disk, "b.dat" is to be downloaded and "c.dat" to be removed. After an
// abort both lists stay as they were passed in, since a half-read directory says nothing reliable.
void Worker::checkFiles(QStringList& filesToRemove, QStringList& filesToDownload)
{
    QMap<QString, QString> localFiles;
    for (const QString& path : listLocalFiles(settings.installDir)) {
        if (isAborted())
            return;
        const std::optional<QByteArray> digest = fileChecksum(settings.installDir + QLatin1Char('/') + path);
        // An unreadable file stays in the map with an empty checksum, which differs from a listed
        // MD5, so it is fetched again.
        localFiles.insert(path, digest ? QString::fromLatin1(digest->toHex()) : QString());
    }
    for (auto it = remoteFiles.cbegin(); it != remoteFiles.cend(); ++it) {
        // The word "missing" stands in for a file that is not on disk; it cannot equal a
        // hexadecimal checksum.
        if (localFiles.value(it.key(), QStringLiteral("missing")) != it.value())
            filesToDownload.append(it.key());
    }
    // What remains after taking out the listed paths is what the manifest does not know.
    for (auto it = remoteFiles.cbegin(); it != remoteFiles.cend(); ++it)
        localFiles.remove(it.key());
    filesToRemove = localFiles.keys();
}
