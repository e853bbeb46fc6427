/*
 * Builds a throwaway certificate chain by running openssl three times in a temporary directory,
 * then loads the results into a Qt TLS configuration. create() has to succeed before
 * serverConfiguration() or caFile() is of use, since both refer to files it writes. The files
 * vanish with the object, so it must outlive every reader of caFile().
 */
#include "TestCertificates.h"

#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>

bool TestCertificates::run(const QStringList& arguments)
{
    QProcess openssl;
    openssl.setWorkingDirectory(dir.path());
    openssl.start(QStringLiteral("openssl"), arguments);
    // waitForFinished() is also false when openssl could not be started at all; the limit is one
    // minute for each run.
    if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0) {
        error = QStringLiteral("openssl %1 failed: %2")
                    .arg(arguments.join(QLatin1Char(' ')), QString::fromLocal8Bit(openssl.readAllStandardError()));
        return false;
    }
    return true;
}

bool TestCertificates::create()
{
    if (!dir.isValid()) {
        error = QStringLiteral("no temporary directory");
        return false;
    }
    QFile extensions(dir.filePath(QStringLiteral("server.ext")));
    if (!extensions.open(QIODevice::WriteOnly)) {
        error = QStringLiteral("cannot write server.ext");
        return false;
    }
    extensions.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                     "basicConstraints=CA:FALSE\n"
                     "keyUsage=critical,digitalSignature\n"
                     "extendedKeyUsage=serverAuth\n");
    // Closing flushes the file to disk, where the last openssl run reads it through -extfile.
    extensions.close();

    // Shared by both key-making runs. -nodes leaves the keys unencrypted, so no run stops to ask
    // for a passphrase and QSslKey can load the server key without one.
    const QStringList ecKey { QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
        QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes") };
    // The order matters: first the CA's key and certificate, then the server's key and signing
    // request, then the signature, which reads the output of both. && stops at the first failure,
    // so errorText() describes that step.
    return run(QStringList { QStringLiteral("req"), QStringLiteral("-x509") } + ecKey
               + QStringList { QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"), QStringLiteral("ca.pem"),
                   QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=Emberfall Test CA"),
                   QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                   QStringLiteral("keyUsage=critical,keyCertSign,cRLSign") })
        && run(QStringList { QStringLiteral("req") } + ecKey
            + QStringList { QStringLiteral("-keyout"), QStringLiteral("server.key"), QStringLiteral("-out"), QStringLiteral("server.csr"),
                QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1") })
        && run({ QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), QStringLiteral("server.csr"), QStringLiteral("-CA"),
            QStringLiteral("ca.pem"), QStringLiteral("-CAkey"), QStringLiteral("ca.key"), QStringLiteral("-CAcreateserial"),
            QStringLiteral("-out"), QStringLiteral("server.pem"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"),
            QStringLiteral("server.ext") });
}

QString TestCertificates::caFile() const { return dir.filePath(QStringLiteral("ca.pem")); }

QString TestCertificates::errorText() const { return error; }

QSslConfiguration TestCertificates::serverConfiguration() const
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    const QList<QSslCertificate> server = QSslCertificate::fromPath(dir.filePath(QStringLiteral("server.pem")));
    const QList<QSslCertificate> ca = QSslCertificate::fromPath(caFile());
    QFile keyFile(dir.filePath(QStringLiteral("server.key")));
    // If a file is missing or unreadable the caller gets the default configuration unchanged, with
    // no error set.
    if (server.isEmpty() || ca.isEmpty() || !keyFile.open(QIODevice::ReadOnly))
        return configuration;
    // The server's own certificate has to come first in the chain, followed by its issuer.
    configuration.setLocalCertificateChain(server + ca);
    // QSsl::Ec has to match the key type requested in create().
    configuration.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Ec, QSsl::Pem));
    // As the server side, do not ask clients for a certificate.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    return configuration;
}
