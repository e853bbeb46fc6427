#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

class QNetworkReply;
class QSaveFile;
class UpdaterSettings;

// One HTTPS GET that its caller waits for as if it blocked: exec() runs a loop of its own on the
// caller's thread until the reply has finished. Without a file path the body is kept in memory. With
// one, the body is written as it arrives to a temporary file beside the target while its MD5 is
// computed, and that file is renamed over the target only when the MD5 matches the expected
// checksum: the target is always either the old file or the whole new one, and a body of any size
// costs no more memory than one read buffer.
class FileDownloader : public QObject {
    Q_OBJECT

public:
    // Results of a finished reply that are not network errors; Qt's network error codes are >= 0.
    enum SaveError {
        ChecksumMismatch = -1,
        WriteFailed = -2,
        // A body kept in memory (the notice, the manifest) grew past maxKeptBytes.
        TooLarge = -3,
    };

    // The most of a body kept in memory; a server that sends more is refused, not believed.
    static constexpr qint64 maxKeptBytes = 16 * 1024 * 1024;

    // The most of the body Qt holds for a file download before it stops reading from the socket.
    static constexpr qint64 readBufferBytes = 1024 * 1024;

    struct Progress {
        uchar percent;
        qulonglong speed;
    };

    // The transfer starts at once. expectedChecksum (32 hexadecimal digits) is checked only when
    // filePath is not empty; an empty one never matches, so nothing unverified is installed.
    FileDownloader(const QUrl& url, const QString& filePath, const UpdaterSettings& settings, const QByteArray& expectedChecksum = {},
        QObject* parent = nullptr);
    ~FileDownloader() override;

    int exec();
    // The body when there is no file path; with one the body went to the file, and this is empty.
    QByteArray getData() const;
    // 0 for success, a Qt network error code, or a SaveError. Until the reply has finished (exec()
    // returned because the thread is quitting) it reads as an aborted operation.
    int getError() const;
    // Why the download failed, for the log: the network or TLS error, the write error with the
    // file's name, or the two checksums; empty after a success.
    QString getErrorText() const;
    // True when the server answered with an HTTP error status.
    bool isHttpError() const;

    // The percentage and the average speed since the request for a progress notice; an unknown or
    // zero total reports 0 percent, and no elapsed millisecond reports a speed of 0.
    static Progress computeProgress(qint64 bytesReceived, qint64 bytesTotal, qint64 elapsedMs);

signals:
    void done();
    void progress(uchar progress, qulonglong speed);

private slots:
    void onDownloadFinished(QNetworkReply* pReply);
    void onDownloadProgress(qint64 bytesReceived, qint64 bytesTotal);
    void onReadyRead();

private:
    bool consume(QNetworkReply* from);
    bool openTarget();
    int install();
    void discard();

    QUrl url;
    QElapsedTimer elapsedTimer;
    QEventLoop eventLoop;
    QString filePath;
    QByteArray data;
    int error;
    int httpStatus = 0;
    QString errorText;
    QStringList tlsErrors;
    QByteArray expectedChecksum;
    QCryptographicHash hash { QCryptographicHash::Md5 };
    std::unique_ptr<QSaveFile> file;
    QString createdDirectory;
    bool writeFailed = false;
    bool tooLarge = false;
    QNetworkAccessManager networkManager;
    QNetworkReply* reply = nullptr;
};
