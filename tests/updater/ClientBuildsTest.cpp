/*
 * Checks how a platform string is mapped to the name of a client program, and the fixed order in
 * which the program names are listed. The calls need no object, window, server or installation.
 */
#include "ClientBuilds.h"

#include <QtTest>

class ClientBuildsTest : public QObject {
    Q_OBJECT

private slots:
    // Matching is exact and case counts: win32-wgl gives an empty name, as an unknown platform
    // does, while an empty platform selects the OpenGL build.
    void platformStringNamesTheBuild_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("executable");
        QTest::newRow("empty") << QString() << QStringLiteral("Emberfall-opengl");
        QTest::newRow("WGL") << QStringLiteral("WIN32-WGL") << QStringLiteral("Emberfall-opengl");
        QTest::newRow("EGL") << QStringLiteral("WIN32-EGL") << QStringLiteral("Emberfall-directx");
        QTest::newRow("this platform") << QStringLiteral("X11-GLX") << QStringLiteral("Emberfall-opengl");
        QTest::newRow("lower case") << QStringLiteral("win32-wgl") << QString();
        QTest::newRow("unknown") << QStringLiteral("X11-EGL") << QString();
    }

    void platformStringNamesTheBuild()
    {
        QFETCH(QString, platform);
        QFETCH(QString, executable);
        QCOMPARE(ClientBuilds::executableFor(platform), executable);
    }

    void runningCheckLooksForDirectXFirst()
    {
        QCOMPARE(
            ClientBuilds::executableNames(), (QStringList { QStringLiteral("Emberfall-directx"), QStringLiteral("Emberfall-opengl") }));
    }
};

QTEST_GUILESS_MAIN(ClientBuildsTest)
#include "ClientBuildsTest.moc"
