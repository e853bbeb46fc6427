#include "FileDownloader.h"

#include "TestCertificates.h"
#include "TestInstallDir.h"
#include "UpdateTestServer.h"
#include "UpdaterSettings.h"

#include <QNetworkReply>
#include <QSignalSpy>
#include <QtTest>

#include <csignal>
#include <memory>

#include <sys/resource.h>

using Mode = UpdateTestServer::Mode;

class FileDownloaderTest : public QObject
{
    Q_OBJECT

private:
    struct Result {
        int error;
        QByteArray data;
        int doneCount;
        QList<QList<QVariant>> progress;
    };

    Result download(const QString& path, const QString& filePath = {}, const QByteArray& checksum = {})
    {
        return downloadWith(settings, path, filePath, checksum);
    }

    Result downloadWith(const UpdaterSettings& with, const QString& path, const QString& filePath,
                        const QByteArray& checksum)
    {
        FileDownloader downloader(QUrl(server->baseAddress() + path), filePath, with, checksum);
        QSignalSpy done(&downloader, &FileDownloader::done);
        QSignalSpy progress(&downloader, &FileDownloader::progress);
        downloader.exec();
        return {downloader.getError(), downloader.getData(), static_cast<int>(done.count()), progress};
    }

    TestCertificates certificates;
    std::unique_ptr<UpdateTestServer> server;
    UpdaterSettings settings;
    std::unique_ptr<TestInstallDir> dir;

private slots:
    void initTestCase()
    {
        QVERIFY2(certificates.create(), qPrintable(certificates.errorText()));
        server = std::make_unique<UpdateTestServer>(certificates.serverConfiguration());
        QVERIFY(server->start());
        settings.extraCaCertificates = QSslCertificate::fromPath(certificates.caFile());
        settings.transferTimeoutMs = 300;
    }

    void init()
    {
        server->clear();
        dir = std::make_unique<TestInstallDir>();
        QVERIFY(dir->isValid());
    }

    void bodyWithoutFilePathIsOnlyKept()
    {
        server->setRoute(QStringLiteral("/message.txt"), {"We are down today."});
        const Result result = download(QStringLiteral("/message.txt"));
        QCOMPARE(result.error, 0);
        QCOMPARE(result.data, QByteArray("We are down today."));
        QCOMPARE(result.doneCount, 1);
        QCOMPARE(dir->entries(), QStringList());
    }

    void verifiedBodyIsInstalledWithItsDirectories()
    {
        const QByteArray body(5000, 'x');
        server->setFile(QStringLiteral("a/b/c.bin"), body);
        const Result result = download(QStringLiteral("/files/a/b/c.bin"), dir->filePath(QStringLiteral("a/b/c.bin")),
                                       TestInstallDir::md5Hex(body));
        QCOMPARE(result.error, 0);
        QCOMPARE(result.doneCount, 1);
        QCOMPARE(dir->read(QStringLiteral("a/b/c.bin")), body);
        QCOMPARE(dir->entries(), (QStringList{QStringLiteral("a"), QStringLiteral("a/b"), QStringLiteral("a/b/c.bin")}));
    }

    void existingFileIsReplacedWhole()
    {
        QVERIFY(dir->write(QStringLiteral("data.pak"), QByteArray(10000, 'o')));
        server->setFile(QStringLiteral("data.pak"), "short");
        const Result result = download(QStringLiteral("/files/data.pak"), dir->filePath(QStringLiteral("data.pak")),
                                       TestInstallDir::md5Hex("short"));
        QCOMPARE(result.error, 0);
        QCOMPARE(dir->read(QStringLiteral("data.pak")), QByteArray("short"));
        QCOMPARE(dir->entries(), QStringList{QStringLiteral("data.pak")});
    }

    void checksumInUpperCaseStillVerifies()
    {
        server->setFile(QStringLiteral("x.txt"), "body");
        const Result result = download(QStringLiteral("/files/x.txt"), dir->filePath(QStringLiteral("x.txt")),
                                       TestInstallDir::md5Hex("body").toUpper());
        QCOMPARE(result.error, 0);
        QCOMPARE(dir->read(QStringLiteral("x.txt")), QByteArray("body"));
    }

