#pragma once

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Where the updater fetches from, where it installs, and how long it waits. Every value can be
// overridden from the environment so that an installation (or a test) can point the updater at
// another server or directory without a rebuild:
//   EMBR_UPDATER_EU_SERVER, EMBR_UPDATER_US_SERVER   https origins, no trailing slash
//   EMBR_UPDATER_INSTALL_DIR                         defaults to the updater's own directory
//   EMBR_UPDATER_CA_FILE                             PEM file of extra trusted certificate authorities
//   EMBR_UPDATER_TRANSFER_TIMEOUT_MS                 a transfer idle this long is aborted
//   EMBR_UPDATER_CLIENT_CHECK_INTERVAL_MS            pause between two running-client checks
class UpdaterSettings {
public:
    static constexpr const char* kDefaultEuServerBaseAddress = "https://eu.update.emberfall.example";
    static constexpr const char* kDefaultUsServerBaseAddress = "https://us.update.emberfall.example";
    static constexpr int kDefaultTransferTimeoutMs = 30000;
    static constexpr int kDefaultClientCheckIntervalMs = 500;

    // Needs the application object when EMBR_UPDATER_INSTALL_DIR is not set.
    static UpdaterSettings fromEnvironment();

    // The base address of a download region: 1 = EU, 2 = US, anything else empty.
    QString serverBaseAddress(int region) const;

    QString euServerBaseAddress = kDefaultEuServerBaseAddress;
    QString usServerBaseAddress = kDefaultUsServerBaseAddress;
    QString installDir;
    QList<QSslCertificate> extraCaCertificates;
    int transferTimeoutMs = kDefaultTransferTimeoutMs;
    int clientCheckIntervalMs = kDefaultClientCheckIntervalMs;
    // The process list the running-client check reads: the executables' base names, or nothing when
    // the list cannot be read. The machine's own unless replaced, as tests do so that they see only
    // the processes they started.
    std::function<std::optional<QStringList>()> runningExecutables = systemRunningExecutables;

    static std::optional<QStringList> systemRunningExecutables();
};
