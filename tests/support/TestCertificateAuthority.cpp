/*
 * Drives the openssl command line to make a self-signed authority and to sign server certificates
 * with it. The constructor leaves ca.key and ca.pem in the temporary directory, and issue() adds
 * an extension file, a key, a request and a certificate under the given name. Each command runs
 * inside that directory, so its arguments are bare file names.
 */
#include "TestCertificateAuthority.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace embr::test {

namespace {

    const char* const kEcKey = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";

} // namespace

TestCertificateAuthority::TestCertificateAuthority(const std::string& name)
{
    EXPECT_TRUE(run("req -x509" + std::string(kEcKey) + " -keyout ca.key -out ca.pem -days 2 -subj '/CN=" + name
        + "' -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign"));
}

bool TestCertificateAuthority::run(const std::string& arguments) const
{
    // Every name and argument is our own: no outside text reaches the shell.
    std::string command = "cd '" + m_dir.path() + "' && openssl " + arguments + " >>openssl.log 2>&1";
    if (std::system(command.c_str()) == 0)
        return true;
    // The log is appended to, so the message shows the output of earlier commands as well.
    ADD_FAILURE() << "openssl " << arguments << " failed:\n" << m_dir.read("openssl.log");
    return false;
}

TestCertificateAuthority::Issued TestCertificateAuthority::issue(
    const std::string& name, const std::string& subjectAltNames, Validity validity) const
{
    // The request carries only the name and the key; the extensions come from this file when the
    // authority signs.
    m_dir.write(name + ".ext",
        "subjectAltName=" + subjectAltNames
            + "\nbasicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n");
    run("req" + std::string(kEcKey) + " -keyout " + name + ".key -out " + name + ".csr -subj '/CN=" + name + "'");
    if (validity == Validity::Current) {
        run("x509 -req -in " + name + ".csr -CA ca.pem -CAkey ca.key -CAcreateserial -out " + name + ".pem -days 2 -extfile " + name
            + ".ext");
    } else {
        // Only "openssl ca" takes dates in the past; it wants a database, kept here beside the rest.
        if (!m_dir.exists("ca.cnf")) {
            // Written once per authority, because openssl ca records each certificate in the
            // database and advances the serial. unique_subject = no lets the same name be issued
            // again.
            m_dir.write("ca.cnf",
                "[ca]\ndefault_ca = issued\n[issued]\ndatabase = index.txt\nnew_certs_dir = .\nserial = ca.serial\n"
                "default_md = sha256\npolicy = anyName\nunique_subject = no\n[anyName]\ncommonName = supplied\n");
            m_dir.write("index.txt", "");
            m_dir.write("ca.serial", "1000\n");
        }
        run("ca -batch -notext -config ca.cnf -cert ca.pem -keyfile ca.key -in " + name + ".csr -out " + name
            + ".pem -startdate 20200101000000Z -enddate 20200102000000Z -extfile " + name + ".ext");
    }
    return { m_dir.file(name + ".pem"), m_dir.file(name + ".key") };
}

} // namespace embr::test
