#pragma once

#include "framework/util/Point.h"
#include "framework/ui/UIWidget.h"

#include "client/things/const.h"
#include "client/objects/Creature.h"
#include "client/objects/Outfit.h"

#include <cstdint>
#include <string>

class UICreature;
using UICreaturePtr = stdext::shared_object_ptr<UICreature>;

// A creature's outfit in the UI, fitted into the padding rectangle. Given only an outfit, the
// widget makes a creature of its own to wear it. The outfit drawing reads the scale, centring
// and top margin from the widget.
class UICreature : public UIWidget, public Creature::OutfitBox {
public:
    UICreature();
    ~UICreature() override;

    void drawSelf(Fw::DrawPane drawPane) override;
    void onStyleApply(const std::string& styleName, const KSMLNodePtr& styleNode) override;

    void setCreature(const CreaturePtr& creature) { m_creature = creature; }
    const CreaturePtr& getCreature() const { return m_creature; }
    void setOutfit(const Outfit& outfit);
    void setOutfitId(int id);
    void setFixedCreatureSize(bool fixed) { m_fixedCreatureSize = fixed; }
    bool isFixedCreatureSize() const { return m_fixedCreatureSize; }
    void setCreatureOffset(const Point& offset) { m_creatureOffset = offset; }
    const Point& getCreatureOffset() const { return m_creatureOffset; }
    void setCreatureScale(float scale) { m_creatureScale = scale; }
    void setOutfitScale(float scale) { m_outfitScale = scale; }
    void setCenterCreature(bool center) { m_centerCreature = center; }
    void setShowSquare(bool show) { m_showSquare = show; }
    bool isShowingSquare() const { return m_showSquare; }
    void setCreatureMarginTop(int margin) { m_creatureMarginTop = margin; }
    void setForcedDirection(Kzn::Direction direction) { m_forcedDirection = direction; }
    Kzn::Direction getForcedDirection() const { return m_forcedDirection; }

    // The rectangle the outfit is fitted into: the padding rectangle's size scaled, at the
    // padding's top-left moved by the offset.
    Rect getCreatureRect() const;

    // What the outfit drawing reads from the widget.
    float getCreatureScale() const override { return m_outfitScale; }
    bool isCenterCreature() const override { return m_centerCreature; }
    int getCreatureTopMargin() const override { return m_creatureMarginTop; }

private:
    // The outfit a style key or an outfit id starts from: the creature's, or a default one.
    Outfit currentOutfit() const { return m_creature ? m_creature->getOutfit() : Outfit(); }

    CreaturePtr m_creature;
    Point m_creatureOffset;
    float m_creatureScale = 1.0f;
    bool m_fixedCreatureSize = false;
    float m_outfitScale = 0.0f;
    bool m_centerCreature = false;
    bool m_showSquare = false;
    int32_t m_creatureMarginTop = 0;
    Kzn::Direction m_forcedDirection = Kzn::InvalidDirection;
};
