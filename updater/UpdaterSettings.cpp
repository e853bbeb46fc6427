/*
 * Builds the updater's settings from environment variables, starting from the defaults in the
 * class. A server address or a number that fails its check is logged and replaced by the default,
 * so a bad value does not stop the program.
 */
#include "UpdaterSettings.h"

#include "RunningProcesses.h"

#include <QCoreApplication>
#include <QDir>
#include <QUrl>
#include <QtDebug>

namespace {

// An unset variable and one holding only spaces both come back empty, which the callers take as
// not set.
QString environmentText(const char* name) { return qEnvironmentVariable(name).trimmed(); }

// Only an https origin is taken: the files it serves are installed and run, so the transport
// must stay authenticated whatever the environment says.
QString serverAddress(const char* name, const QString& fallback)
{
    QString value = environmentText(name);
    if (value.isEmpty())
        return fallback;
    while (value.endsWith(QLatin1Char('/')))
        value.chop(1);
    const QUrl url(value, QUrl::TolerantMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
        qWarning().noquote() << "Ignoring" << name << "- not an https address:" << value;
        return fallback;
    }
    return value;
}

int milliseconds(const char* name, int fallback, int minimum)
{
    const QString value = environmentText(name);
    if (value.isEmpty())
        return fallback;
    bool ok = false;
    // The whole text has to be a number: "500ms" fails to convert and the fallback is used.
    const int ms = value.toInt(&ok);
    if (!ok || ms < minimum) {
        qWarning().noquote() << "Ignoring" << name << "- not a number of milliseconds >=" << minimum << ":" << value;
        return fallback;
    }
    return ms;
}

} // namespace

UpdaterSettings UpdaterSettings::fromEnvironment()
{
    UpdaterSettings settings;
    settings.euServerBaseAddress = serverAddress("EMBR_UPDATER_EU_SERVER", QString::fromLatin1(kDefaultEuServerBaseAddress));
    settings.usServerBaseAddress = serverAddress("EMBR_UPDATER_US_SERVER", QString::fromLatin1(kDefaultUsServerBaseAddress));

    const QString installDir = environmentText("EMBR_UPDATER_INSTALL_DIR");
    // A relative directory is resolved against the current working directory. Cleaning also drops
    // a trailing slash, so "/opt/embr/../game/" becomes "/opt/game" and paths can be joined to it
    // with a single slash.
    settings.installDir = QDir::cleanPath(QDir(installDir.isEmpty() ? QCoreApplication::applicationDirPath() : installDir).absolutePath());

    const QString caFile = environmentText("EMBR_UPDATER_CA_FILE");
    if (!caFile.isEmpty()) {
        // FixedString takes the path literally, so characters such as * or [ in it do not act as a
        // pattern.
        settings.extraCaCertificates = QSslCertificate::fromPath(caFile, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
        if (settings.extraCaCertificates.isEmpty())
            qWarning().noquote() << "No certificate could be read from EMBR_UPDATER_CA_FILE:" << caFile;
    }

    // The minimum is 1 because Qt takes a transfer time-out of 0 as none at all. The check
    // interval below may be 0, which checks again without a pause, but not negative, which would
    // make the semaphore wait endless.
    settings.transferTimeoutMs = milliseconds("EMBR_UPDATER_TRANSFER_TIMEOUT_MS", kDefaultTransferTimeoutMs, 1);
    settings.clientCheckIntervalMs = milliseconds("EMBR_UPDATER_CLIENT_CHECK_INTERVAL_MS", kDefaultClientCheckIntervalMs, 0);
    return settings;
}

QString UpdaterSettings::serverBaseAddress(int region) const
{
    switch (region) {
    case 1:
        return euServerBaseAddress;
    case 2:
        return usServerBaseAddress;
    default:
        return {};
    }
}

// Supplies the default argument of executableNames, which a std::function taking no arguments
// cannot do.
std::optional<QStringList> UpdaterSettings::systemRunningExecutables() { return RunningProcesses::executableNames(); }
