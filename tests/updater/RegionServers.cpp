/*
 * Runs two HTTPS servers off a single set of certificates, so a client that trusts caFile()
 * accepts both. eu(), us() and clear() dereference pointers that start() fills, so call them only
 * after it has succeeded.
 */
#include "RegionServers.h"

bool RegionServers::start()
{
    if (!certificates.create()) {
        error = certificates.errorText();
        return false;
    }
    // serverConfiguration() reads the files create() wrote, hence this order.
    euServer = std::make_unique<UpdateTestServer>(certificates.serverConfiguration());
    usServer = std::make_unique<UpdateTestServer>(certificates.serverConfiguration());
    if (!euServer->start() || !usServer->start()) {
        error = QStringLiteral("no port on 127.0.0.1");
        return false;
    }
    return true;
}

QString RegionServers::errorText() const { return error; }

QString RegionServers::caFile() const { return certificates.caFile(); }

UpdateTestServer& RegionServers::eu() const { return *euServer; }

UpdateTestServer& RegionServers::us() const { return *usServer; }

void RegionServers::clear() const
{
    euServer->clear();
    usServer->clear();
}
