#pragma once

#include "UpdaterSettings.h"

#include <QMainWindow>
#include <QString>

class QThread;
class Worker;

namespace Ui {
class MainWindow;
}

// The updater's window: the region choice, the progress page and the result page. The update
// itself runs in a Worker on workerThread; the two meet only through queued signals.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    // How long quitting waits for the worker to stop before the program ends without it. The worker
    // normally stops at once: its transfer ends with the thread's event loops and it checks for the
    // abort between files.
    static constexpr int kWorkerStopTimeoutMs = 10000;

    // platform: the client build to start on closing; region: "EU" or "US" starts the update at once.
    // The settings come from the environment unless given.
    MainWindow(const QString& platform, const QString& region, QWidget* parent = nullptr);
    MainWindow(const QString& platform, const QString& region, const UpdaterSettings& settings, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Connected to the application's aboutToQuit: starts the chosen client when the box is ticked,
    // then stops the worker.
    void onAboutToQuit();

    // The program's exit status: how the run ended (see Worker::runEnded), or Worker::notUpdated
    // while it has not.
    int exitStatus() const;

signals:
    void startProcessing(int downloadRegion);

public slots:
    void onButtonEUClicked();
    void onButtonUSClicked();
    void onDownloadProgress(signed char progress, qulonglong speed, QString filePath);
    void onDownloadFinished();
    void onProcessProgress(signed char progress, QString description);
    void onProcessError(QString description);
    void onProcessMessage(QString message);
    void onProcessFinished(QString description);
    void onRunEnded(int exitStatus);

private:
    void startRegion(int downloadRegion, const QString& name);
    void showResult(const QString& text, bool offerClientStart);
    void stopWorker();

    Ui::MainWindow* ui;
    QThread* workerThread;
    QString platform;
    QString region;
    UpdaterSettings settings;
    Worker* worker;
    int runExitStatus;
};
