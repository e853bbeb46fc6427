#pragma once

#include "framework/net/declarations.h"

#include <cstdint>
#include <string>

class Protocol;

// What the game and the login server's login packets share: their RSA blocks, padded to the
// key size and enciphered; their sending, which switches the checksum and
// XTEA as the features say; and the secrets they carry, wiped once the packet is built.
class LoginPacket {
public:
    // A block of credentials is padded with zeros and enciphered with feature 63 (a server
    // without it reads them in the clear); the authenticator token's block is padded with bytes
    // of the kernel's random source and always enciphered, whatever feature 63 says.
    enum class Block { Credentials, Token };
    // Pads the block that starts at offset to the key size and enciphers it as its kind says. A
    // block already larger than the key is left as it is: false, and the packet must not go out.
    static bool finishRsaBlock(OutputMessage& msg, uint32_t offset, Block block);
    // A built packet goes out with the checksum switched on before (feature 1) and XTEA after
    // (feature 63), and its bytes are wiped from the message once sent; a packet that could not
    // be built has its bytes wiped and nothing is sent.
    static bool send(Protocol& protocol, const OutputMessagePtr& msg, bool built);
    // The bytes are overwritten before the text lets them go.
    static void wipe(std::string& secret);
    static std::string randomBytes(size_t count);
};
