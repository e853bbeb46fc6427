/*
 * Plays the client's side of the game connection for tests, over one blocking loopback socket.
 * sendLogin() sends its frame unciphered with the XTEA key inside the RSA block, then sets the
 * flag that makes sendMessage() and nextFrame() use XTEA, so it comes before any enciphered
 * traffic. Received bytes gather in one buffer: fill() appends to it and nextFrame() cuts whole
 * frames from it. waitClosed() drops that buffer, so frames a test still needs are read before it.
 */
#include "LoopbackGameClient.h"

#include "support/FramedTestServer.h"

#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace embr::test {

namespace {

    constexpr uint8_t kLoginOpcode = 10;
    constexpr uint16_t kLinuxOs = 2;

    // Low byte first: 860 is 0x035C and goes out as 5C 03.
    void putU16(std::string& out, uint16_t v)
    {
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>(v >> 8);
    }
    void putU32(std::string& out, uint32_t v)
    {
        putU16(out, static_cast<uint16_t>(v & 0xFFFF));
        putU16(out, static_cast<uint16_t>(v >> 16));
    }
    // The size goes first as a u16, so the text can be at most 65535 bytes.
    void putString(std::string& out, const std::string& text)
    {
        putU16(out, static_cast<uint16_t>(text.size()));
        out += text;
    }

    // Without padding OpenSSL takes only a block of exactly the key's size, and its number must
    // lie below the modulus; sendLogin() sees to both. Any failure throws, so that no half-made
    // login is sent.
    std::string rawEncipher(EVP_PKEY* key, const std::string& block)
    {
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
        std::string out(block.size(), '\0');
        size_t size = out.size();
        const bool ok = ctx && EVP_PKEY_encrypt_init(ctx) == 1 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_NO_PADDING) == 1
            && EVP_PKEY_encrypt(ctx, reinterpret_cast<unsigned char*>(out.data()), &size,
                   reinterpret_cast<const unsigned char*>(block.data()), block.size())
                == 1;
        EVP_PKEY_CTX_free(ctx);
        if (!ok || size != block.size())
            throw std::runtime_error("raw RSA failed");
        return out;
    }

} // namespace

LoopbackGameClient::LoopbackGameClient(uint16_t port)
{
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    // A failed connect leaves m_fd at -1: connected() is then false, sends do nothing and reads
    // give nothing.
    if (m_fd >= 0 && ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

LoopbackGameClient::~LoopbackGameClient()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// u8 10, u16 os, u16 version, then one RSA block of the key's size: u8 0, the XTEA key, u8 0,
// the token, the character, zeros.
void LoopbackGameClient::sendLogin(EVP_PKEY* serverKey, const std::string& token, const std::string& character, uint16_t version)
{
    // The leading zero byte keeps the block, read as a big-endian number, below the RSA modulus.
    std::string block(1, '\0');
    for (uint32_t word : m_key)
        putU32(block, word);
    block += '\0';
    putString(block, token);
    putString(block, character);
    // Filled up to the key's size: with a 128-byte key, a token of 48 characters and a name of 10,
    // the fields take 1 + 16 + 1 + 50 + 12 = 80 bytes and 48 zeros follow. Token and name must
    // fit, as resize() would also cut a longer block.
    block.resize(static_cast<size_t>(EVP_PKEY_get_size(serverKey)), '\0');
    std::string login(1, static_cast<char>(kLoginOpcode));
    putU16(login, kLinuxOs);
    putU16(login, version);
    login += rawEncipher(serverKey, block);
    sendRaw(encodeFrame(login, {}));
    // Set only once the login is encoded, which itself goes unciphered. Replies are deciphered
    // from here on too, a refusal of the login included.
    m_ciphered = true;
}

void LoopbackGameClient::sendMessage(const std::string& message)
{
    FrameFormat format;
    format.xtea = m_ciphered;
    format.xteaKey = m_key;
    sendRaw(encodeFrame(message, format));
}

// send() may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a closed
// connection into an error instead of a SIGPIPE that would end the test program. An error is not
// reported here; it shows when the test reads.
void LoopbackGameClient::sendRaw(const std::string& bytes)
{
    size_t sent = 0;
    while (m_fd >= 0 && sent < bytes.size()) {
        const ssize_t n = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<size_t>(n);
    }
}

// True means only that the connection has not ended: it is also returned when the time ran out
// with nothing read. Callers therefore check the deadline themselves.
bool LoopbackGameClient::fill(std::chrono::steady_clock::time_point deadline)
{
    if (m_fd < 0 || m_ended)
        return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd fd { m_fd, POLLIN, 0 };
    if (left.count() <= 0 || ::poll(&fd, 1, static_cast<int>(left.count())) <= 0)
        return true;
    char buffer[8192];
    const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
    // 0 is an orderly close, a negative result an error such as a reset; both count as the end.
    if (n <= 0) {
        m_ended = true;
        return false;
    }
    m_buffer.append(buffer, static_cast<size_t>(n));
    return true;
}

std::optional<std::string> LoopbackGameClient::nextFrame(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (m_buffer.size() >= 2) {
            // Size bytes 2C 01 mean 300, so the frame is cut out once 302 bytes are buffered.
            // Until then the part that came stays for the next read, or the next call.
            const size_t size = uint8_t(m_buffer[0]) | size_t(uint8_t(m_buffer[1])) << 8;
            if (m_buffer.size() >= 2 + size) {
                const std::string payload = m_buffer.substr(2, size);
                // Taken out before it is decoded, so a frame that does not decipher is not met
                // again by the next call.
                m_buffer.erase(0, 2 + size);
                FrameFormat format;
                format.xtea = m_ciphered;
                format.xteaKey = m_key;
                std::string body, error;
                if (!decodeFramePayload(payload, format, body, error))
                    return std::nullopt;
                return body;
            }
        }
        // Reached only when the buffer holds no whole frame: frames that came before the close, or
        // before the deadline, can still be read after it.
        if (std::chrono::steady_clock::now() >= deadline || !fill(deadline))
            return std::nullopt;
    }
}

std::optional<std::string> LoopbackGameClient::nextFrameStartingWith(uint8_t opcode, std::chrono::milliseconds timeout)
{
    // One deadline for the whole search, so skipped frames do not prolong it. Once it has passed,
    // the timeout of 0 still lets nextFrame() hand out frames already buffered.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        std::optional<std::string> frame = nextFrame(std::max(left, std::chrono::milliseconds(0)));
        if (!frame || (!frame->empty() && uint8_t((*frame)[0]) == opcode))
            return frame;
    }
}

bool LoopbackGameClient::waitClosed(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (fill(deadline)) {
        m_buffer.clear();
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
    }
    // fill() also gives false for a client that never connected; m_ended is then unset, so that
    // does not pass as closed by the server.
    return m_ended;
}

} // namespace embr::test
