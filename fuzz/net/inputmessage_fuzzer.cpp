// The server controls every byte a reader sees. Any bytes, read by any sequence of readers and
// position changes, must end in values or "InputMessage eof reached": no read outside the
// buffer, no other exception, and a failed read moves nothing.
//
// Input: byte 0 picks how many of the following bytes drive the readers; the rest is the message.
#include "framework/net/InputMessage.h"

#include "framework/stdext/exception.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    size_t opCount = std::min<size_t>(data[0], size - 1);
    const uint8_t* ops = data + 1;
    std::string body(reinterpret_cast<const char*>(data + 1 + opCount), size - 1 - opCount);

    static InputMessagePtr message = InputMessage::create();
    message->setBuffer(body);

    for (size_t i = 0; i < opCount; ++i) {
        const uint32_t readPos = message->getReadPos();
        const uint8_t op = ops[i];
        try {
            switch (op % 16) {
            case 0:
                message->getU8();
                break;
            case 1:
                message->getU16();
                break;
            case 2:
                message->getU32();
                break;
            case 3:
                message->getU64();
                break;
            case 4:
                message->getI64();
                break;
            case 5:
                message->peekU32();
                break;
            case 6:
                message->peekU64();
                break;
            case 7:
                message->getString();
                break;
            case 8:
                message->getDouble();
                break;
            case 9:
                message->skipBytes(op / 16);
                break;
            case 10:
                message->setReadPos(static_cast<uint16_t>(op * 257));
                break;
            case 11:
                message->getBuffer();
                break;
            case 12:
                message->getI16();
                break;
            case 13:
                message->decryptRsa(op / 16);
                break;
            case 14:
                message->setHeaderSize(op / 32);
                break;
            case 15: {
                uint8_t chunk[16] = { op };
                message->fillBuffer(chunk, op / 16);
                break;
            }
            }
        } catch (const stdext::exception&) {
            if (op % 16 <= 8 || op % 16 == 12) {
                if (message->getReadPos() != readPos)
                    std::abort();
            }
        }
        (void)message->getUnreadSize();
        (void)message->eof();
    }
    return 0;
}
