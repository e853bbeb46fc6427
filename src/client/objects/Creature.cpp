/*
 * Holds what a creature has been told about itself, derives its display state (health colour,
 * level font, mark textures, tint, texture effect) and reports many of the changes by calling
 * script fields. Going off the map and coming back work as a pair: onDisappear notes the square
 * and defers the real removal, and onAppear cancels it and compares positions to choose a step, a
 * dash or a plain change of place. Fades, blinking, timed squares and effect ends run as
 * dispatcher events that hold a reference to the creature. The session link supplies the local
 * player and the attacked creature, and the plugged-in map access is tested for null before use.
 */
#include "client/objects/Creature.h"

#include "framework/stdext/format.h"
#include "framework/core/EventDispatcher.h"
#include "framework/core/Logger.h"
#include "framework/luaengine/LuaCallbacks.h"
#include "framework/luaengine/luavaluecasts.h"
#include "framework/graphics/FontManager.h"
#include "framework/graphics/Texture.h"
#include "framework/graphics/TextureManager.h"

#include "client/things/ThingTypeManager.h"
#include "client/objects/LocalPlayer.h"
#include "client/objects/SessionLink.h"
#include "client/objects/luavaluecasts_client.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace {

// The map plugs itself in when it starts (see Creature::MapAccess).
Creature::MapAccess* g_creatureMapAccess = nullptr;

constexpr const char* kNameFont = "creature-name-font-green";
constexpr const char* kLevelFontRed = "creature-name-font-red";
constexpr const char* kLevelFontYellow = "creature-name-font-yellow";
constexpr const char* kLevelFontGreen = "creature-name-font-green";
constexpr const char* kDifficultyLevels = "/images/game/hpbar/difficulty/difficulty_levels";
constexpr const char* kDummyStats = "Last Hit: 0\nDPS: 0\nTotal: 0";
constexpr const char* kDummyMonster = "Dummy Monster";
constexpr const char* kDummyPlayer = "Dummy Player";

// Delays in milliseconds, passed to scheduleEvent.
constexpr int kShieldBlinkInterval = 500;
constexpr int kTimedSquareDuration = 1000;
constexpr int kOutfitColorInterval = 100;
// An outfit of the effect category with this aux id, or of this type id, shows nothing.
constexpr int kInvisibleEffectAuxId = 13;
constexpr int kInvisibleOutfitId = 600;

// The colour of name and health bar from the lowest percent of each band up.
struct HealthBand {
    // Inclusive: 61 percent still belongs to the band that starts at 61.
    uint8_t lowest;
    Color color;
};
// Must stay sorted from high to low, because setHealthPercent takes the first band whose lowest
// value is reached. The entry for 0 matches whatever the others leave, so a colour is found for
// any byte.
const std::array<HealthBand, 6> kHealthBands { {
    { 93, Color(0, 188, 0) },
    { 61, Color(80, 161, 80) },
    { 31, Color(161, 161, 0) },
    { 9, Color(191, 10, 10) },
    { 4, Color(145, 15, 15) },
    { 0, Color(133, 12, 12) },
} };

} // namespace

// The pointer is stored without ownership. The object must outlive its use by creatures or be
// replaced by null first, since disappearances and the ends of texture effects call through it.
void Creature::setMapAccess(MapAccess* access) { g_creatureMapAccess = access; }

Creature::MapAccess* Creature::getMapAccess() { return g_creatureMapAccess; }

// The level font set here is a starting value; setLevel picks another once a monster's level is
// known. Both timers are stopped because neither an effect nor a step is running yet.
Creature::Creature()
{
    m_nameText.setFont(g_fonts.getFont(kNameFont));
    m_levelTextFontName = kLevelFontRed;
    m_levelText.setFont(g_fonts.getFont(m_levelTextFontName));
    m_difficultyLevelsTexture = loadTexture(kDifficultyLevels);
    m_textureEffectTimer.stop();
    m_walkTimer.stop();
}

// Every pending event holds the creature, so it ends only once its events have run or are being
// dropped: cancelling one here would drop a callback that is being destroyed already.
Creature::~Creature() = default;

