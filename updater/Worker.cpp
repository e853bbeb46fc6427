#include "Worker.h"

#include "ClientBuilds.h"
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

#include <unistd.h>

namespace {

constexpr int clientCheckAttempts = 11;

struct ErrorText {
    int code;
    const char* text;
};

constexpr std::array<ErrorText, 3> errorTexts{{
    {Worker::MetadataFailed, "Failed to download the metadata."},
    {Worker::FileFailed, "Failed to download the file."},
    {Worker::ClientRunning, "The update cannot be performed while the client is running."},
}};

// The target of /proc/<pid>/exe. A client whose file was replaced while it ran still runs, and the
// kernel then reports its old path with " (deleted)" appended.
QString executableBaseName(const QString& exeLink)
{
    const QByteArray link = QFile::encodeName(exeLink);
    std::array<char, 4096> buffer{};
    const ssize_t length = ::readlink(link.constData(), buffer.data(), buffer.size() - 1);
    if (length <= 0)
        return {};
    QString target = QFile::decodeName(QByteArray(buffer.data(), length));
    const QLatin1String deleted(" (deleted)");
    if (target.endsWith(deleted))
        target.chop(deleted.size());
    return target.mid(target.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

bool isExeRunning(const QString& name, const QString& procDir)
{
    const QDir proc(procDir);
    const QStringList entries = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // The listing always holds this process at least, so an empty one means it could not be read.
    if (!proc.exists() || entries.isEmpty())
        return true;
    for (const QString& entry : entries) {
        bool numeric = false;
        entry.toUInt(&numeric);
        if (!numeric)
            continue;
        // Processes of other users and zombies have no readable link; they are not this user's client.
        const QString exe = executableBaseName(proc.filePath(entry + QLatin1String("/exe")));
        if (!exe.isEmpty() && exe.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString errorDescription(int code)
{
    QString text = QStringLiteral("An unknown error has occurred.");
    for (const ErrorText& entry : errorTexts) {
        if (entry.code == code)
            text = QString::fromLatin1(entry.text);
    }
    return text + QLatin1String(" (code: ") + QString::number(code) + QLatin1Char(')');
}

QStringList listLocalFiles(const QString& directory)
{
    const QDir root(directory);
    QStringList files;
    QDirIterator it(directory, {QStringLiteral("*.*")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(root.relativeFilePath(it.next()));
    return files;
}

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
        if (parent == probe)
            return false;
        probe = parent;
        info = QFileInfo(probe);
    }
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty())
        return false;
    if (canonicalRoot == QLatin1String("/"))
        return true;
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

void Worker::requestAbort()
{
    aborted = true;
    abortWakeup.release();
}

bool Worker::isAborted() const
{
    return aborted;
}

void Worker::onFileDownloaderProgress(signed char progress, qulonglong speed)
{
    emit downloadProgress(progress, speed, currentFilePath);
}

void Worker::onFileDownloaderFinished()
{
    emit downloadFinished();
}

void Worker::onStartProcessing(int downloadRegion)
{
    const QStringList clients = ClientBuilds::executableNames();
    for (int attempt = 1; !isAborted(); ++attempt) {
        const bool running = std::any_of(clients.begin(), clients.end(), [](const QString& exe) { return isExeRunning(exe); });
        if (!running) {
            region = downloadRegion;
            process();
            return;
        }
        if (attempt == clientCheckAttempts) {
            emit processError(errorDescription(ClientRunning));
            return;
        }
        if (abortWakeup.tryAcquire(1, settings.clientCheckIntervalMs))
            return;
    }
}

void Worker::process()
{
    const QString baseAddress = settings.serverBaseAddress(region);
    qDebug().noquote() << baseAddress;

    int error = 0;
    const QString notice = QString::fromUtf8(downloadFile(baseAddress + QLatin1String("/message.txt"), error));
    if (isAborted())
        return;
    if (error == 0) {
        emit processMessage(notice);
        return;
    }

    emit processProgress(0, QStringLiteral("Downloading metadata..."));
    const QString manifest = QString::fromUtf8(downloadFile(baseAddress + QLatin1String("/client-structure.xml"), error));
    if (isAborted())
        return;
    if (error != 0) {
        emit processError(errorDescription(MetadataFailed));
        return;
    }

    emit processProgress(20, QStringLiteral("Prasing metadata..."));
    if (!parseStructure(manifest)) {
        emit processError(errorDescription(MetadataFailed));
        return;
    }

    emit processProgress(40, QStringLiteral("Checking files integrity..."));
    QStringList filesToRemove;
    QStringList filesToDownload;
    checkFiles(filesToRemove, filesToDownload);
    if (isAborted())
        return;

    emit processProgress(60, QStringLiteral("Removing local files..."));
    for (qsizetype i = 0; i < filesToRemove.size(); ++i) {
        if (isAborted())
            return;
        const QString& path = filesToRemove.at(i);
        reportStep(60, "Removing local files", i, filesToRemove.size());
        if (!staysInside(settings.installDir, QFileInfo(path).path())
            || !QFile::remove(settings.installDir + QLatin1Char('/') + path))
            qDebug().noquote() << QLatin1String("Could not remove file: ") + path;
    }

    emit processProgress(80, QStringLiteral("Downloading missing files..."));
    for (qsizetype i = 0; i < filesToDownload.size(); ++i) {
        if (isAborted())
            return;
        const QString& path = filesToDownload.at(i);
        reportStep(80, "Downloading missing files", i, filesToDownload.size());
        if (!staysInside(settings.installDir, path)) {
            qDebug().noquote() << QLatin1String("Refusing to write outside the installation: ") + path;
            emit processError(errorDescription(FileFailed));
            return;
        }
        downloadFile(baseAddress + QLatin1String("/files/") + path, error, path, remoteFiles.value(path));
        if (isAborted())
            return;
        if (error != 0) {
            emit processError(errorDescription(FileFailed));
            return;
        }
    }

    emit processProgress(100, QStringLiteral("Done"));
    emit processFinished(filesToDownload.isEmpty() ? QStringLiteral("All files are up-to-date.")
                                                   : QStringLiteral("Download completed successfully."));
}

void Worker::reportStep(int base, const char* text, qsizetype i, qsizetype n)
{
    const int step = base + static_cast<int>(std::floor(static_cast<float>(i) / static_cast<float>(n) * 10.0f));
    emit processProgress(static_cast<signed char>(step),
                         QStringLiteral("%1 (%2/%3)...").arg(QLatin1String(text)).arg(i + 1).arg(n));
}

QByteArray Worker::downloadFile(const QString& address, int& error, const QString& path, const QString& checksum)
{
    currentFilePath = path;
    const QString target = path.isEmpty() ? QString() : settings.installDir + QLatin1Char('/') + path;
    FileDownloader downloader(QUrl(address, QUrl::TolerantMode), target, settings, checksum.toLatin1());
    connect(&downloader, &FileDownloader::progress, this, &Worker::onFileDownloaderProgress);
    connect(&downloader, &FileDownloader::done, this, &Worker::onFileDownloaderFinished);
    downloader.exec();
    error = downloader.getError();
    return downloader.getData();
}

bool Worker::parseStructure(const QString& text)
{
    remoteFiles.clear();
    QDomDocument document;
    if (!document.setContent(text))
        return false;
    // A comment or stray text among the entries no longer ends the list: stopping there would
    // make every later file look unlisted, and unlisted files are deleted.
    for (QDomNode node = document.documentElement().firstChild(); !node.isNull(); node = node.nextSibling()) {
        if (!node.isElement())
            continue;
        const QDomElement entry = node.toElement();
        if (entry.tagName() != QLatin1String("file"))
            continue;
        const QString path = entry.attribute(QStringLiteral("path"));
        if (!isAcceptedManifestPath(path))
            continue;
        remoteFiles.insert(path, entry.attribute(QStringLiteral("checksum")));
    }
    // A manifest that lists nothing would make every local file one to remove.
    return !remoteFiles.isEmpty();
}

void Worker::checkFiles(QStringList& filesToRemove, QStringList& filesToDownload)
{
    QMap<QString, QString> localFiles;
    for (const QString& path : listLocalFiles(settings.installDir)) {
        if (isAborted())
            return;
        const std::optional<QByteArray> digest = fileChecksum(settings.installDir + QLatin1Char('/') + path);
        localFiles.insert(path, digest ? QString::fromLatin1(digest->toHex()) : QString());
    }
    for (auto it = remoteFiles.cbegin(); it != remoteFiles.cend(); ++it) {
        if (localFiles.value(it.key(), QStringLiteral("missing")) != it.value())
            filesToDownload.append(it.key());
    }
    for (auto it = remoteFiles.cbegin(); it != remoteFiles.cend(); ++it)
        localFiles.remove(it.key());
    filesToRemove = localFiles.keys();
}
