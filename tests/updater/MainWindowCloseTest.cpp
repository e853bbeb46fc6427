#include "MainWindow.h"

#include "TestCertificates.h"
#include "TestInstallDir.h"
#include "UpdateTestServer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QThread>
#include <QTimer>
#include <QtTest>

// The whole life of the program as a user sees it: the application's own event loop runs, the
// "Close" button closes the last window, the application quits, and the quit handler starts the
// client and stops the worker.
class MainWindowCloseTest : public QObject
{
    Q_OBJECT

private slots:
    void closeButtonQuitsAndStartsTheClient()
    {
        TestCertificates certificates;
        QVERIFY2(certificates.create(), qPrintable(certificates.errorText()));
        UpdateTestServer server(certificates.serverConfiguration());
        QVERIFY(server.start());
        TestInstallDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(dir.write(QStringLiteral("Emberfall-opengl"),
                          "#!/bin/sh\nprintf '%s|%s\\n' \"$0\" \"$#\" >> \"$(dirname \"$0\")/started.log\"\n"));
        QVERIFY(QFile::setPermissions(dir.filePath(QStringLiteral("Emberfall-opengl")),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        server.setFile(QStringLiteral("a.txt"), "a");
        server.setRoute(QStringLiteral("/client-structure.xml"), {TestInstallDir::manifest({{"a.txt", TestInstallDir::md5Hex("a")}})});

        qputenv("EMBR_UPDATER_EU_SERVER", server.baseAddress().toUtf8());
        qputenv("EMBR_UPDATER_CA_FILE", certificates.caFile().toLocal8Bit());
        qputenv("EMBR_UPDATER_INSTALL_DIR", dir.path().toLocal8Bit());
        qputenv("EMBR_UPDATER_CLIENT_CHECK_INTERVAL_MS", "10");

        MainWindow window(QStringLiteral("WIN32-WGL"), QStringLiteral("EU"));
        window.show();
        auto* pages = window.findChild<QStackedWidget*>(QStringLiteral("stackedWidget"));
        auto* close = window.findChild<QPushButton*>(QStringLiteral("pushButton"));
        connect(pages, &QStackedWidget::currentChanged, close, [close](int index) {
            if (index == 2)
                QTimer::singleShot(0, close, &QPushButton::click);
        });
        bool timedOut = false;
        QTimer::singleShot(20000, qApp, [&timedOut] {
            timedOut = true;
            QCoreApplication::exit(1);
        });

        QCOMPARE(QApplication::exec(), 0);
        QVERIFY(!timedOut);
        QVERIFY(window.isHidden());
        QCOMPARE(window.findChild<QLabel*>(QStringLiteral("labelError"))->text(),
                 QStringLiteral("Download completed successfully."));
        QVERIFY(window.findChild<QThread*>()->isFinished());
        QTRY_COMPARE_WITH_TIMEOUT(dir.read(QStringLiteral("started.log")),
                                  (dir.filePath(QStringLiteral("Emberfall-opengl")) + QLatin1String("|0\n")).toUtf8(), 10000);
    }
};

QTEST_MAIN(MainWindowCloseTest)
#include "MainWindowCloseTest.moc"
