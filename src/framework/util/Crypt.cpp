/*
 * Gathers digests, base64, compression, a machine-bound xor scrambling and raw RSA behind the one
 * object g_crypt. encrypt and decrypt share a key made from the machine's traits and, if asked,
 * the machine UUID; that UUID is itself stored under the key that leaves it out. RSA numbers rest
 * in m_rsa as plain bytes, and an OpenSSL key is built from them for each operation. The public
 * half has to be set before a private exponent is accepted. A failed decompression, decryption or
 * RSA operation shows as an empty string or false.
 */
#include "framework/util/Crypt.h"

#include "framework/stdext/base64.h"
#include "framework/stdext/format.h"
#include "framework/stdext/math_util.h"
#include "framework/core/Logger.h"
#include "framework/core/ResourceManager.h"
#include "framework/platform/Platform.h"

#include <boost/uuid/name_generator_sha1.hpp>
#include <boost/uuid/nil_generator.hpp>
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

Crypt g_crypt;

namespace {

// 6-bit value of each alphabet character, -1 elsewhere.
constexpr std::array<int8_t, 256> makeBase64Values()
{
    std::array<int8_t, 256> values {};
    for (auto& v : values)
        v = -1;
    for (int i = 0; i < 64; ++i)
        values[static_cast<uint8_t>(stdext::base64_alphabet[i])] = static_cast<int8_t>(i);
    return values;
}
// Worked out at compile time, so decoding looks a character up directly instead of searching the
// alphabet.
constexpr auto kBase64Values = makeBase64Values();

// The application's compact name, which also names its write directory and window class.
constexpr char kCompactName[] = "embr";

// Size of the buffer one zlib step writes into; it sets how many steps are taken, not how long the
// output may get.
constexpr size_t kZlibChunk = 32768;

// Two digits a byte, high half first: 0x3A becomes "3a" or "3A".
std::string toHex(const unsigned char* bytes, unsigned int size, bool upperCase)
{
    static constexpr char kUpper[] = "0123456789ABCDEF";
    static constexpr char kLower[] = "0123456789abcdef";
    const char* digits = upperCase ? kUpper : kLower;
    std::string out;
    out.reserve(size * 2);
    for (unsigned int i = 0; i < size; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0x0F];
    }
    return out;
}

// EVP_Digest reports the length it wrote, so this serves the 16 bytes of MD5 and the 20 of SHA-1
// alike. A failure is logged and gives an empty string.
std::string digest(const std::string& data, const EVP_MD* md, bool upperCase)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (!EVP_Digest(data.data(), data.size(), out, &size, md, nullptr)) {
        g_logger.error("digest failed");
        return {};
    }
    return toHex(out, size, upperCase);
}

// When capped is set, the code says nothing about success, so a caller with a limit has to look at
// capped first. The message is borrowed, not owned.
struct ZlibResult {
    int code = Z_OK;
    const char* message = "";
    bool capped = false;
};

// Gives zlib the whole input at once and collects the output in chunks for as long as a step
// makes progress; stops early, without taking the chunk, once the output would pass maxOutput.
template <class Step> ZlibResult pumpZlib(z_stream& zs, const std::string& in, std::string& out, size_t maxOutput, Step step)
{
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    // zlib counts input in a uInt, so callers must refuse anything longer than UINT_MAX before
    // they come here.
    zs.avail_in = static_cast<uInt>(in.size());
    ZlibResult result;
    char chunk[kZlibChunk];
    // Truncated input does not loop for ever: once zlib can make no progress it returns
    // Z_BUF_ERROR instead of Z_OK. A complete stream ends with Z_STREAM_END.
    do {
        zs.next_out = reinterpret_cast<Bytef*>(chunk);
        zs.avail_out = sizeof(chunk);
        result.code = step(zs);
        const size_t produced = sizeof(chunk) - zs.avail_out;
        // out never grows past maxOutput, so this difference cannot wrap, whereas a sum could
        // overflow. With npos as the limit the test does not trigger.
        if (produced > maxOutput - out.size()) {
            result.capped = true;
            return result;
        }
        out.append(chunk, produced);
    } while (result.code == Z_OK);
    result.message = zs.msg ? zs.msg : zError(result.code);
    return result;
}

