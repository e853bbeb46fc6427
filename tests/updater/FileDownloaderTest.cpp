/*
 * Downloads from a local TLS server and checks what reaches the caller and the disk: error code,
 * error text, kept body, signals and directory contents. The server and the settings that trust it
 * live for the whole run, while the installation directory is new for each test. The usual test
 * publishes a route, calls download() and compares the Result, with exec() blocking until the
 * transfer has ended. Tests that look into a running transfer, or end it early, hold the
 * FileDownloader themselves and destroy it.
 */
#include "FileDownloader.h"

#include "TestCertificates.h"
#include "TestInstallDir.h"
#include "UpdateTestServer.h"
#include "UpdaterSettings.h"

#include <QSignalSpy>

#include <QNetworkReply>
#include <QRegularExpression>
#include <QtTest>

#include <csignal>
#include <memory>
#include <sys/resource.h>

using Mode = UpdateTestServer::Mode;

// The settings member is shared, so a test that needs other values changes a copy and passes it to
// downloadWith() or to its own downloader. A change to the member itself would leak into the tests
// that run later.
class FileDownloaderTest : public QObject {
    Q_OBJECT

private:
    // Holds copies of what the downloader reported, because the downloader is gone once
    // downloadWith() returns. The error is a plain int since it carries either a QNetworkReply
    // code or one of FileDownloader's own codes; 0 means success.
    struct Result {
        int error;
        QByteArray data;
        int doneCount;
        QList<QList<QVariant>> progress;
        QString errorText;
    };

    Result download(const QString& path, const QString& filePath = {}, const QByteArray& checksum = {})
    {
        return downloadWith(settings, path, filePath, checksum);
    }

    // The spies are connected after construction but before exec(), so signals sent while the loop
    // runs are counted. A doneCount of 1 in the tests therefore proves that done() came exactly
    // once, on success as well as on failure.
    Result downloadWith(const UpdaterSettings& with, const QString& path, const QString& filePath, const QByteArray& checksum)
    {
        FileDownloader downloader(QUrl(server->baseAddress() + path), filePath, with, checksum);
        QSignalSpy done(&downloader, &FileDownloader::done);
        QSignalSpy progress(&downloader, &FileDownloader::progress);
        downloader.exec();
        // QSignalSpy is itself a list of argument lists, so the progress spy can be copied
        // straight into the Result.
        return { downloader.getError(), downloader.getData(), static_cast<int>(done.count()), progress, downloader.getErrorText() };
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
        // Without this authority the handshake fails before any request is made, as
        // serverOutsideTheTrustedAuthoritiesIsRefused() shows.
        settings.extraCaCertificates = QSslCertificate::fromPath(certificates.caFile());
        // Short, so that the stalled row of failureKeepsTheOldFile() ends quickly. Tests in which
        // the time-out must not be what ends the transfer raise it in their own copy.
        settings.transferTimeoutMs = 300;
    }

    void init()
    {
        // The server outlives the single test, and serverOutsideTheTrustedAuthoritiesIsRefused()
        // compares the whole request list with an empty one, so leftovers of an earlier test would
        // break it.
        server->clear();
        dir = std::make_unique<TestInstallDir>();
        QVERIFY(dir->isValid());
    }

    void bodyWithoutFilePathIsOnlyKept()
    {
        server->setRoute(QStringLiteral("/message.txt"), { "We are down today." });
        const Result result = download(QStringLiteral("/message.txt"));
        QCOMPARE(result.error, 0);
        QCOMPARE(result.data, QByteArray("We are down today."));
        QCOMPARE(result.doneCount, 1);
        // With no file path there is nothing to install and no checksum to meet: the body comes
        // back through getData() and the directory stays empty.
        QCOMPARE(dir->entries(), QStringList());
    }

    // A notice or manifest of a hostile server is refused once it outgrows the cap, not held.
    void bodyKeptInMemoryIsCapped()
    {
        UpdateTestServer::Route huge;
        // Four blocks beyond the cap, so the limit is crossed while the server still has more to
        // send.
        huge.generatedSize = FileDownloader::maxKeptBytes + 4 * UpdateTestServer::generatedBlockSize;
        server->setRoute(QStringLiteral("/client-structure.xml"), huge);
        UpdaterSettings patient = settings;
        // A body of this size may need longer than the common 300 ms, and the cap, not the
        // time-out, has to end the transfer.
        patient.transferTimeoutMs = 5000;
        const Result result = downloadWith(patient, QStringLiteral("/client-structure.xml"), {}, {});
        QCOMPARE(result.error, int(FileDownloader::TooLarge));
        // The part received before the cap was reached is dropped as well, so a caller cannot take
        // a truncated body for a whole one.
        QVERIFY(result.data.isEmpty());
        QVERIFY2(result.errorText.contains(QStringLiteral("larger than")), qPrintable(result.errorText));
        QCOMPARE(result.doneCount, 1);
    }

