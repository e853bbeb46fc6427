/*
 * Decodes the hexadecimal build settings into raw bytes afresh on each call, storing nothing;
 * install passes the results on to g_resources.
 */
#include "framework/core/DataFileKeys.h"

#include "framework/core/ResourceManager.h"

#if !defined(EMBR_DATA_KEY) || !defined(EMBR_DATA_IV) || !defined(EMBR_DATA_SEALED_MSG) || !defined(EMBR_DATA_HIDDEN_BYTE)
#error "the data-file key settings come from cmake/EmbrKeys.cmake"
#endif

namespace {

// The settings are checked to be hexadecimal of the right length when the build is configured.
std::string fromHex(const char* hex)
{
    auto nibble = [](char c) -> uint8_t {
        if (c >= '0' && c <= '9')
            return static_cast<uint8_t>(c - '0');
        if (c >= 'a' && c <= 'f')
            return static_cast<uint8_t>(c - 'a' + 10);
        // Whatever is left counts as A to F without a test, so this relies on the check made at
        // configure time.
        return static_cast<uint8_t>(c - 'A' + 10);
    };
    std::string bytes;
    // The first digit of a pair is the high half: 4f gives 4 << 4 | 15 = 79.
    for (const char* p = hex; p[0] && p[1]; p += 2)
        bytes += static_cast<char>(nibble(p[0]) << 4 | nibble(p[1]));
    return bytes;
}

} // namespace

std::string DataFileKeys::key() { return fromHex(EMBR_DATA_KEY); }
std::string DataFileKeys::iv() { return fromHex(EMBR_DATA_IV); }
std::string DataFileKeys::sealedMessage() { return fromHex(EMBR_DATA_SEALED_MSG); }
uint8_t DataFileKeys::hiddenByte() { return static_cast<uint8_t>(fromHex(EMBR_DATA_HIDDEN_BYTE)[0]); }

void DataFileKeys::install()
{
    g_resources.addMachine(key(), iv(), 0);
    g_resources.addMachineFromMsg(sealedMessage());
}