std::string openSslError()
{
    // Takes the newest error and empties the queue, so a later failure does not report this one
    // again.
    char text[256];
    ERR_error_string_n(ERR_peek_last_error(), text, sizeof(text));
    ERR_clear_error();
    return text;
}

// Clears the number before freeing it, since primes and private exponents pass through this type.
struct BnDeleter {
    void operator()(BIGNUM* bn) const { BN_clear_free(bn); }
};
using BnPtr = std::unique_ptr<BIGNUM, BnDeleter>;

struct PkeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyDeleter>;

struct PkeyCtxDeleter {
    void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxDeleter>;

// A whole decimal text, digits only; BN_dec2bn alone would also take "12abc" as 12.
BnPtr decimalToBn(const std::string& text)
{
    // The INT_MAX bound keeps the cast in the comparison below exact.
    if (text.empty() || text.size() > INT_MAX || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return nullptr;
    BIGNUM* bn = nullptr;
    // Returns how many characters were taken; anything but the full length is a failure, and a
    // number already allocated has to be freed here.
    if (BN_dec2bn(&bn, text.c_str()) != static_cast<int>(text.size())) {
        BN_clear_free(bn);
        return nullptr;
    }
    return BnPtr(bn);
}

// One RSA operation without padding, in place. The login block is exactly one modulus long and
// smaller than the modulus by its layout, which is what raw RSA needs.
bool rawRsa(EVP_PKEY* key, unsigned char* msg, size_t size, int (*init)(EVP_PKEY_CTX*),
    int (*run)(EVP_PKEY_CTX*, unsigned char*, size_t*, const unsigned char*, size_t))
{
    // A null key gives a null context, and the chain below then stops before its first call. init
    // and run must belong to the same operation, both encrypt or both decrypt.
    PkeyCtxPtr ctx(key ? EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr) : nullptr);
    std::vector<unsigned char> out(size);
    size_t outSize = out.size();
    // The result goes to a buffer of its own and is copied back only if all steps succeeded with
    // the full length, so a failure leaves msg as it was.
    const bool ok = ctx && init(ctx.get()) > 0 && EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_NO_PADDING) > 0
        && run(ctx.get(), out.data(), &outSize, msg, size) > 0 && outSize == size;
    ERR_clear_error();
    if (ok)
        std::memcpy(msg, out.data(), size);
    // The buffer may hold a decrypted block, so it is wiped before its memory is released.
    OPENSSL_cleanse(out.data(), out.size());
    return ok;
}

std::string bnToDecimal(const BIGNUM* bn)
{
    // OpenSSL allocates this text, so it is copied and then given back with OPENSSL_free.
    char* text = BN_bn2dec(bn);
    if (!text)
        return {};
    std::string out(text);
    OPENSSL_free(text);
    return out;
}
}

// The key's components as big-endian magnitudes; an empty one is not set. Keeping plain bytes
// instead of OpenSSL objects means nothing here outlives the library when the program exits.
struct Crypt::RsaKey {
    // The order counts: kNames in build follows it, and comparisons with DMP1 tell the three CRT
    // values from the five before them. Count has to stay last.
    enum Component { N, E, D, P, Q, DMP1, DMQ1, IQMP, Count };

    ~RsaKey()
    {
        for (int c = 0; c < Count; ++c)
            wipe(static_cast<Component>(c));
    }

    void wipe(Component c)
    {
        // clear() alone would leave the bytes standing in the vector's memory.
        OPENSSL_cleanse(parts[c].data(), parts[c].size());
        parts[c].clear();
    }

