#pragma once

#include "TestCertificates.h"
#include "UpdateTestServer.h"

#include <QString>

#include <memory>

// The EU and US update servers of a test, both trusted through one test certificate authority.
class RegionServers {
public:
    // Makes the certificates and starts both servers; false (see errorText()) on failure.
    bool start();
    QString errorText() const;
    QString caFile() const;

    UpdateTestServer& eu() const;
    UpdateTestServer& us() const;
    // Forgets every route and request of both servers.
    void clear() const;

private:
    TestCertificates certificates;
    std::unique_ptr<UpdateTestServer> euServer;
    std::unique_ptr<UpdateTestServer> usServer;
    QString error;
};
