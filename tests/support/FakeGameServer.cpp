#include "FakeGameServer.h"

#include "framework/util/Crypt.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <stdexcept>

namespace embr::test {

namespace {

    std::string decimalOf(EVP_PKEY* key, const char* name)
    {
        BIGNUM* bn = nullptr;
        if (EVP_PKEY_get_bn_param(key, name, &bn) != 1)
            throw std::runtime_error(std::string("RSA key part missing: ") + name);
        char* text = BN_bn2dec(bn);
        std::string decimal(text);
        OPENSSL_free(text);
        BN_free(bn);
        return decimal;
    }

    // Raw RSA with the private exponent, as a server without padding deciphers the block.
    std::string decipher(const std::string& block, const RsaKeyPair& key)
    {
        BN_CTX* ctx = BN_CTX_new();
        BIGNUM *n = nullptr, *d = nullptr;
        BN_dec2bn(&n, key.n.c_str());
        BN_dec2bn(&d, key.d.c_str());
        BIGNUM* c = BN_bin2bn(reinterpret_cast<const unsigned char*>(block.data()), static_cast<int>(block.size()), nullptr);
        BIGNUM* m = BN_new();
        BN_mod_exp(m, c, d, n, ctx);
        std::string plain(static_cast<size_t>(key.bytes), '\0');
        BN_bn2binpad(m, reinterpret_cast<unsigned char*>(plain.data()), key.bytes);
        BN_free(m);
        BN_free(c);
        BN_free(d);
        BN_free(n);
        BN_CTX_free(ctx);
        return plain;
    }

    // Little-endian fields of a byte string; reading past the end throws.
    class Reader {
    public:
        explicit Reader(const std::string& bytes)
            : m_bytes(bytes)
        {
        }
        uint8_t u8() { return static_cast<uint8_t>(take(1)[0]); }
        uint16_t u16()
        {
            const std::string b = take(2);
            return static_cast<uint16_t>(uint8_t(b[0]) | uint8_t(b[1]) << 8);
        }
        uint32_t u32()
        {
            const uint32_t low = u16();
            return low | uint32_t(u16()) << 16;
        }
        std::string string() { return take(u16()); }
        std::string take(size_t n)
        {
            if (m_at + n > m_bytes.size())
                throw std::out_of_range("the packet ends early");
            std::string part = m_bytes.substr(m_at, n);
            m_at += n;
            return part;
        }
        uint16_t peekU16() const
        {
            if (m_at + 2 > m_bytes.size())
                return 0;
            return static_cast<uint16_t>(uint8_t(m_bytes[m_at]) | uint8_t(m_bytes[m_at + 1]) << 8);
        }
        std::string rest()
        {
            std::string tail = m_bytes.substr(m_at);
            m_at = m_bytes.size();
            return tail;
        }
        size_t remaining() const { return m_bytes.size() - m_at; }

    private:
        const std::string& m_bytes;
        size_t m_at = 0;
    };

