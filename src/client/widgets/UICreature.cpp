/*
 * Draws a creature's outfit in a widget and feeds style keys into the widget's fields or the
 * creature's outfit. The outfit setters end in setOutfit, which makes a creature on first need, so
 * a style alone is enough to show something. A creature handed in from outside is worn and changed
 * in place. Drawing may lend it another look for one call and returns the old one before leaving.
 */
#include "client/widgets/UICreature.h"

#include "framework/ksml/KSMLNode.h"
#include "framework/graphics/Painter.h"

#include <cmath>

namespace {

// Creatures whose names draw them in a look type other than the one the server sends.
struct NamedLook {
    const char* name;
    int lookType;
};
constexpr NamedLook kNamedLooks[] = {
    { "Halvi", 423 },
    { "Murrane", 867 },
};

using ClothingSetter = void (Outfit::*)(int);
struct ClothingKey {
    const char* tag;
    ClothingSetter set;
};
constexpr ClothingKey kClothingKeys[] = {
    { "outfit-head", &Outfit::setHead },
    { "outfit-body", &Outfit::setBody },
    { "outfit-legs", &Outfit::setLegs },
    { "outfit-feet", &Outfit::setFeet },
};

} // namespace

UICreature::UICreature() = default;

UICreature::~UICreature() = default;

// The offset moves the rectangle without shrinking it, and scaling keeps the top-left fixed. Sizes
// are cut toward zero: a padding rectangle 33 wide at scale 0.5 gives 16.
Rect UICreature::getCreatureRect() const
{
    const Rect& rect = getRect();
    const Rect padding = getPaddingRect();
    return Rect(rect.left() + getPaddingLeft() + m_creatureOffset.x, rect.top() + getPaddingTop() + m_creatureOffset.y,
        static_cast<int>(std::trunc(padding.width() * m_creatureScale)), static_cast<int>(std::trunc(padding.height() * m_creatureScale)));
}

void UICreature::drawSelf(Fw::DrawPane drawPane)
{
    if (!(drawPane & Fw::ForegroundPane))
        return;

    UIWidget::drawSelf(drawPane);
    if (!m_creature)
        return;

    const Rect drawRect = getCreatureRect();
    g_painter->setColor(getImageColor());
    // InvalidDirection, the field's default, means nothing is forced and the creature's own
    // direction counts.
    const Kzn::Direction direction = m_forcedDirection == Kzn::InvalidDirection ? m_creature->getDirection() : m_forcedDirection;

    // This has to be a copy, since the swap below replaces the creature's outfit before the old
    // one is put back.
    const Outfit saved = m_creature->getOutfit();
    bool swapped = false;
    for (const NamedLook& look : kNamedLooks) {
        if (m_creature->getName() == look.name) {
            Outfit shown = saved;
            shown.setId(look.lookType);
            m_creature->setOutfit(shown, false);
            swapped = true;
        }
    }
    // The widget passes itself as the outfit box, whose getCreatureScale answers with
    // m_outfitScale; m_creatureScale has already gone into drawRect.
    m_creature->drawOutfit(drawRect, !m_fixedCreatureSize, direction, this);
    // Only a swapped look is put back: putting back an outfit that never left would raise the
    // creature's outfit change, and overwrite its old outfit, on every frame.
    if (swapped)
        m_creature->setOutfit(saved, false);

    if (m_creature->hasStaticSquare() && m_showSquare) {
        g_painter->setColor(m_creature->getStaticSquareColor());
        g_painter->drawBoundingRect(drawRect, 1);
        g_painter->setColor(Color(1.0f, 1.0f, 1.0f, 1.0f));
    }
}

// The creature-scale key sets m_outfitScale, while m_creatureScale changes through
// setCreatureScale alone.
void UICreature::onStyleApply(const std::string& styleName, const KSMLNodePtr& styleNode)
{
    UIWidget::onStyleApply(styleName, styleNode);
    for (const KSMLNodePtr& node : styleNode->children()) {
        const std::string& tag = node->tag();
        if (tag == "fixed-creature-size")
            setFixedCreatureSize(node->value<bool>());
        else if (tag == "outfit-id")
            setOutfitId(node->value<int>());
        else if (tag == "creature-scale")
            setOutfitScale(node->value<float>());
        else if (tag == "center-creature")
            setCenterCreature(node->value<bool>());
        else if (tag == "creature-margin-top")
            setCreatureMarginTop(node->value<int>());
        else if (tag == "show-square")
            setShowSquare(node->value<bool>());
        // Clothing keys start from the outfit worn by then, so several in one style add up.
        for (const ClothingKey& key : kClothingKeys) {
            if (tag == key.tag) {
                Outfit outfit = currentOutfit();
                (outfit.*key.set)(node->value<int>());
                setOutfit(outfit);
            }
        }
    }
}

void UICreature::setOutfit(const Outfit& outfit)
{
    if (!m_creature) {
        m_creature = CreaturePtr(new Creature);
        // South is set just once, at creation, so later outfits keep whatever direction the
        // creature has.
        m_creature->setDirection(Kzn::South);
    }
    m_creature->setOutfit(outfit, true);
}

void UICreature::setOutfitId(int id)
{
    Outfit outfit = currentOutfit();
    outfit.setId(id);
    setOutfit(outfit);
}
