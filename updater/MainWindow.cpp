/*
 * Drives the updater's window and the thread behind it. The constructor builds a Worker, moves it
 * to workerThread and connects its signals; startRegion then emits startProcessing, which the
 * worker handles on its own thread while its progress and result signals come back to the slots
 * here. The stacked pages follow the run: 0 for the region choice, 1 for progress, 2 for the
 * result. When the application quits, onAboutToQuit may start the client and then stops the
 * worker, and the destructor frees the worker and its thread once that thread has ended.
 */
#include "MainWindow.h"

#include "ClientBuilds.h"
#include "Worker.h"
#include "ui_MainWindow.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QThread>
#include <QtDebug>

MainWindow::MainWindow(const QString& platform, const QString& region, QWidget* parent)
    : MainWindow(platform, region, UpdaterSettings::fromEnvironment(), parent)
{
}

MainWindow::MainWindow(const QString& platform, const QString& region, const UpdaterSettings& settings, QWidget* parent)
    : QMainWindow(parent)
    , ui(new Ui::MainWindow)
    , workerThread(new QThread(this))
    , platform(platform)
    , region(region)
    , settings(settings)
    , runExitStatus(Worker::notUpdated)
{
    ui->setupUi(this);
    ui->checkBox->hide();
    ui->stackedWidget->setCurrentIndex(0);

    // The worker gets no parent because Qt refuses to move an object with a parent to another
    // thread; the destructor has to delete it instead.
    worker = new Worker(settings);
    worker->moveToThread(workerThread);

    connect(qApp, &QCoreApplication::aboutToQuit, this, &MainWindow::onAboutToQuit);
    connect(ui->buttonEU, &QPushButton::clicked, this, &MainWindow::onButtonEUClicked);
    connect(ui->buttonUS, &QPushButton::clicked, this, &MainWindow::onButtonUSClicked);
    connect(ui->pushButton, &QPushButton::clicked, this, &QWidget::close);
    // The worker lives in workerThread, so these connections are queued: its slot runs there, and
    // the window's slots run on the GUI thread, in the order the worker emitted.
    connect(this, &MainWindow::startProcessing, worker, &Worker::onStartProcessing);
    connect(worker, &Worker::downloadProgress, this, &MainWindow::onDownloadProgress);
    connect(worker, &Worker::downloadFinished, this, &MainWindow::onDownloadFinished);
    connect(worker, &Worker::processProgress, this, &MainWindow::onProcessProgress);
    connect(worker, &Worker::processError, this, &MainWindow::onProcessError);
    connect(worker, &Worker::processFinished, this, &MainWindow::onProcessFinished);
    connect(worker, &Worker::processMessage, this, &MainWindow::onProcessMessage);
    connect(worker, &Worker::runEnded, this, &MainWindow::onRunEnded);

    workerThread->start(QThread::InheritPriority);

    // This has to stay below the connections, since startRegion emits startProcessing at once and
    // an unconnected signal is lost. A region other than these two leaves the choice page open.
    if (region == QLatin1String("EU"))
        onButtonEUClicked();
    else if (region == QLatin1String("US"))
        onButtonUSClicked();
}

MainWindow::~MainWindow()
{
    // After a normal quit onAboutToQuit has already stopped the thread and this returns at once;
    // it does the work when the window is destroyed without that signal.
    stopWorker();
    if (workerThread->isRunning()) {
        // Destroying a running thread ends the program; leave it (and its worker) to the exit.
        workerThread->setParent(nullptr);
    } else {
        // With its thread finished, nothing runs in the worker any more, so it can be deleted from
        // the GUI thread.
        delete worker;
        delete workerThread;
    }
    delete ui;
}

void MainWindow::onAboutToQuit()
{
    if (ui->checkBox->isChecked()) {
        // By absolute path from the installation, never through a PATH search, with no arguments,
        // and in the installation, where the client looks for its data.
        const QString executable = ClientBuilds::executableFor(platform);
        const QString program = QDir(settings.installDir).absoluteFilePath(executable);
        // An empty executable name starts nothing. The detached process outlives the updater.
        if (!executable.isEmpty() && !QProcess::startDetached(program, {}, settings.installDir))
            qWarning().noquote() << QLatin1String("Could not start the client ") + program;
    }
    stopWorker();
}

int MainWindow::exitStatus() const { return runExitStatus; }

void MainWindow::stopWorker()
{
    if (!workerThread->isRunning())
        return;
    // Called directly, not through a queued signal, which would wait while the worker is hashing
    // files. It must come before exit(): that call makes a running transfer return with an error,
    // and the worker tells an abort from a failed download by the flag set here.
    worker->requestAbort();
    workerThread->exit(0);
    if (!workerThread->wait(QDeadlineTimer(kWorkerStopTimeoutMs)))
        qWarning() << "The update worker did not stop in time";
}

// The numbers 1 and 2 passed by the callers are the ones UpdaterSettings::serverBaseAddress maps
// to the EU and US servers.
void MainWindow::startRegion(int downloadRegion, const QString& name)
{
    ui->stackedWidget->setCurrentIndex(1);
    setWindowTitle(QStringLiteral("EMBR Updater [%1]").arg(name));
    emit startProcessing(downloadRegion);
}

void MainWindow::onButtonEUClicked() { startRegion(1, QStringLiteral("EU")); }

void MainWindow::onButtonUSClicked() { startRegion(2, QStringLiteral("US")); }

void MainWindow::onDownloadProgress(signed char progress, qulonglong speed, QString filePath)
{
    ui->labelProgressMinor->setText(QLatin1String("Downloading ") + filePath + QLatin1String("..."));
    ui->progressBarMinor->setValue(progress);

    // Units are decimal: 1500000 shows as "1.50 MB/s", 2500 as "2.50 kB/s", and 999 keeps an empty
    // unit and shows as "999.00 B/s".
    float value = static_cast<float>(speed);
    QString unit;
    if (value >= 1000000.0f) {
        value /= 1000000.0f;
        unit = QStringLiteral("M");
    } else if (speed >= 1000) {
        value /= 1000.0f;
        unit = QStringLiteral("k");
    }
    ui->statusBar->showMessage(
        QLatin1String("Download speed: ") + QString::number(value, 'f', 2) + QLatin1Char(' ') + unit + QLatin1String("B/s"));
}

void MainWindow::onDownloadFinished() { }

void MainWindow::onProcessProgress(signed char progress, QString description)
{
    ui->labelProgressMajor->setText(description);
    ui->progressBarMajor->setValue(progress);
}

void MainWindow::onProcessError(QString description) { showResult(description, false); }

void MainWindow::onProcessMessage(QString message) { showResult(message, false); }

void MainWindow::onProcessFinished(QString description) { showResult(description, true); }

// The worker emits runEnded before the signal that shows the result, so the status is already
// stored when the result page appears.
void MainWindow::onRunEnded(int exitStatus) { runExitStatus = exitStatus; }

void MainWindow::showResult(const QString& text, bool offerClientStart)
{
    ui->checkBox->setVisible(offerClientStart);
    if (offerClientStart)
        ui->checkBox->setChecked(true);
    ui->stackedWidget->setCurrentIndex(2);
    // Takes away the last download speed, which would otherwise stay below the result.
    ui->statusBar->clearMessage();
    // The form keeps labelError in plain text: a notice from the server is shown as it was
    // written, never interpreted as markup.
    ui->labelError->setText(text);
}
