/*
 * Runs whole updates against local HTTPS servers and a temporary installation directory, then
 * checks the signals, the exit status, the requests the servers saw and the files left on disk. A
 * test sets routes and local files first; run() then performs the update on the test thread and
 * gathers its signals in a Run. runInProcess() does it in a child process where peak memory or
 * standard error matters. Servers, settings and started processes are shared between tests, so
 * init() and cleanup() reset them around each one. Other tests call the helper functions for
 * paths, links, checksums and process lists directly.
 */
#include "Worker.h"

#include "RegionServers.h"
#include "RunningProcesses.h"
#include "TestInstallDir.h"
#include "TestProcesses.h"
#include "UpdateTestServer.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSemaphore>
#include <QThread>
#include <QtTest>

#include <memory>

using Mode = UpdateTestServer::Mode;
using Entry = TestInstallDir::ManifestEntry;

namespace {

// These three texts carry the "error " prefix that run() puts before an error signal, so they
// compare directly with entries of Run::log.
const QString metadataError = QStringLiteral("error Failed to download the metadata. (code: 1)");
const QString fileError = QStringLiteral("error Failed to download the file. (code: 2)");
const QString clientError = QStringLiteral("error The update cannot be performed while the client is running. (code: 3)");

// The lists keep repeats and order. Comparing exitStatuses with a one-element list therefore also
// proves that runEnded came exactly once.
struct Run {
    QStringList log; // every process signal, in order
    QList<QStringList> downloads; // progress, speed and path of every download report
    int downloadsFinished = 0;
    QList<int> exitStatuses; // of every runEnded
};

// What a run in a process of its own printed, and how it ended.
struct ProcessRun {
    // Standard output without its "maxrss" line. A signal text that holds a line break takes up
    // several entries here.
    QStringList lines;
    QString standardError;
    // Stays -1 when the process did not start, ran out of time or crashed, so it differs from the
    // exit code of a normal end.
    int exitStatus = -1;
    // Stays -1 when no "maxrss" line was read, which is why the memory test also asks for a value
    // above zero.
    qint64 maxRssKiB = -1;
};

} // namespace

// QtTest uses one object for all test functions, so the members outlive a single test. init() and
// cleanup() run around each function and around each row of its _data() table.
class WorkerTest : public QObject {
    Q_OBJECT

private:
    // The worker runs on this thread: onStartProcessing returns when the run has ended, and its
    // transfers run in nested event loops while the servers answer from their own threads.
    Run run(int region = 1)
    {
        // The worker is built from the settings as they are now, so a test must change them before
        // it calls run().
        Worker worker(settings);
        Run result;
        // Progress, errors, messages and the final text share one log, so a test can check their
        // order across signals. Download reports are kept apart, because their number depends on
        // how the data arrives.
        connect(&worker, &Worker::processProgress, this, [&](signed char progress, const QString& text) {
            result.log.append(QStringLiteral("progress %1 %2").arg(int(progress)).arg(text));
        });
        connect(&worker, &Worker::processError, this, [&](const QString& text) { result.log.append("error " + text); });
        connect(&worker, &Worker::processMessage, this, [&](const QString& text) { result.log.append("message " + text); });
        connect(&worker, &Worker::processFinished, this, [&](const QString& text) { result.log.append("finished " + text); });
        connect(&worker, &Worker::downloadProgress, this, [&](signed char progress, qulonglong speed, const QString& path) {
            result.downloads.append({ QString::number(progress), QString::number(speed), path });
        });
        connect(&worker, &Worker::downloadFinished, this, [&] { ++result.downloadsFinished; });
        connect(&worker, &Worker::runEnded, this, [&](int status) { result.exitStatuses.append(status); });
        // The connections must exist before this call: the whole run happens inside it, and
        // signals sent earlier would be lost.
        worker.onStartProcessing(region);
        return result;
    }

    // The same run in updater_worker_process; caFile empty trusts only the system's authorities.
    static ProcessRun runInProcess(const QString& baseAddress, const QString& caFile, const QString& installDir)
    {
        // Waiting for the process blocks the test thread. The servers still answer, because they
        // run on threads of their own.
        QProcess process;
        process.start(QStringLiteral(UPDATER_WORKER_PROCESS), { baseAddress, caFile, installDir });
        ProcessRun result;
        // False both when the program could not be started and when 60 seconds passed. The error
        // text is read before kill(), since killing the process can replace it with a crash
        // report.
        if (!process.waitForFinished(60000)) {
            result.standardError = QStringLiteral("updater_worker_process did not end: ") + process.errorString();
            process.kill();
            // Collects the killed process, so that the QProcess is not destroyed while its program
            // still runs.
            process.waitForFinished();
            return result;
        }
        result.standardError = QString::fromLocal8Bit(process.readAllStandardError());
        // An exit code means something only after a normal exit, so a crash is reported as -1.
        result.exitStatus = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        // The tag "maxrss " is 7 characters long, so mid(7) leaves the number: "maxrss 52000"
        // becomes 52000. Any other line belongs to the log of the run.
        for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (line.startsWith(QLatin1String("maxrss ")))
                result.maxRssKiB = line.mid(7).toLongLong();
            else
                result.lines.append(line);
        }
        return result;
    }

    // A client program beside the files: only then are unlisted files removed. Its name holds no
    // dot, so the scan never lists it.
    void markAsInstallation() const { QVERIFY(dir->write(QStringLiteral("Emberfall-opengl"), "client")); }

    // Only the body is given, so the route answers with status 200 in normal mode. A second call
    // replaces the manifest, as the tests with several rounds rely on.
    void serve(const QList<Entry>& manifest)
    {
        eu->setRoute(QStringLiteral("/client-structure.xml"), { TestInstallDir::manifest(manifest) });
    }

    // The requests expected of a run that gets past the notice: the notice, the manifest, then the
    // given files below /files/. For { "a.txt" } that is /message.txt, /client-structure.xml,
    // /files/a.txt. The order counts, because the lists are compared whole.
    static QStringList requested(std::initializer_list<const char*> files)
    {
        QStringList paths { QStringLiteral("/message.txt"), QStringLiteral("/client-structure.xml") };
        for (const char* file : files)
            paths.append(QLatin1String("/files/") + QLatin1String(file));
        return paths;
    }

    // Owns both servers. The two pointers below only refer into it and are null until
    // initTestCase() has run.
    RegionServers servers;
    UpdateTestServer* eu = nullptr;
    UpdateTestServer* us = nullptr;
    // Replaced before every test and every data row, so no test sees the files of another.
    std::unique_ptr<TestInstallDir> dir;
    TestProcesses processes;
    // Kept from test to test. Only installDir is set again by init(), so a test that changes
    // another field must put it back itself.
    UpdaterSettings settings;

