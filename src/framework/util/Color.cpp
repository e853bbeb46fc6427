/*
 * Converts colours between floats, bytes, indices and text. The stream reader takes hexadecimal
 * and named forms, and sets the colour only after a whole form has been recognised. The writer's
 * eight digits are a form the reader accepts.
 */
#include "framework/util/Color.h"

#include "framework/stdext/text.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace {

struct NamedColor {
    std::string_view name;
    uint8_t r, g, b, a;
};

constexpr NamedColor kNamedColors[] = {
    { "alpha", 0, 0, 0, 0 },
    { "black", 0, 0, 0, 255 },
    { "white", 255, 255, 255, 255 },
    { "red", 255, 0, 0, 255 },
    { "darkRed", 128, 0, 0, 255 },
    { "green", 0, 255, 0, 255 },
    { "darkGreen", 0, 128, 0, 255 },
    { "blue", 0, 0, 255, 255 },
    { "darkBlue", 0, 0, 128, 255 },
    { "pink", 255, 0, 255, 255 },
    { "darkPink", 128, 0, 128, 255 },
    { "yellow", 255, 255, 0, 255 },
    { "darkYellow", 128, 128, 0, 255 },
    { "teal", 0, 255, 255, 255 },
    { "darkTeal", 0, 128, 128, 255 },
    { "gray", 160, 160, 160, 255 },
    { "darkGray", 128, 128, 128, 255 },
    { "lightGray", 192, 192, 192, 255 },
    { "orange", 255, 140, 0, 255 },
    { "ogl1sepia", 59, 30, 19, 204 },
};

// One channel of a "#" colour: the pair read as a hexadecimal number up to its first non-digit.
float hexChannel(const std::string& digits, size_t pos)
{
    return static_cast<float>(stdext::parse_hex(digits.substr(pos, 2)) & 0xff) / 255.0f;
}

} // namespace

// The member defaults are in place before the cast runs, and the cast's result is not looked at.
Color::Color(const std::string& text) { stdext::cast(text, *this); }

uint8_t Color::to8bit(float component)
{
    // A double holds any finite float times 255, so just infinities and NaN end as 0. Negative
    // values wrap too: -0.5 gives -127 and then 129.
    double scaled = static_cast<double>(component) * 255.0;
    if (!std::isfinite(scaled))
        return 0;
    // Keep the wrap-around of the low byte for large values without overflowing the integer.
    scaled = std::fmod(std::trunc(scaled), 256.0);
    return static_cast<uint8_t>(static_cast<int>(scaled) & 0xff);
}

Color Color::from8bit(int index)
{
    if (index < 1 || index > 215)
        return Color(0, 0, 0, 255);
    // The index is read as three base-6 digits: 123 is 3, 2, 3 and gives 153, 102, 153.
    return Color((index / 36) * 51, ((index / 6) % 6) * 51, (index % 6) * 51, 255);
}

std::ostream& operator<<(std::ostream& out, const Color& color)
{
    // Room for "#", eight digits and the terminating zero.
    char text[10];
    std::snprintf(text, sizeof(text), "#%02x%02x%02x%02x", color.r8(), color.g8(), color.b8(), color.a8());
    return out << text;
}

std::istream& operator>>(std::istream& in, Color& color)
{
    // Formatted extraction: leading white space is skipped, for "#" colours as for names.
    std::istream::sentry sentry(in);
    if (!sentry)
        return in;
    char first;
    if (!in.get(first))
        return in;
    if (first == '#') {
        std::string digits;
        using traits = std::istream::traits_type;
        // Peeking leaves the white space after the colour in the stream.
        for (int c = in.peek(); c != traits::eof() && !std::isspace(c); c = in.peek())
            digits += static_cast<char>(in.get());
        // The length is settled before hexChannel cuts pairs out of the digits.
        if (digits.size() != 6 && digits.size() != 8) {
            in.setstate(std::ios::failbit);
            return in;
        }
        color
            = Color(hexChannel(digits, 0), hexChannel(digits, 2), hexChannel(digits, 4), digits.size() == 8 ? hexChannel(digits, 6) : 1.0f);
        return in;
    }
    // The character read ahead is part of the name.
    in.unget();
    std::string word;
    if (!(in >> word))
        return in;
    for (const NamedColor& named : kNamedColors) {
        if (named.name == word) {
            color = Color(named.r, named.g, named.b, named.a);
            return in;
        }
    }
    in.setstate(std::ios::failbit);
    return in;
}
