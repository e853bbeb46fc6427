#pragma once

#include "client/things/const.h"

#include <array>
#include <cstdint>
#include <iterator>

// The light a thing gives: an intensity and an 8-bit colour index (215 is white).
struct Light {
    uint8_t intensity = 0;
    uint8_t color = 215;
};

namespace ThingAttributeSlots {

// The attributes whose payload is one u16, in the order of their value slots.
inline constexpr Kzn::ThingAttr kU16Attributes[] = { Kzn::ThingAttrGround, Kzn::ThingAttrWritable, Kzn::ThingAttrWritableOnce,
    Kzn::ThingAttrMinimapColor, Kzn::ThingAttrLensHelp, Kzn::ThingAttrCloth, Kzn::ThingAttrUsable };
inline constexpr int kCount = static_cast<int>(std::size(kU16Attributes));

constexpr std::array<int8_t, 256> table()
{
    std::array<int8_t, 256> slots {};
    slots.fill(-1);
    for (int slot = 0; slot < kCount; ++slot)
        slots[kU16Attributes[slot]] = static_cast<int8_t>(slot);
    return slots;
}

// The value slot of each attribute id; -1 for those without a u16.
inline constexpr std::array<int8_t, 256> kOf = table();

} // namespace ThingAttributeSlots

// The attributes of a thing type: which of the 256 ids it has, one bit each, and the values the
// few valued ones carry, each in a slot of its own. Tens of thousands of types are loaded at
// once and most carry a handful of flags, so the values take no heap and a test is one shift.
// A value reads 0 (or the default light) while its attribute is absent.
class ThingAttributes {
public:
    bool has(uint8_t attr) const { return (m_bits[attr >> 6] >> (attr & 63)) & 1u; }

    void set(uint8_t attr) { m_bits[attr >> 6] |= uint64_t(1) << (attr & 63); }
    void setU16(uint8_t attr, uint16_t value)
    {
        set(attr);
        if (int slot = ThingAttributeSlots::kOf[attr]; slot >= 0)
            m_values[slot] = value;
    }
    void setLight(const Light& light)
    {
        set(Kzn::ThingAttrLight);
        m_light = light;
    }
    void remove(uint8_t attr)
    {
        m_bits[attr >> 6] &= ~(uint64_t(1) << (attr & 63));
        if (int slot = ThingAttributeSlots::kOf[attr]; slot >= 0)
            m_values[slot] = 0;
        if (attr == Kzn::ThingAttrLight)
            m_light = Light();
    }

    uint16_t getU16(uint8_t attr) const
    {
        const int slot = ThingAttributeSlots::kOf[attr];
        return slot >= 0 ? m_values[slot] : 0;
    }
    Light getLight() const { return m_light; }

private:
    uint64_t m_bits[4] {};
    uint16_t m_values[ThingAttributeSlots::kCount] {};
    Light m_light;
};