    std::string u16Bytes(uint16_t v) { return std::string { static_cast<char>(v & 0xFF), static_cast<char>(v >> 8) }; }

} // namespace

RsaKeyPair makeRsaKeyPair(int bits)
{
    EVP_PKEY* key = EVP_RSA_gen(static_cast<unsigned>(bits));
    if (!key)
        throw std::runtime_error("RSA key generation failed");
    RsaKeyPair pair;
    pair.n = decimalOf(key, OSSL_PKEY_PARAM_RSA_N);
    pair.e = decimalOf(key, OSSL_PKEY_PARAM_RSA_E);
    pair.d = decimalOf(key, OSSL_PKEY_PARAM_RSA_D);
    pair.p = decimalOf(key, OSSL_PKEY_PARAM_RSA_FACTOR1);
    pair.q = decimalOf(key, OSSL_PKEY_PARAM_RSA_FACTOR2);
    pair.bytes = bits / 8;
    EVP_PKEY_free(key);
    return pair;
}

void loadIntoCrypt(const RsaKeyPair& key)
{
    if (!g_crypt.rsaSetPublicKey(key.n, key.e) || !g_crypt.rsaSetPrivateKey(key.p, key.q, key.d))
        throw std::runtime_error("g_crypt refused the test's RSA key");
}

FakeGameServer::FakeGameServer(const RsaKeyPair& key, GameLoginLayout layout)
    : m_key(key)
    , m_gameLayout(layout)
    , m_server(FrameFormat { layout.checksum, false, {} })
{
    m_format.checksum = layout.checksum;
    m_server.setFrameHandler([this](int, const std::string& body) { onFrame(body); });
}

FakeGameServer::FakeGameServer(const RsaKeyPair& key, LoginServerLayout layout)
    : m_key(key)
    , m_gameLogin(false)
    , m_loginLayout(layout)
    , m_server(FrameFormat { layout.checksum, false, {} })
{
    m_format.checksum = layout.checksum;
    m_server.setFrameHandler([this](int, const std::string& body) { onFrame(body); });
}

FakeGameServer::~FakeGameServer() { m_server.setFrameHandler({}); }

void FakeGameServer::onFrame(const std::string& body)
{
    std::lock_guard lock(m_mutex);
    if (m_gameLogin && !m_login) {
        m_login = parseGameLogin(body, m_gameLayout, m_key);
        // The client ciphers everything after its login packet with the key it sent.
        if (m_gameLayout.encryption && m_login->error.empty()) {
            m_format.xtea = true;
            m_format.xteaKey = m_login->xteaKey;
            m_server.setFormat(m_format);
        }
        return;
    }
    if (!m_gameLogin && !m_serverLogin) {
        m_serverLogin = parseLoginServerLogin(body, m_loginLayout, m_key);
        if (m_loginLayout.encryption && m_serverLogin->error.empty()) {
            m_format.xtea = true;
            m_format.xteaKey = m_serverLogin->xteaKey;
            m_server.setFormat(m_format);
        }
        return;
    }
    m_clientMessages.push_back(body);
}

FrameFormat FakeGameServer::currentFormat() const
{
    std::lock_guard lock(m_mutex);
    return m_format;
}

void FakeGameServer::sendChallenge(uint32_t timestamp, uint8_t random, bool sizePrefix, bool badSize)
{
    std::string body;
    body += '\x1F';
    for (int i = 0; i < 4; ++i)
        body += static_cast<char>(timestamp >> (8 * i));
    body += static_cast<char>(random);
    if (sizePrefix)
        body = u16Bytes(static_cast<uint16_t>(body.size() + (badSize ? 1 : 0))) + body;
    m_server.sendFrame(body);
}

std::optional<GameLogin> FakeGameServer::gameLogin() const
{
    std::lock_guard lock(m_mutex);
    return m_login;
}

std::optional<LoginServerLogin> FakeGameServer::loginServerLogin() const
{
    std::lock_guard lock(m_mutex);
    return m_serverLogin;
}

std::vector<std::string> FakeGameServer::clientMessages() const
{
    std::lock_guard lock(m_mutex);
    return m_clientMessages;
}

void FakeGameServer::sendMessages(const std::vector<std::string>& messages)
{
    std::string body;
    for (const std::string& message : messages)
        body += message;
    m_server.sendRaw(encodeFrame(body, currentFormat()));
}

void FakeGameServer::sendSplit(const std::string& body, size_t pieces)
{
    const std::string frame = encodeFrame(body, currentFormat());
    const size_t step = std::max<size_t>(1, frame.size() / std::max<size_t>(pieces, 1));
    for (size_t at = 0; at < frame.size(); at += step) {
        m_server.sendRaw(frame.substr(at, step));
        m_server.flush();
    }
}

void FakeGameServer::sendTrickled(const std::string& body, std::chrono::milliseconds interval)
{
    m_server.sendTrickled(encodeFrame(body, currentFormat()), interval);
}

GameLogin FakeGameServer::parseGameLogin(const std::string& body, const GameLoginLayout& layout, const RsaKeyPair& key)
{
    GameLogin login;
    try {
        Reader header(body);
        login.opcode = header.u8();
        login.os = header.u16();
        login.protocolVersion = header.u16();
        if (layout.clientVersion)
            login.clientVersion = header.u32();
        if (layout.contentRevision)
            login.contentRevision = header.u16();
        if (layout.previewState)
            login.previewByte = header.u8();
        std::string block = header.rest();
        login.blockSize = block.size();
        if (layout.encryption) {
            if (block.size() != static_cast<size_t>(key.bytes))
                throw std::runtime_error("the RSA block is " + std::to_string(block.size()) + " bytes");
            block = decipher(block, key);
        }
        Reader in(block);
        login.firstBlockByte = in.u8();
        if (layout.encryption) {
            for (uint32_t& word : login.xteaKey)
                word = in.u32();
            in.u8();
        }
        if (layout.sessionKey) {
            login.sessionKey = in.string();
            login.characterName = in.string();
        } else {
            if (layout.accountNames)
                login.accountName = in.string();
            else
                login.accountNumber = in.u32();
            login.characterName = in.string();
            login.password = in.string();
            login.loginExtra = in.u16();
            if (layout.authenticator)
                login.authenticatorToken = in.string();
        }
        if (layout.challenge) {
            login.challengeTimestamp = in.u32();
            login.challengeRandom = in.u8();
        }
        for (uint8_t& part : login.version)
            part = in.u8();
        if (in.peekU16() != 0)
            login.extendedData = in.string();
        login.padding = in.rest();
    } catch (const std::exception& e) {
        login.error = e.what();
    }
    return login;
}

LoginServerLogin FakeGameServer::parseLoginServerLogin(const std::string& body, const LoginServerLayout& layout, const RsaKeyPair& key)
{
    LoginServerLogin login;
    try {
        Reader in(body);
        login.opcode = in.u8();
        login.os = in.u16();
        login.protocolVersion = in.u16();
        if (layout.clientVersion)
            login.clientVersion = in.u32();
        if (layout.contentRevision) {
            login.contentRevision = in.u16();
            login.zero = in.u16();
        } else {
            login.datSignature = in.u32();
        }
        login.sprSignature = in.u32();
        login.pictureSignature = in.u32();
        if (layout.previewState)
            in.u8();
        std::string block = in.take(static_cast<size_t>(key.bytes));
        if (layout.encryption)
            block = decipher(block, key);
        Reader first(block);
        login.firstBlockByte = first.u8();
        if (layout.encryption)
            for (uint32_t& word : login.xteaKey)
                word = first.u32();
        if (layout.accountNames)
            login.accountName = first.string();
        else
            login.accountNumber = first.u32();
        login.password = first.string();
        login.keyMaterial = first.take(48);
        if (first.peekU16() != 0)
            login.extendedData = first.string();
        login.padding = first.rest();
        if (layout.graphics) {
            in.u8();
            in.u8();
            login.graphics.push_back(in.string());
            login.graphics.push_back(in.string());
        }
        if (layout.authenticator) {
            std::string second = in.take(static_cast<size_t>(key.bytes));
            login.hasSecondBlock = true;
            // The token's block is enciphered whatever feature 63 says.
            login.secondBlockOnWire = second;
            second = decipher(second, key);
            Reader r(second);
            login.secondFirstByte = r.u8();
            login.authenticatorToken = r.string();
            if (layout.stayLogged)
                login.stayLogged = r.u8();
            login.secondPadding = r.rest();
        }
        if (in.remaining() != 0)
            throw std::runtime_error(std::to_string(in.remaining()) + " bytes after the packet");
    } catch (const std::exception& e) {
        login.error = e.what();
    }
    return login;
}

} // namespace embr::test
