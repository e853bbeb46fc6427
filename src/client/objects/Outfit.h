#pragma once

#include "framework/util/Color.h"

#include "client/things/const.h"

#include <cstdint>

// How a creature looks: the thing type that draws it (a look type, or an item in its place), the
// four clothing colours as indices with the colours they stand for, the addons and the mount.
// A plain value, copied whole.
class Outfit {
public:
    // The outfit colour table has 19 hues in each of 7 rows.
    static constexpr int kColorCount = 133;

    Outfit() { resetClothes(); }

    // Any index: those outside the table read as 0 (white).
    static Color getColor(int index);

    void resetClothes();

    void setHead(int head);
    void setBody(int body);
    void setLegs(int legs);
    void setFeet(int feet);
    void setCategory(uint8_t category) { m_category = category; }
    void setId(int id) { m_id = id; }
    void setAuxId(int auxId) { m_auxId = auxId; }
    void setAddons(int addons) { m_addons = addons; }
    void setMount(int mount) { m_mount = mount; }

    uint8_t getCategory() const { return m_category; }
    int getId() const { return m_id; }
    int getAuxId() const { return m_auxId; }
    int getHead() const { return m_head; }
    int getBody() const { return m_body; }
    int getLegs() const { return m_legs; }
    int getFeet() const { return m_feet; }
    int getAddons() const { return m_addons; }
    int getMount() const { return m_mount; }
    Color getHeadColor() const { return m_headColor; }
    Color getBodyColor() const { return m_bodyColor; }
    Color getLegsColor() const { return m_legsColor; }
    Color getFeetColor() const { return m_feetColor; }

    bool operator==(const Outfit& other) const = default;

private:
    // An index and the colour it stands for always change together.
    static void setClothing(int& index, Color& color, int value);

    uint8_t m_category = Kzn::ThingCategoryCreature;
    int m_id = 128;
    int m_auxId = 0;
    int m_head = 0;
    int m_body = 0;
    int m_legs = 0;
    int m_feet = 0;
    int m_addons = 0;
    int m_mount = 0;
    Color m_headColor;
    Color m_bodyColor;
    Color m_legsColor;
    Color m_feetColor;
};
