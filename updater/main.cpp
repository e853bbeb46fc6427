#include "MainWindow.h"

#include <QApplication>
#include <QString>

int main(int argc, char* argv[])
{
    const QString platform = argc >= 2 ? QString::fromUtf8(argv[1]) : QString();
    const QString region = argc >= 3 ? QString::fromUtf8(argv[2]) : QString();

    QApplication application(argc, argv);
    MainWindow window(platform, region);
    window.show();
    // Closing the window ends the event loop with 0 whatever the update did; the status tells a
    // script that started the updater how the update went.
    const int loopStatus = QApplication::exec();
    return loopStatus != 0 ? loopStatus : window.exitStatus();
}
