#pragma once

#include <string>

// Encodings and digests behind the one global g_crypt.
class Crypt {
public:
    std::string base64Encode(const std::string& decodedString);
    // Errors are logged; a bad character counts as 0 and decoding goes on.
    std::string base64Decode(const std::string& encodedString);
};

extern Crypt g_crypt;