    void pathWithoutSlashIsTakenAsGiven()
    {
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir->path()));
        server->setFile(QStringLiteral("plain.txt"), "plain");
        const Result result = download(QStringLiteral("/files/plain.txt"), QStringLiteral("plain.txt"),
                                       TestInstallDir::md5Hex("plain"));
        QVERIFY(QDir::setCurrent(previous));
        QCOMPARE(result.error, 0);
        QCOMPARE(dir->read(QStringLiteral("plain.txt")), QByteArray("plain"));
    }

    // Every failure leaves the old file exactly as it was and no temporary file behind.
    void failureKeepsTheOldFile_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("rightChecksum");
        QTest::addColumn<int>("expectedError");

        const QString file = QStringLiteral("game.dat");
        QTest::newRow("404") << 404 << int(Mode::Normal) << file << true << int(QNetworkReply::ContentNotFoundError);
        QTest::newRow("500") << 500 << int(Mode::Normal) << file << true << int(QNetworkReply::InternalServerError);
        QTest::newRow("cut connection") << 200 << int(Mode::Cut) << file << true << int(QNetworkReply::RemoteHostClosedError);
        // The transfer time-out aborts the reply.
        QTest::newRow("stalled body") << 200 << int(Mode::Stall) << file << true << int(QNetworkReply::OperationCanceledError);
        QTest::newRow("checksum mismatch") << 200 << int(Mode::Normal) << file << false << int(FileDownloader::ChecksumMismatch);
        QTest::newRow("target is a directory") << 200 << int(Mode::Normal) << QStringLiteral("folder.d") << true
                                               << int(FileDownloader::WriteFailed);
        QTest::newRow("parent is a file") << 200 << int(Mode::Normal) << QStringLiteral("game.dat/inner.dat") << true
                                          << int(FileDownloader::WriteFailed);
    }

    void failureKeepsTheOldFile()
    {
        QFETCH(int, status);
        QFETCH(int, mode);
        QFETCH(QString, target);
        QFETCH(bool, rightChecksum);
        QFETCH(int, expectedError);

        QVERIFY(dir->write(QStringLiteral("game.dat"), "old contents"));
        QVERIFY(QDir(dir->path()).mkpath(QStringLiteral("folder.d")));
        const QStringList before = dir->entries();

        const QByteArray body(20000, 'n');
        server->setRoute(QStringLiteral("/files/new"), {body, status, Mode(mode)});
        const QByteArray checksum = rightChecksum ? TestInstallDir::md5Hex(body) : TestInstallDir::md5Hex("other");
        const Result result = download(QStringLiteral("/files/new"), dir->filePath(target), checksum);

        QCOMPARE(result.error, expectedError);
        QCOMPARE(result.doneCount, 1);
        QCOMPARE(dir->read(QStringLiteral("game.dat")), QByteArray("old contents"));
        QCOMPARE(dir->entries(), before);
    }

    // A full disk shows up as a short write; RLIMIT_FSIZE makes one without filling a disk.
    void shortWriteIsAnError()
    {
        QVERIFY(dir->write(QStringLiteral("big.dat"), "old"));
        const QByteArray body(64 * 1024, 'b');
        server->setFile(QStringLiteral("big.dat"), body);

        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        small.rlim_cur = 4096;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        const Result result = download(QStringLiteral("/files/big.dat"), dir->filePath(QStringLiteral("big.dat")),
                                       TestInstallDir::md5Hex(body));
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);

        QCOMPARE(result.error, int(FileDownloader::WriteFailed));
        QCOMPARE(dir->read(QStringLiteral("big.dat")), QByteArray("old"));
        QCOMPARE(dir->entries(), QStringList{QStringLiteral("big.dat")});
    }

    void emptyExpectedChecksumInstallsNothing()
    {
        server->setFile(QStringLiteral("x.txt"), "body");
        const Result result = download(QStringLiteral("/files/x.txt"), dir->filePath(QStringLiteral("x.txt")), {});
        QCOMPARE(result.error, int(FileDownloader::ChecksumMismatch));
        QVERIFY(!dir->exists(QStringLiteral("x.txt")));
    }

    void serverOutsideTheTrustedAuthoritiesIsRefused()
    {
        server->setRoute(QStringLiteral("/message.txt"), {"notice"});
        UpdaterSettings untrusting = settings;
        untrusting.extraCaCertificates.clear();
        const Result result = downloadWith(untrusting, QStringLiteral("/message.txt"), {}, {});
        QCOMPARE(result.error, int(QNetworkReply::SslHandshakeFailedError));
        QCOMPARE(result.data, QByteArray());
        QCOMPARE(result.doneCount, 1);
        QCOMPARE(server->requests(), QStringList());
    }

    void slowBodyReportsRisingProgress()
    {
        const QByteArray body(200000, 's');
        server->setFile(QStringLiteral("slow.bin"), body, Mode::Slow);
        const Result result = download(QStringLiteral("/files/slow.bin"), dir->filePath(QStringLiteral("slow.bin")),
                                       TestInstallDir::md5Hex(body));
        QCOMPARE(result.error, 0);
        QVERIFY2(result.progress.size() >= 2, qPrintable(QString::number(result.progress.size())));
        int last = 0;
        for (const QList<QVariant>& notice : result.progress) {
            const int percent = notice.at(0).value<uchar>();
            QVERIFY(percent >= last);
            last = percent;
        }
        QCOMPARE(last, 100);
        QVERIFY(result.progress.last().at(1).value<qulonglong>() > 0);
    }

    void progressArithmetic_data()
    {
        QTest::addColumn<qint64>("received");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<int>("percent");
        QTest::addColumn<qulonglong>("speed");
        QTest::newRow("average speed") << qint64(1500000) << qint64(3000000) << qint64(1500) << 50 << qulonglong(1000000);
        QTest::newRow("quarter") << qint64(512) << qint64(2048) << qint64(1000) << 25 << qulonglong(512);
        QTest::newRow("finished") << qint64(2048) << qint64(2048) << qint64(2000) << 100 << qulonglong(1024);
        QTest::newRow("percent floors") << qint64(999) << qint64(1000) << qint64(1000) << 99 << qulonglong(999);
        QTest::newRow("no millisecond yet") << qint64(100) << qint64(200) << qint64(0) << 50 << qulonglong(0);
        QTest::newRow("unknown total") << qint64(100) << qint64(-1) << qint64(10) << 0 << qulonglong(10000);
        QTest::newRow("zero total") << qint64(0) << qint64(0) << qint64(10) << 0 << qulonglong(0);
        QTest::newRow("more than announced") << qint64(300) << qint64(200) << qint64(1000) << 100 << qulonglong(300);
    }

    void progressArithmetic()
    {
        QFETCH(qint64, received);
        QFETCH(qint64, total);
        QFETCH(qint64, ms);
        QFETCH(int, percent);
        QFETCH(qulonglong, speed);
        const FileDownloader::Progress progress = FileDownloader::computeProgress(received, total, ms);
        QCOMPARE(int(progress.percent), percent);
        QCOMPARE(progress.speed, speed);
    }

    void unfinishedDownloadReadsAsAborted()
    {
        server->setRoute(QStringLiteral("/stall"), {QByteArray(1000, 'z'), 200, Mode::Stall});
        auto downloader = std::make_unique<FileDownloader>(QUrl(server->baseAddress() + QStringLiteral("/stall")),
                                                           dir->filePath(QStringLiteral("z.txt")), settings,
                                                           TestInstallDir::md5Hex(QByteArray(1000, 'z')));
        QCOMPARE(downloader->getError(), int(QNetworkReply::OperationCanceledError));
        QCOMPARE(downloader->getData(), QByteArray());
        downloader.reset();
        QVERIFY(!dir->exists(QStringLiteral("z.txt")));
    }
};

QTEST_GUILESS_MAIN(FileDownloaderTest)
#include "FileDownloaderTest.moc"
