#pragma once

#include <concepts>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

// A colour as four floats from 0 to 1: red, green, blue, alpha. The default is opaque white.
class Color {
public:
    Color() = default;
    template <std::floating_point R, std::floating_point G, std::floating_point B, std::floating_point A = float>
    Color(R r, G g, B b, A a = 1.0f)
        : m_r(static_cast<float>(r))
        , m_g(static_cast<float>(g))
        , m_b(static_cast<float>(b))
        , m_a(static_cast<float>(a))
    {
    }
    // From 8-bit components, each stored divided by 255 (values outside 0..255 are clamped).
    template <std::integral R, std::integral G, std::integral B, std::integral A = int>
    Color(R r, G g, B b, A a = 255)
        : Color(from8(r), from8(g), from8(b), from8(a))
    {
    }
    // Reads the text form; a text that is not a colour leaves the colour opaque white.
    explicit Color(const std::string& text);

    float r() const { return m_r; }
    float g() const { return m_g; }
    float b() const { return m_b; }
    float a() const { return m_a; }
    void setRed(float r) { m_r = r; }
    void setGreen(float g) { m_g = g; }
    void setBlue(float b) { m_b = b; }
    void setAlpha(float a) { m_a = a; }

    // A component as a byte: times 255, truncated toward zero, low 8 bits (so 1.5 wraps to 0x7e).
    static uint8_t to8bit(float component);
    uint8_t r8() const { return to8bit(m_r); }
    uint8_t g8() const { return to8bit(m_g); }
    uint8_t b8() const { return to8bit(m_b); }
    uint8_t a8() const { return to8bit(m_a); }

    // The colour of an index of the 6 x 6 x 6 colour cube, 1 to 215; any other index is opaque black.
    static Color from8bit(int index);

    bool operator==(const Color& other) const = default;

private:
    static float from8(long long component) { return static_cast<float>(component < 0 ? 0 : component > 255 ? 255 : component) / 255.0f; }

    float m_r = 1.0f;
    float m_g = 1.0f;
    float m_b = 1.0f;
    float m_a = 1.0f;
};

// Text form written: "#rrggbbaa" in lower-case hexadecimal.
std::ostream& operator<<(std::ostream& out, const Color& color);

// Text form read: "#" with 6 or 8 hexadecimal digits (rrggbb[aa]) or one of the colour names
// ("red", "darkGray", "alpha", ...; case-sensitive). Anything else fails the stream and leaves
// the colour as it was.
std::istream& operator>>(std::istream& in, Color& color);
