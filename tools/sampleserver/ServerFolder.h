#pragma once

#include <openssl/types.h>

#include <cstdint>
#include <memory>
#include <string>

namespace embr::sample {

// The server's own folder: what it makes at its first start and reuses later, all readable by
// its owner alone.
//
//   game-key.pem     the RSA key the client enciphers its game login with
//   tls-key.pem      the account service's TLS key
//   ca.pem           its self-signed certificate (localhost, 127.0.0.1): the file the client
//                    trusts through EMBR_WEBAPI_CA_FILE
//   accounts.txt     the accounts, unless another file is named (AccountBook)
//   client/game-server.ekx   the client's server settings for this run, in plain text, to be
//                    enciphered with "embrpack pack" into a settings folder
class ServerFolder {
public:
    explicit ServerFolder(std::string path);
    ~ServerFolder();
    ServerFolder(const ServerFolder&) = delete;
    ServerFolder& operator=(const ServerFolder&) = delete;

    // Makes the folder and whatever of the keys and the certificate it lacks, then loads them;
    // false with the reason.
    bool prepare(std::string& error);

    std::string file(const std::string& name) const { return m_path + "/" + name; }
    std::string caFile() const { return file("ca.pem"); }
    std::string tlsKeyFile() const { return file("tls-key.pem"); }

    // The game key, and its public half in the decimal form the client's settings take.
    EVP_PKEY* gameKey() const { return m_gameKey; }
    std::string modulus() const;
    std::string exponent() const;

    // The client's server settings naming this server's game port.
    bool writeClientSettings(uint16_t gamePort, std::string& error) const;
    static std::string clientSettings(const std::string& modulus, const std::string& exponent, uint16_t gamePort);

private:
    std::string m_path;
    EVP_PKEY* m_gameKey = nullptr;
};

} // namespace embr::sample