// Gives null both for an empty name and for a file that cannot be read, so callers need to test
// for null only and never keep the shared placeholder as a real picture.
TexturePtr Creature::loadTexture(const std::string& filename)
{
    if (filename.empty())
        return nullptr;
    TexturePtr texture = g_textures.getTexture(filename);
    // A file that cannot be read gives the shared empty texture: the slot stays empty.
    if (texture && texture == g_textures.getEmptyTexture())
        return nullptr;
    return texture;
}

// Looks the outfit id up among the creature types whatever the outfit's category is. Code that
// handles effect or item outfits therefore has to test the category before using this type.
const ThingTypePtr& Creature::getThingType() const { return g_things.getThingType(m_outfit.getId(), Kzn::ThingCategoryCreature); }

ThingType* Creature::getRawThingType() const { return getThingType().get(); }

// Effect and item outfits get fixed offsets, as the type from getRawThingType is looked up among
// the creatures and does not describe them.
Point Creature::getDisplacement() const
{
    if (m_outfit.getCategory() == Kzn::ThingCategoryEffect)
        return Point(8, 8);
    if (m_outfit.getCategory() == Kzn::ThingCategoryItem)
        return Point(0, 0);
    return getRawThingType()->getDisplacement();
}

Point Creature::getAxisDisplacement() const
{
    if (m_outfit.getCategory() == Kzn::ThingCategoryEffect)
        return Point(8, 8);
    if (m_outfit.getCategory() == Kzn::ThingCategoryItem)
        return Point(0, 0);
    // A mounted creature is placed by its mount's type instead of the rider's.
    if (m_outfit.getMount() != 0)
        return g_things.getThingType(m_outfit.getMount(), Kzn::ThingCategoryCreature)->getDisplacement();
    return getRawThingType()->getDisplacement();
}

int Creature::getDisplacementX() const { return getAxisDisplacement().x; }

int Creature::getDisplacementY() const { return getAxisDisplacement().y; }

// Ignores the layer, pattern and phase it is given and measures the whole figure; only the frame
// group is taken from the caller.
int Creature::getExactSize(int, int, int, int, int, uint8_t frameGroupType)
{
    ThingType* type = getRawThingType();
    const auto group = static_cast<Kzn::FrameGroupType>(frameGroupType);
    // The largest picture facing south over the addons worn: y-pattern p shows addon p.
    const int zPattern = m_outfit.getMount() != 0 ? 1 : 0;
    const int patternsY = type->getNumPatternY(Kzn::FrameGroupIdle);
    const int layers = type->getLayers(Kzn::FrameGroupIdle);
    int exactSize = 0;
    for (int yPattern = 0; yPattern < patternsY; ++yPattern) {
        // Pattern 0, the body, is measured in any case; pattern p needs bit p - 1 of the addons.
        // With addons 2, pattern 1 is skipped (bit 0 is clear) and pattern 2 is measured (bit 1 is
        // set).
        if (yPattern > 0 && !(m_outfit.getAddons() & (1 << (yPattern - 1))))
            continue;
        for (int layer = 0; layer < layers; ++layer)
            exactSize = std::max(exactSize, type->getExactSize(layer, 2, yPattern, zPattern, 0, group));
    }
    return exactSize;
}

void Creature::onPositionChange(const Position& newPos, const Position& oldPos) { callScriptField("onPositionChange", newPos, oldPos); }

// Tells a new arrival from a move. If the deferred disappearance has run, m_removed is set and
// this is a fresh appearance. If it was still pending, it is cancelled here, and m_oldPosition
// still holds the square the creature left.
void Creature::onAppear()
{
    if (m_disappearEvent) {
        m_disappearEvent->cancel();
        m_disappearEvent = nullptr;
    }

    if (m_removed) {
        stopWalk();
        m_removed = false;
        callScriptField("onAppear");
        return;
    }

    const bool moved = m_position != m_oldPosition;
    // One square in any direction on the same floor, diagonals included: (100, 100, 7) to (101,
    // 101, 7) is a step, while (102, 100, 7) or a change of floor is not. m_forceWalk makes it a
    // walk regardless.
    const bool neighbour
        = m_position.z == m_oldPosition.z && std::abs(m_position.x - m_oldPosition.x) <= 1 && std::abs(m_position.y - m_oldPosition.y) <= 1;
    if ((moved && neighbour) || m_forceWalk) {
        m_forceWalk = false;
        walk(m_oldPosition, m_position);
        callScriptField("onWalk", m_oldPosition, m_position);
    } else if (moved && m_forceDash) {
        m_forceDash = false;
        dash(m_oldPosition, m_position);
    } else if (moved) {
        // A move too far for a step ends the running walk and shows scripts a disappearance and an
        // appearance. The extra true sets this onDisappear apart from the one raised by a real
        // removal, which has no argument. A creature put back on its own square with no walk
        // forced raises nothing.
        stopWalk();
        callScriptField("onDisappear", true);
        callScriptField("onAppear");
    }
}

