#pragma once

#include <QSslConfiguration>
#include <QString>
#include <QTemporaryDir>

// A certificate authority and a server certificate for 127.0.0.1 signed by it, made with the
// openssl command in a temporary directory that lives as long as this object.
class TestCertificates {
public:
    // Runs openssl; false (with the reason in errorText()) when a step fails.
    bool create();

    QString caFile() const;
    QString errorText() const;
    // The server side of TLS: the server certificate, its key and the chain up to the test CA.
    QSslConfiguration serverConfiguration() const;

private:
    bool run(const QStringList& arguments);

    QTemporaryDir dir;
    QString error;
};
