#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QUrl>

class QNetworkReply;
class UpdaterSettings;

// One HTTPS GET that its caller waits for as if it blocked: exec() runs a loop of its own on the
// caller's thread until the reply has finished. With a file path, the body is installed there only
// when its MD5 matches the expected checksum, through a temporary file beside the target that is
// renamed over it, so the target is always either the old file or the whole new one.
class FileDownloader : public QObject
{
    Q_OBJECT

public:
    // Results of a finished reply that are not network errors; Qt's network error codes are >= 0.
    enum SaveError {
        ChecksumMismatch = -1,
        WriteFailed = -2,
    };

    struct Progress {
        uchar percent;
        qulonglong speed;
    };

    // The transfer starts at once. expectedChecksum (32 hexadecimal digits) is checked only when
    // filePath is not empty; an empty one never matches, so nothing unverified is installed.
    FileDownloader(const QUrl& url, const QString& filePath, const UpdaterSettings& settings,
                   const QByteArray& expectedChecksum = {}, QObject* parent = nullptr);
    ~FileDownloader() override;

    int exec();
    QByteArray getData() const;
    // 0 for success, a Qt network error code, or a SaveError. Until the reply has finished (exec()
    // returned because the thread is quitting) it reads as an aborted operation.
    int getError() const;

    // The percentage and the average speed since the request for a progress notice; an unknown or
    // zero total reports 0 percent, and no elapsed millisecond reports a speed of 0.
    static Progress computeProgress(qint64 bytesReceived, qint64 bytesTotal, qint64 elapsedMs);

signals:
    void done();
    void progress(uchar progress, qulonglong speed);

private slots:
    void onDownloadFinished(QNetworkReply* pReply);
    void onDownloadProgress(qint64 bytesReceived, qint64 bytesTotal);

private:
    int save() const;

    QUrl url;
    QElapsedTimer elapsedTimer;
    QEventLoop eventLoop;
    QString filePath;
    QByteArray data;
    int error;
    QByteArray expectedChecksum;
    QNetworkAccessManager networkManager;
    QNetworkReply* reply = nullptr;
};
