#include "FileDownloader.h"

#include "Directories.h"
#include "UpdaterSettings.h"

#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QSslConfiguration>
#include <QSslError>

#include <cmath>

FileDownloader::FileDownloader(
    const QUrl& url, const QString& filePath, const UpdaterSettings& settings, const QByteArray& expectedChecksum, QObject* parent)
    : QObject(parent)
    , url(url)
    , filePath(filePath)
    , error(QNetworkReply::OperationCanceledError)
    , expectedChecksum(expectedChecksum)
{
    QNetworkRequest request(url);
    // Without a time-out a server that stops sending mid-body would hold the run (and the
    // program's exit) forever.
    request.setTransferTimeout(settings.transferTimeoutMs);
    if (!settings.extraCaCertificates.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(settings.extraCaCertificates);
        request.setSslConfiguration(tls);
    }
    reply = networkManager.get(request);
    // A body on its way to a file is taken from the reply as it arrives; the limit keeps Qt from
    // buffering ahead of a slow disk without bound.
    if (!filePath.isEmpty())
        reply->setReadBufferSize(readBufferBytes);
    elapsedTimer.start();

    connect(&networkManager, &QNetworkAccessManager::finished, this, &FileDownloader::onDownloadFinished);
    connect(&networkManager, &QNetworkAccessManager::finished, &eventLoop, &QEventLoop::quit);
    connect(reply, &QNetworkReply::downloadProgress, this, &FileDownloader::onDownloadProgress);
    connect(reply, &QIODevice::readyRead, this, &FileDownloader::onReadyRead);
    connect(reply, &QNetworkReply::sslErrors, this, [this](const QList<QSslError>& errors) {
        for (const QSslError& tlsError : errors)
            tlsErrors.append(tlsError.errorString());
    });
}

FileDownloader::~FileDownloader()
{
    // A reply still running when the caller gives up is aborted by the manager's destruction;
    // its finished signal must not reach this half-destroyed object and install a body.
    disconnect(&networkManager, nullptr, this, nullptr);
    if (reply) {
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
    }
    discard();
}

int FileDownloader::exec() { return eventLoop.exec(); }

QByteArray FileDownloader::getData() const { return data; }

int FileDownloader::getError() const { return error; }

QString FileDownloader::getErrorText() const { return errorText; }

bool FileDownloader::isHttpError() const { return httpStatus >= 400; }

FileDownloader::Progress FileDownloader::computeProgress(qint64 bytesReceived, qint64 bytesTotal, qint64 elapsedMs)
{
    const float received = static_cast<float>(bytesReceived);
    qulonglong speed = 0;
    if (elapsedMs > 0 && bytesReceived > 0)
        speed = static_cast<qulonglong>(std::floor(received / (static_cast<float>(elapsedMs) / 1000.0f)));
    int percent = 0;
    if (bytesTotal > 0 && bytesReceived > 0)
        percent = static_cast<int>(std::floor(received / static_cast<float>(bytesTotal) * 100.0f));
    return { static_cast<uchar>(std::min(percent, 100)), speed };
}

void FileDownloader::onDownloadProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    const Progress report = computeProgress(bytesReceived, bytesTotal, elapsedTimer.elapsed());
    emit progress(report.percent, report.speed);
}

void FileDownloader::onReadyRead()
{
    if (!consume(reply)) {
        // Finishes the reply at once (finished is emitted from inside abort), so nothing of it may
        // be touched afterwards.
        reply->abort();
    }
}

// Takes what the reply holds. False when the body cannot be written, which ends the transfer: the
// rest of a body that cannot be installed is not worth fetching.
bool FileDownloader::consume(QNetworkReply* from)
{
    if (filePath.isEmpty()) {
        if (data.size() + from->bytesAvailable() > maxKeptBytes) {
            tooLarge = true;
            errorText = QStringLiteral("the answer is larger than %1 bytes").arg(maxKeptBytes);
            data.clear();
            return false;
        }
        data += from->readAll();
        return true;
    }
    const int status = from->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray chunk = from->readAll();
    // The body of an error answer is never installed; the reply's error says what went wrong.
    if (writeFailed || status < 200 || status >= 300)
        return true;
    if (!file && !openTarget())
        return false;
    hash.addData(chunk);
    if (file->write(chunk) != chunk.size()) {
        writeFailed = true;
        errorText = QStringLiteral("cannot write %1: %2").arg(filePath, file->errorString());
        return false;
    }
    return true;
}

bool FileDownloader::openTarget()
{
    const QString directory = QFileInfo(filePath).path();
    const QString directoryError = Directories::create(directory, &createdDirectory);
    if (!directoryError.isEmpty()) {
        writeFailed = true;
        errorText = QStringLiteral("cannot create the directory %1: %2").arg(directory, directoryError);
        return false;
    }
    file = std::make_unique<QSaveFile>(filePath);
    if (!file->open(QIODevice::WriteOnly)) {
        writeFailed = true;
        errorText = QStringLiteral("cannot write %1: %2").arg(filePath, file->errorString());
        return false;
    }
    return true;
}

void FileDownloader::onDownloadFinished(QNetworkReply* pReply)
{
    // A reply aborted by its time-out is already closed.
    if (pReply->isOpen() && !writeFailed && !tooLarge)
        consume(pReply);
    error = pReply->error();
    httpStatus = pReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (error != QNetworkReply::NoError && !writeFailed && !tooLarge) {
        errorText = pReply->errorString();
        if (!tlsErrors.isEmpty())
            errorText += QLatin1String(" (TLS verification: ") + tlsErrors.join(QLatin1String("; ")) + QLatin1Char(')');
    }
    pReply->deleteLater();
    reply = nullptr;
    if (tooLarge)
        error = TooLarge;
    else if (writeFailed)
        error = WriteFailed;
    else if (!filePath.isEmpty() && error == QNetworkReply::NoError)
        error = install();
    if (error != 0)
        discard();
    emit done();
}

int FileDownloader::install()
{
    // An empty body arrives without any data to read.
    if (!file && !openTarget())
        return WriteFailed;
    const QByteArray digest = hash.result().toHex();
    if (expectedChecksum.isEmpty() || digest != expectedChecksum.toLower()) {
        errorText = QStringLiteral("the MD5 of %1 is %2, not %3 as the manifest says")
                        .arg(filePath, QString::fromLatin1(digest), QString::fromLatin1(expectedChecksum));
        return ChecksumMismatch;
    }
    if (!file->commit()) {
        errorText = QStringLiteral("cannot write %1: %2").arg(filePath, file->errorString());
        return WriteFailed;
    }
    file.reset();
    createdDirectory.clear();
    return 0;
}

// Drops the temporary file and the directories made for it; the target stays as it was.
void FileDownloader::discard()
{
    if (file) {
        file->cancelWriting();
        file.reset();
    }
    Directories::removeEmpty(QFileInfo(filePath).path(), createdDirectory);
    createdDirectory.clear();
}