void Creature::onDisappear()
{
    if (m_disappearEvent) {
        m_disappearEvent->cancel();
        m_disappearEvent = nullptr;
    }
    // m_oldPosition still holds the square noted by the previous disappearance, so this has to
    // come before the assignment below overwrites it. On a first disappearance it is invalid and
    // there is nothing to clear.
    if (g_creatureMapAccess && m_oldPosition.isValid())
        g_creatureMapAccess->removeEffect(m_oldPosition, kDisappearEffectId);
    m_oldPosition = m_position;

    // A creature the server moves is taken off and put back within one message: the
    // disappearance waits a dispatcher pass so that a reappearance can turn it into a step.
    const CreaturePtr self(this);
    m_disappearEvent = g_dispatcher.addEvent([self] { self->runDeferredDisappearance(); });
}

// Runs only when no reappearance cancelled it, so the creature is really gone. The attacked
// creature is compared by id, not by pointer. The local player keeps its position, while others
// are set to a default one. Clearing m_disappearEvent at the end keeps a later onAppear from
// cancelling an event that has already run.
void Creature::runDeferredDisappearance()
{
    const CreaturePtr attacked = SessionLink::current().getAttackingCreature();
    if (attacked && attacked->getId() == m_id)
        SessionLink::current().cancelAttackAndFollow();
    m_removed = true;
    stopWalk();
    callScriptField("onDisappear");
    if (!isLocalPlayer())
        setPosition(Position());
    m_oldPosition = Position();
    m_disappearEvent = nullptr;
}

// The old outfit is copied before the new one replaces it, because the script call hands over
// both. The call is made even when the two are equal.
void Creature::setOutfit(const Outfit& outfit, bool resetAnimation)
{
    const Outfit oldOutfit = m_outfit;
    m_oldOutfit = oldOutfit;
    m_outfit = outfit;
    if (resetAnimation) {
        m_walkAnimationPhase = 0;
        m_outfitAnimationRestart = true;
    }
    callScriptField("onOutfitChange", m_outfit, oldOutfit);
}

// The result is not clamped: 250 ms into a 500 ms step gives 0.5, and 600 ms gives 1.2. The test
// for a duration of 0 or less guards the division.
double Creature::getStepProgress()
{
    const int duration = getStepDuration(false, Kzn::InvalidDirection, true);
    if (duration <= 0)
        return 0.0;
    return static_cast<double>(m_walkTimer.ticksElapsed()) / duration;
}

// Turns negative once the timer has run past the step's duration: 500 - 600 gives -100.
int64_t Creature::getStepTicksLeft() { return getStepDuration(false, Kzn::InvalidDirection, true) - m_walkTimer.ticksElapsed(); }

void Creature::onDeath() { callScriptField("onDeath"); }

// The kind must be settled before the name is set, as isMonster and isPlayer decide whether a name
// counts as a dummy's. For ordinary creatures the name and the drawn text are the same; for a
// dummy they differ.
void Creature::setName(const std::string& name)
{
    // The test dummies carry their hit statistics after a bar: "Dummy Monster|<text>".
    const bool dummy = (isMonster() && name.starts_with(kDummyMonster)) || (isPlayer() && name.starts_with(kDummyPlayer));
    if (!dummy) {
        m_name = name;
        m_nameText.setText(name);
        return;
    }
    const size_t bar = name.find('|');
    // Exactly one bar splits the string: "Dummy Monster|DPS: 5" gives the name "Dummy Monster" and
    // the text "DPS: 5". With no bar or with several, the whole string is the name and the default
    // statistics are drawn.
    if (bar != std::string::npos && name.find('|', bar + 1) == std::string::npos) {
        m_name = name.substr(0, bar);
        m_nameText.setText(name.substr(bar + 1));
    } else {
        m_name = name;
        m_nameText.setText(kDummyStats);
    }
    // Looks at the last character of the full string received, so the player dummy "Dummy Player
    // 2" is named plain "Dummy Player".
    if (isPlayer() && !name.empty() && name.back() >= '0' && name.back() <= '9')
        m_name = kDummyPlayer;
}