    bool has(Component c) const { return !parts[c].empty(); }
    void set(Component c, const BIGNUM* bn)
    {
        // The CRT values belong to one d, p and q: a new component makes them stale.
        if (c < DMP1) {
            for (auto crt : { DMP1, DMQ1, IQMP })
                wipe(crt);
        }
        // Wiped before the assignment, which may move to a larger buffer and release the old one
        // with its content.
        wipe(c);
        // The shortest length that holds the number, so no leading zero bytes are stored. The
        // value 0 needs no bytes and therefore counts as not set. For N this length is also the
        // block size that rsaGetSize reports.
        parts[c].assign(static_cast<size_t>(BN_num_bytes(bn)), 0);
        BN_bn2bin(bn, parts[c].data());
    }
    BnPtr get(Component c) const { return BnPtr(BN_bin2bn(parts[c].data(), static_cast<int>(parts[c].size()), nullptr)); }

    // An OpenSSL key of every component that is set (a key pair once d is there); null when the
    // components do not make a key.
    PkeyPtr build() const
    {
        // Indexed by Component, so the entries must stand in the order of that enum.
        static constexpr const char* kNames[Count] = {
            OSSL_PKEY_PARAM_RSA_N,
            OSSL_PKEY_PARAM_RSA_E,
            OSSL_PKEY_PARAM_RSA_D,
            OSSL_PKEY_PARAM_RSA_FACTOR1,
            OSSL_PKEY_PARAM_RSA_FACTOR2,
            OSSL_PKEY_PARAM_RSA_EXPONENT1,
            OSSL_PKEY_PARAM_RSA_EXPONENT2,
            OSSL_PKEY_PARAM_RSA_COEFFICIENT1,
        };
        if (!has(N) || !has(E))
            return nullptr;
        // The three CRT values go together or not at all.
        const bool crt = has(DMP1) && has(DMQ1) && has(IQMP) && has(P) && has(Q);

        OSSL_PARAM_BLD* builder = OSSL_PARAM_BLD_new();
        // The builder keeps pointers to the numbers, not copies, so they have to live until
        // OSSL_PARAM_BLD_to_param has run.
        std::vector<BnPtr> numbers;
        bool ok = builder != nullptr;
        for (int c = 0; ok && c < Count; ++c) {
            // CRT values are left out unless all three and both primes are there, so the key is
            // then built from the other components alone.
            if (!has(static_cast<Component>(c)) || (c >= DMP1 && !crt))
                continue;
            numbers.push_back(get(static_cast<Component>(c)));
            ok = numbers.back() && OSSL_PARAM_BLD_push_BN(builder, kNames[c], numbers.back().get());
        }
        OSSL_PARAM* params = ok ? OSSL_PARAM_BLD_to_param(builder) : nullptr;
        PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
        // Stays null if a step below fails, and that null is what the caller receives.
        EVP_PKEY* key = nullptr;
        if (params && ctx && EVP_PKEY_fromdata_init(ctx.get()) > 0)
            EVP_PKEY_fromdata(ctx.get(), &key, has(D) ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY, params);
        OSSL_PARAM_free(params);
        OSSL_PARAM_BLD_free(builder);
        return PkeyPtr(key);
    }

    std::array<std::vector<unsigned char>, Count> parts;
};

Crypt::Crypt()
    : m_machineUUID {}
    , m_rsa(std::make_unique<RsaKey>())
{
}

// Defined here, where RsaKey is a complete type, because destroying the unique_ptr to it needs
// that.
Crypt::~Crypt() = default;

std::string Crypt::base64Encode(const std::string& decodedString) { return stdext::base64_encode(decodedString); }

