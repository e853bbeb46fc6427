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
    return application.exec();
}
