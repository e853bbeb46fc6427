#pragma once

#include "framework/stdext/exception.h"
#include "framework/net/InputMessage.h"
#include "framework/net/Protocol.h"

#include <cstdint>

// What the framing targets share: the options byte their input opens with, and a parser that
// reads each message as a game protocol would.
namespace frameparser {

// Bit 0 switches the checksum on, bit 1 XTEA (with a fixed key the seeds are made with).
inline void applyOptions(Protocol& protocol, uint8_t options)
{
    if (options & 1)
        protocol.enableChecksum();
    if (options & 2)
        protocol.enableXteaEncryption();
    protocol.setXteaKey(0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10);
}

// Typed reads until the message runs out; running out is the reader's own exception.
inline void readAll(const InputMessagePtr& message)
{
    try {
        while (!message->eof()) {
            message->getU8();
            message->getString();
            message->getU32();
        }
    } catch (const stdext::exception&) {
    }
}

} // namespace frameparser