// Turns each four characters into a 24-bit group and takes up to three bytes from it. A length
// that is no multiple of 4 or padding in a wrong place gives an empty string, while an unknown
// character counts as 0 and decoding goes on.
std::string Crypt::base64Decode(const std::string& encodedString)
{
    const size_t size = encodedString.size();
    if (size % 4 != 0) {
        g_logger.error("Invalid base64 length!");
        return {};
    }

    std::string out;
    out.reserve(size / 4 * 3);
    // One report per text: a long damaged text must not flood the log with one line per byte.
    bool badCharacterLogged = false;
    for (size_t i = 0; i < size; i += 4) {
        uint32_t group = 0;
        // Bytes the group yields: 3, or fewer when padding ends the text.
        int yield = 3;
        for (size_t j = 0; j < 4; ++j) {
            const size_t pos = i + j;
            const char c = encodedString[pos];
            if (c == '=') {
                if (pos == size - 1) {
                    yield = 2;
                } else if (pos == size - 2) {
                    yield = 1;
                } else {
                    g_logger.error("Invalid padding in base64!");
                    return {};
                }
                // Fills the missing characters with zero bits so that the bytes stand where a full
                // group has them. For "QQ==" the group is 0x410 after two characters, is shifted
                // by 12 to 0x410000, and yields the single byte 0x41, "A".
                group <<= 6 * (4 - j);
                break;
            }
            int value = kBase64Values[static_cast<uint8_t>(c)];
            if (value < 0) {
                if (!badCharacterLogged)
                    g_logger.error("Invalid character in base64!");
                badCharacterLogged = true;
                value = 0;
            }
            group = (group << 6) | static_cast<uint32_t>(value);
        }
        out += static_cast<char>((group >> 16) & 0xFF);
        if (yield >= 2)
            out += static_cast<char>((group >> 8) & 0xFF);
        if (yield >= 3)
            out += static_cast<char>(group & 0xFF);
        if (yield < 3)
            break;
    }
    return out;
}

// The key is repeated over the buffer, and a second run with the same key restores the input. An
// empty key changes nothing; the early return also keeps the modulo from dividing by zero.
std::string Crypt::xorCrypt(const std::string& buffer, const std::string& key)
{
    std::string out(buffer);
    if (key.empty())
        return out;
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char>(out[i] ^ key[i % key.size()]);
    return out;
}

std::string Crypt::genUUID()
{
    // getrandom() underneath; a failure raises boost::uuids::entropy_error.
    boost::uuids::random_generator generator;
    return boost::uuids::to_string(generator());
}

// Takes back a text made by getMachineUUID. If it does not decrypt to exactly the size of a UUID,
// the result is false and the current one stays.
bool Crypt::setMachineUUID(std::string uuidstr)
{
    if (uuidstr.empty())
        return false;
    // Without the UUID in the key, as that is the very value still to be restored.
    const std::string bytes = decrypt(uuidstr, false);
    if (bytes.size() != m_machineUUID.size())
        return false;
    std::memcpy(m_machineUUID.data, bytes.data(), m_machineUUID.size());
    return true;
}

// Makes a random UUID on the first call if none was set, and keeps it from then on. Store the
// returned text and hand it to setMachineUUID in a later run to get the same keys again.
std::string Crypt::getMachineUUID()
{
    if (m_machineUUID.is_nil()) {
        boost::uuids::random_generator generator;
        m_machineUUID = generator();
    }
    return encrypt(std::string(reinterpret_cast<const char*>(m_machineUUID.data), m_machineUUID.size()), false);
}

// Derives four key bytes from a name-based UUID, so the same name and namespace give the same key
// again. While m_machineUUID is nil both modes give the same key; the UUID therefore has to be set
// before a text is sealed with it that must open later.
std::string Crypt::getMachineKey(bool useMachineUUID)
{
    const std::string name = std::string(kCompactName) + g_platform.getCPUName() + g_resources.getUserDir();
    const boost::uuids::uuid ns = useMachineUUID ? m_machineUUID : boost::uuids::nil_uuid();
    const boost::uuids::uuid id = boost::uuids::name_generator_sha1(ns)(name);

    // Fold the 128 bits to 64 by xor of the two halves, each read big-endian, then to 32 by xor
    // of the 64-bit value's high and low words. Fixed widths, so every build on every platform
    // derives the same key for the same machine (a size_t hash would not).
    uint64_t high = 0;
    uint64_t low = 0;
    for (int i = 0; i < 8; ++i) {
        high = (high << 8) | id.data[i];
        low = (low << 8) | id.data[8 + i];
    }
    const uint64_t folded64 = high ^ low;
    const uint32_t folded = static_cast<uint32_t>(folded64 ^ (folded64 >> 32));

    std::string key(4, '\0');
    // Low byte first, whatever the machine's byte order: 0x11223344 becomes the bytes 44 33 22 11.
    for (int i = 0; i < 4; ++i)
        key[i] = static_cast<char>((folded >> (8 * i)) & 0xFF);
    return key;
}

