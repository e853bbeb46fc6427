/*
 * Drives the main window in-process against two local region servers and a temporary installation
 * with two fake clients. The settings come from environment variables, which the setup functions
 * write and settings() reads for each window. A window built with a valid region starts its worker
 * at once; without one it waits for a region button. Tests follow the pages from choice (0) over
 * progress (1) to result (2), and several call onAboutToQuit() themselves, since the application
 * does not quit between tests. Others call the window's slots directly to check formatting and
 * layout without an update.
 */
#include "MainWindow.h"

#include "RegionServers.h"
#include "TestInstallDir.h"
#include "TestProcesses.h"
#include "UpdateTestServer.h"
#include "Worker.h"
#include "ui_MainWindow.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStatusBar>
#include <QThread>
#include <QtTest>

#include <memory>

using Mode = UpdateTestServer::Mode;

namespace {

// Stands in for a client build: records how it was started (its path, working directory and
// argument count) next to itself.
const QByteArray fakeClient = "#!/bin/sh\nprintf '%s|%s|%s\\n' \"$0\" \"$(pwd)\" \"$#\" >> \"$(dirname \"$0\")/started.log\"\n";

// Finds a widget by the object name it has in the form. The result is null when the name or the
// type does not fit, and callers use it unchecked, so renaming a widget in the form means changing
// the names here too.
template <typename T> T* part(const MainWindow& window, const char* name) { return window.findChild<T*>(QLatin1String(name)); }

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private:
    // Publishes a single file together with a manifest that lists its correct MD5. The mode
    // applies to the file alone; the manifest is served normally, so a stalled run stalls in the
    // file transfer.
    void serveOneFile(UpdateTestServer& server, Mode mode = Mode::Normal)
    {
        const QByteArray body(40000, 'u');
        server.setFile(QStringLiteral("update.dat"), body, mode);
        server.setRoute(
            QStringLiteral("/client-structure.xml"), { TestInstallDir::manifest({ { "update.dat", TestInstallDir::md5Hex(body) } }) });
    }

    // The client runs in the installation, wherever the updater was started from.
    QString startedLine(const QString& executable) const
    {
        // Must match the format written by fakeClient: its path, its working directory and an
        // argument count of 0.
        return dir->filePath(executable) + QLatin1Char('|') + dir->path() + QLatin1String("|0\n");
    }

    // The environment's settings with a process list in which no client runs, whatever runs on
    // the machine.
    static UpdaterSettings settings()
    {
        // The environment is read at each call, so a test that changes a variable must do so
        // before calling this.
        UpdaterSettings fromEnvironment = UpdaterSettings::fromEnvironment();
        fromEnvironment.runningExecutables = TestProcesses::none();
        return fromEnvironment;
    }

    // Also checks that the window kept its fixed size. The checks in here leave just this helper
    // when they fail: the failure is recorded, but the calling test runs on.
    static void screenshot(QWidget& window, const QString& name)
    {
        QVERIFY(QDir().mkpath(QStringLiteral(UPDATER_SCREENSHOT_DIR)));
        const QPixmap pixmap = window.grab();
        QCOMPARE(pixmap.size(), QSize(350, 150));
        QVERIFY(pixmap.save(QStringLiteral(UPDATER_SCREENSHOT_DIR "/") + name));
    }

    static bool workerStopped(const MainWindow& window)
    {
        // The window owns its thread as a child object, which is how it is found here. A window
        // without a thread counts as not stopped, so the check cannot pass by accident.
        const QThread* thread = window.findChild<QThread*>();
        return thread && thread->isFinished();
    }

    RegionServers servers;
    // Both pointers refer to servers owned by the member above; they are set once in
    // initTestCase() and must not be deleted.
    UpdateTestServer* eu = nullptr;
    UpdateTestServer* us = nullptr;
    std::unique_ptr<TestInstallDir> dir;

private slots:
    void initTestCase()
    {
        QVERIFY2(servers.start(), qPrintable(servers.errorText()));
        eu = &servers.eu();
        us = &servers.us();
        // These values stay the same for the whole run. The ones that vary between tests are set
        // again in init().
        qputenv("EMBR_UPDATER_EU_SERVER", eu->baseAddress().toUtf8());
        qputenv("EMBR_UPDATER_US_SERVER", us->baseAddress().toUtf8());
        qputenv("EMBR_UPDATER_CA_FILE", servers.caFile().toLocal8Bit());
        qputenv("EMBR_UPDATER_CLIENT_CHECK_INTERVAL_MS", "10");
    }