private slots:
    // If a check fails here, QtTest skips all the test functions, so they can rely on both
    // pointers and on the certificate being there.
    void initTestCase()
    {
        QVERIFY2(servers.start(), qPrintable(servers.errorText()));
        eu = &servers.eu();
        us = &servers.us();
        settings.euServerBaseAddress = eu->baseAddress();
        settings.usServerBaseAddress = us->baseAddress();
        settings.extraCaCertificates = QSslCertificate::fromPath(servers.caFile());
        // Long enough for the slow mode, whose parts come 40 ms apart, and short enough for the
        // stalled rows to fail quickly.
        settings.transferTimeoutMs = 300;
        // Keeps the tests with a running client short; abortEndsTheClientCheckPause() needs a long
        // pause and uses its own copy of the settings.
        settings.clientCheckIntervalMs = 10;
        // Limits the client check to processes started through this fixture, instead of the
        // process list of the whole machine.
        settings.runningExecutables = processes.processList();
    }

    void init()
    {
        // Routes and recorded requests of the previous test must go, as the tests compare the
        // complete request list.
        servers.clear();
        dir = std::make_unique<TestInstallDir>();
        QVERIFY(dir->isValid());
        settings.installDir = dir->path();
    }

    // Runs after failed tests as well. A client left running would block the update in each later
    // test that expects it to proceed.
    void cleanup() { processes.stopAll(); }

    void noticeStopsTheUpdate_data()
    {
        QTest::addColumn<QByteArray>("notice");
        QTest::newRow("text") << QByteArray("Servers are down for <b>maintenance</b>.");
        // An empty body with status 200 still counts as a notice: the status decides, not the
        // length of the text.
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("utf-8") << QByteArray("Wartungsarbeiten \xc3\xa4 \xe2\x9c\x93");
    }

    // A notice ends the run before anything else happens: the log holds the message alone, without
    // a progress report, and the manifest is not requested.
    void noticeStopsTheUpdate()
    {
        QFETCH(QByteArray, notice);
        QVERIFY(dir->write(QStringLiteral("unlisted.txt"), "stays"));
        eu->setRoute(QStringLiteral("/message.txt"), { notice });
        // This manifest lists no file, so a run that went on would request it and end in an error,
        // and the comparisons below would fail.
        serve({});
        const Run result = run();
        QCOMPARE(result.log, QStringList { "message " + QString::fromUtf8(notice) });
        QCOMPARE(result.exitStatuses, QList<int> { Worker::notUpdated });
        QCOMPARE(eu->requests(), QStringList { QStringLiteral("/message.txt") });
        QCOMPARE(dir->read(QStringLiteral("unlisted.txt")), QByteArray("stays"));
    }

    void noticeWithErrorStatusLetsTheUpdateRun_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("404") << 404;
        QTest::newRow("500") << 500;
    }

    // The body of an error answer must not be shown as a notice. The run has to continue to its
    // normal end.
    void noticeWithErrorStatusLetsTheUpdateRun()
    {
        QFETCH(int, status);
        eu->setRoute(QStringLiteral("/message.txt"), { "ignored", status });
        QVERIFY(dir->write(QStringLiteral("a.txt"), "a"));
        serve({ { QStringLiteral("a.txt"), TestInstallDir::md5Hex("a") } });
        QCOMPARE(run().log.last(), QStringLiteral("finished All files are up-to-date."));
    }

    // One run through all the steps: a file to keep, one to replace, two to remove, two new ones
    // in directories that do not exist yet, and one the scan does not see.
    void cleanUpdate()
    {
        markAsInstallation();
        QVERIFY(dir->write(QStringLiteral("keep.txt"), "unchanged"));
        QVERIFY(dir->write(QStringLiteral("stale.dat"), "old version"));
        QVERIFY(dir->write(QStringLiteral("extra.log"), "not listed"));
        QVERIFY(dir->write(QStringLiteral("sub/old.txt"), "not listed either"));
        QVERIFY(dir->write(QStringLiteral("noext"), "no dot, never scanned"));
        const QByteArray fresh(3000, 'f');
        const QByteArray stale("new version");
        const QByteArray deep("deep");
        // Slow mode spreads this body over several parts, so the transfer takes measurable time
        // and the speed checked at the end can be above zero.
        eu->setFile(QStringLiteral("new/dir/fresh.bin"), fresh, Mode::Slow);
        eu->setFile(QStringLiteral("stale.dat"), stale);
        eu->setFile(QStringLiteral("z/deep.txt"), deep);
        // The manifest is deliberately not in path order, so the request order checked below
        // cannot come from the order of its entries.
        serve({ { QStringLiteral("stale.dat"), TestInstallDir::md5Hex(stale) },
            { QStringLiteral("keep.txt"), TestInstallDir::md5Hex("unchanged") },
            { QStringLiteral("z/deep.txt"), TestInstallDir::md5Hex(deep) },
            { QStringLiteral("new/dir/fresh.bin"), TestInstallDir::md5Hex(fresh) } });

        const Run result = run();

        // Within a step the percentage grows by tenths in whole numbers. Two removals give 60 +
        // 10*0/2 = 60 and 60 + 10*1/2 = 65; three downloads give 80, 80 + 10/3 = 83 and 80 + 20/3
        // = 86.
        QCOMPARE(result.log,
            (QStringList {
                "progress 0 Downloading metadata...",
                "progress 20 Prasing metadata...",
                "progress 40 Checking files integrity...",
                "progress 60 Removing local files...",
                "progress 60 Removing local files (1/2)...",
                "progress 65 Removing local files (2/2)...",
                "progress 80 Downloading missing files...",
                "progress 80 Downloading missing files (1/3)...",
                "progress 83 Downloading missing files (2/3)...",
                "progress 86 Downloading missing files (3/3)...",
                "progress 100 Done",
                "finished Download completed successfully.",
            }));
        QCOMPARE(result.exitStatuses, QList<int> { Worker::updated });
        // Only the files whose checksum differs are fetched, in path order.
        QCOMPARE(eu->requests(), requested({ "new/dir/fresh.bin", "stale.dat", "z/deep.txt" }));
        QCOMPARE(dir->read(QStringLiteral("new/dir/fresh.bin")), fresh);
        QCOMPARE(dir->read(QStringLiteral("stale.dat")), stale);
        QCOMPARE(dir->read(QStringLiteral("z/deep.txt")), deep);
        QCOMPARE(dir->read(QStringLiteral("keep.txt")), QByteArray("unchanged"));
        QCOMPARE(dir->read(QStringLiteral("noext")), QByteArray("no dot, never scanned"));
        QVERIFY(!dir->exists(QStringLiteral("extra.log")));
        QVERIFY(!dir->exists(QStringLiteral("sub/old.txt")));
        // Only files are removed. The directory stays even though its last file has gone.
        QVERIFY(QFileInfo(dir->filePath(QStringLiteral("sub"))).isDir());
        // The full listing also shows that no temporary file of a download was left behind.
        QCOMPARE(dir->entries(),
            (QStringList {
                "Emberfall-opengl", "keep.txt", "new", "new/dir", "new/dir/fresh.bin", "noext", "stale.dat", "sub", "z", "z/deep.txt" }));

        // Download reports carry the manifest path (empty for the notice and the manifest),
        // and every transfer, the failed notice included, ends with downloadFinished.
        QCOMPARE(result.downloadsFinished, 5);
        // Gathers each path once, in order of first appearance, because one transfer may send any
        // number of reports.
        QStringList paths;
        for (const QStringList& report : result.downloads) {
            if (!paths.contains(report.at(2)))
                paths.append(report.at(2));
        }
        QCOMPARE(paths, (QStringList { QString(), "new/dir/fresh.bin", "stale.dat", "z/deep.txt" }));
        // Searches from the back for the final report of this file. The comparison above has
        // already left the test if the path never appeared, so the iterator is valid here.
        const auto last = std::find_if(result.downloads.rbegin(), result.downloads.rend(),
            [](const QStringList& report) { return report.at(2) == "new/dir/fresh.bin"; });
        QCOMPARE(last->at(0), QStringLiteral("100"));
        QVERIFY(last->at(1).toULongLong() > 0);
    }

    // Both steps are still announced when there is nothing to remove or fetch, but without a count
    // such as (1/2).
    void upToDateInstallationChangesNothing()
    {
        QVERIFY(dir->write(QStringLiteral("a.txt"), "a"));
        QVERIFY(dir->write(QStringLiteral("data/b.dat"), "b"));
        serve({ { QStringLiteral("a.txt"), TestInstallDir::md5Hex("a") }, { QStringLiteral("data/b.dat"), TestInstallDir::md5Hex("b") } });
        const Run result = run();
        QCOMPARE(result.log.mid(result.log.size() - 4),
            (QStringList { "progress 60 Removing local files...", "progress 80 Downloading missing files...", "progress 100 Done",
                "finished All files are up-to-date." }));
        QCOMPARE(result.exitStatuses, QList<int> { Worker::updated });
        QCOMPARE(eu->requests(), requested({}));
        QCOMPARE(dir->entries(), (QStringList { "a.txt", "data", "data/b.dat" }));
    }

    // The second round starts from what the first one left. It shows which files settle after one
    // download and which are fetched each time.
    void comparisonEdgeCases()
    {
        const QByteArray upper("upper");
        const QByteArray lower("lower case path");
        const QByteArray plain("no dot");
        markAsInstallation();
        QVERIFY(dir->write(QStringLiteral("upper.txt"), upper));
        // Differs from the listed data.txt only in case, so it counts as unlisted and the first
        // round removes it. The test needs a file system that tells the two names apart.
        QVERIFY(dir->write(QStringLiteral("Data.txt"), "capital D"));
        QVERIFY(dir->write(QStringLiteral("twice.txt"), "second"));

        // An upper-case checksum never equals the local text and a dotless file is never scanned,
        // so both are fetched on every run; a path differing only in case is another file; the
        // later of two entries for one path wins.
        for (int round = 0; round < 2; ++round) {
            // Drops the requests of the previous round, so each round is compared with its own
            // downloads. The routes have to be set again afterwards.
            eu->clear();
            eu->setFile(QStringLiteral("upper.txt"), upper);
            eu->setFile(QStringLiteral("data.txt"), lower);
            eu->setFile(QStringLiteral("noext"), plain);
            serve({ { QStringLiteral("upper.txt"), TestInstallDir::md5Hex(upper).toUpper() },
                { QStringLiteral("data.txt"), TestInstallDir::md5Hex(lower) }, { QStringLiteral("noext"), TestInstallDir::md5Hex(plain) },
                { QStringLiteral("twice.txt"), TestInstallDir::md5Hex("first") },
                { QStringLiteral("twice.txt"), TestInstallDir::md5Hex("second") } });
            const Run result = run();
            QCOMPARE(result.log.last(), QStringLiteral("finished Download completed successfully."));
            // Round 0 removes Data.txt and fetches data.txt. In round 1 that file matches, so only
            // the dotless file and the one with the upper-case checksum are left to fetch.
            if (round == 0) {
                QVERIFY(result.log.contains("progress 60 Removing local files (1/1)..."));
                QCOMPARE(eu->requests(), requested({ "data.txt", "noext", "upper.txt" }));
            } else {
                QCOMPARE(eu->requests(), requested({ "noext", "upper.txt" }));
            }
            QCOMPARE(dir->entries(), (QStringList { "Emberfall-opengl", "data.txt", "noext", "twice.txt", "upper.txt" }));
        }
        QCOMPARE(dir->read(QStringLiteral("data.txt")), lower);
        QCOMPARE(dir->read(QStringLiteral("upper.txt")), upper);
    }

    // None of these may remove a file: a manifest that lists nothing would otherwise make every
    // local file one to delete.
    void unusableManifestChangesNothing_data()
    {
        QTest::addColumn<UpdateTestServer::Route>("manifest");
        QTest::newRow("404") << UpdateTestServer::Route { "missing", 404 };
        // The whole body would be a valid manifest. What arrives before the break must not be used
        // as a shorter list.
        QTest::newRow("cut") << UpdateTestServer::Route { TestInstallDir::manifest({ { "a.txt", "x" } }), 200, Mode::Cut };
        QTest::newRow("stalled") << UpdateTestServer::Route { TestInstallDir::manifest({ { "a.txt", "x" } }), 200, Mode::Stall };
        QTest::newRow("not well-formed") << UpdateTestServer::Route { "<files><file path=\"a.txt\"" };
        QTest::newRow("empty body") << UpdateTestServer::Route { "" };
        QTest::newRow("no entries") << UpdateTestServer::Route { "<files/>" };
        QTest::newRow("only a comment") << UpdateTestServer::Route { "<files><!-- nothing yet --></files>" };
        // Element names are matched exactly, case included: neither "folder" nor "File" is an
        // entry.
        QTest::newRow("other elements") << UpdateTestServer::Route { "<files><folder path=\"x.txt\"/><File path=\"a.txt\"/></files>" };
        QTest::newRow("only rejected paths") << UpdateTestServer::Route { TestInstallDir::manifest(
            { { "../a.txt", "x" }, { "/b.txt", "y" }, { "", "z" } }) };
        // An entry counts only directly below the root element, so this well-formed manifest lists
        // no file.
        QTest::newRow("entries nested below") << UpdateTestServer::Route { "<root><group><file path=\"a.txt\"/></group></root>" };
    }

    void unusableManifestChangesNothing()
    {
        QFETCH(UpdateTestServer::Route, manifest);
        QVERIFY(dir->write(QStringLiteral("a.txt"), "a"));
        QVERIFY(dir->write(QStringLiteral("sub/b.txt"), "b"));
        eu->setRoute(QStringLiteral("/client-structure.xml"), manifest);
        // One pattern covers the three ways to fail: the transfer, the XML and an empty list. The
        // test fails if none of these warnings is logged.
        QTest::ignoreMessage(QtWarningMsg,
            QRegularExpression(QStringLiteral("^(Failed to download https://127\\.0\\.0\\.1:\\d+/client-structure\\.xml: |The manifest is "
                                              "not well-formed XML: |The manifest lists no file)")));
        const Run result = run();
        QCOMPARE(result.log.last(), metadataError);
        QCOMPARE(result.exitStatuses, QList<int> { Worker::MetadataFailed });
        // The run must end before the local scan begins, as everything that changes files comes
        // after that step.
        QVERIFY(!result.log.contains("progress 40 Checking files integrity..."));
        QCOMPARE(eu->requests(), requested({}));
        QCOMPARE(dir->entries(), (QStringList { "a.txt", "sub", "sub/b.txt" }));
    }

    // Puts a comment, a processing instruction, text and another element between the entries. A
    // reader that stopped at one of them would miss m.txt and treat z.txt as unlisted, which in a
    // marked installation means removing it.
    void nodesBetweenEntriesAreSkipped()
    {
        markAsInstallation();
        QVERIFY(dir->write(QStringLiteral("a.txt"), "a"));
        QVERIFY(dir->write(QStringLiteral("z.txt"), "z"));
        QVERIFY(dir->write(QStringLiteral("extra.txt"), "unlisted"));
        eu->setFile(QStringLiteral("m.txt"), "m");
        const QByteArray manifest = "<?xml version=\"1.0\"?>\n<files>\n"
                                    "  <file path=\"a.txt\" checksum=\""
            + TestInstallDir::md5Hex("a")
            + "\"/>\n"
              "  <!-- the rest came later -->\n"
              "  <?note processing instruction?>\n"
              "  stray text\n"
              "  <folder><file path=\"never.txt\" checksum=\"x\"/></folder>\n"
              "  <file path=\"m.txt\" checksum=\""
            + TestInstallDir::md5Hex("m")
            + "\"/>\n"
              "  <file path=\"z.txt\" checksum=\""
            + TestInstallDir::md5Hex("z")
            + "\"/>\n"
              "</files>\n";
        // never.txt sits inside another element, so it must be neither requested nor created.
        eu->setRoute(QStringLiteral("/client-structure.xml"), { manifest });
        const Run result = run();
        QCOMPARE(result.log.last(), QStringLiteral("finished Download completed successfully."));
        QCOMPARE(eu->requests(), requested({ "m.txt" }));
        QCOMPARE(dir->entries(), (QStringList { "Emberfall-opengl", "a.txt", "m.txt", "z.txt" }));
    }

    // A refused entry is dropped alone, with a warning, and the rest of the manifest stays usable:
    // good.txt is still fetched.
    void unsafeManifestPathsAreIgnored()
    {
        QTemporaryDir outside;
        eu->setFile(QStringLiteral("good.txt"), "good");
        serve({ { QStringLiteral("/abs.txt"), "x" }, { QStringLiteral("\\abs.txt"), "x" }, { QStringLiteral("C:/drive.txt"), "x" },
            { QStringLiteral("c:drive.txt"), "x" }, { QStringLiteral("../up.txt"), "x" }, { QStringLiteral("sub/../../up.txt"), "x" },
            { QStringLiteral("sub\\..\\up.txt"), "x" }, { QStringLiteral(".."), "x" }, { QString(), "x" },
            { QStringLiteral("good.txt"), TestInstallDir::md5Hex("good") } });
        for (const char* refused :
            { "/abs.txt", "\\abs.txt", "C:/drive.txt", "c:drive.txt", "../up.txt", "sub/../../up.txt", "sub\\..\\up.txt", "..", "" }) {
            // A plain text, unlike a pattern, must equal the whole message. One warning is
            // expected for each refused path, so a path dropped silently would fail the test.
            QTest::ignoreMessage(QtWarningMsg,
                qPrintable(QStringLiteral("Refusing the manifest path \"%1\": it does not name a file "
                                          "inside the installation")
                               .arg(QLatin1String(refused))));
        }
        const Run result = run();
        QCOMPARE(result.log.last(), QStringLiteral("finished Download completed successfully."));
        QCOMPARE(eu->requests(), requested({ "good.txt" }));
        QCOMPARE(dir->entries(), QStringList { "good.txt" });
    }

    void manifestPathFilter_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("plain") << "a.txt" << true;
        QTest::newRow("nested") << "data/things/a.dat" << true;
        // Two dots are refused only as a complete part of the path. Inside a longer name they are
        // allowed.
        QTest::newRow("dots in names") << "a..b/...txt" << true;
        // A colon marks a drive only as the second character: "D:x.txt" is refused, while
        // "ab:c.txt" is an ordinary name.
        QTest::newRow("colon later") << "ab:c.txt" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("slash") << "/etc/passwd" << false;
        QTest::newRow("backslash") << "\\x.txt" << false;
        QTest::newRow("drive") << "D:x.txt" << false;
        QTest::newRow("dot dot") << ".." << false;
        QTest::newRow("dot dot inside") << "a/../b.txt" << false;
        // For this check a backslash separates parts too, so the middle ".." is found on every
        // platform.
        QTest::newRow("dot dot backslash") << "a\\..\\b.txt" << false;
        QTest::newRow("dot dot last") << "a/.." << false;
    }

    void manifestPathFilter()
    {
        QFETCH(QString, path);
        QFETCH(bool, accepted);
        QCOMPARE(isAcceptedManifestPath(path), accepted);
    }

    // Links inside the installation must not let a download land outside it.
    void linksLeadingOutsideAreNotWritten_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("linked directory") << "linkdir/evil.txt";
        QTest::newRow("linked file") << "linked.txt";
        // The link's target does not exist, but opening the link for writing would create it
        // outside the installation.
        QTest::newRow("dangling link") << "dangling.txt";
    }

    void linksLeadingOutsideAreNotWritten()
    {
        QFETCH(QString, path);
        TestInstallDir outside;
        QVERIFY(outside.write(QStringLiteral("victim.txt"), "outside"));
        // All three links exist in every row, while the manifest names just the one path under
        // test.
        QVERIFY(QFile::link(outside.path(), dir->filePath(QStringLiteral("linkdir"))));
        QVERIFY(QFile::link(outside.filePath(QStringLiteral("victim.txt")), dir->filePath(QStringLiteral("linked.txt"))));
        QVERIFY(QFile::link(outside.filePath(QStringLiteral("nothing.txt")), dir->filePath(QStringLiteral("dangling.txt"))));
        eu->setFile(path, "payload");
        serve({ { path, TestInstallDir::md5Hex("payload") } });

        QTest::ignoreMessage(QtWarningMsg, qPrintable(QLatin1String("Refusing to write outside the installation: ") + path));
        QCOMPARE(run().log.last(), fileError);
        // The listing proves that nothing was created outside, neither evil.txt nor nothing.txt.
        // The next line proves that the existing file was not overwritten.
        QCOMPARE(outside.entries(), QStringList { "victim.txt" });
        QCOMPARE(outside.read(QStringLiteral("victim.txt")), QByteArray("outside"));
    }

    // Without the installation mark no unlisted file would be removed, and the test would pass
    // without showing anything about links.
    void removalNeverReachesThroughLinks()
    {
        TestInstallDir outside;
        QVERIFY(outside.write(QStringLiteral("inside-link.txt"), "reached only through the linked directory"));
        QVERIFY(outside.write(QStringLiteral("victim.txt"), "outside"));
        QVERIFY(QFile::link(outside.path(), dir->filePath(QStringLiteral("linkdir"))));
        QVERIFY(QFile::link(outside.filePath(QStringLiteral("victim.txt")), dir->filePath(QStringLiteral("stray.txt"))));
        QVERIFY(dir->write(QStringLiteral("a.txt"), "a"));
        markAsInstallation();
        serve({ { QStringLiteral("a.txt"), TestInstallDir::md5Hex("a") } });

        QCOMPARE(run().log.last(), QStringLiteral("finished All files are up-to-date."));
        // The unlisted link is removed as a link; what it pointed to and the linked directory stay.
        QVERIFY(!dir->exists(QStringLiteral("stray.txt")));
        QCOMPARE(outside.entries(), (QStringList { "inside-link.txt", "victim.txt" }));
        QVERIFY(QFileInfo(dir->filePath(QStringLiteral("linkdir"))).isSymLink());
    }

    // staysInside() judges where a path really leads after links are followed, so the text of the
    // path alone does not decide.
    void staysInsideResolvesLinks()
    {
        QTemporaryDir outside;
        QVERIFY(QFile::link(outside.path(), dir->filePath(QStringLiteral("out"))));
        QVERIFY(QDir(dir->path()).mkpath(QStringLiteral("in/deeper")));
        QVERIFY(staysInside(dir->path(), QStringLiteral("a.txt")));
        // Only "in/deeper" exists. A path whose last parts are still missing must be accepted, as
        // downloads create new directories.
        QVERIFY(staysInside(dir->path(), QStringLiteral("in/deeper/not/yet/there.txt")));
        QVERIFY(staysInside(dir->path(), QStringLiteral(".")));
        QVERIFY(!staysInside(dir->path(), QStringLiteral("out/x.txt")));
        // The link itself already leads outside, so its own name is refused along with the paths
        // below it.
        QVERIFY(!staysInside(dir->path(), QStringLiteral("out")));
        // With a root that does not exist the answer is false. The installation directory has to
        // be there before a path in it can be accepted.
        QVERIFY(!staysInside(dir->filePath(QStringLiteral("missing-root")), QStringLiteral("a.txt")));
    }

    // The target stays old (or absent), later files are not fetched, and no temporary file is left.
    void failedDownloadStopsTheRun_data()
    {
        QTest::addColumn<UpdateTestServer::Route>("route");
        QTest::addColumn<bool>("targetIsDirectory");
        QTest::addColumn<QString>("reason"); // a pattern of the logged reason
        const QByteArray body(20000, 'b');
        QTest::newRow("404") << UpdateTestServer::Route { "gone", 404 } << false << ".*Not Found";
        QTest::newRow("cut") << UpdateTestServer::Route { body, 200, Mode::Cut } << false << ".*closed";
        // The server keeps the connection open, so only the 300 ms transfer timeout from
        // initTestCase() ends this download.
        QTest::newRow("stalled") << UpdateTestServer::Route { body, 200, Mode::Stall } << false << "Operation canceled";
        // The transfer itself succeeds here, so the checksum has to be compared before the target
        // is replaced.
        QTest::newRow("checksum mismatch") << UpdateTestServer::Route { "not what the manifest says" } << false
                                           << "the MD5 of .*/b\\.txt is [0-9a-f]{32}, not [0-9a-f]{32} as the manifest says";
        QTest::newRow("cannot be written") << UpdateTestServer::Route { body } << true << "cannot write .*/b\\.txt: .+";
    }

    // Files are fetched in path order, so a.txt is done when b.txt fails and c.txt is still to
    // come. What was finished before the failure is kept.
    void failedDownloadStopsTheRun()
    {
        QFETCH(UpdateTestServer::Route, route);
        QFETCH(bool, targetIsDirectory);
        const QByteArray body(20000, 'b');
        // A directory with the name of the target makes the write fail although the transfer was
        // complete. It holds nothing and must still be there afterwards.
        if (targetIsDirectory)
            QVERIFY(QDir(dir->path()).mkpath(QStringLiteral("b.txt")));
        else
            QVERIFY(dir->write(QStringLiteral("b.txt"), "old b"));
        eu->setFile(QStringLiteral("a.txt"), "new a");
        eu->setRoute(QStringLiteral("/files/b.txt"), route);
        eu->setFile(QStringLiteral("c.txt"), "new c");
        serve({ { QStringLiteral("a.txt"), TestInstallDir::md5Hex("new a") }, { QStringLiteral("b.txt"), TestInstallDir::md5Hex(body) },
            { QStringLiteral("c.txt"), TestInstallDir::md5Hex("new c") } });

        QFETCH(QString, reason);
        // The reason is appended to an anchored start, so the warning must name b.txt as well as
        // the cause.
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression(QStringLiteral("^Failed to download https://127\\.0\\.0\\.1:\\d+/files/b\\.txt: ") + reason));
        const Run result = run();
        QCOMPARE(result.log.last(), fileError);
        QCOMPARE(result.exitStatuses, QList<int> { Worker::FileFailed });
        QVERIFY(result.log.contains("progress 83 Downloading missing files (2/3)..."));
        QVERIFY(!result.log.contains("progress 86 Downloading missing files (3/3)..."));
        QCOMPARE(eu->requests(), requested({ "a.txt", "b.txt" }));
        QCOMPARE(dir->read(QStringLiteral("a.txt")), QByteArray("new a"));
        if (!targetIsDirectory)
            QCOMPARE(dir->read(QStringLiteral("b.txt")), QByteArray("old b"));
        // A temporary file left by the broken download would show up as an extra entry.
        QCOMPARE(dir->entries(), (QStringList { "a.txt", "b.txt" }));
    }

    void runningClientBlocksTheUpdate_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("opengl") << "Emberfall-opengl";
        QTest::newRow("directx") << "Emberfall-directx";
        // The comparison of running programs ignores case, unlike the search for a client program
        // among the installed files.
        QTest::newRow("other case") << "EMBERFALL-OPENGL";
    }

    // The client check comes before everything else, so the log holds the error alone and the
    // server sees no request, not even for the notice.
    void runningClientBlocksTheUpdate()
    {
        QFETCH(QString, name);
        QVERIFY2(processes.startClient(name), qPrintable(processes.errorText()));
        QVERIFY(dir->write(QStringLiteral("unlisted.txt"), "stays"));
        QTest::ignoreMessage(QtWarningMsg, "A client program still runs");
        const Run result = run();
        QCOMPARE(result.log, QStringList { clientError });
        QCOMPARE(result.exitStatuses, QList<int> { Worker::ClientRunning });
        QCOMPARE(eu->requests(), QStringList());
        QVERIFY(dir->exists(QStringLiteral("unlisted.txt")));
    }

    // The process list of a directory laid out as /proc is: numbered entries with an exe link.
    void processListFromProcDirectory()
    {
        QTemporaryDir proc;
        QVERIFY(proc.isValid());
        const QDir root(proc.path());
        const QList<QPair<QString, QString>> links {
            { "100", "/opt/game/Emberfall-opengl" },
            { "200", "/usr/bin/replaced-client (deleted)" },
            { "self", "/usr/bin/not-a-pid" },
        };
        for (const auto& [entry, target] : links) {
            QVERIFY(root.mkpath(entry));
            QVERIFY(QFile::link(target, root.filePath(entry + QLatin1String("/exe"))));
        }
        QVERIFY(root.mkpath(QStringLiteral("300"))); // another user's process: no readable link
        // Entry 300 is left out without making the whole list unreadable.
        QCOMPARE(RunningProcesses::executableNames(proc.path()), std::optional(QStringList { "Emberfall-opengl", "replaced-client" }));

        // A list that cannot be read is no list, never an empty one.
        QCOMPARE(RunningProcesses::executableNames(QStringLiteral("/nonexistent/proc")), std::nullopt);
        QTemporaryDir emptyProc;
        // An empty directory gives no list either. On a real system at least the asking process
        // exists, so finding none means that the list could not be read.
        QCOMPARE(RunningProcesses::executableNames(emptyProc.path()), std::nullopt);

        // The machine's own list holds this process under the name of its executable.
        const std::optional<QStringList> system = RunningProcesses::executableNames();
        QVERIFY(system);
        QVERIFY(system->contains(QFileInfo(QCoreApplication::applicationFilePath()).fileName()));
    }

    void clientCheckOnAProcessList_data()
    {
        QTest::addColumn<QStringList>("executables");
        QTest::addColumn<bool>("listRead");
        QTest::addColumn<bool>("running");
        QTest::newRow("same name") << QStringList { "bash", "Emberfall-opengl" } << true << true;
        QTest::newRow("other case") << QStringList { "emberfall-OPENGL" } << true << true;
        // The whole name must match; a common beginning is not enough.
        QTest::newRow("longer name") << QStringList { "Emberfall-opengl2" } << true << false;
        QTest::newRow("nothing runs") << QStringList {} << true << false;
        // Without a list the answer is "running". The update is held back when nobody can tell
        // whether a client runs.
        QTest::newRow("list not read") << QStringList {} << false << true;
    }

    void clientCheckOnAProcessList()
    {
        QFETCH(QStringList, executables);
        QFETCH(bool, listRead);
        QFETCH(bool, running);
        const std::optional<QStringList> list = listRead ? std::optional(executables) : std::nullopt;
        QCOMPARE(isExeRunning(QStringLiteral("Emberfall-opengl"), list), running);
    }

    void unreadableProcessListBlocksTheUpdate()
    {
        // An empty optional stands for a list that could not be read. An empty list would mean
        // that nothing runs and would let the update start.
        settings.runningExecutables = [] { return std::optional<QStringList>(); };
        QTest::ignoreMessage(QtWarningMsg, "The process list cannot be read, so a client may run");
        const Run result = run();
        // Put back before the comparisons, because a failing one leaves the function at once and
        // init() does not restore this field.
        settings.runningExecutables = processes.processList();
        QCOMPARE(result.log, QStringList { clientError });
        QCOMPARE(eu->requests(), QStringList());
    }

    // Only the processes a test started are seen: a client this test did not start, running
    // beside it, must not block the update (the whole suite passes with a client running).
    void clientsOfOthersAreNotSeen()
    {
        // A second registry, separate from the one in the settings. Its client really runs but
        // does not appear in the list the worker reads.
        TestProcesses others;
        QVERIFY2(others.startClient(QStringLiteral("Emberfall-opengl")), qPrintable(others.errorText()));
        QVERIFY(dir->write(QStringLiteral("a.txt"), "a"));
        serve({ { QStringLiteral("a.txt"), TestInstallDir::md5Hex("a") } });
        QCOMPARE(run().log.last(), QStringLiteral("finished All files are up-to-date."));
    }

    // The pause lasts 60 seconds and the test waits 10 for the run to end, so it passes only if
    // the abort cuts the pause short.
    void abortEndsTheClientCheckPause()
    {
        QVERIFY2(processes.startClient(QStringLiteral("Emberfall-opengl")), qPrintable(processes.errorText()));
        UpdaterSettings patient = settings;
        patient.clientCheckIntervalMs = 60000;
        QThread thread;
        // Created without a parent, as an object with a parent cannot be moved to another thread.
        auto* worker = new Worker(patient);
        worker->moveToThread(&thread);
        // The worker lives in that thread, so it is deleted there when the thread finishes, not
        // from the test thread.
        connect(&thread, &QThread::finished, worker, &QObject::deleteLater);
        thread.start();
        // The run is the worker thread's next event once the first marker has run, so the abort
        // lands in the client check or the pause after it; the second marker runs once the run returned.
        QSemaphore started;
        QSemaphore ended;
        // Queued calls to one object run in the order they were posted: first marker, run, second
        // marker.
        QMetaObject::invokeMethod(
            worker, [&started] { started.release(); }, Qt::QueuedConnection);
        QMetaObject::invokeMethod(worker, "onStartProcessing", Qt::QueuedConnection, Q_ARG(int, 1));
        QMetaObject::invokeMethod(
            worker, [&ended] { ended.release(); }, Qt::QueuedConnection);
        QVERIFY(started.tryAcquire(1, 10000));
        // Called directly, not queued: the worker's thread is busy inside onStartProcessing(), and
        // a queued call would run only after the run had ended.
        worker->requestAbort();
        const bool stopped = ended.tryAcquire(1, 10000);
        // The result is kept and judged only after the thread has stopped, since a failing QVERIFY
        // returns at once and destroying a QThread that still runs ends the program.
        thread.quit();
        thread.wait();
        QVERIFY(stopped);
        QCOMPARE(eu->requests(), QStringList());
    }

    void regionChoosesTheServer()
    {
        QVERIFY(dir->write(QStringLiteral("a.txt"), "a"));
        us->setRoute(QStringLiteral("/client-structure.xml"), { TestInstallDir::manifest({ { "a.txt", TestInstallDir::md5Hex("a") } }) });
        // The address of the chosen server is expected as a debug message, so the test fails if it
        // is not logged.
        QTest::ignoreMessage(QtDebugMsg, qPrintable(us->baseAddress()));
        QCOMPARE(run(2).log.last(), QStringLiteral("finished All files are up-to-date."));
        QCOMPARE(us->requests(), requested({}));
        QCOMPARE(eu->requests(), QStringList());

        // Any other region has no server, so nothing can be fetched.
        QCOMPARE(run(3).log, (QStringList { "progress 0 Downloading metadata...", metadataError }));
        // Still just the two requests of the region 2 run, so the second run reached neither
        // server.
        QCOMPARE(us->requests(), requested({}));
        QCOMPARE(eu->requests(), QStringList());
    }

    void errorTexts_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("1") << 1 << "Failed to download the metadata. (code: 1)";
        QTest::newRow("2") << 2 << "Failed to download the file. (code: 2)";
        QTest::newRow("3") << 3 << "The update cannot be performed while the client is running. (code: 3)";
        QTest::newRow("5") << 5 << "The installation directory cannot be created. (code: 5)";
        // Code 4 lies between two known codes but has no text of its own. Unknown codes keep their
        // number, sign included.
        QTest::newRow("4 is no error") << 4 << "An unknown error has occurred. (code: 4)";
        QTest::newRow("0") << 0 << "An unknown error has occurred. (code: 0)";
        QTest::newRow("-7") << -7 << "An unknown error has occurred. (code: -7)";
    }

    void errorTexts()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        QCOMPARE(errorDescription(code), text);
    }

    // Three things are left out of the scan: names without a dot, hidden files with everything in
    // hidden directories, and directories, even if their name holds a dot. An empty file is
    // listed.
    void localScanAndChecksums()
    {
        QVERIFY(dir->write(QStringLiteral("a.txt"), "abc"));
        QVERIFY(dir->write(QStringLiteral("sub/b.dat"), ""));
        QVERIFY(dir->write(QStringLiteral("noext"), "x"));
        QVERIFY(dir->write(QStringLiteral(".hidden.txt"), "x"));
        QVERIFY(dir->write(QStringLiteral(".cache/c.txt"), "x"));
        QVERIFY(QDir(dir->path()).mkpath(QStringLiteral("dir.with.dots")));
        QStringList files = listLocalFiles(dir->path());
        // The scan promises no order, so the list is sorted before it is compared.
        files.sort();
        QCOMPARE(files, (QStringList { "a.txt", "sub/b.dat" }));
        // The checksum is returned as 16 raw bytes, not as 32 hex digits, hence fromHex().
        QCOMPARE(
            fileChecksum(dir->filePath(QStringLiteral("a.txt"))), std::optional(QByteArray::fromHex("900150983cd24fb0d6963f7d28e17f72")));
        // A file that cannot be read has no checksum, which keeps it apart from an empty file.
        QCOMPARE(fileChecksum(dir->filePath(QStringLiteral("missing.txt"))), std::nullopt);
    }

    // Unlisted files are someone's own unless a client program shows that the directory is an
    // installation; listed files are still fetched, so a first installation into any directory works.
    void removalOnlyBesideAClientProgram_data()
    {
        QTest::addColumn<QString>("client");
        QTest::addColumn<bool>("clientIsDirectory");
        QTest::addColumn<bool>("removes");
        QTest::newRow("no client") << QString() << false << false;
        QTest::newRow("opengl build") << "Emberfall-opengl" << false << true;
        QTest::newRow("directx build") << "Emberfall-directx" << false << true;
        // The mark is compared with its exact case, while the check for a running client accepts
        // any case.
        QTest::newRow("name in other case") << "emberfall-opengl" << false << false;
        // A directory does not count as a client program, even under the right name.
        QTest::newRow("directory of that name") << "Emberfall-opengl" << true << false;
        QTest::newRow("other program") << "Emberfall" << false << false;
    }

    void removalOnlyBesideAClientProgram()
    {
        QFETCH(QString, client);
        QFETCH(bool, clientIsDirectory);
        QFETCH(bool, removes);
        // An empty name creates nothing, which is the case of a directory without a client.
        if (clientIsDirectory)
            QVERIFY(QDir(dir->path()).mkpath(client));
        else if (!client.isEmpty())
            QVERIFY(dir->write(client, "client"));
        QVERIFY(dir->write(QStringLiteral("letter.odt"), "my own letter"));
        QVERIFY(dir->write(QStringLiteral("photos/summer.jpg"), "my own photo"));
        eu->setFile(QStringLiteral("data/things.dat"), "things");
        serve({ { QStringLiteral("data/things.dat"), TestInstallDir::md5Hex("things") } });
        // The warning names the number of files spared, here letter.odt and photos/summer.jpg. It
        // must appear only if nothing is removed.
        if (!removes) {
            QTest::ignoreMessage(QtWarningMsg,
                qPrintable(dir->path()
                    + QLatin1String(" holds no client program, so it is not "
                                    "taken for an installation: none of its 2 "
                                    "unlisted files is removed")));
        }

        // The listed file arrives in every row. Only the removal depends on the client program.
        const Run result = run();
        QCOMPARE(result.log.last(), QStringLiteral("finished Download completed successfully."));
        QCOMPARE(dir->read(QStringLiteral("data/things.dat")), QByteArray("things"));
        QCOMPARE(dir->exists(QStringLiteral("letter.odt")), !removes);
        QCOMPARE(dir->exists(QStringLiteral("photos/summer.jpg")), !removes);
        QCOMPARE(result.log.contains(QStringLiteral("progress 60 Removing local files (1/2)...")), removes);
    }

    void missingInstallationDirectoryIsCreated()
    {
        const QString installDir = dir->filePath(QStringLiteral("games/emberfall"));
        // Changing installDir needs no undoing, since init() sets it again before the next test.
        settings.installDir = installDir;
        eu->setFile(QStringLiteral("Emberfall-opengl"), "client");
        eu->setFile(QStringLiteral("data/a.dat"), "a");
        serve({ { QStringLiteral("Emberfall-opengl"), TestInstallDir::md5Hex("client") },
            { QStringLiteral("data/a.dat"), TestInstallDir::md5Hex("a") } });
        const Run result = run();
        QCOMPARE(result.log.last(), QStringLiteral("finished Download completed successfully."));
        QCOMPARE(result.exitStatuses, QList<int> { Worker::updated });
        // Both missing levels were created, and the listing is relative to the temporary directory
        // above them.
        QCOMPARE(dir->entries(),
            (QStringList {
                "games", "games/emberfall", "games/emberfall/Emberfall-opengl", "games/emberfall/data", "games/emberfall/data/a.dat" }));

        // Where it cannot be made, the window says where and why, and nothing is fetched.
        QVERIFY(dir->write(QStringLiteral("blocker"), "a file where a directory should be"));
        settings.installDir = dir->filePath(QStringLiteral("blocker/emberfall"));
        eu->clear();
        serve({ { QStringLiteral("data/a.dat"), TestInstallDir::md5Hex("a") } });
        const QString detail = settings.installDir + QLatin1String(": Not a directory");
        QTest::ignoreMessage(QtWarningMsg, qPrintable(QLatin1String("Cannot create the installation directory ") + detail));
        const Run failed = run();
        // The usual text of the code comes first and the path with its reason follows on a second
        // line, so one signal holds both.
        QCOMPARE(failed.log.last(), QLatin1String("error The installation directory cannot be created. (code: 5)\n") + detail);
        QCOMPARE(failed.exitStatuses, QList<int> { Worker::InstallDirFailed });
        QVERIFY(!failed.log.contains(QStringLiteral("progress 40 Checking files integrity...")));
        // The notice and the manifest were fetched but no file was: the directory is created after
        // the metadata has arrived and before the local files are checked.
        QCOMPARE(eu->requests(), requested({}));
        QCOMPARE(dir->read(QStringLiteral("blocker")), QByteArray("a file where a directory should be"));
    }

    // A path with "." parts or doubled slashes names the file the scan lists under its plain path:
    // an unchanged file is neither removed nor fetched again, run after run.
    void manifestPathsAreNormalized_data()
    {
        QTest::addColumn<QString>("manifestPath");
        QTest::addColumn<QString>("localPath");
        QTest::newRow("leading dot") << "./keep.txt"
                                     << "keep.txt";
        QTest::newRow("dot inside") << "sub/./keep.txt"
                                    << "sub/keep.txt";
        QTest::newRow("doubled slash") << "sub//keep.txt"
                                       << "sub/keep.txt";
        QTest::newRow("all of them") << ".//sub/././keep.txt"
                                     << "sub/keep.txt";
        QTest::newRow("trailing slash") << "sub/keep.txt/"
                                        << "sub/keep.txt";
    }

    // Unless both spellings are brought to one form, the local file looks unlisted and the listed
    // one looks missing, so each run would remove the file and download it again.
    void manifestPathsAreNormalized()
    {
        QFETCH(QString, manifestPath);
        QFETCH(QString, localPath);
        markAsInstallation();
        QVERIFY(dir->write(localPath, "unchanged"));
        const QDateTime written = QFileInfo(dir->filePath(localPath)).lastModified();
        // Served under both spellings, so a needless download would succeed and show in the log
        // and the requests, rather than end as a 404.
        eu->setFile(manifestPath, "unchanged");
        eu->setFile(localPath, "unchanged");
        serve({ { manifestPath, TestInstallDir::md5Hex("unchanged") } });
        for (int round = 0; round < 2; ++round) {
            const Run result = run();
            QCOMPARE(result.log.last(), QStringLiteral("finished All files are up-to-date."));
            QVERIFY(!result.log.contains(QStringLiteral("progress 60 Removing local files (1/1)...")));
        }
        // The requests are not cleared between the rounds, so two pairs of notice and manifest are
        // expected and nothing else.
        QCOMPARE(eu->requests(), requested({}) + requested({}));
        QCOMPARE(dir->read(localPath), QByteArray("unchanged"));
        // The content would be the same after a new download; the unchanged time shows that the
        // file was not written again.
        QCOMPARE(QFileInfo(dir->filePath(localPath)).lastModified(), written);
    }

    void manifestPathNormalization_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("normalized");
        QTest::newRow("plain") << "a/b.txt"
                               << "a/b.txt";
        QTest::newRow("dots") << "./a/./b.txt"
                              << "a/b.txt";
        QTest::newRow("slashes") << "a///b.txt//"
                                 << "a/b.txt";
        // Only a part that is exactly "." disappears. Names that begin or end with dots stay as
        // they are.
        QTest::newRow("dots in names stay") << "a./.b/..c"
                                            << "a./.b/..c";
        // What is left is the empty path, which isAcceptedManifestPath() refuses.
        QTest::newRow("nothing left") << "././"
                                      << "";
        // Only the forward slash separates parts here, although the path filter also looks for
        // ".." between backslashes.
        QTest::newRow("backslash is part of a name") << ".\\a.txt"
                                                     << ".\\a.txt";
    }

    void manifestPathNormalization()
    {
        QFETCH(QString, path);
        QFETCH(QString, normalized);
        QCOMPARE(normalizeManifestPath(path), normalized);
    }

    // Normalizing must not let a path out: these are refused as before, and "." alone names no file.
    void normalizedPathsStillStayInside()
    {
        QTemporaryDir outside;
        eu->setFile(QStringLiteral("good.txt"), "good");
        // Normalizing keeps ".." parts: "./../up.txt" becomes "../up.txt" and ".//.." becomes
        // "..", both of which are refused. "./" and "." become empty and are refused as well.
        serve({ { QStringLiteral("./../up.txt"), "x" }, { QStringLiteral("sub/./../../up.txt"), "x" }, { QStringLiteral("./"), "x" },
            { QStringLiteral("."), "x" }, { QStringLiteral(".//.."), "x" },
            { QStringLiteral("good.txt"), TestInstallDir::md5Hex("good") } });
        const Run result = run();
        QCOMPARE(result.log.last(), QStringLiteral("finished Download completed successfully."));
        QCOMPARE(eu->requests(), requested({ "good.txt" }));
        QCOMPARE(dir->entries(), QStringList { "good.txt" });
    }

    // A body far larger than the memory the whole run may take: it must reach the disk as it
    // arrives. The run happens in a process of its own, whose peak resident memory the kernel
    // counts; holding the body would take at least its size.
    void largeFileIsStreamedToDisk()
    {
        constexpr qint64 size = 384LL * 1024 * 1024;
        // Linux counts the peak in KiB, so the limit is 163840 KiB against a body of 393216 KiB. A
        // run that held the whole body would exceed it by far.
        constexpr qint64 peakLimitKiB = 160 * 1024;
        eu->setRoute(QStringLiteral("/files/data/large.pak"), UpdateTestServer::Route { {}, 200, Mode::Normal, size });
        serve({ { QStringLiteral("data/large.pak"), UpdateTestServer::generatedMd5Hex(size) } });

        const ProcessRun result = runInProcess(eu->baseAddress(), servers.caFile(), dir->path());
        QVERIFY2(result.exitStatus == Worker::updated, qPrintable(result.lines.join('\n') + result.standardError));
        // The child process prints no progress signals, so a successful run leaves this single
        // line.
        QCOMPARE(result.lines, QStringList { "finished Download completed successfully." });
        QCOMPARE(QFileInfo(dir->filePath(QStringLiteral("data/large.pak"))).size(), size);
        // The lower bound catches a missing measurement, as -1 would otherwise pass as a small
        // value.
        QVERIFY2(result.maxRssKiB > 0 && result.maxRssKiB < peakLimitKiB,
            qPrintable(QStringLiteral("peak resident memory %1 KiB for a body of %2 KiB").arg(result.maxRssKiB).arg(size / 1024)));
        qInfo("peak resident memory %lld KiB for a body of %lld KiB", result.maxRssKiB, size / 1024);
    }

    // The window shows only the codes' texts; why a step failed reaches standard error.
    void reasonsReachStandardError_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<int>("exitStatus");
        QTest::addColumn<QString>("logged"); // a pattern
        QTest::newRow("TLS verification") << "untrusted" << int(Worker::MetadataFailed)
                                          << "Failed to download https://127\\.0\\.0\\.1:\\d+/client-structure\\.xml: .*TLS "
                                             "verification: .*certificate.*";
        QTest::newRow("refused path") << "link" << int(Worker::FileFailed) << "Refusing to write outside the installation: out/a\\.txt";
        QTest::newRow("write error") << "directory" << int(Worker::FileFailed)
                                     << "Failed to download https://127\\.0\\.0\\.1:\\d+/files/a\\.txt: cannot write .*/a\\.txt: .+";
        QTest::newRow("refused manifest path") << "absolute" << int(Worker::MetadataFailed)
                                               << "Refusing the manifest path \"/etc/a\\.txt\": it does not name a file inside "
                                                  "the installation";
        QTest::newRow("installation directory")
            << "blocked" << int(Worker::InstallDirFailed) << "Cannot create the installation directory .*/blocker/game: Not a directory";
    }

    // Each setup causes one failure in a child process, whose standard error can be read as a
    // whole. The rows also cover the exit status that a caller of the program sees.
    void reasonsReachStandardError()
    {
        QFETCH(QString, setup);
        QFETCH(int, exitStatus);
        QFETCH(QString, logged);
        TestInstallDir outside;
        QString path = QStringLiteral("a.txt");
        QString installDir = dir->path();
        if (setup == QLatin1String("link")) {
            QVERIFY(QFile::link(outside.path(), dir->filePath(QStringLiteral("out"))));
            // The link leads to the outside directory, so writing this path would put a.txt there.
            path = QStringLiteral("out/a.txt");
        } else if (setup == QLatin1String("directory")) {
            QVERIFY(QDir(dir->path()).mkpath(QStringLiteral("a.txt")));
        } else if (setup == QLatin1String("absolute")) {
            // This is the only entry of the manifest. Once it is refused the manifest lists no
            // file, and the run ends as a metadata failure.
            path = QStringLiteral("/etc/a.txt");
        } else if (setup == QLatin1String("blocked")) {
            QVERIFY(dir->write(QStringLiteral("blocker"), "file"));
            installDir = dir->filePath(QStringLiteral("blocker/game"));
        }
        eu->setFile(path, "a");
        serve({ { path, TestInstallDir::md5Hex("a") } });

        const ProcessRun result
            = runInProcess(eu->baseAddress(), setup == QLatin1String("untrusted") ? QString() : servers.caFile(), installDir);
        QCOMPARE(result.exitStatus, exitStatus);
        // The text of the code is the run's one outcome; a detail may follow on the next lines.
        const QString shown = result.lines.join(QLatin1Char('\n'));
        // The exit status doubles as the error code, so errorDescription() gives the text to
        // expect. Counting the prefix makes sure that no second error was reported.
        QVERIFY2(shown.startsWith(QLatin1String("error ") + errorDescription(exitStatus)) && shown.count(QLatin1String("error ")) == 1,
            qPrintable(shown));
        // Standard error may hold other lines too. With the multiline option ^ and $ match at each
        // line, so one complete line has to fit the pattern.
        const QRegularExpression pattern(QLatin1Char('^') + logged + QLatin1Char('$'), QRegularExpression::MultilineOption);
        QVERIFY2(pattern.match(result.standardError).hasMatch(), qPrintable(result.standardError));
        // Matters for the row with the link: nothing may have been written to the directory it
        // leads to.
        QCOMPARE(outside.entries(), QStringList());
    }
};

// A QCoreApplication is all the tests need: it provides the event loops for the transfers, and no
// display is required.
QTEST_GUILESS_MAIN(WorkerTest)
#include "WorkerTest.moc"