// Puts the Adler-32 sum of the plain text in front of it, low byte first, then scrambles both and
// encodes the result. A text of 10 bytes becomes 14 and then 20 characters of base64.
std::string Crypt::encrypt(const std::string& decryptedString, bool useMachineUUID)
{
    const uint32_t sum = stdext::adler32(reinterpret_cast<const uint8_t*>(decryptedString.data()), decryptedString.size());
    std::string sealed(4, '\0');
    for (int i = 0; i < 4; ++i)
        sealed[i] = static_cast<char>((sum >> (8 * i)) & 0xFF);
    sealed += decryptedString;
    return base64Encode(xorCrypt(sealed, getMachineKey(useMachineUUID)));
}

// Undoes encrypt and compares the checksum, which is how a wrong key or a damaged text is noticed.
// Both give an empty string, as does an empty plain text, so the caller cannot tell them apart.
std::string Crypt::decrypt(const std::string& encryptedString, bool useMachineUUID)
{
    const std::string sealed = xorCrypt(base64Decode(encryptedString), getMachineKey(useMachineUUID));
    // A text that failed to decode arrives here empty and ends as too short.
    if (sealed.size() < 4)
        return {};
    uint32_t stored = 0;
    // The step through uint8_t matters: a negative char would be sign-extended and set the higher
    // bits as well.
    for (int i = 0; i < 4; ++i)
        stored |= static_cast<uint32_t>(static_cast<uint8_t>(sealed[i])) << (8 * i);
    const auto* data = reinterpret_cast<const uint8_t*>(sealed.data()) + 4;
    if (stdext::adler32(data, sealed.size() - 4) != stored)
        return {};
    return sealed.substr(4);
}

std::string Crypt::md5Encode(const std::string& decodedString, bool upperCase) { return digest(decodedString, EVP_md5(), upperCase); }

std::string Crypt::sha1Encode(const std::string& decodedString, bool upperCase) { return digest(decodedString, EVP_sha1(), upperCase); }

// Returns a stream with a zlib header, as raw bytes. inflateString expects a bare deflate stream
// in base64, so it does not take this output as it stands.
std::string Crypt::deflateString(const std::string& data, int level)
{
    z_stream zs {};
    // The length is tested first, so when it is refused no zlib state has been set up that would
    // need freeing.
    if (data.size() > UINT_MAX || deflateInit(&zs, level) != Z_OK) {
        g_logger.error("deflateInit failed while compressing.");
        return {};
    }
    std::string out;
    // Z_FINISH says that all input is there; deflate returns Z_OK while it needs more room and
    // Z_STREAM_END when done.
    const ZlibResult result = pumpZlib(zs, data, out, std::string::npos, [](z_stream& s) { return deflate(&s, Z_FINISH); });
    deflateEnd(&zs);
    if (result.code != Z_STREAM_END) {
        g_logger.error(stdext::format("Exception during zlib compression: %d, %s", result.code, result.message));
        return {};
    }
    return out;
}

