/*
 * Completes RSA blocks, sends login packets and wipes the secrets behind them. Each block is
 * closed with finishRsaBlock while it is still the end of the message, since padding is appended
 * there. The built flag passed to send then decides between sending and wiping alone.
 */
#include "client/protocol/LoginPacket.h"

#include "framework/util/Crypt.h"
#include "framework/net/OutputMessage.h"
#include "framework/net/Protocol.h"

#include "client/things/GameConfig.h"
#include "client/protocol/ProtocolCodes.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <sys/random.h>

namespace {
bool hasFeature(Proto::Feature f) { return g_gameConfig.getFeature(Proto::feature(f)); }
}

bool LoginPacket::finishRsaBlock(OutputMessage& msg, uint32_t offset, Block block)
{
    const int rsaSize = g_crypt.rsaGetSize();
    // With a 128-byte key, a block from offset 20 in a 100-byte message holds 80 bytes and needs
    // 48 more. Signed arithmetic lets an oversized block come out negative and be refused.
    const int padding = rsaSize - static_cast<int>(msg.getMessageSize() - offset);
    if (rsaSize <= 0 || padding < 0)
        return false;
    if (block == Block::Token) {
        std::string bytes = randomBytes(static_cast<size_t>(padding));
        for (char byte : bytes)
            msg.addU8(static_cast<uint8_t>(byte));
    } else {
        msg.addPaddingBytes(padding);
    }
    if (block == Block::Token || hasFeature(Proto::FeatureLoginPacketEncryption))
        msg.encryptRsa();
    return true;
}

bool LoginPacket::send(Protocol& protocol, const OutputMessagePtr& msg, bool built)
{
    if (!built) {
        explicit_bzero(msg->getHeaderBuffer(), msg->getMessageSize());
        return false;
    }
    if (hasFeature(Proto::FeatureProtocolChecksum))
        protocol.enableChecksum();
    // The body ends at the write position; once sent, the message is reset but keeps its bytes.
    const uint32_t bodyEnd = msg->getWritePos();
    protocol.send(msg);
    if (msg->getMessageSize() == 0 && bodyEnd > msg->getWritePos())
        explicit_bzero(msg->getHeaderBuffer(), bodyEnd - msg->getWritePos());
    // Switched on before the send, XTEA would apply to this packet too.
    if (hasFeature(Proto::FeatureLoginPacketEncryption))
        protocol.enableXteaEncryption();
    return true;
}

void LoginPacket::wipe(std::string& secret)
{
    // A plain memset could be optimised away here, and the wipe must come before clear sets the
    // size to 0.
    if (!secret.empty())
        explicit_bzero(secret.data(), secret.size());
    secret.clear();
    secret.shrink_to_fit();
}

// The padding of a block that hides a token must not be guessable: the kernel's generator, not
// a seeded one.
std::string LoginPacket::randomBytes(size_t count)
{
    std::string bytes(count, '\0');
    size_t filled = 0;
    while (filled < count) {
        // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
        // carries on from filled until count is reached; other errors throw.
        const ssize_t got = getrandom(bytes.data() + filled, count - filled, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error("no random bytes for the login packet");
        }
        filled += static_cast<size_t>(got);
    }
    return bytes;
}
