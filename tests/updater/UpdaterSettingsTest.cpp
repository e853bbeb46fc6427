/*
 * Checks how UpdaterSettings::fromEnvironment() turns environment variables into settings: the
 * defaults, the accepted overrides, and the rejected values with their warnings. The environment
 * belongs to the whole process, so init() clears the variables before each test function and each
 * data row. A test then sets what it needs and reads the settings only afterwards. The choice of a
 * base address by region is checked on a plain object, without the environment.
 */
#include "UpdaterSettings.h"

#include "TestCertificates.h"

#include <QCoreApplication>
#include <QDir>
#include <QtTest>

class UpdaterSettingsTest : public QObject {
    Q_OBJECT

private:
    // A variable that a test sets must be listed here, or its value stays in the process and
    // reaches the tests that run later.
    const QList<QByteArray> variables { "EMBR_UPDATER_EU_SERVER", "EMBR_UPDATER_US_SERVER", "EMBR_UPDATER_INSTALL_DIR",
        "EMBR_UPDATER_CA_FILE", "EMBR_UPDATER_TRANSFER_TIMEOUT_MS", "EMBR_UPDATER_CLIENT_CHECK_INTERVAL_MS" };

private slots:
    void init()
    {
        for (const QByteArray& name : variables)
            qunsetenv(name.constData());
    }

    void defaultsWithoutEnvironment()
    {
        const UpdaterSettings settings = UpdaterSettings::fromEnvironment();
        QCOMPARE(settings.euServerBaseAddress, QStringLiteral("https://eu.update.emberfall.example"));
        QCOMPARE(settings.usServerBaseAddress, QStringLiteral("https://us.update.emberfall.example"));
        QCOMPARE(settings.installDir, QCoreApplication::applicationDirPath());
        QVERIFY(settings.extraCaCertificates.isEmpty());
        QCOMPARE(settings.transferTimeoutMs, 30000);
        QCOMPARE(settings.clientCheckIntervalMs, 500);
        // The program's own check reads the machine's process list, in which this process runs.
        const std::optional<QStringList> running = settings.runningExecutables();
        // QVERIFY leaves the function when the list is absent, so the next line can use the
        // optional without a check of its own.
        QVERIFY(running);
        QVERIFY(running->contains(QFileInfo(QCoreApplication::applicationFilePath()).fileName()));
    }

    void regionsSelectTheirBaseAddress()
    {
        UpdaterSettings settings;
        settings.euServerBaseAddress = QStringLiteral("https://eu.test");
        settings.usServerBaseAddress = QStringLiteral("https://us.test");
        QCOMPARE(settings.serverBaseAddress(1), QStringLiteral("https://eu.test"));
        QCOMPARE(settings.serverBaseAddress(2), QStringLiteral("https://us.test"));
        // The numbers on either side of the two regions give an empty address, not one of the
        // servers as a fallback.
        QCOMPARE(settings.serverBaseAddress(0), QString());
        QCOMPARE(settings.serverBaseAddress(3), QString());
    }

    void environmentOverrides()
    {
        TestCertificates certificates;
        QVERIFY2(certificates.create(), qPrintable(certificates.errorText()));
        qputenv("EMBR_UPDATER_EU_SERVER", "https://127.0.0.1:4433/");
        qputenv("EMBR_UPDATER_US_SERVER", "https://us.example.org");
        // The ".." cancels the part before it, so the directory is expected as /tmp/install.
        qputenv("EMBR_UPDATER_INSTALL_DIR", "/tmp/some/../install");
        qputenv("EMBR_UPDATER_CA_FILE", certificates.caFile().toLocal8Bit());
        qputenv("EMBR_UPDATER_TRANSFER_TIMEOUT_MS", "250");
        // Zero is accepted for the interval, while the same value is refused for the transfer
        // timeout.
        qputenv("EMBR_UPDATER_CLIENT_CHECK_INTERVAL_MS", "0");

        const UpdaterSettings settings = UpdaterSettings::fromEnvironment();
        QCOMPARE(settings.euServerBaseAddress, QStringLiteral("https://127.0.0.1:4433"));
        QCOMPARE(settings.usServerBaseAddress, QStringLiteral("https://us.example.org"));
        QCOMPARE(settings.installDir, QStringLiteral("/tmp/install"));
        QCOMPARE(settings.extraCaCertificates.size(), 1);
        QCOMPARE(settings.transferTimeoutMs, 250);
        QCOMPARE(settings.clientCheckIntervalMs, 0);
    }

    void rejectedValuesKeepTheDefaults_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("plain http server") << QByteArray("EMBR_UPDATER_EU_SERVER") << QByteArray("http://127.0.0.1:80");
        QTest::newRow("server without host") << QByteArray("EMBR_UPDATER_US_SERVER") << QByteArray("https://");
        QTest::newRow("timeout zero") << QByteArray("EMBR_UPDATER_TRANSFER_TIMEOUT_MS") << QByteArray("0");
        QTest::newRow("timeout text") << QByteArray("EMBR_UPDATER_TRANSFER_TIMEOUT_MS") << QByteArray("soon");
        QTest::newRow("negative interval") << QByteArray("EMBR_UPDATER_CLIENT_CHECK_INTERVAL_MS") << QByteArray("-5");
    }

    void rejectedValuesKeepTheDefaults()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, value);
        qputenv(name.constData(), value);
        // This does more than hide the warning: QtTest fails the test if no matching message
        // arrives. It has to be set up before the call that logs.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Ignoring ") + QString::fromLatin1(name)));
        const UpdaterSettings settings = UpdaterSettings::fromEnvironment();
        // Each row sets one variable, and all four values are compared, so a rejected value must
        // also leave the other settings alone.
        const UpdaterSettings defaults;
        QCOMPARE(settings.euServerBaseAddress, defaults.euServerBaseAddress);
        QCOMPARE(settings.usServerBaseAddress, defaults.usServerBaseAddress);
        QCOMPARE(settings.transferTimeoutMs, defaults.transferTimeoutMs);
        QCOMPARE(settings.clientCheckIntervalMs, defaults.clientCheckIntervalMs);
    }

    void unreadableCaFileWarns()
    {
        // An unreadable file is not fatal: settings are still returned, with no extra
        // certificates.
        qputenv("EMBR_UPDATER_CA_FILE", "/nonexistent/ca.pem");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^No certificate could be read")));
        QVERIFY(UpdaterSettings::fromEnvironment().extraCaCertificates.isEmpty());
    }
};

QTEST_GUILESS_MAIN(UpdaterSettingsTest)
#include "UpdaterSettingsTest.moc"