// Decodes base64 and unpacks the raw deflate stream inside. Output that was already collected is
// dropped if the stream is damaged, cut short or grows past kMaxInflatedSize.
std::string Crypt::inflateString(const std::string& base64Data)
{
    const std::string data = base64Decode(base64Data);
    z_stream zs {};
    // Negative window bits: a raw deflate stream, no zlib or gzip header.
    if (data.size() > UINT_MAX || inflateInit2(&zs, -15) != Z_OK) {
        g_logger.error("inflateInit failed while decompressing.");
        return {};
    }
    std::string out;
    const ZlibResult result = pumpZlib(zs, data, out, kMaxInflatedSize, [](z_stream& s) { return inflate(&s, Z_NO_FLUSH); });
    // Ended before the result is examined, so the error returns below need no clean-up of their
    // own.
    inflateEnd(&zs);
    // Comes before the test of the code, since a capped run may have stopped on a code that
    // signals no error.
    if (result.capped) {
        g_logger.error(stdext::format("Exception during zlib decompression: output exceeds %d bytes", static_cast<int>(kMaxInflatedSize)));
        return {};
    }
    if (result.code != Z_STREAM_END) {
        g_logger.error(stdext::format("Exception during zlib decompression: %d, %s", result.code, result.message));
        return {};
    }
    return out;
}

// Generates a key pair and logs its modulus and exponent. The pair is released on return, and
// m_rsa stays as it was.
void Crypt::rsaGenerateKey(int bits, int e)
{
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    BnPtr exponent(BN_new());
    EVP_PKEY* generated = nullptr;
    // e is tested for being positive before the cast, which would turn a negative value into a
    // huge exponent.
    const bool ok = ctx && exponent && e > 0 && BN_set_word(exponent.get(), static_cast<BN_ULONG>(e)) && EVP_PKEY_keygen_init(ctx.get()) > 0
        && EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), bits) > 0 && EVP_PKEY_CTX_set1_rsa_keygen_pubexp(ctx.get(), exponent.get()) > 0
        && EVP_PKEY_generate(ctx.get(), &generated) > 0;
    PkeyPtr key(generated);
    if (!ok) {
        g_logger.error("RSA key generation failed - " + openSslError());
        return;
    }

    g_logger.info(stdext::format("%d bits (%d bytes) RSA key generated", bits, bits / 8));
    // Only the public half: the log goes to files and to the server-log report, so p, q and d
    // never appear in it.
    for (const auto& [label, param] : { std::pair { "n = ", OSSL_PKEY_PARAM_RSA_N }, std::pair { "e = ", OSSL_PKEY_PARAM_RSA_E } }) {
        // Starts as null so that OpenSSL allocates the number; BN_free accepts null if the call
        // failed.
        BIGNUM* value = nullptr;
        if (EVP_PKEY_get_bn_param(key.get(), param, &value) > 0)
            g_logger.info(std::string(label) + bnToDecimal(value));
        BN_free(value);
    }
}

// Both numbers are parsed before either is stored, so a bad text leaves the current key untouched.
bool Crypt::rsaSetPublicKey(const std::string& n, const std::string& e)
{
    BnPtr modulus = decimalToBn(n);
    BnPtr exponent = decimalToBn(e);
    if (!modulus || !exponent)
        return false;
    m_rsa->set(RsaKey::N, modulus.get());
    m_rsa->set(RsaKey::E, exponent.get());
    return true;
}

// Call it after rsaSetPublicKey. Each number stored here drops the CRT values, which rsaCheckKey
// can work out again.
bool Crypt::rsaSetPrivateKey(const std::string& p, const std::string& q, const std::string& d)
{
    // d is taken only once the public half is there; the result is that of setting the primes.
    if (BnPtr exponent = decimalToBn(d); exponent && m_rsa->has(RsaKey::N) && m_rsa->has(RsaKey::E))
        m_rsa->set(RsaKey::D, exponent.get());

    BnPtr prime1 = decimalToBn(p);
    BnPtr prime2 = decimalToBn(q);
    if (!prime1 || !prime2)
        return false;
    m_rsa->set(RsaKey::P, prime1.get());
    m_rsa->set(RsaKey::Q, prime2.get());
    return true;
}

