// The map's side of the things that live on it beside the squares' stacks: effects that follow a
// creature, rising texts stacked on one square, and speech bubbles merged per speaker.
#include "framework/stdext/format.h"
#include "framework/core/Logger.h"

#include "client/objects/AnimatedText.h"
#include "client/objects/Effect.h"
#include "client/objects/StaticText.h"
#include "client/map/Map.h"

#include <algorithm>

namespace {

// A text that follows one on the same square within this many ms starts below it; the offset
// never puts a text further down than kMaxStackDrop.
constexpr int64_t kStackWindow = 250;
constexpr int kMaxStackDrop = 12;
constexpr float kStackRisePerSecond = 48.0f;

// Speech of this mode comes from the server's descriptions of the squares and goes with them.
constexpr int kSquareTextMode = 0;

Effect* attachedEffectOf(const ThingPtr& thing)
{
    auto* effect = thing->isEffect() ? dynamic_cast<Effect*>(thing.get()) : nullptr;
    return effect && effect->getAttachedId() != 0 ? effect : nullptr;
}

bool isSquareText(const ThingPtr& thing)
{
    const auto* text = dynamic_cast<const StaticText*>(thing.get());
    return text && text->getMessageMode() == kSquareTextMode;
}

} // namespace

bool Map::addAttachedEffect(const ThingPtr& thing, const Position& pos)
{
    Effect* effect = attachedEffectOf(thing);
    if (!effect)
        return false;
    m_attachedEffects.emplace_back(effect);
    effect->onAppear();
    notifyTileUpdate(pos);
    return true;
}

bool Map::removeAttachedEffect(const ThingPtr& thing)
{
    Effect* effect = attachedEffectOf(thing);
    if (!effect)
        return false;
    // Every occurrence goes, and the answer is yes even when there was none: the effect is off
    // the map either way.
    std::erase_if(m_attachedEffects, [effect](const EffectPtr& attached) { return attached.get() == effect; });
    return true;
}

void Map::stackAnimatedText(const ThingPtr& thing, const Position& pos) const
{
    auto* text = dynamic_cast<AnimatedText*>(thing.get());
    if (!text)
        return;
    const auto last = std::find_if(
        m_animatedTexts.rbegin(), m_animatedTexts.rend(), [&pos](const ThingPtr& other) { return other->position() == pos; });
    if (last == m_animatedTexts.rend())
        return;
    const auto* previous = dynamic_cast<const AnimatedText*>(last->get());
    if (!previous)
        return;
    Point offset = previous->getOffset();
    const int64_t elapsed = previous->getTimer().ticksElapsed();
    // Below a text that has only just started to rise, by as much as it has not risen yet.
    if (elapsed < kStackWindow)
        offset.y += static_cast<int>(static_cast<float>(kMaxStackDrop) - kStackRisePerSecond * static_cast<float>(elapsed) / 1000.0f);
    offset.y = std::min(offset.y, kMaxStackDrop);
    text->setOffset(offset);
}

bool Map::mergeStaticText(const ThingPtr& thing, const Position& pos)
{
    auto* text = dynamic_cast<StaticText*>(thing.get());
    if (!text)
        return false;
    const bool custom = text->getMessageMode() == StaticText::kCustomMode;
    // A text the server sent whole has no line to hand over; it stands on its own.
    if (!custom && text->getMessages().empty())
        return false;
    const std::string& message = custom ? text->getCustomText() : text->getMessages().front().text;
    for (const ThingPtr& other : m_staticTexts) {
        if (other->getPosition() != pos)
            continue;
        auto* existing = dynamic_cast<StaticText*>(other.get());
        // Only a bubble of the same speaker and mode takes the line: one without lines of its
        // own (a custom text, a text sent whole) would otherwise be taken over by any speaker.
        if (!existing || existing->getName() != text->getName() || existing->getMessageMode() != text->getMessageMode())
            continue;
        if (existing->addMessage(text->getName(), text->getMessageMode(), message, text->isMarked(), text->getTimingText()))
            return true;
    }
    return false;
}

void Map::removeSpeechAt(const Position& pos)
{
    std::erase_if(m_staticTexts, [&pos](const ThingPtr& text) { return text->position() == pos && isSquareText(text); });
}

void Map::removeUnawareSpeech()
{
    std::erase_if(m_staticTexts, [this](const ThingPtr& text) { return isSquareText(text) && !isAwareOfPosition(text->getPosition()); });
}

void Map::debugEffects() const
{
    g_logger.warning(stdext::format("Effects: %llu/%llu", static_cast<unsigned long long>(Effect::getCreatedCount()),
        static_cast<unsigned long long>(Effect::getDestroyedCount())));
}
