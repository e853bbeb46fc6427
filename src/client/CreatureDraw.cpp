// Drawing of creatures: the outfit on its square and the information over the map, kept apart
// from the state and callbacks of Creature.cpp.
#include "framework/core/Clock.h"

#include "client/Creature.h"

void Creature::draw(const Point&, float, bool, LightView*) { }

void Creature::internalDrawOutfit(bool, Kzn::Direction, Point, float) { }

Creature::FramePhase Creature::getCurrentFrameGroup(ThingType*, bool) { return {}; }

void Creature::drawOutfit(const Rect&, bool, Kzn::Direction, const OutfitBox*) { }

void Creature::drawInformation(const Point&, bool, const Rect&, int) { }

void Creature::drawExtras(const Point&, bool, const Rect&, const Rect&, int) { }

void Creature::setProgressBar(bool shown, uint8_t value, uint8_t style, const Point& offset)
{
    m_progressBarShown = shown;
    m_progressBarValue = value;
    m_progressBarStyle = style;
    m_progressBarOffset = offset;
}

void Creature::setShader(const std::string& name)
{
    m_shaderName = name;
    m_shaderTimer.restart();
}
