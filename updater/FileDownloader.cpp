#include "FileDownloader.h"

#include "UpdaterSettings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QSslConfiguration>

#include <cmath>

FileDownloader::FileDownloader(const QUrl& url, const QString& filePath, const UpdaterSettings& settings,
                               const QByteArray& expectedChecksum, QObject* parent)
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
    elapsedTimer.start();

    connect(&networkManager, &QNetworkAccessManager::finished, this, &FileDownloader::onDownloadFinished);
    connect(&networkManager, &QNetworkAccessManager::finished, &eventLoop, &QEventLoop::quit);
    connect(reply, &QNetworkReply::downloadProgress, this, &FileDownloader::onDownloadProgress);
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
}

int FileDownloader::exec()
{
    return eventLoop.exec();
}

QByteArray FileDownloader::getData() const
{
    return data;
}

int FileDownloader::getError() const
{
    return error;
}

FileDownloader::Progress FileDownloader::computeProgress(qint64 bytesReceived, qint64 bytesTotal, qint64 elapsedMs)
{
    const float received = static_cast<float>(bytesReceived);
    qulonglong speed = 0;
    if (elapsedMs > 0 && bytesReceived > 0)
        speed = static_cast<qulonglong>(std::floor(received / (static_cast<float>(elapsedMs) / 1000.0f)));
    int percent = 0;
    if (bytesTotal > 0 && bytesReceived > 0)
        percent = static_cast<int>(std::floor(received / static_cast<float>(bytesTotal) * 100.0f));
    return {static_cast<uchar>(std::min(percent, 100)), speed};
}

void FileDownloader::onDownloadProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    const Progress report = computeProgress(bytesReceived, bytesTotal, elapsedTimer.elapsed());
    emit progress(report.percent, report.speed);
}

void FileDownloader::onDownloadFinished(QNetworkReply* pReply)
{
    // A reply aborted by its time-out is already closed.
    data = pReply->isOpen() ? pReply->readAll() : QByteArray();
    error = pReply->error();
    pReply->deleteLater();
    reply = nullptr;
    if (!filePath.isEmpty() && error == QNetworkReply::NoError)
        error = save();
    emit done();
}

int FileDownloader::save() const
{
    const QByteArray digest = QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();
    if (expectedChecksum.isEmpty() || digest != expectedChecksum.toLower())
        return ChecksumMismatch;

    const qsizetype slash = filePath.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0) {
        const QString directory = filePath.left(slash);
        if (!directory.isEmpty() && !QDir(directory).exists() && !QDir().mkpath(directory))
            return WriteFailed;
    }

    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly))
        return WriteFailed;
    if (file.write(data) != data.size()) {
        file.cancelWriting();
        return WriteFailed;
    }
    return file.commit() ? 0 : WriteFailed;
}
