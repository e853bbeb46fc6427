/*
 * Collects stateless text helpers: splitting and trimming, resolving file paths, reading
 * hexadecimal numbers, converting between UTF-8 and Latin-1, and changing case. The converters
 * work byte by byte in one pass and drop what they cannot represent instead of failing. The case
 * functions change the caller's string in place and leave the choice of letters to the two helpers
 * in the header.
 */
#include "framework/stdext/text.h"

#include "framework/stdext/format.h"

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>
#include <boost/algorithm/string/trim.hpp>

#include <limits>

namespace stdext {

std::vector<std::string> split(const std::string& text, const std::string& separators)
{
    std::vector<std::string> parts;
    // Compression would merge adjacent separators; without it "a,,b" cut at "," gives "a", "" and
    // "b".
    boost::split(parts, text, boost::is_any_of(separators), boost::token_compress_off);
    return parts;
}

std::string resolve_path(const std::string& filePath, const std::string& sourcePath)
{
    if (filePath.starts_with("!none"))
        return {};
    if (filePath.starts_with("/"))
        return filePath;
    size_t slash = sourcePath.rfind('/');
    if (slash == std::string::npos)
        throw_exception(format("invalid source path '%s', for file '%s'", sourcePath, filePath));
    // Keeps the slash and cuts off the file name with any line suffix: "icon.txt" named in
    // "/ui/main.txt:12" becomes "/ui/icon.txt".
    return sourcePath.substr(0, slash + 1) + filePath;
}

uint64_t parse_hex(const std::string& text)
{
    uint64_t value = 0;
    for (char c : text) {
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            break;
        // Beyond this limit the top four bits are in use and the shift would lose them. Leading
        // zeros do not count towards it.
        if (value > (std::numeric_limits<uint64_t>::max() >> 4))
            return std::numeric_limits<uint64_t>::max();
        // "1F" gives 1, then 1 * 16 + 15 = 31.
        value = (value << 4) | digit;
    }
    return value;
}

std::string utf8_to_latin1(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        // Other control characters and stray bytes such as 0x80 to 0xC1 match no branch and are
        // dropped one at a time.
        if ((c >= 32 && c <= 127) || c == '\t' || c == '\n' || c == '\r') {
            out += static_cast<char>(c);
        } else if (c == 0xC2) {
            // Only U+00A2..U+00BA are kept from this row; a sequence cut off by the end of the text
            // contributes nothing.
            if (i + 1 < n) {
                // In this row the second byte equals the Latin-1 code, so it is copied unchanged.
                auto next = static_cast<unsigned char>(text[i + 1]);
                if (next >= 0xA2 && next <= 0xBA)
                    out += static_cast<char>(next);
            }
            ++i;
        } else if (c == 0xC3) {
            // The second byte is taken whatever it is, as the engine always did; a lone 0xC3 at
            // the end is dropped rather than read past the text.
            if (i + 1 < n)
                out += static_cast<char>(static_cast<unsigned char>(text[i + 1]) + 0x40);
            // For example, C3 A9 has become E9, since 0xA9 + 0x40 = 0xE9.
            ++i;
        } else if (c >= 0xC4 && c <= 0xDF) {
            // Longer sequences are skipped by the length their lead byte announces, less the one
            // step the loop adds. A jump past the end just ends the loop.
            i += 1;
        } else if (c >= 0xE0 && c <= 0xED) {
            i += 2;
        } else if (c >= 0xF0 && c <= 0xF4) {
            i += 3;
        }
    }
    return out;
}

std::string latin1_to_utf8(const std::string& text)
{
    std::string out;
    out.reserve(text.size() * 2);
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (c < 128) {
            out += ch;
        } else if (c < 192) {
            out += static_cast<char>(0xC2);
            out += ch;
        } else {
            out += static_cast<char>(0xC3);
            // The reverse of the 0x40 added when reading: E9 goes out as C3 A9.
            out += static_cast<char>(c - 64);
        }
    }
    return out;
}

void toupper(std::string& text)
{
    for (char& ch : text)
        ch = latin1_toupper(ch);
}

void tolower(std::string& text)
{
    for (char& ch : text)
        ch = latin1_tolower(ch);
}

void ucwords(std::string& text)
{
    bool wordStart = true;
    for (char& ch : text) {
        if (wordStart)
            ch = latin1_toupper(ch);
        // Set after the character is handled, so it applies to the next one: "a b-c" becomes "A
        // B-c".
        wordStart = ch == ' ';
    }
}

bool starts_with(const std::string& text, const std::string& prefix) { return text.starts_with(prefix); }

void trim(std::string& text) { boost::algorithm::trim(text); }

} // namespace stdext
