#pragma once

#include "framework/stdext/cast.h"

#include <cstdint>
#include <string>
#include <vector>

namespace stdext {

// Cuts the text at every character that belongs to the separator set. Adjacent separators give
// an empty part, an empty text gives one empty part, nothing is trimmed.
std::vector<std::string> split(const std::string& text, const std::string& separators);

// The parts converted to T; one part that does not convert raises cast_exception.
template <class T> std::vector<T> split(const std::string& text, const std::string& separators)
{
    if constexpr (std::is_same_v<T, std::string>) {
        return split(text, separators);
    } else {
        std::vector<T> result;
        for (const std::string& part : split(text, separators))
            result.push_back(castOrThrow<T>(part));
        return result;
    }
}

// The path of a file named inside another file: "!none" names no file, a path that begins with
// "/" is absolute, anything else is taken relative to the directory of the source path (which
// may carry a ":line" suffix after its file name). A source path without any "/" raises
// stdext::exception.
std::string resolve_path(const std::string& filePath, const std::string& sourcePath);

// The hexadecimal number at the start of the text; reading stops at the first other character,
// a text that does not begin with a digit gives 0 and a number too large for 64 bits saturates.
uint64_t parse_hex(const std::string& text);

// The engine's text is Latin-1; these convert at the edges where UTF-8 comes in or goes out.
// Characters Latin-1 cannot hold (and a few it can that the fonts do not draw) are dropped.
std::string utf8_to_latin1(const std::string& text);
std::string latin1_to_utf8(const std::string& text);

// The case of one Latin-1 byte. The letters pair up 32 apart: A-Z with a-z and 0xC0-0xDE with
// 0xE0-0xFE. Inside those ranges 0xD7 and 0xF7 are the multiplication and division signs, and
// 0xDF (sharp s) and 0xFF (y with diaeresis) have no partner in Latin-1: all four stay as they
// are, as does every other byte. Every case rule of the engine's text goes through these two.
constexpr char latin1_toupper(char ch)
{
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
        return static_cast<char>(c - 32);
    return ch;
}

constexpr char latin1_tolower(char ch)
{
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return static_cast<char>(c + 32);
    return ch;
}

// Every byte of the text through latin1_toupper or latin1_tolower, in place.
void toupper(std::string& text);
void tolower(std::string& text);

// Upper-cases the first character and every character after a blank (byte 32 only) with
// latin1_toupper.
void ucwords(std::string& text);

bool starts_with(const std::string& text, const std::string& prefix);

// Removes leading and trailing white space as the program-wide locale classifies it.
void trim(std::string& text);

} // namespace stdext