bool Crypt::rsaCheckKey()
{
    // Validated on the plain components; the CRT values are recomputed on success.
    RsaKey plain;
    for (auto c : { RsaKey::N, RsaKey::E, RsaKey::D, RsaKey::P, RsaKey::Q })
        plain.parts[c] = m_rsa->parts[c];

    // Old errors are removed so that the queue, if still empty after a failure, means a missing
    // value and not a failed check.
    ERR_clear_error();
    PkeyPtr key = plain.build();
    PkeyCtxPtr ctx(key ? EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr) : nullptr);
    const bool complete = plain.has(RsaKey::D) && plain.has(RsaKey::P) && plain.has(RsaKey::Q);
    if (!ctx || !complete || EVP_PKEY_check(ctx.get()) != 1) {
        g_logger.error("RSA check failed - " + (ERR_peek_last_error() ? openSslError() : std::string("value missing")));
        return false;
    }

    BnPtr d = plain.get(RsaKey::D);
    BnPtr p = plain.get(RsaKey::P);
    BnPtr q = plain.get(RsaKey::Q);
    // Copies, because BN_sub_word changes its number in place and p1 and q1 are to become p - 1
    // and q - 1.
    BnPtr p1(BN_dup(p.get()));
    BnPtr q1(BN_dup(q.get()));
    BnPtr dmp1(BN_new());
    BnPtr dmq1(BN_new());
    BN_CTX* bnCtx = BN_CTX_new();
    // The inverse of q modulo p. With p = 61, q = 53 and d = 2753 it is 38, as 53 * 38 = 2014 = 33
    // * 61 + 1.
    BnPtr iqmp(bnCtx ? BN_mod_inverse(nullptr, q.get(), p.get(), bnCtx) : nullptr);
    // The chain subtracts before it divides. With the same numbers the remainders are 2753 mod 60
    // = 53 and 2753 mod 52 = 49.
    const bool ok = bnCtx && p1 && q1 && dmp1 && dmq1 && iqmp && BN_sub_word(p1.get(), 1) && BN_sub_word(q1.get(), 1)
        && BN_mod(dmp1.get(), d.get(), p1.get(), bnCtx) && BN_mod(dmq1.get(), d.get(), q1.get(), bnCtx);
    BN_CTX_free(bnCtx);
    if (!ok) {
        g_logger.error("RSA check failed - " + openSslError());
        return false;
    }
    // Stored last, and one after another: set drops the CRT values just for the components before
    // DMP1, so these three do not erase each other.
    m_rsa->set(RsaKey::DMP1, dmp1.get());
    m_rsa->set(RsaKey::DMQ1, dmq1.get());
    m_rsa->set(RsaKey::IQMP, iqmp.get());
    return true;
}

// Length of the modulus in bytes, 128 for a 1024-bit key and 0 while none is set.
int Crypt::rsaGetSize() { return static_cast<int>(m_rsa->parts[RsaKey::N].size()); }

// Works in place on a block exactly as long as the modulus. The test for 0 is needed as well,
// because without a key the expected size is itself 0.
bool Crypt::rsaEncrypt(unsigned char* msg, int size)
{
    if (size != rsaGetSize() || size <= 0)
        return false;
    // The temporary key lives until the whole statement ends, so the bare pointer stays valid
    // throughout rawRsa.
    return rawRsa(m_rsa->build().get(), msg, static_cast<size_t>(size), EVP_PKEY_encrypt_init, EVP_PKEY_encrypt);
}

// Asks for d beforehand, since without it build would give just a public key.
bool Crypt::rsaDecrypt(unsigned char* msg, int size)
{
    if (size != rsaGetSize() || size <= 0 || !m_rsa->has(RsaKey::D))
        return false;
    return rawRsa(m_rsa->build().get(), msg, static_cast<size_t>(size), EVP_PKEY_decrypt_init, EVP_PKEY_decrypt);
}