// The first band reached wins: 60 fails 93 and 61 and takes the colour of 31. Colour and percent
// are stored before the script call, so a callback reads the new values. onDeath follows each call
// with 0, even if the creature was at 0 before.
void Creature::setHealthPercent(uint8_t healthPercent)
{
    for (const HealthBand& band : kHealthBands) {
        if (healthPercent >= band.lowest) {
            m_informationColor = band.color;
            break;
        }
    }
    const uint8_t oldHealthPercent = m_healthPercent;
    m_healthPercent = healthPercent;
    callScriptField("onHealthPercentChange", static_cast<int>(healthPercent), static_cast<int>(oldHealthPercent));
    if (healthPercent == 0)
        onDeath();
}

// Only monsters get their label here; for other kinds just the number is stored. m_hideLevel is
// read during this call, so it has to be set beforehand to take effect.
void Creature::setLevel(uint16_t level)
{
    m_level = level;
    if (!isMonster())
        return;
    if (level == 0 || m_hideLevel) {
        m_levelText.setText({});
        return;
    }
    const LocalPlayerPtr localPlayer = SessionLink::current().getLocalPlayer();
    // Both the fixed gap and the ratio must be exceeded: below player level 25 the gap decides,
    // above it the ratio. For a player of level 50, monsters up to 70 are green, 71 to 90 yellow
    // and 91 upwards red; for level 10, yellow starts at 21 and red at 31. Without a local player
    // the comparison uses 0.
    const double seen = localPlayer ? localPlayer->getLevel() : 0;
    // Far above the player is red, somewhat above yellow, the rest green.
    if (seen + 20 < level && level > 1.8 * seen)
        m_levelTextFontName = kLevelFontRed;
    else if (seen + 10 < level && level > 1.4 * seen)
        m_levelTextFontName = kLevelFontYellow;
    else
        m_levelTextFontName = kLevelFontGreen;
    m_levelText.setFont(g_fonts.getFont(m_levelTextFontName));
    m_levelText.setText("[" + std::to_string(level) + "]");
}

void Creature::setDirection(Kzn::Direction direction)
{
    if (direction >= Kzn::InvalidDirection) {
        g_logger.logWithTrace(Fw::LogError, stdext::format("invalid direction %d for creature %d", static_cast<int>(direction), m_id),
            "Creature::setDirection");
        return;
    }
    m_direction = direction;
}

// The new speed is stored before nextWalkUpdate, which would otherwise time the step with the old
// one.
void Creature::setSpeed(uint16_t speed)
{
    const uint16_t oldSpeed = getSpeed();
    m_speed = speed;
    // The running step is timed again for the new speed.
    if (m_walking)
        nextWalkUpdate();
    callScriptField("onSpeedChange", static_cast<int>(speed), static_cast<int>(oldSpeed));
}

// Only stores the coefficients; unlike setSpeed, it neither retimes a running step nor tells the
// scripts.
void Creature::setSpeedFormula(double coefA, double coefB, double coefC)
{
    m_speedCoefA = coefA;
    m_speedCoefB = coefB;
    m_speedCoefC = coefC;
}

void Creature::setIcon(uint8_t icon)
{
    m_icon = icon;
    callScriptField("onIconChange", static_cast<int>(icon));
}

void Creature::setBarrier(uint8_t barrierPercent)
{
    const uint8_t oldBarrierPercent = m_barrierPercent;
    m_barrierPercent = barrierPercent;
    callScriptField("onBarrierChange", static_cast<int>(barrierPercent), static_cast<int>(oldBarrierPercent));
}

void Creature::setRankedCrown(uint8_t crown)
{
    m_rankedCrown = crown;
    callScriptField("onCrownSkinChange", static_cast<int>(crown));
}

