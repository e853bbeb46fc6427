/*
 * Makes or reloads the server's key material and writes the client settings that match it.
 * prepare() comes first: it fills m_gameKey, from which modulus() and exponent() derive the
 * decimal numbers that writeClientSettings() puts in the file. Keys and certificate are made only
 * where their file is missing, so a later start presents the same ones to clients, while the
 * settings are rewritten on each call because the game port may differ. The OpenSSL objects are
 * plain pointers here, each freed by hand by its owner.
 */
#include "ServerFolder.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sys/stat.h>

namespace embr::sample {

namespace {

    // The game login block is one RSA block of the key's size: the client's 128-byte block.
    constexpr unsigned kGameKeyBits = 1024;
    constexpr long kCertificateDays = 3650;
    // The version the sample data's thing files are written for.
    constexpr int kVersion = 860;
    // Every other feature of the version goes off: the thing files are laid out with the first
    // four, the login needs the last two, and the server's messages stay plain.
    const std::set<int> kKeptFeatures = { 18, 56, 59, 71, 63, 69 };

    // Serves keys and certificates alike: the callback casts object back to its own type. The
    // narrowed mask gives a newly created file mode 0600.
    bool writePem(const std::string& path, bool (*write)(FILE*, void*), void* object)
    {
        const mode_t old = ::umask(077);
        FILE* out = std::fopen(path.c_str(), "w");
        ::umask(old);
        if (!out)
            return false;
        const bool written = write(out, object);
        // fclose stands first so that the file is closed even after a failed write; its own result
        // counts because buffered bytes may fail only then.
        return std::fclose(out) == 0 && written;
    }

    // Null both for a file that cannot be opened and for one without a readable key. The caller
    // owns the key returned.
    EVP_PKEY* readKey(const std::string& path)
    {
        FILE* in = std::fopen(path.c_str(), "r");
        if (!in)
            return nullptr;
        EVP_PKEY* key = PEM_read_PrivateKey(in, nullptr, nullptr, nullptr);
        std::fclose(in);
        return key;
    }

    // A file that exists is never replaced: if it cannot be read, that is an error, not a reason
    // to make a new key. The caller frees the result.
    EVP_PKEY* makeOrReadKey(const std::string& path, EVP_PKEY* (*make)(), std::string& error)
    {
        if (std::filesystem::exists(path)) {
            EVP_PKEY* key = readKey(path);
            if (!key)
                error = path + " holds no private key";
            return key;
        }
        EVP_PKEY* key = make();
        if (!key
            || !writePem(
                path,
                [](FILE* f, void* k) {
                    // No cipher and no passphrase, so a later start can read the key without
                    // prompting.
                    return PEM_write_PrivateKey(f, static_cast<EVP_PKEY*>(k), nullptr, nullptr, 0, nullptr, nullptr) == 1;
                },
                key)) {
            error = "cannot make " + path;
            // Also reached when make() returned null, which EVP_PKEY_free accepts.
            EVP_PKEY_free(key);
            return nullptr;
        }
        return key;
    }

    // A self-signed certificate for the loopback names, its own authority.
    bool makeCertificate(const std::string& path, EVP_PKEY* key)
    {
        X509* cert = X509_new();
        // The field counts from zero: 2 means X.509 version 3, the one that allows extensions.
        X509_set_version(cert, 2);
        unsigned char serial[16];
        BIGNUM* bn = BN_new();
        // 16 * 8 - 1 = 127 bits at most, so the serial number fits 16 bytes with its sign bit
        // clear.
        BN_rand(bn, sizeof serial * 8 - 1, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY);
        BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert));
        BN_free(bn);
        // Valid from an hour ago, so that a clock running slightly behind still accepts it.
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), kCertificateDays * 24 * 3600);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
        X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Emberfall sample server"), -1, -1, 0);
        // Issuer and subject are the same name, as a self-signed certificate needs.
        X509_set_issuer_name(cert, name);
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        // The certificate is its own issuer here too. The "hash" key identifier below is computed
        // from its public key, which therefore has to be set already.
        X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
        bool ok = true;
        // A client checks the host it connects to against the alternative names, so both the name
        // and the address are listed. CA:TRUE and keyCertSign let the same file serve as the
        // trusted authority.
        for (const auto& [nid, value] :
            { std::pair { NID_basic_constraints, "critical,CA:TRUE" }, std::pair { NID_key_usage, "critical,digitalSignature,keyCertSign" },
                std::pair { NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1" }, std::pair { NID_subject_key_identifier, "hash" } }) {
            X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
            // X509_add_ext stores a copy, so the extension is freed on each round; after a failure
            // ok stays false and nothing more is added.
            ok = ok && ext && X509_add_ext(cert, ext, -1) == 1;
            X509_EXTENSION_free(ext);
        }
        // Signed last, because the signature covers everything set above. The result is the
        // signature's size, hence the comparison with 0.
        ok = ok && X509_sign(cert, key, EVP_sha256()) > 0;
        ok = ok
            && writePem(
                path, [](FILE* f, void* c) { return PEM_write_X509(f, static_cast<X509*>(c)) == 1; }, cert);
        X509_free(cert);
        return ok;
    }

    // Empty text when there is no key or it lacks the part. bn starts null so that OpenSSL
    // allocates the number, which is freed here along with its text.
    std::string decimal(EVP_PKEY* key, const char* part)
    {
        BIGNUM* bn = nullptr;
        if (!key || EVP_PKEY_get_bn_param(key, part, &bn) != 1)
            return {};
        char* text = BN_bn2dec(bn);
        std::string out(text);
        OPENSSL_free(text);
        BN_free(bn);
        return out;
    }

} // namespace

