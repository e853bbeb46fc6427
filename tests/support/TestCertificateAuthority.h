#pragma once

#include "support/TempDir.h"

#include <string>

namespace embr::test {

// A certificate authority made at run time with the openssl command, in a temporary directory
// that lives as long as this object, and the server certificates it signs. Keys are EC P-256 so
// that making them takes milliseconds.
class TestCertificateAuthority {
public:
    struct Issued {
        std::string certificateFile;
        std::string keyFile;
    };

    // Fails the running test (and leaves caFile() unusable) when openssl does.
    explicit TestCertificateAuthority(const std::string& name = "Emberfall Test CA");

    // PEM of the authority's own certificate: what a client trusts.
    std::string caFile() const { return m_dir.file("ca.pem"); }
    // Current certificates are valid for two days from now; expired ones ended years ago.
    enum class Validity { Current, Expired };

    // A server certificate for the given subjectAltName entries ("IP:127.0.0.1,DNS:localhost").
    Issued issue(const std::string& name, const std::string& subjectAltNames, Validity validity = Validity::Current) const;

private:
    bool run(const std::string& arguments) const;

    TempDir m_dir;
};

} // namespace embr::test
