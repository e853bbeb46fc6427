#pragma once

#include <cstdint>
#include <string>

// The key material of the enciphered data-file layer, as the build was configured (cmake
// settings EMBR_DATA_KEY, EMBR_DATA_IV, EMBR_DATA_SEALED_MSG and EMBR_DATA_HIDDEN_BYTE), decoded
// from their hexadecimal text when asked for. Anyone holding the program can read them: they keep
// data files from casual eyes, they protect nothing.
class DataFileKeys {
public:
    static std::string key();
    static std::string iv();
    static std::string sealedMessage();
    static uint8_t hiddenByte();

    // Registers the type-0 machine and then, from the sealed message, the type-1 machine with
    // g_resources: what the application does at start-up and what the data tool does.
    static void install();
};
