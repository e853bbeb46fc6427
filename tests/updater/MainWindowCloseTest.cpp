/*
 * Runs the main window under the application's real event loop, once for each way an update can
 * end. Each row prepares a local server and an installation, passes them to the program through
 * environment variables and lets the worker finish. The result page then triggers a click on the
 * close button, which ends the loop. Afterwards the test compares the shown text, the exit status,
 * the worker's thread and the log that the fake client writes.
 */
#include "MainWindow.h"
#include "TestCertificates.h"
#include "TestInstallDir.h"
#include "TestProcesses.h"
#include "UpdateTestServer.h"
#include "Worker.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QThread>
#include <QTimer>
#include <QtTest>

// The whole life of the program as a user sees it: the application's own event loop runs, the
// "Close" button closes the last window, the application quits, the quit handler starts the client
// (in the installation directory) and stops the worker, and the window tells the program's exit
// status.
class MainWindowCloseTest : public QObject {
    Q_OBJECT

private slots:
    // The outcome is more than a label: the test compares it to decide what the server offers and
    // whether a client seems to run. A new row needs a matching branch there, or it runs as a
    // plain successful update.
    void closeButtonQuitsAndStartsTheClient_data()
    {
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("exitStatus");
        QTest::newRow("updated") << "updated"
                                 << "Download completed successfully." << int(Worker::updated);
        QTest::newRow("notice") << "notice"
                                << "Closed today." << int(Worker::notUpdated);
        QTest::newRow("no manifest") << "no manifest"
                                     << "Failed to download the metadata. (code: 1)" << int(Worker::MetadataFailed);
        QTest::newRow("file fails") << "file fails"
                                    << "Failed to download the file. (code: 2)" << int(Worker::FileFailed);
        QTest::newRow("client runs") << "client runs"
                                     << "The update cannot be performed while the client is running. (code: 3)"
                                     << int(Worker::ClientRunning);
    }

    void closeButtonQuitsAndStartsTheClient()
    {
        QFETCH(QString, outcome);
        QFETCH(QString, shown);
        QFETCH(int, exitStatus);
        TestCertificates certificates;
        QVERIFY2(certificates.create(), qPrintable(certificates.errorText()));
        UpdateTestServer server(certificates.serverConfiguration());
        QVERIFY(server.start());
        TestInstallDir dir;
        QVERIFY(dir.isValid());
        // The fake client appends its own path, its working directory and its argument count to
        // started.log beside itself, so the log proves how it was started.
        QVERIFY(dir.write(QStringLiteral("Emberfall-opengl"),
            "#!/bin/sh\nprintf '%s|%s|%s\\n' \"$0\" \"$(pwd)\" \"$#\" >> \"$(dirname \"$0\")/started.log\"\n"));
        // A freshly written file is not executable, and the quit handler could not start it.
        QVERIFY(QFile::setPermissions(
            dir.filePath(QStringLiteral("Emberfall-opengl")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // The manifest lists the MD5 of "a". Serving "not a" lets the transfer succeed and the
        // verification fail, which gives FileFailed.
        server.setFile(QStringLiteral("a.txt"), outcome == QLatin1String("file fails") ? "not a" : "a");
        if (outcome != QLatin1String("no manifest"))
            server.setRoute(
                QStringLiteral("/client-structure.xml"), { TestInstallDir::manifest({ { "a.txt", TestInstallDir::md5Hex("a") } }) });
        if (outcome == QLatin1String("notice"))
            server.setRoute(QStringLiteral("/message.txt"), { "Closed today." });

        // The variables have to be set before fromEnvironment() reads them a few lines below.
        qputenv("EMBR_UPDATER_EU_SERVER", server.baseAddress().toUtf8());
        qputenv("EMBR_UPDATER_CA_FILE", certificates.caFile().toLocal8Bit());
        qputenv("EMBR_UPDATER_INSTALL_DIR", dir.path().toLocal8Bit());
        qputenv("EMBR_UPDATER_CLIENT_CHECK_INTERVAL_MS", "10");

        UpdaterSettings settings = UpdaterSettings::fromEnvironment();
        // Replaces the real process list, so a client running on the test machine cannot change
        // the outcome.
        settings.runningExecutables = TestProcesses::none();
        if (outcome == QLatin1String("client runs"))
            settings.runningExecutables = [] { return std::optional(QStringList { QStringLiteral("Emberfall-opengl") }); };
        MainWindow window(QStringLiteral("WIN32-WGL"), QStringLiteral("EU"), settings);
        window.show();
        auto* pages = window.findChild<QStackedWidget*>(QStringLiteral("stackedWidget"));
        auto* close = window.findChild<QPushButton*>(QStringLiteral("pushButton"));
        // Page 2 is the result page. The click is queued with a zero timer instead of being sent
        // from inside the signal, so the window can finish showing the result before it is closed.
        connect(pages, &QStackedWidget::currentChanged, close, [close](int index) {
            if (index == 2)
                QTimer::singleShot(0, close, &QPushButton::click);
        });
        bool timedOut = false;
        // If the window never gets as far as closing, this ends the loop with status 1, so the
        // test fails instead of hanging.
        QTimer::singleShot(20000, qApp, [&timedOut] {
            timedOut = true;
            QCoreApplication::exit(1);
        });

        // Has to be announced before the loop runs. It also works as a check, since Qt Test fails
        // a test whose expected message never comes.
        if (outcome == QLatin1String("no manifest") || outcome == QLatin1String("file fails"))
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Failed to download ")));
        if (outcome == QLatin1String("client runs"))
            QTest::ignoreMessage(QtWarningMsg, "A client program still runs");

        // The program returns the loop's status when it is not 0, else the window's.
        QCOMPARE(QApplication::exec(), 0);
        QVERIFY(!timedOut);
        QVERIFY(window.isHidden());
        QCOMPARE(window.findChild<QLabel*>(QStringLiteral("labelError"))->text(), shown);
        QCOMPARE(window.exitStatus(), exitStatus);
        QVERIFY(window.findChild<QThread*>()->isFinished());
        if (outcome == QLatin1String("updated")) {
            // The client is a process of its own and may write its log after the loop has ended,
            // so the file is polled. The trailing 0 means it was started without arguments.
            QTRY_COMPARE_WITH_TIMEOUT(dir.read(QStringLiteral("started.log")),
                (dir.filePath(QStringLiteral("Emberfall-opengl")) + QLatin1Char('|') + dir.path() + QLatin1String("|0\n")).toUtf8(), 10000);
        } else {
            QVERIFY(!dir.exists(QStringLiteral("started.log")));
        }
    }
};

QTEST_MAIN(MainWindowCloseTest)
#include "MainWindowCloseTest.moc"