    void verifiedBodyIsInstalledWithItsDirectories()
    {
        const QByteArray body(5000, 'x');
        // A file set under a relative path is fetched below /files/, so a/b/c.bin is requested as
        // /files/a/b/c.bin.
        server->setFile(QStringLiteral("a/b/c.bin"), body);
        const Result result
            = download(QStringLiteral("/files/a/b/c.bin"), dir->filePath(QStringLiteral("a/b/c.bin")), TestInstallDir::md5Hex(body));
        QCOMPARE(result.error, 0);
        QCOMPARE(result.errorText, QString());
        QCOMPARE(result.doneCount, 1);
        // The body went to the file as it arrived; none of it is kept in memory.
        QCOMPARE(result.data, QByteArray());
        QCOMPARE(dir->read(QStringLiteral("a/b/c.bin")), body);
        // entries() lists directories as well as files, so this shows both that the missing
        // parents were made and that no temporary file was left beside the result.
        QCOMPARE(dir->entries(), (QStringList { QStringLiteral("a"), QStringLiteral("a/b"), QStringLiteral("a/b/c.bin") }));
    }

    void existingFileIsReplacedWhole()
    {
        // The old file is longer than the new one on purpose: writing 5 bytes over 10000 without
        // truncating would leave 9995 old bytes behind, and the comparison below would catch them.
        QVERIFY(dir->write(QStringLiteral("data.pak"), QByteArray(10000, 'o')));
        server->setFile(QStringLiteral("data.pak"), "short");
        const Result result
            = download(QStringLiteral("/files/data.pak"), dir->filePath(QStringLiteral("data.pak")), TestInstallDir::md5Hex("short"));
        QCOMPARE(result.error, 0);
        QCOMPARE(dir->read(QStringLiteral("data.pak")), QByteArray("short"));
        QCOMPARE(dir->entries(), QStringList { QStringLiteral("data.pak") });
    }

    // The digits of the expected checksum may come in either case; the comparison must not depend
    // on it.
    void checksumInUpperCaseStillVerifies()
    {
        server->setFile(QStringLiteral("x.txt"), "body");
        const Result result
            = download(QStringLiteral("/files/x.txt"), dir->filePath(QStringLiteral("x.txt")), TestInstallDir::md5Hex("body").toUpper());
        QCOMPARE(result.error, 0);
        QCOMPARE(dir->read(QStringLiteral("x.txt")), QByteArray("body"));
    }