void Creature::setHealthBarSkin(uint8_t skin)
{
    m_healthBarSkin = skin;
    callScriptField("onHealthBarSkinChange", static_cast<int>(skin));
}

// A pending fade is cancelled first, or two chains of events would write the tint in turn. The new
// fade starts from the tint reached so far, so interrupting one causes no jump in colour.
void Creature::setOutfitColor(const Color& color, int duration)
{
    if (m_outfitColorUpdateEvent) {
        m_outfitColorUpdateEvent->cancel();
        m_outfitColorUpdateEvent = nullptr;
    }
    if (duration <= 0) {
        m_outfitColor = color;
        return;
    }
    m_outfitColorTimer.restart();
    const Color start = m_outfitColor;
    const float time = static_cast<float>(duration);
    // The steps are changes per millisecond. Red going from 255 to 55 over 1000 ms has a step of
    // -0.2, so after 300 ms it stands at 195.
    updateOutfitColor(start, color, (color.r() - start.r()) / time, (color.g() - start.g()) / time, (color.b() - start.b()) / time,
        (color.a() - start.a()) / time, duration);
}

// Each pass works from the start colour and the time elapsed, not from the previous tint, so late
// events add no error. The last pass assigns the target itself, which leaves no rounding
// remainder.
void Creature::updateOutfitColor(const Color& start, const Color& target, float stepR, float stepG, float stepB, float stepA, int duration)
{
    const int64_t elapsed = m_outfitColorTimer.ticksElapsed();
    if (elapsed >= duration) {
        m_outfitColor = target;
        m_outfitColorUpdateEvent = nullptr;
        return;
    }
    const float t = static_cast<float>(elapsed);
    m_outfitColor = Color(start.r() + stepR * t, start.g() + stepG * t, start.b() + stepB * t, start.a() + stepA * t);
    const CreaturePtr self(this);
    m_outfitColorUpdateEvent
        = g_dispatcher.scheduleEvent([self, start, target, stepR, stepG, stepB, stepA,
                                         duration] { self->updateOutfitColor(start, target, stepR, stepG, stepB, stepA, duration); },
            kOutfitColorInterval);
}

void Creature::showStaticSquare(const Color& color)
{
    m_showStaticSquare = true;
    m_staticSquareColor = color;
}

void Creature::hideStaticSquare()
{
    m_showStaticSquare = false;
    callScriptField("onHideStaticSquare");
}

void Creature::addTimedSquare(uint8_t color)
{
    m_showTimedSquare = true;
    m_timedSquareColor = Color::from8bit(color);
    // Each call hides the square a second after itself, so a second call within the second does
    // not lengthen what the first one showed.
    const CreaturePtr self(this);
    g_dispatcher.scheduleEvent([self] { self->m_showTimedSquare = false; }, kTimedSquareDuration);
}

// Like the setters below, this replaces the slot whatever loading gives, so an unreadable file
// also removes the picture shown before.
void Creature::setSkullTexture(const std::string& filename) { m_skullTexture = loadTexture(filename); }

void Creature::setCrownTexture(const std::string& filename) { m_crownTexture = loadTexture(filename); }

void Creature::setHpBarSkinTexture(const std::string& filename) { m_hpBarSkinTexture = loadTexture(filename); }

void Creature::setDirectionArrowTexture(const std::string& filename) { m_directionArrowTexture = loadTexture(filename); }

void Creature::setPvpIconTexture(const std::string& filename) { m_pvpIconTexture = loadTexture(filename); }

void Creature::setEmblemTexture(const std::string& filename) { m_emblemTexture = loadTexture(filename); }

void Creature::setIconTexture(const std::string& filename) { m_iconTexture = loadTexture(filename); }

void Creature::setShieldTexture(const std::string& filename, const std::string& blink)
{
    m_shieldTexture = loadTexture(filename);
    // The two mode words are not file names, so they must not reach loadTexture.
    if (blink == "true" || blink == "false")
        m_shieldBlinkTexture = nullptr;
    else
        m_shieldBlinkTexture = loadTexture(blink);
    m_showShield = true;

    if (blink != "false" && m_shieldBlinkMode != "true" && !m_shieldBlinkRunning) {
        const CreaturePtr self(this);
        g_dispatcher.scheduleEvent([self] { self->updateShieldBlink(); }, kShieldBlinkInterval);
        // Marks the chain of blink events as running, so that further calls do not start a second
        // one and double the pace. The first pass comes half a second later and ends the chain if
        // m_shield is still 0 then.
        m_shieldBlinkRunning = true;
    }
    m_shieldBlinkMode = blink;
}