ServerFolder::ServerFolder(std::string path)
    : m_path(std::move(path))
{
}

ServerFolder::~ServerFolder() { EVP_PKEY_free(m_gameKey); }

bool ServerFolder::prepare(std::string& error)
{
    std::error_code ec;
    // One call makes the folder, its parents and the client subfolder; directories that already
    // exist are no error.
    std::filesystem::create_directories(m_path + "/client", ec);
    if (ec) {
        error = "cannot make the folder " + m_path + ": " + ec.message();
        return false;
    }
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, ec);
    m_gameKey = makeOrReadKey(
        file("game-key.pem"), [] { return EVP_RSA_gen(kGameKeyBits); }, error);
    if (!m_gameKey)
        return false;
    // A key read from an existing file may have any size, but the login block needs 1024 / 8 = 128
    // bytes.
    if (EVP_PKEY_get_bits(m_gameKey) != static_cast<int>(kGameKeyBits)) {
        error = file("game-key.pem") + " is no " + std::to_string(kGameKeyBits) + "-bit RSA key";
        return false;
    }
    EVP_PKEY* tlsKey = makeOrReadKey(
        tlsKeyFile(), [] { return EVP_EC_gen("P-256"); }, error);
    if (!tlsKey)
        return false;
    const bool certified = std::filesystem::exists(caFile()) || makeCertificate(caFile(), tlsKey);
    // The account service is given the key file's path, so this copy is needed only for signing.
    EVP_PKEY_free(tlsKey);
    if (!certified)
        error = "cannot make the certificate " + caFile();
    return certified;
}

std::string ServerFolder::modulus() const { return decimal(m_gameKey, OSSL_PKEY_PARAM_RSA_N); }
std::string ServerFolder::exponent() const { return decimal(m_gameKey, OSSL_PKEY_PARAM_RSA_E); }

std::string ServerFolder::clientSettings(const std::string& modulus, const std::string& exponent, uint16_t gamePort)
{
    std::string off;
    // Lists the ids from 0 to 100 without the six kept ones, 95 in all: the text starts "0, 1, 2"
    // and goes from 17 straight to 19.
    for (int feature = 0; feature <= 100; ++feature)
        if (!kKeptFeatures.count(feature))
            off += (off.empty() ? "" : ", ") + std::to_string(feature);
    const std::string version = std::to_string(kVersion);
    return "// Written by the sample server for its game port; pack it with embrpack into a settings folder.\n"
           "protocol-version: "
        + version + "\nclient-version: " + version + "\nfeatures-off: [ " + off + " ]\nfeatures-on: [ 63, 69 ]\nrsa-modulus: " + modulus
        + "\nrsa-exponent: " + exponent + "\nworld-host: 127.0.0.1\nworld-port: " + std::to_string(gamePort) + "\n";
}

bool ServerFolder::writeClientSettings(uint16_t gamePort, std::string& error) const
{
    const std::string path = file("client/game-server.ekx");
    const std::string temporary = path + ".new";
    {
        // The inner block ends the stream's life, so the file is closed before it is renamed.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << clientSettings(modulus(), exponent(), gamePort);
        if (!out) {
            error = "cannot write " + temporary;
            return false;
        }
    }
    std::error_code ec;
    // Replaces the settings of an earlier run in one step; a reader finds the old file or the new
    // one, whole.
    std::filesystem::rename(temporary, path, ec);
    if (ec)
        error = "cannot write " + path + ": " + ec.message();
    return !ec;
}

} // namespace embr::sample