    void pathWithoutSlashIsTakenAsGiven()
    {
        // A bare file name has no directory part to create and is resolved against the current
        // directory, so the test moves into the installation for the time of the download.
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir->path()));
        server->setFile(QStringLiteral("plain.txt"), "plain");
        const Result result = download(QStringLiteral("/files/plain.txt"), QStringLiteral("plain.txt"), TestInstallDir::md5Hex("plain"));
        // Restored before the results are compared, because a failing QCOMPARE returns at once and
        // would leave later tests in a directory that no longer exists.
        QVERIFY(QDir::setCurrent(previous));
        QCOMPARE(result.error, 0);
        QCOMPARE(dir->read(QStringLiteral("plain.txt")), QByteArray("plain"));
    }

    // Every failure leaves the old file exactly as it was and no temporary file behind.
    void failureKeepsTheOldFile_data()
    {
        // Status and mode describe the server's answer, target and rightChecksum the request. Mode
        // travels as an int and is cast back in the test, so the enum needs no registration as a
        // meta type.
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("rightChecksum");
        QTest::addColumn<int>("expectedError");
        QTest::addColumn<QString>("reason"); // a pattern of getErrorText(); <target> stands for the target's path

        const QString file = QStringLiteral("game.dat");
        // The checksum is right in the rows that fail on the network or on writing, so that a
        // mismatch cannot be the cause of the error there.
        QTest::newRow("404") << 404 << int(Mode::Normal) << file << true << int(QNetworkReply::ContentNotFoundError) << ".*Not Found";
        QTest::newRow("500") << 500 << int(Mode::Normal) << file << true << int(QNetworkReply::InternalServerError) << ".*Error";
        QTest::newRow("cut connection") << 200 << int(Mode::Cut) << file << true << int(QNetworkReply::RemoteHostClosedError) << ".*closed";
        // The transfer time-out aborts the reply.
        QTest::newRow("stalled body") << 200 << int(Mode::Stall) << file << true << int(QNetworkReply::OperationCanceledError)
                                      << "Operation canceled";
        QTest::newRow("checksum mismatch") << 200 << int(Mode::Normal) << file << false << int(FileDownloader::ChecksumMismatch)
                                           << "the MD5 of <target> is [0-9a-f]{32}, not [0-9a-f]{32} as the manifest says";
        // The body arrives whole and matches, but folder.d already exists as a directory, so the
        // finished file cannot take that name.
        QTest::newRow("target is a directory") << 200 << int(Mode::Normal) << QStringLiteral("folder.d") << true
                                               << int(FileDownloader::WriteFailed) << "cannot write <target>: .+";
        // Here the parent of the target is the regular file game.dat, so the failure comes from
        // making the directory and the text names the parent, not the target.
        QTest::newRow("parent is a file") << 200 << int(Mode::Normal) << QStringLiteral("game.dat/inner.dat") << true
                                          << int(FileDownloader::WriteFailed)
                                          << "cannot create the directory .*/game\\.dat: Not a directory";
        // The directories made for a file that never arrived whole go with it.
        QTest::newRow("cut in new directories") << 200 << int(Mode::Cut) << QStringLiteral("new/deeper/game.dat") << true
                                                << int(QNetworkReply::RemoteHostClosedError) << ".*closed";
        QTest::newRow("mismatch in new directories") << 200 << int(Mode::Normal) << QStringLiteral("new/deeper/game.dat") << false
                                                     << int(FileDownloader::ChecksumMismatch) << "the MD5 of <target> .*";
    }

    // Each row starts from the same directory, with game.dat holding old contents and an empty
    // folder.d, and has to end with exactly the same entries and the same bytes.
    void failureKeepsTheOldFile()
    {
        QFETCH(int, status);
        QFETCH(int, mode);
        QFETCH(QString, target);
        QFETCH(bool, rightChecksum);
        QFETCH(int, expectedError);
        QFETCH(QString, reason);

        QVERIFY(dir->write(QStringLiteral("game.dat"), "old contents"));
        QVERIFY(QDir(dir->path()).mkpath(QStringLiteral("folder.d")));
        // Taken after the setup and before the download: comparing it later catches leftover
        // temporary files as well as directories such as new/deeper that were made for the failed
        // target.
        const QStringList before = dir->entries();

        const QByteArray body(20000, 'n');
        // The address is the same for each row while the target varies, since the place a body is
        // written to does not depend on its URL.
        server->setRoute(QStringLiteral("/files/new"), { body, status, Mode(mode) });
        // The wrong value is a well-formed MD5 of other data, so the row fails in the comparison
        // of two real checksums and not for want of one.
        const QByteArray checksum = rightChecksum ? TestInstallDir::md5Hex(body) : TestInstallDir::md5Hex("other");
        const Result result = download(QStringLiteral("/files/new"), dir->filePath(target), checksum);

        QCOMPARE(result.error, expectedError);
        QCOMPARE(result.doneCount, 1);
        QCOMPARE(dir->read(QStringLiteral("game.dat")), QByteArray("old contents"));
        QCOMPARE(dir->entries(), before);
        // The path is escaped because it is put into a pattern, where the dot of game.dat would
        // otherwise match any character.
        reason.replace(QLatin1String("<target>"), QRegularExpression::escape(dir->filePath(target)));
        // The anchors make the pattern cover the whole text, so extra words before or after the
        // expected reason fail the row.
        QVERIFY2(QRegularExpression(QLatin1Char('^') + reason + QLatin1Char('$')).match(result.errorText).hasMatch(),
            qPrintable(result.errorText));
    }

    // A stalled server leaves the first part of the body in a temporary file beside the target,
    // never in the target; giving up removes that file.
    void bodyReachesTheDiskAsItArrives()
    {
        QVERIFY(dir->write(QStringLiteral("game.dat"), "old"));
        const QByteArray body(400000, 'p');
        server->setRoute(QStringLiteral("/files/game.dat"), { body, 200, Mode::Stall });
        UpdaterSettings patient = settings;
        // Far beyond the 15 seconds the test waits, so the stalled transfer is still open when it
        // is inspected and the time-out cannot clean up first.
        patient.transferTimeoutMs = 600000;
        auto downloader = std::make_unique<FileDownloader>(QUrl(server->baseAddress() + QStringLiteral("/files/game.dat")),
            dir->filePath(QStringLiteral("game.dat")), patient, TestInstallDir::md5Hex(body));
        // The temporary file may have no name (O_TMPFILE), so it is found among this process's open files.
        const auto writtenSoFar = [this] {
            qint64 size = 0;
            const QDir fds(QStringLiteral("/proc/self/fd"));
            // Each entry of this directory is a link to a file the process has open. For a file
            // without a name the link still reads as a path inside the directory it was made in,
            // which is what the prefix test below relies on.
            for (const QString& fd : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
                const QString target = QFile::symLinkTarget(fds.filePath(fd));
                // The slash keeps out a neighbouring directory whose name merely starts the same.
                // The target itself is left out, so a body written straight into game.dat would
                // never reach the expected size and the wait would fail.
                if (target.startsWith(dir->path() + QLatin1Char('/')) && target != dir->filePath(QStringLiteral("game.dat")))
                    size += QFileInfo(fds.filePath(fd)).size();
            }
            return size;
        };
        // The server sends half of the body and falls silent.
        QTRY_COMPARE_WITH_TIMEOUT(writtenSoFar(), qint64(body.size() / 2), 15000);
        QCOMPARE(dir->read(QStringLiteral("game.dat")), QByteArray("old"));
        // Half of the body, 200000 of 400000 bytes, has arrived by now, yet none of it is held in
        // memory because a file path was given.
        QCOMPARE(downloader->getData(), QByteArray());
        // Destroying the downloader in the middle of the transfer is the way of giving up that is
        // tested here; exec() is never entered.
        downloader.reset();
        QCOMPARE(dir->entries(), QStringList { QStringLiteral("game.dat") });
        QCOMPARE(dir->read(QStringLiteral("game.dat")), QByteArray("old"));
    }

    void emptyBodyInstallsAnEmptyFile()
    {
        QVERIFY(dir->write(QStringLiteral("empty.cfg"), "old"));
        server->setFile(QStringLiteral("empty.cfg"), QByteArray());
        // The MD5 of no data is still a full checksum of 32 digits. It differs from an empty
        // expected checksum, which emptyExpectedChecksumInstallsNothing() shows to be refused.
        const Result result = download(
            QStringLiteral("/files/empty.cfg"), dir->filePath(QStringLiteral("empty.cfg")), TestInstallDir::md5Hex(QByteArray()));
        QCOMPARE(result.error, 0);
        // The existence check tells an empty file from a missing one; comparing the contents alone
        // might not.
        QVERIFY(dir->exists(QStringLiteral("empty.cfg")));
        QCOMPARE(dir->read(QStringLiteral("empty.cfg")), QByteArray());
        QCOMPARE(dir->entries(), QStringList { QStringLiteral("empty.cfg") });
    }

    // A full disk shows up as a short write; RLIMIT_FSIZE makes one without filling a disk.
    void shortWriteIsAnError()
    {
        QVERIFY(dir->write(QStringLiteral("big.dat"), "old"));
        const QByteArray body(64 * 1024, 'b');
        server->setFile(QStringLiteral("big.dat"), body);

        rlimit saved {};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
        // ignored, the write returns an error instead, and that is what the downloader has to
        // handle.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        // The body has 65536 bytes, so the limit is hit after the first 4096. Lowering just the
        // soft limit lets the process raise it again without special rights.
        small.rlim_cur = 4096;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        const Result result
            = download(QStringLiteral("/files/big.dat"), dir->filePath(QStringLiteral("big.dat")), TestInstallDir::md5Hex(body));
        // The limit and the handler belong to the whole process, so both are put back before the
        // first comparison that could leave the function early.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);

        QCOMPARE(result.error, int(FileDownloader::WriteFailed));
        QVERIFY2(
            result.errorText.startsWith(QLatin1String("cannot write ") + dir->filePath(QStringLiteral("big.dat")) + QLatin1String(": ")),
            qPrintable(result.errorText));
        QCOMPARE(dir->read(QStringLiteral("big.dat")), QByteArray("old"));
        QCOMPARE(dir->entries(), QStringList { QStringLiteral("big.dat") });
    }

    // A target without a checksum is treated as a mismatch and not as permission to skip the
    // check, so an unverified body is never installed.
    void emptyExpectedChecksumInstallsNothing()
    {
        server->setFile(QStringLiteral("x.txt"), "body");
        const Result result = download(QStringLiteral("/files/x.txt"), dir->filePath(QStringLiteral("x.txt")), {});
        QCOMPARE(result.error, int(FileDownloader::ChecksumMismatch));
        QVERIFY(!dir->exists(QStringLiteral("x.txt")));
    }

    void serverOutsideTheTrustedAuthoritiesIsRefused()
    {
        server->setRoute(QStringLiteral("/message.txt"), { "notice" });
        UpdaterSettings untrusting = settings;
        untrusting.extraCaCertificates.clear();
        const Result result = downloadWith(untrusting, QStringLiteral("/message.txt"), {}, {});
        // The refusal comes from the handshake, before HTTP starts, which is why the server's
        // request list is still empty at the end.
        QCOMPARE(result.error, int(QNetworkReply::SslHandshakeFailedError));
        QVERIFY2(result.errorText.contains(QLatin1String("(TLS verification: ")), qPrintable(result.errorText));
        QCOMPARE(result.data, QByteArray());
        QCOMPARE(result.doneCount, 1);
        QCOMPARE(server->requests(), QStringList());
    }

    void slowBodyReportsRisingProgress()
    {
        const QByteArray body(200000, 's');
        server->setFile(QStringLiteral("slow.bin"), body, Mode::Slow);
        const Result result
            = download(QStringLiteral("/files/slow.bin"), dir->filePath(QStringLiteral("slow.bin")), TestInstallDir::md5Hex(body));
        QCOMPARE(result.error, 0);
        // At least two notices are needed, or the check for rising values below would pass without
        // comparing anything.
        QVERIFY2(result.progress.size() >= 2, qPrintable(QString::number(result.progress.size())));
        int last = 0;
        for (const QList<QVariant>& notice : result.progress) {
            const int percent = notice.at(0).value<uchar>();
            // Equal neighbours are allowed, since two notices may round down to the same
            // percentage; a step back is not.
            QVERIFY(percent >= last);
            last = percent;
        }
        QCOMPARE(last, 100);
        QVERIFY(result.progress.last().at(1).value<qulonglong>() > 0);
    }

    // Speed is bytes per second averaged over the whole time: 1500000 bytes in 1500 ms give
    // 1000000. Percent is rounded down, so 999 of 1000 is 99 and 100 is kept for a complete body.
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
        // No time has passed, so the speed is reported as 0 instead of dividing by zero.
        QTest::newRow("no millisecond yet") << qint64(100) << qint64(200) << qint64(0) << 50 << qulonglong(0);
        // Qt reports a total of -1 when the server announces no length. The percentage then stays
        // 0, while the speed is still known: 100 bytes in 10 ms are 10000 per second.
        QTest::newRow("unknown total") << qint64(100) << qint64(-1) << qint64(10) << 0 << qulonglong(10000);
        QTest::newRow("zero total") << qint64(0) << qint64(0) << qint64(10) << 0 << qulonglong(0);
        // 300 of 200 bytes would be 150 percent; the result is held at 100.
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
        // The cast makes both sides the same type, which QCOMPARE requires, and makes a failure
        // print a number instead of a character.
        QCOMPARE(int(progress.percent), percent);
        QCOMPARE(progress.speed, speed);
    }

    void unfinishedDownloadReadsAsAborted()
    {
        server->setRoute(QStringLiteral("/stall"), { QByteArray(1000, 'z'), 200, Mode::Stall });
        auto downloader = std::make_unique<FileDownloader>(QUrl(server->baseAddress() + QStringLiteral("/stall")),
            dir->filePath(QStringLiteral("z.txt")), settings, TestInstallDir::md5Hex(QByteArray(1000, 'z')));
        // No event loop has run since construction, so the transfer cannot have finished. Until it
        // has, getError() must not return 0, or a caller that stops early would take the download
        // for a success.
        QCOMPARE(downloader->getError(), int(QNetworkReply::OperationCanceledError));
        QCOMPARE(downloader->getData(), QByteArray());
        downloader.reset();
        QVERIFY(!dir->exists(QStringLiteral("z.txt")));
    }
};

QTEST_GUILESS_MAIN(FileDownloaderTest)
#include "FileDownloaderTest.moc"