void Creature::updateShieldBlink()
{
    // The blink keeps itself going, and the creature alive, for as long as the shield byte is set.
    if (m_shield == 0) {
        m_shieldBlinkRunning = false;
        return;
    }
    // The mode is read afresh on each pass, so a call to setShieldTexture reaches a running chain
    // at its next one. The shield is shown again here because flickering may have left it hidden.
    if (m_shieldBlinkMode == "false") {
        m_showShield = true;
        m_shieldBlinkRunning = false;
        return;
    }
    // In flicker mode the shield itself goes on and off, 500 ms each. With a second picture it
    // stays shown and only the phase flips, telling which of the two is due.
    if (m_shieldBlinkMode == "true") {
        m_showShield = !m_showShield;
        m_shieldBlinkTexture = nullptr;
    } else {
        m_showShield = true;
        m_shieldBlinkPhase = !m_shieldBlinkPhase;
    }
    const CreaturePtr self(this);
    g_dispatcher.scheduleEvent([self] { self->updateShieldBlink(); }, kShieldBlinkInterval);
}

// Id 0 clears the effect and drops its pending end. Another id loads the picture named by the
// number, so 7 reads "/images/game/textureeffects/7", and schedules the end after the duration.
void Creature::setTextureEffect(uint16_t id, int duration, const Light& light)
{
    if (id == 0) {
        m_textureEffectId = 0;
        m_textureEffectPath.clear();
        m_textureEffectTexture = nullptr;
        m_textureEffectLight = light;
        m_textureEffectDuration = 0;
        m_textureEffectTimer.stop();
        if (m_textureEffectEndEvent) {
            m_textureEffectEndEvent->cancel();
            m_textureEffectEndEvent = nullptr;
        }
        return;
    }

    m_textureEffectPath = kTextureEffectDir + std::to_string(id);
    TexturePtr texture = loadTexture(m_textureEffectPath);
    if (!texture) {
        g_logger.error(stdext::format("TextureEffect with id %d does not exist. File path: %s", id, m_textureEffectPath));
        m_textureEffectPath.clear();
        return;
    }
    m_textureEffectId = id;
    m_textureEffectTexture = texture;
    m_textureEffectLight = light;
    m_textureEffectDuration = duration;
    m_textureEffectTimer.restart();
    // The end of the previous effect must not stay scheduled, or it would cut the new one short.
    if (m_textureEffectEndEvent)
        m_textureEffectEndEvent->cancel();
    // The effect ends on the creature the map knows by this id, if it still knows one.
    const CreaturePtr self(this);
    m_textureEffectEndEvent = g_dispatcher.scheduleEvent(
        [self] {
            // Forgotten first, because the call with id 0 below cancels a stored end event, and
            // this is the one now running.
            self->m_textureEffectEndEvent = nullptr;
            if (!g_creatureMapAccess)
                return;
            if (const CreaturePtr creature = g_creatureMapAccess->getCreatureById(self->m_id))
                creature->setTextureEffect(0, 0, Light());
        },
        duration);
}

// Any one of the three is enough, so clearing the flag with setInvisible does not reveal a
// creature whose outfit hides it. The aux id counts only for effect outfits, the type id in any
// category.
bool Creature::isInvisible() const
{
    return m_invisible || (m_outfit.getCategory() == Kzn::ThingCategoryEffect && m_outfit.getAuxId() == kInvisibleEffectAuxId)
        || m_outfit.getId() == kInvisibleOutfitId;
}

// Blindness is tested first and hides even visible creatures, except the local player from itself.
// Otherwise invisibility hides monsters and NPCs but not players.
bool Creature::canBeSeen() const
{
    const LocalPlayerPtr localPlayer = SessionLink::current().getLocalPlayer();
    if (localPlayer && localPlayer->isBlinded() && localPlayer.get() != this)
        return false;
    return !isInvisible() || isPlayer();
}
