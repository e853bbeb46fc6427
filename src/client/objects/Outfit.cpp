/*
 * Computes clothing colours from palette indices and keeps an outfit's indices and colours in
 * step. The four part setters go through setClothing, which stores the index and asks getColor for
 * the colour. The constructor takes the same path through resetClothes, so the colours are filled
 * from the start.
 */
#include "client/objects/Outfit.h"

#include <array>
#include <cmath>

namespace {

constexpr int kHues = 19;
constexpr int kRows = 7;

struct Shade {
    float saturation;
    float intensity;
};

// One entry per row, used by columns 1 to 18; column 0 is grey and takes its brightness from the
// row number alone.
constexpr std::array<Shade, kRows> kShades = { {
    { 0.25f, 1.0f },
    { 0.25f, 0.75f },
    { 0.5f, 0.75f },
    { 0.667f, 0.75f },
    { 1.0f, 1.0f },
    { 1.0f, 0.75f },
    { 1.0f, 0.5f },
} };

// Cuts down to a whole 1/255 step instead of rounding: 0.75 * 255 = 191.25 becomes 191 / 255.
float to8bitStep(float component) { return std::trunc(component * 255.0f) / 255.0f; }

} // namespace

Color Outfit::getColor(int index)
{
    // Scripts hand any integer here; what lies outside the table is the first entry.
    if (index < 0 || index >= kColorCount)
        index = 0;

    const int column = index % kHues;
    const int row = index / kHues;
    // Greys run from white in row 0 to 1 - 6/7 in row 6, so no index gives black.
    if (column == 0) {
        const float value = 1.0f - static_cast<float>(index / kHues) / static_cast<float>(kRows);
        const float grey = value == 0.0f ? 0.0f : to8bitStep(value);
        return Color(grey, grey, grey, 1.0f);
    }

    // Column 18 reaches hue 1.0, which is red again: index 94 is row 4, column 18, with low 0 and
    // span 1, so blue ends at 1 - (6 - 5) = 0.
    const auto hue = static_cast<float>(static_cast<double>(column) / 18.0);
    const double wideHue = hue;
    const float saturation = kShades[row].saturation;
    const float intensity = kShades[row].intensity;
    const float low = (1.0f - saturation) * intensity;
    const float span = intensity - low;
    float red = 0;
    float green = 0;
    float blue = 0;
    // In each sixth of the hue circle one channel stays at intensity, one at low, and the third
    // ramps between them.
    if (wideHue < 1.0 / 6.0) {
        red = intensity;
        blue = low;
        green = low + span * 6 * hue;
    } else if (wideHue < 1.0 / 3.0) {
        green = intensity;
        blue = low;
        red = intensity - span * (6 * hue - 1);
    } else if (hue < 0.5f) {
        green = intensity;
        red = low;
        blue = low + span * (6 * hue - 2);
    } else if (wideHue < 2.0 / 3.0) {
        blue = intensity;
        red = low;
        green = intensity - span * (6 * hue - 3);
    } else if (wideHue < 5.0 / 6.0) {
        blue = intensity;
        green = low;
        red = low + span * (6 * hue - 4);
    } else {
        red = intensity;
        green = low;
        blue = intensity - span * (6 * hue - 5);
    }
    return Color(to8bitStep(red), to8bitStep(green), to8bitStep(blue), 1.0f);
}

// Category, id, aux id and addons keep their values.
void Outfit::resetClothes()
{
    setHead(0);
    setBody(0);
    setLegs(0);
    setFeet(0);
    m_mount = 0;
}

void Outfit::setHead(int head) { setClothing(m_head, m_headColor, head); }

void Outfit::setBody(int body) { setClothing(m_body, m_bodyColor, body); }

void Outfit::setLegs(int legs) { setClothing(m_legs, m_legsColor, legs); }

void Outfit::setFeet(int feet) { setClothing(m_feet, m_feetColor, feet); }

void Outfit::setClothing(int& index, Color& color, int value)
{
    // The index is kept as given, even outside the table: 500 stays 500 with the colour of 0, so
    // such an outfit differs from one holding 0.
    index = value;
    color = getColor(value);
}