    void init()
    {
        servers.clear();
        dir = std::make_unique<TestInstallDir>();
        QVERIFY(dir->isValid());
        // The directory is new for each test, so the variable must follow it; otherwise the next
        // window would update a directory that has been removed.
        qputenv("EMBR_UPDATER_INSTALL_DIR", dir->path().toLocal8Bit());
        // Set again each time because two tests raise it to ten minutes, and a later failing
        // transfer would then outlast the waits.
        qputenv("EMBR_UPDATER_TRANSFER_TIMEOUT_MS", "2000");
        // Both builds are present, so starting the wrong one leaves its name in the log and is
        // noticed.
        for (const char* name : { "Emberfall-opengl", "Emberfall-directx" }) {
            QVERIFY(dir->write(QLatin1String(name), fakeClient));
            QVERIFY(QFile::setPermissions(dir->filePath(QLatin1String(name)), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
    }

    // Looks at the form without MainWindow's own code, to separate what the form provides from
    // what the window changes at run time, such as the current page and the tick in the check box.
    void formAfterSetupAlone()
    {
        QMainWindow bare;
        Ui::MainWindow form;
        form.setupUi(&bare);
        QCOMPARE(bare.objectName(), QStringLiteral("MainWindow"));
        QCOMPARE(bare.windowTitle(), QStringLiteral("EMBR Updater"));
        QCOMPARE(bare.size(), QSize(350, 150));
        // The minimum and maximum are equal to the size, so the user cannot resize the window.
        // That is why long results have to scroll.
        QCOMPARE(bare.minimumSize(), QSize(350, 150));
        QCOMPARE(bare.maximumSize(), QSize(350, 150));
        QCOMPARE(bare.sizePolicy(), QSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed));
        QCOMPARE(bare.font().family(), QStringLiteral("Verdana"));
        QCOMPARE(bare.font().pointSize(), 8);
        QCOMPARE(bare.font().weight(), QFont::Normal);
        QCOMPARE(bare.centralWidget(), form.centralwidget);
        QCOMPARE(bare.statusBar(), form.statusBar);

        QCOMPARE(form.stackedWidget->count(), 3);
        QCOMPARE(form.stackedWidget->widget(0), form.page1);
        QCOMPARE(form.stackedWidget->widget(1), form.page2);
        QCOMPARE(form.stackedWidget->widget(2), form.page3);
        // The bare form opens on the result page with an error text, so it is up to MainWindow to
        // select the choice or progress page.
        QCOMPARE(form.stackedWidget->currentIndex(), 2);
        QCOMPARE(form.labelError->text(), QStringLiteral("Could not connect to the Embr servers, please try again later. (code: 0x01)"));
        QVERIFY(form.labelError->wordWrap());
        // Plain text keeps markup in a server's notice from being interpreted;
        // noticeAndErrorResults() shows such a notice with its tags visible.
        QCOMPARE(form.labelError->textFormat(), Qt::PlainText);
        QCOMPARE(form.labelRegionSelect->text(), QStringLiteral("Select download region:"));
        QCOMPARE(form.buttonEU->text(), QStringLiteral("EU"));
        QCOMPARE(form.buttonUS->text(), QStringLiteral("US"));
        QCOMPARE(form.labelProgressMajor->text(), QStringLiteral("Processing..."));
        QCOMPARE(form.labelProgressMinor->text(), QStringLiteral("Processing..."));
        QCOMPARE(form.progressBarMajor->value(), 0);
        QCOMPARE(form.progressBarMinor->value(), 0);
        QCOMPARE(form.checkBox->text(), QStringLiteral("Start client after close."));
        QVERIFY(!form.checkBox->isChecked());
        QCOMPARE(form.pushButton->text(), QStringLiteral("Close"));
        QCOMPARE(form.widget->maximumHeight(), 35);
        QCOMPARE(form.verticalLayout->spacing(), 2);
        // The result text scrolls vertically within the page and wraps instead of scrolling sideways.
        QCOMPARE(form.scrollAreaResult->widget(), form.scrollAreaResultContents);
        QCOMPARE(form.labelError->parentWidget(), form.scrollAreaResultContents);
        // A resizable content widget takes the width of the viewport, which gives the label a
        // width to wrap at.
        QVERIFY(form.scrollAreaResult->widgetResizable());
        QCOMPARE(form.scrollAreaResult->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(form.scrollAreaResult->frameShape(), QFrame::NoFrame);
    }

    // The region has to be exactly EU or US. Differences in case or a trailing blank are not
    // corrected; they lead to the choice page like no region at all.
    void withoutValidRegionShowsTheChoice_data()
    {
        QTest::addColumn<QString>("region");
        QTest::newRow("none") << QString();
        QTest::newRow("lower case") << "eu";
        QTest::newRow("padded") << "US ";
        QTest::newRow("other") << "ASIA";
    }

    void withoutValidRegionShowsTheChoice()
    {
        QFETCH(QString, region);
        MainWindow window(QString(), region, settings());
        window.show();
        QCOMPARE(part<QStackedWidget>(window, "stackedWidget")->currentIndex(), 0);
        QCOMPARE(window.windowTitle(), QStringLiteral("EMBR Updater"));
        // isHidden() tells whether the widget itself was hidden, not whether it can be seen at the
        // moment, so it does not depend on the page or window shown.
        QVERIFY(part<QCheckBox>(window, "checkBox")->isHidden());
        QCOMPARE(window.exitStatus(), Worker::notUpdated);
        // The rows look alike, so one picture under this name is enough.
        if (region.isEmpty())
            screenshot(window, QStringLiteral("1-region-choice.png"));
    }

    // The expected client follows from the platform alone: an empty platform still starts the
    // OpenGL build.
    void commandLineStartsTheUpdate_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("region");
        QTest::addColumn<QString>("client");
        QTest::newRow("EGL, US") << "WIN32-EGL"
                                 << "US"
                                 << "Emberfall-directx";
        QTest::newRow("no platform, EU") << ""
                                         << "EU"
                                         << "Emberfall-opengl";
        QTest::newRow("this platform, EU") << "X11-GLX"
                                           << "EU"
                                           << "Emberfall-opengl";
    }

    void commandLineStartsTheUpdate()
    {
        QFETCH(QString, platform);
        QFETCH(QString, region);
        QFETCH(QString, client);
        UpdateTestServer& server = region == QLatin1String("US") ? *us : *eu;
        // The second server exists to prove that the chosen region alone is contacted; its request
        // list has to stay empty.
        UpdateTestServer& other = region == QLatin1String("US") ? *eu : *us;
        serveOneFile(server);

        MainWindow window(platform, region, settings());
        window.show();
        auto* pages = part<QStackedWidget>(window, "stackedWidget");
        // No events have been processed since construction, so the window must have switched to
        // the progress page by itself before the worker could report anything.
        QCOMPARE(pages->currentIndex(), 1);
        QCOMPARE(window.windowTitle(), QStringLiteral("EMBR Updater [%1]").arg(region));

        QTRY_COMPARE_WITH_TIMEOUT(pages->currentIndex(), 2, 15000);
        QCOMPARE(part<QLabel>(window, "labelError")->text(), QStringLiteral("Download completed successfully."));
        auto* box = part<QCheckBox>(window, "checkBox");
        QVERIFY(!box->isHidden());
        // Success is the case in which the box is offered, and it comes ticked, so closing the
        // window starts the client unless the user unticks it.
        QVERIFY(box->isChecked());
        // The download speed shown during the transfer must be gone once the result is there.
        QCOMPARE(window.statusBar()->currentMessage(), QString());
        QCOMPARE(window.windowTitle(), QStringLiteral("EMBR Updater [%1]").arg(region));
        QCOMPARE(part<QProgressBar>(window, "progressBarMajor")->value(), 100);
        QCOMPARE(part<QLabel>(window, "labelProgressMajor")->text(), QStringLiteral("Done"));
        // A run with one file to fetch makes exactly three requests; a repeated or skipped one
        // changes the count.
        QCOMPARE(server.requests().size(), 3);
        QCOMPARE(other.requests(), QStringList());
        QCOMPARE(window.exitStatus(), Worker::updated);
        if (client == QLatin1String("Emberfall-directx"))
            screenshot(window, QStringLiteral("4-result-success.png"));

        // Called directly because the application goes on with the next test. The handler starts
        // the client and must have stopped the worker by the time it returns, since the next line
        // checks without waiting.
        window.onAboutToQuit();
        QVERIFY(workerStopped(window));
        // The client writes its log as a separate process, so the line may appear a little later.
        QTRY_COMPARE_WITH_TIMEOUT(dir->read(QStringLiteral("started.log")), startedLine(client).toUtf8(), 10000);
    }

    // The same update as from the command line, but started by a click in a window that was built
    // without a region.
    void regionButtonsStartTheUpdate_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("EU") << "buttonEU";
        QTest::newRow("US") << "buttonUS";
    }

    void regionButtonsStartTheUpdate()
    {
        QFETCH(QString, button);
        const bool usChosen = button == QLatin1String("buttonUS");
        serveOneFile(usChosen ? *us : *eu);
        MainWindow window(QString(), QString(), settings());
        window.show();
        QTest::mouseClick(part<QPushButton>(window, qPrintable(button)), Qt::LeftButton);
        // The click is handled before mouseClick() returns, so title and page can be compared
        // without waiting.
        QCOMPARE(window.windowTitle(), usChosen ? QStringLiteral("EMBR Updater [US]") : QStringLiteral("EMBR Updater [EU]"));
        auto* pages = part<QStackedWidget>(window, "stackedWidget");
        QCOMPARE(pages->currentIndex(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(pages->currentIndex(), 2, 15000);
        QCOMPARE(part<QLabel>(window, "labelError")->text(), QStringLiteral("Download completed successfully."));
        QCOMPARE((usChosen ? us : eu)->requests().size(), 3);
        QCOMPARE((usChosen ? eu : us)->requests(), QStringList());
    }

    // A stalled server with a long time-out: only the quit handler can end this run, and it must
    // end it at once without touching the file being fetched.
    void quitDuringATransferStopsTheWorker()
    {
        // Must come before settings() reads it. At ten minutes the time-out cannot end the stalled
        // transfer while the test runs.
        qputenv("EMBR_UPDATER_TRANSFER_TIMEOUT_MS", "600000");
        // The old contents do not match the manifest's checksum, so the worker has to fetch the
        // file, and they show afterwards whether the target was touched.
        QVERIFY(dir->write(QStringLiteral("update.dat"), "old"));
        serveOneFile(*eu, Mode::Stall);
        MainWindow window(QString(), QStringLiteral("EU"), settings());
        window.show();
        auto* minor = part<QLabel>(window, "labelProgressMinor");
        // The label changes with the first progress report, which means that part of the body has
        // arrived and the worker is in the middle of the transfer.
        QTRY_COMPARE_WITH_TIMEOUT(minor->text(), QStringLiteral("Downloading update.dat..."), 15000);
        QCOMPARE(part<QLabel>(window, "labelProgressMajor")->text(), QStringLiteral("Downloading missing files (1/1)..."));
        // The bar stands at 80 while the only missing file is being fetched;
        // commandLineStartsTheUpdate() sees 100 once the run is done.
        QCOMPARE(part<QProgressBar>(window, "progressBarMajor")->value(), 80);
        QVERIFY(window.statusBar()->currentMessage().startsWith(QStringLiteral("Download speed: ")));
        QVERIFY(part<QProgressBar>(window, "progressBarMinor")->value() > 0);
        screenshot(window, QStringLiteral("2-progress.png"));

        window.onAboutToQuit();
        QVERIFY(workerStopped(window));
        // Quitting midway is neither a success nor an error: the status keeps its initial value
        // and the window stays on the progress page.
        QCOMPARE(window.exitStatus(), Worker::notUpdated);
        QCOMPARE(part<QStackedWidget>(window, "stackedWidget")->currentIndex(), 1);
        QCOMPARE(dir->read(QStringLiteral("update.dat")), QByteArray("old"));
        // The list shows two things: no temporary file of the broken transfer is left, and there
        // is no started.log, so the client was not started.
        QCOMPARE(dir->entries(), (QStringList { "Emberfall-directx", "Emberfall-opengl", "update.dat" }));
    }

    void quitDuringTheManifestRemovesNothing()
    {
        qputenv("EMBR_UPDATER_TRANSFER_TIMEOUT_MS", "600000");
        // No manifest names this file. If a broken-off manifest were taken for a complete, empty
        // one, the file would be removed as unlisted.
        QVERIFY(dir->write(QStringLiteral("unlisted.txt"), "stays"));
        eu->setRoute(QStringLiteral("/client-structure.xml"), { QByteArray(4000, ' '), 200, Mode::Stall });
        MainWindow window(QString(), QStringLiteral("EU"), settings());
        // Waits until the manifest has been requested, so that quitting falls into that transfer
        // and not before it.
        QTRY_VERIFY_WITH_TIMEOUT(eu->requests().contains(QStringLiteral("/client-structure.xml")), 15000);
        window.onAboutToQuit();
        QVERIFY(workerStopped(window));
        QCOMPARE(dir->read(QStringLiteral("unlisted.txt")), QByteArray("stays"));
    }

    // Notices and errors end on the result page with the text as written and no client offered.
    void noticeAndErrorResults_data()
    {
        QTest::addColumn<QByteArray>("notice");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("screenshotName");
        QTest::addColumn<int>("exitStatus");
        QTest::newRow("notice with markup") << QByteArray("<b>Closed</b> for maintenance until <i>6 pm</i>.")
                                            << "<b>Closed</b> for maintenance until <i>6 pm</i>."
                                            << "3-result-notice.png" << int(Worker::notUpdated);
        // An empty notice sets no route at all. The manifest is missing too, so the run ends with
        // a metadata error.
        QTest::newRow("metadata error") << QByteArray() << "Failed to download the metadata. (code: 1)"
                                        << "5-result-error.png" << int(Worker::MetadataFailed);
    }

    void noticeAndErrorResults()
    {
        QFETCH(QByteArray, notice);
        QFETCH(QString, shown);
        QFETCH(QString, screenshotName);
        QFETCH(int, exitStatus);
        // No manifest is published for the notice row either. That it ends with notUpdated and not
        // with MetadataFailed shows that a notice stops the run before a manifest is needed.
        if (!notice.isEmpty())
            eu->setRoute(QStringLiteral("/message.txt"), { notice });
        MainWindow window(QStringLiteral("WIN32-WGL"), QStringLiteral("EU"), settings());
        window.show();
        auto* pages = part<QStackedWidget>(window, "stackedWidget");
        QTRY_COMPARE_WITH_TIMEOUT(pages->currentIndex(), 2, 15000);
        auto* label = part<QLabel>(window, "labelError");
        QCOMPARE(label->text(), shown);
        QCOMPARE(label->textFormat(), Qt::PlainText);
        auto* box = part<QCheckBox>(window, "checkBox");
        // Without a successful update the user gets no box, and its tick stays off, so quitting
        // does not start a client.
        QVERIFY(box->isHidden());
        QVERIFY(!box->isChecked());
        QCOMPARE(window.statusBar()->currentMessage(), QString());
        // The status may be set slightly after the page changes, hence the wait.
        QTRY_COMPARE(window.exitStatus(), exitStatus);
        screenshot(window, screenshotName);
        window.onAboutToQuit();
        QVERIFY(workerStopped(window));
    }

    // Units change in steps of 1000, not 1024: 999 stays in bytes, 1000 becomes 1.00 kB/s and
    // 2500000 becomes 2.50 MB/s.
    void downloadReports_data()
    {
        QTest::addColumn<qulonglong>("speed");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("label");
        QTest::newRow("bytes") << qulonglong(999) << "a.txt"
                               << "Download speed: 999.00 B/s"
                               << "Downloading a.txt...";
        QTest::newRow("kilobytes") << qulonglong(1000) << "data/b.dat"
                                   << "Download speed: 1.00 kB/s"
                                   << "Downloading data/b.dat...";
        QTest::newRow("megabytes") << qulonglong(2500000) << "c.spr"
                                   << "Download speed: 2.50 MB/s"
                                   << "Downloading c.spr...";
        QTest::newRow("nothing yet") << qulonglong(0) << ""
                                     << "Download speed: 0.00 B/s"
                                     << "Downloading ...";
        // The unit is chosen before the number is rounded: 999999 is below a million, so it is
        // divided by 1000, and 999.999 is printed as 1000.00 kB/s.
        QTest::newRow("just under a megabyte") << qulonglong(999999) << "d"
                                               << "Download speed: 1000.00 kB/s"
                                               << "Downloading d...";
    }

    void downloadReports()
    {
        QFETCH(qulonglong, speed);
        QFETCH(QString, path);
        QFETCH(QString, status);
        QFETCH(QString, label);
        // No region is given, so no update runs whose own reports could overwrite the values set
        // here.
        MainWindow window(QString(), QString(), settings());
        window.onDownloadProgress(42, speed, path);
        QCOMPARE(window.statusBar()->currentMessage(), status);
        QCOMPARE(part<QLabel>(window, "labelProgressMinor")->text(), label);
        QCOMPARE(part<QProgressBar>(window, "progressBarMinor")->value(), 42);
        // The two slots feed different widgets: downloads go to the minor label and bar and to the
        // status bar, the steps of the whole process to the major ones.
        window.onProcessProgress(63, QStringLiteral("Removing local files (4/9)..."));
        QCOMPARE(part<QLabel>(window, "labelProgressMajor")->text(), QStringLiteral("Removing local files (4/9)..."));
        QCOMPARE(part<QProgressBar>(window, "progressBarMajor")->value(), 63);
    }

    void longResultTextWrapsInTheFixedWindow()
    {
        MainWindow window(QString(), QString(), settings());
        window.show();
        const QString text = QStringLiteral("A rather long notice from the update server that explains at some length why "
                                            "nothing can be downloaded right now and when to try again.");
        // This slot switches straight to a result, so the layout can be tested without a server.
        window.onProcessMessage(text);
        QCOMPARE(window.size(), QSize(350, 150));
        auto* label = part<QLabel>(window, "labelError");
        QCOMPARE(label->text(), text);
        QVERIFY(label->wordWrap());
        // An unwrapped line of this length would be wider than the window.
        QVERIFY(label->width() <= 350);
        screenshot(window, QStringLiteral("6-result-long-notice.png"));
    }

    // Taller than the page: the label keeps the height its text needs, and the page scrolls to
    // the last line instead of clipping it.
    void longNoticeScrolls()
    {
        MainWindow window(QString(), QString(), settings());
        window.show();
        QStringList lines;
        // Thirty separate lines need far more height than a window of 150 pixels offers, whatever
        // the font.
        for (int i = 1; i <= 30; ++i)
            lines.append(QStringLiteral("Line %1 of the notice.").arg(i));
        window.onProcessMessage(lines.join(QLatin1Char('\n')));
        QCOMPARE(window.size(), QSize(350, 150));
        auto* label = part<QLabel>(window, "labelError");
        auto* area = part<QScrollArea>(window, "scrollAreaResult");
        // The layout is worked out by events after the window is shown, so sizes are compared
        // after it is exposed, and the label's height is polled.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(label->height() >= label->heightForWidth(label->width()));
        // Makes sure the text really is too tall for the page; otherwise the scroll checks below
        // would mean little.
        QVERIFY(label->heightForWidth(label->width()) > area->viewport()->height());
        QScrollBar* bar = area->verticalScrollBar();
        QVERIFY(bar->isVisible());
        QVERIFY(bar->maximum() > 0);
        // The visible scroll bar takes width from the viewport. The label has to fit in what
        // remains, since sideways scrolling is switched off.
        QVERIFY(label->width() <= area->viewport()->width());
        screenshot(window, QStringLiteral("7-result-long-notice-top.png"));
        bar->setValue(bar->maximum());
        // The last line lies inside the viewport once scrolled to the end.
        const QPoint bottom = label->mapTo(area->viewport(), QPoint(0, label->height() - 1));
        // Rows count from 0, so the label's last row is its height less 1, and a viewport of
        // height h shows rows 0 to h - 1. That is why the comparison is strict.
        QVERIFY2(bottom.y() < area->viewport()->height(), qPrintable(QString::number(bottom.y())));
        screenshot(window, QStringLiteral("8-result-long-notice-end.png"));
    }
};

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
