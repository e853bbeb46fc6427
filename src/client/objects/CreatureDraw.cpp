// Drawing of creatures: the outfit on its square and the information over the map, kept apart
// from the state and callbacks of Creature.cpp.
#include "framework/stdext/format.h"
#include "framework/core/Clock.h"
#include "framework/core/Logger.h"
#include "framework/graphics/FontManager.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Painter.h"
#include "framework/graphics/PainterShaderProgram.h"
#include "framework/graphics/Texture.h"

#include "client/things/GameConfig.h"
#include "client/things/ShaderManager.h"
#include "client/things/ThingTypeManager.h"
#include "client/objects/Creature.h"
#include "client/objects/Effect.h"
#include "client/objects/LightView.h"
#include "client/objects/LocalPlayer.h"
#include "client/objects/SessionLink.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>

namespace {

// Side of a map square in pixels at scale 1; the drawing code multiplies it by the scale factor.
constexpr int kSquare = 32;
// Creatures in this outfit get neither a picture nor information: draw and drawInformation both
// return on it.
constexpr int kInvisibleOutfitId = 600;
// Outfits of these ids are drawn one square further along their facing.
constexpr int kShiftedOutfitFirst = 340;
constexpr int kShiftedOutfitLast = 349;
// Feature 55 hides the bars of NPCs.
constexpr auto kNpcWithoutBars = static_cast<Kzn::GameFeature>(55);

// The local player's own light in a dark world or underground: never fainter, never colourless.
constexpr int kDarkWorldIntensity = 64;
constexpr int kGroundFloor = 7;
constexpr uint8_t kLocalPlayerMinimumIntensity = 3;
constexpr uint8_t kWhiteLight = 215;
constexpr uint8_t kShadeLightColor = 1;

constexpr uint8_t kGrayHealthBar = 1;
constexpr uint8_t kNamesHidden = 1;
constexpr uint8_t kLevelGapDifficulty = 7;
constexpr uint8_t kRivalTeamDifficulty = 8;
// Rows of the difficulty-levels picture, one per difficulty counted down from 8.
constexpr int kDifficultyRowHeight = 14;

// Frames of an animated fill lie one below another in its picture, each as high as the bar. At 70
// ms or more per frame, a full round of ten takes at least 700 ms.
constexpr int kBarFrames = 10;
constexpr int kBarFrameInterval = 70;
constexpr int kProgressSegments = 10;

constexpr const char* kHealthBarDir = "/images/game/hpbar/";
constexpr const char* kProgressBarDefaultDir = "/images/game/progressbar/default/";
constexpr const char* kProgressBarBlueDir = "/images/game/progressbar/blue/";
constexpr const char* kDisconnectedImage = "/images/game/disconnected";
constexpr const char* kInteractionDir = "/images/game/interaction/";
constexpr size_t kMaxInteractionName = 64;

constexpr const char* kFontOrange = "creature-name-font-orange";
constexpr const char* kFontPurple = "creature-name-font-purple";
constexpr const char* kFontRed = "creature-name-font-red";
constexpr const char* kDummyFont = "opensans-semibold-16px";

// The two looks of the health bar: the plain one and the wider one of a creature with a
// difficulty, lifted above the creature's head.
struct BarStyle {
    const char* name;
    int width;
    int height;
    // Moves the drawn bar from the anchor rectangle that drawInformation computes.
    Point shift;
    // Subtracted from the y of the bar, the name and the level label alike, so the three rise
    // together.
    int lift;
};
const BarStyle kNormalBar { "normal", 37, 7, Point(-6, -3), 0 };
const BarStyle kDifficultyBar { "difficulty", 53, 9, Point(-14, 0), 28 };

// The fill of the bar and the name's font from the lowest health of each band up.
struct HealthFill {
    // Inclusive lower bound of the band, in percent.
    int lowest;
    const char* image;
    const char* font;
};
// The bands must run from high to low, because the search takes the first one whose bound is met,
// and the last must start at 0 so that each health finds a band. A health of 59 fails 80 and 60
// and stops at 40: orange.
const std::array<HealthFill, 5> kHealthFills { {
    { 80, "/green", "creature-name-font-green" },
    { 60, "/yellow", "creature-name-font-yellow" },
    { 40, "/orange", "creature-name-font-orange" },
    { 20, "/light_red", "creature-name-font-lightred" },
    { 0, "/red", "creature-name-font-red" },
} };

// The paths of a bar style's pictures, made once: every frame looks them up by path.
struct BarPictures {
    std::string empty;
    std::string gray;
    std::string advancedEmpty;
    std::string advancedFull;
    std::string purple;
    std::array<std::string, kHealthFills.size()> fills;
};
// Picks the pictures by the address of the style, so callers must pass kNormalBar or
// kDifficultyBar themselves. A copy of the difficulty style would get the normal pictures.
const BarPictures& barPictures(const BarStyle& style)
{
    const auto make = [](const char* name) {
        const std::string base = std::string(kHealthBarDir) + name;
        // The initialisers follow the order of the fields in BarPictures; moving a field without
        // moving its path here would swap pictures with no compile error, as they are all strings.
        BarPictures pictures { base + "/empty", base + "/gray", base + "/advanced_empty", base + "/advanced_full",
            base + "/purple_animated", {} };
        for (size_t i = 0; i < kHealthFills.size(); ++i)
            pictures.fills[i] = base + kHealthFills[i].image;
        return pictures;
    };
    static const BarPictures normal = make(kNormalBar.name);
    static const BarPictures difficulty = make(kDifficultyBar.name);
    return &style == &kDifficultyBar ? difficulty : normal;
}

// The progress bar's pictures in their two folders: the frame, then the left, middle and right
// segments.
struct ProgressPictures {
    std::string empty;
    std::string left;
    std::string center;
    std::string right;
};
const ProgressPictures& progressPictures(bool blue)
{
    const auto make = [](const std::string& dir) {
        // Positional as well: frame, left, center, right, in the order of the fields.
        return ProgressPictures { dir + "empty_rect", dir + "fullrect_left", dir + "fullrect_center", dir + "fullrect_right" };
    };
    static const ProgressPictures plain = make(kProgressBarDefaultDir);
    static const ProgressPictures blueOnes = make(kProgressBarBlueDir);
    return blue ? blueOnes : plain;
}

// The outfit sheets hold four facings: the diagonals show the side they lean to.
Kzn::Direction spriteDirection(Kzn::Direction direction)
{
    switch (direction) {
    case Kzn::NorthEast:
    case Kzn::SouthEast:
        return Kzn::East;
    case Kzn::NorthWest:
    case Kzn::SouthWest:
        return Kzn::West;
    default:
        return direction;
    }
}

// Both coordinates are cut toward zero, not rounded: (-3, 5) at scale 0.5 gives (-1, 2). Summing
// offsets before scaling therefore can differ by a pixel from scaling each one alone.
Point scaled(const Point& point, float scaleFactor)
{
    return Point(static_cast<int>(static_cast<float>(point.x) * scaleFactor), static_cast<int>(static_cast<float>(point.y) * scaleFactor));
}

bool isTeamLabel(const std::string& label) { return label == "RED" || label == "BLUE"; }

// The server names the interaction picture; only a plain file name may reach the path.
bool isInteractionName(const std::string& name)
{
    if (name.empty() || name.size() > kMaxInteractionName)
        return false;
    // The ranges are spelled out instead of using isalnum, whose answer depends on the locale.
    // Dots and slashes fail the test, so a name can neither leave the interaction folder nor add
    // an extension.
    return std::all_of(name.begin(), name.end(),
        [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'; });
}

// Draws at the texture's own size. A null texture draws nothing, which lets callers pass a member
// or the result of loadTexture unchecked.
void drawWhole(const TexturePtr& texture, const Point& topLeft)
{
    if (texture)
        g_painter->drawTexturedRect(Rect(topLeft, texture->getSize()), texture);
}

} // namespace

// Draws the marking squares, the outfit under its shader and the clipped effect, in that order,
// then hands the creature's light to the light view. dest is the square's position on the screen;
// the movement offsets are in unscaled pixels and get scaled here. Without a light view the method
// ends after the effect.
void Creature::draw(const Point& dest, float scaleFactor, bool animate, LightView* lightView)
{
    if (!canBeSeen() || m_outfit.getId() == kInvisibleOutfitId)
        return;

    // One offset wins, they do not add up: a path move beats a dash, and a dash beats the walk.
    // Squares, arrow, outfit, effect and light all start from this value, which keeps them
    // together during a movement.
    Point offset = animate ? m_walkOffset : Point();
    if (m_dashing)
        offset = m_dashOffset;
    if (m_pathMoving)
        offset = m_pathMoveOffset;
    const bool moving = animate || m_dashing || m_pathMoving;
    const Point displacement = getDisplacement();

    if (moving && (m_showTimedSquare || m_showStaticSquare)) {
        // At least one pixel, since a small scale would cut the width to 0: 2 * 0.4 is 0.8, which
        // becomes 0.
        const int lineWidth = std::max(1, static_cast<int>(2 * scaleFactor));
        if (m_showTimedSquare) {
            // Two pixels in from each edge: 2 + 28 + 2 makes up the 32 of the square, so this
            // frame fits inside the static one.
            const Point topLeft = dest + scaled(offset - displacement + Point(2, 2), scaleFactor);
            const int side = static_cast<int>(28 * scaleFactor);
            g_painter->setColor(m_timedSquareColor);
            g_painter->drawBoundingRect(Rect(topLeft, Size(side, side)), lineWidth);
            g_painter->setColor(Color());
        }
        if (m_showStaticSquare) {
            const Point topLeft = dest + scaled(offset - displacement, scaleFactor);
            const int side = static_cast<int>(kSquare * scaleFactor);
            g_painter->setColor(m_staticSquareColor);
            g_painter->drawBoundingRect(Rect(topLeft, Size(side, side)), lineWidth);
            g_painter->setColor(Color());
        }
    }

    // Only placed here; the map view draws the arrow over the whole frame.
    if (m_directionArrowTexture) {
        // Degrees to radians. An angle of 0 puts the arrow one square to the right of dest, and
        // growing angles turn it clockwise, because y runs downward on the screen.
        const double angle = m_directionArrowAngle * 3.1415927 / 180;
        const Point relative = scaled(offset - displacement, scaleFactor);
        const int left = static_cast<int>(std::cos(angle) * kSquare * scaleFactor + dest.x) + relative.x;
        const int top = static_cast<int>(std::sin(angle) * kSquare * scaleFactor + dest.y) + relative.y;
        const int side = static_cast<int>(24 * scaleFactor);
        m_directionArrowRect = Rect(left, top, side, side);
    }

    if (g_graphics.isAdvancedShaders()) {
        if (!m_shaderName.empty()) {
            const PainterShaderProgramPtr shader = g_shaders.getShader(m_shaderName);
            // The program must be bound before its uniforms are set, as they go to the bound
            // program. If the shader is missing or fails to bind, the outfit is drawn without it.
            if (shader && shader->bind()) {
                shader->setUniformValue("time", m_shaderTimer.timeElapsed());
                g_painter->setShaderProgram(shader);
            }
        }
        // Comes after the named shader and replaces it when both are set, since the painter holds
        // one program at a time.
        if (m_textureEffectId != 0) {
            const PainterShaderProgramPtr shader = g_shaders.getShader("TextureEffect");
            if (shader) {
                // The shader is fetched by a fixed name, so creatures share it. Without clearing,
                // the textures of earlier draws would stay attached beside this creature's own.
                shader->clearMultiTextures();
                shader->addMultiTexture(m_textureEffectPath);
                if (shader->bind()) {
                    shader->setUniformValue("time", m_textureEffectTimer.timeElapsed());
                    // Divided by 1000 for the shader: a stored 1500 arrives as 1.5.
                    shader->setUniformValue("duration", static_cast<float>(m_textureEffectDuration) / 1000.0f);
                    g_painter->setShaderProgram(shader);
                }
            }
        }
    }

    // A copy, so that the extra square moves the outfit alone; the effect and the light below
    // still use offset. Facing north adds 32 to y, west and its diagonals add 32 to x, and other
    // facings add nothing.
    Point outfitOffset = offset;
    if (m_outfit.getId() >= kShiftedOutfitFirst && m_outfit.getId() <= kShiftedOutfitLast) {
        if (m_direction == Kzn::North)
            outfitOffset.y += kSquare;
        else if (m_direction == Kzn::West || m_direction == Kzn::SouthWest || m_direction == Kzn::NorthWest)
            outfitOffset.x += kSquare;
    }
    internalDrawOutfit(
        m_outfit.getCategory() != Kzn::ThingCategoryCreature, m_direction, dest + scaled(outfitOffset, scaleFactor), scaleFactor);
    // Back to no custom program, or the effect below and whatever the painter draws next would go
    // through the creature's shader.
    g_painter->setShaderProgram(static_cast<PainterShaderProgram*>(nullptr));

    // The outfit's effects come in four facings: the diagonals show the west one.
    ThingType* type = getRawThingType();
    // The range test relies on the four diagonals being consecutive values from NorthEast to
    // NorthWest in the enum.
    const Kzn::Direction effectFacing = m_direction >= Kzn::NorthEast && m_direction <= Kzn::NorthWest ? Kzn::West : m_direction;
    const auto clipped = type->getClippedEffects().find(effectFacing);
    // An id of 0 counts as no effect for this facing, just like a missing entry.
    if (clipped != type->getClippedEffects().end() && clipped->second != 0) {
        // Made at the first need and kept in the member, so the looping animation has one object
        // that lasts from frame to frame. The cast below relies on the member holding an Effect.
        if (!m_clippedEffect) {
            const EffectPtr effect(new Effect);
            effect->setLoopAnimation(true);
            m_clippedEffect = effect;
        }
        auto* effect = static_cast<Effect*>(m_clippedEffect.get());
        // The id is set again just when the facing or the outfit calls for another effect.
        if (effect->getId() != static_cast<uint32_t>(clipped->second))
            effect->setId(static_cast<uint32_t>(clipped->second));
        effect->drawEffect(dest + type->getClippedEffectOffset() + scaled(offset, scaleFactor), scaleFactor, true, 0, 0, lightView);
    }

    if (!lightView)
        return;
    Light light = type->getLight();
    // A light set on the creature itself replaces the outfit's light entirely, even if it is
    // fainter; intensity 0 means none is set.
    if (m_light.intensity != 0)
        light = m_light;
    const Point center = dest + scaled(offset + Point(16, 16), scaleFactor);
    // On equal intensity the texture effect's light wins. It then stands alone: the return skips
    // the shade, the creature's light and the local player's minimum.
    if (m_textureEffectLight.intensity != 0 && m_textureEffectLight.intensity >= light.intensity) {
        lightView->addLightSource(center, scaleFactor, m_textureEffectLight);
        return;
    }
    // Tested before the local player's corrections below, which may change the color. The radius
    // is in pixels: intensity 3 at scale 1 gives 96.
    if (light.color == kShadeLightColor)
        lightView->addShade(center, static_cast<int>(light.intensity * kSquare * scaleFactor));
    if (isLocalPlayer()) {
        MapAccess* map = getMapAccess();
        const Light world = map ? map->getWorldLight() : Light();
        // Greater z lies deeper, so floors past 7 are underground. There, or under a world light
        // below 64, a local player with no light at all ends up with intensity 3 and color 215; a
        // stronger light with a color from 1 to 215 stays as it is.
        if (world.intensity < kDarkWorldIntensity || m_position.z > kGroundFloor) {
            light.intensity = std::max(light.intensity, kLocalPlayerMinimumIntensity);
            if (light.color == 0 || light.color > kWhiteLight)
                light.color = kWhiteLight;
        }
    }
    if (light.intensity != 0)
        lightView->addLightSource(center, scaleFactor, light);
}

// Shared by draw on the map and drawOutfit in the interface. dest is taken by value because mount,
// displacement and jump move it along the way. The painter's color is set at the start and reset
// at the end, so a return added in between would leave the tint on later drawing.
void Creature::internalDrawOutfit(bool animateNonCreature, Kzn::Direction direction, Point dest, float scaleFactor)
{
    const LocalPlayerPtr localPlayer = SessionLink::current().getLocalPlayer();
    // A creature without an id is not darkened, whatever its position says.
    const bool belowPlayer = localPlayer && m_id != 0 && m_position.z > localPlayer->getPosition().z;
    g_painter->setColor(g_graphics.isFloorShadowing() && belowPlayer ? Color(100, 100, 100) : m_outfitColor);

    if (m_outfit.getCategory() == Kzn::ThingCategoryCreature) {
        const int xPattern = spriteDirection(direction);
        int zPattern = 0;
        if (m_outfit.getMount() != 0) {
            const ThingTypePtr& mountType = g_things.getThingType(static_cast<uint16_t>(m_outfit.getMount()), Kzn::ThingCategoryCreature);
            // Passes false because the pending restart belongs to the outfit's animation, not the
            // mount's. A null mount type leaves the frame group empty; the rider is then drawn as
            // if on foot, with dest unmoved.
            const FramePhase mount = mountType->isNull() ? FramePhase() : getCurrentFrameGroup(mountType.get(), false);
            if (mount.frameGroup) {
                // The mount is drawn first so that the rider covers it. Its displacement is taken
                // off for that draw, and the rider's is added afterwards to place the rider on it.
                dest -= scaled(mountType->getDisplacement(), scaleFactor);
                mountType->draw(dest, scaleFactor, 0, xPattern, 0, 0, mount.phase, nullptr, 0, 0, mount.frameGroup);
                dest += scaled(getDisplacement(), scaleFactor);
                zPattern = std::min(1, mount.frameGroup->getNumPatternZ() - 1);
            }
        }
        // Applied after the mount has been drawn, so a jump lifts the outfit and leaves the mount
        // where it is. Rounded here, unlike the offsets that go through scaled.
        dest -= Point(
            static_cast<int>(std::round(scaleFactor * m_jumpOffset.x)), static_cast<int>(std::round(scaleFactor * m_jumpOffset.y)));

        ThingType* type = getRawThingType();
        const FramePhase current = getCurrentFrameGroup(type, m_outfitAnimationRestart);
        // The request is used up by one draw; left set, it would reset the animator each frame and
        // hold the outfit at the start of its animation.
        m_outfitAnimationRestart = false;
        if (const FrameGroupPtr& group = current.frameGroup) {
            // The colour layers multiply the masks the atlas made of the outfit's second layer.
            const std::array<std::pair<int, Color>, 4> masks { {
                { 4, m_outfit.getHeadColor() },
                { 1, m_outfit.getBodyColor() },
                { 2, m_outfit.getLegsColor() },
                { 3, m_outfit.getFeetColor() },
            } };
            for (int yPattern = 0; yPattern < group->getNumPatternY(); ++yPattern) {
                // Pattern 0 is the outfit itself and is drawn without a test; pattern n needs bit
                // n - 1 of the addons. With addons 2, pattern 1 is skipped and pattern 2 drawn.
                if (yPattern > 0 && !(m_outfit.getAddons() & (1 << (yPattern - 1))))
                    continue;
                type->draw(dest, scaleFactor, 0, xPattern, yPattern, zPattern, current.phase, nullptr, 0, 0, group);
                if (group->getLayers() <= 1)
                    continue;
                // The color may be the gray of a lower floor or the outfit's tint. It and the mode
                // are put back after the masks, as the next addon's base layer must be drawn with
                // them and not with the feet color in multiply mode.
                const Color color = g_painter->getColor();
                const Painter::CompositionMode mode = g_painter->getCompositionMode();
                g_painter->setCompositionMode(Painter::CompositionMode::Multiply);
                for (const auto& [layer, maskColor] : masks) {
                    g_painter->setColor(maskColor);
                    type->draw(dest, scaleFactor, layer, xPattern, yPattern, zPattern, current.phase, nullptr, 0, 0, group);
                }
                g_painter->setColor(color);
                g_painter->setCompositionMode(mode);
            }
        }
    } else {
        // An item or an effect stands in for the creature.
        const ThingTypePtr& type
            = g_things.getThingType(static_cast<uint16_t>(m_outfit.getAuxId()), static_cast<Kzn::ThingCategory>(m_outfit.getCategory()));
        if (const FrameGroupPtr group = type->getFrameGroup(Kzn::FrameGroupIdle)) {
            const int phases = type->getAnimationPhases();
            int phase = 0;
            if (phases > 1) {
                // Kept in 64 bits so that the product with the phase count below is computed wide.
                // With 4 phases of 100 ms, clock 1350 leaves 150 of the 400 ms round, which is
                // phase 1. Without animation the last phase is shown.
                const int64_t phaseDuration = type->getAnimationPhaseDuration();
                // An animator may time a phase at 0 ms: such a type shows its first phase.
                if (!animateNonCreature)
                    phase = phases - 1;
                else if (phaseDuration > 0)
                    phase = static_cast<int>((g_clock.millis() % (phaseDuration * phases)) / phaseDuration);
            }
            type->draw(dest - scaled(getDisplacement(), scaleFactor), scaleFactor, 0, 0, 0, 0, phase, nullptr, 0, 0, group);
        }
    }

    g_painter->setColor(Color());
}

// Chooses the frame group and phase for an outfit or a mount. The moving group needs a running
// walk timer, more than one phase and a type that is not animated all the time; otherwise the idle
// group is used, with the moving group as fallback. An empty result means there is nothing to
// draw, so callers must test frameGroup first.
Creature::FramePhase Creature::getCurrentFrameGroup(ThingType* type, bool restartAnimation)
{
    if (!type)
        return {};
    const FrameGroupPtr walking = type->getFrameGroup(Kzn::FrameGroupMoving);
    // Outfit and mount share one walk phase but may have different phase counts, hence the cap:
    // walk phase 7 on a type with 4 phases shows phase 3.
    if (!type->isAnimateAlways() && walking && walking->getAnimationPhases() > 1 && m_walkTimer.running())
        return { walking, std::min(m_walkAnimationPhase, walking->getAnimationPhases() - 1) };

    FrameGroupPtr group = type->getFrameGroup(Kzn::FrameGroupIdle);
    if (!group)
        group = walking;
    if (!group)
        return {};
    int phase = 0;
    const AnimatorPtr& animator = group->getAnimator();
    // A group with one phase, or without an animator, stays at phase 0.
    if (std::max(1, group->getAnimationPhases()) > 1 && animator) {
        if (restartAnimation)
            animator->resetAnimation();
        phase = animator->getPhase();
    }
    return { group, phase };
}

// Fits the outfit into a rectangle of the interface. It works out a size in pixels, turns that
// into a scale, finds the drawing point and leaves the rest to internalDrawOutfit. With a widget
// the scale is a whole number and follows the widget's settings.
void Creature::drawOutfit(const Rect& destRect, bool resize, Kzn::Direction direction, const OutfitBox* widget)
{
    if (!g_things.isDatLoaded())
        return;
    const ThingTypePtr& type = m_outfit.getCategory() == Kzn::ThingCategoryCreature
        ? getThingType()
        : g_things.getThingType(static_cast<uint16_t>(m_outfit.getAuxId()), static_cast<Kzn::ThingCategory>(m_outfit.getCategory()));
    FrameGroupPtr group = type->getFrameGroup(Kzn::FrameGroupIdle);
    if (!group)
        group = type->getFrameGroup(Kzn::FrameGroupMoving);
    if (!group)
        return;

    const bool mounted = m_outfit.getMount() != 0;
    int size = group->getExactSize(0, 0, 0, 0, 0);
    // A fixed or mounted outfit counts as three quarters of its size, but at least 48: 64 gives
    // 48, 96 gives 72. A larger size means a smaller picture, as the rectangle's width is divided
    // by it.
    if (!resize || mounted)
        size = std::max(48, static_cast<int>(size * 0.75));
    // The minimum of 48 rules out 0 in the other cases; here 0 would be the divisor of the scale.
    if (resize && size == 0)
        return;

    const Point displacement = getDisplacement();
    // Measures back from the lower right corner. With displacement 8, scale 2 and right edge 100,
    // x becomes 100 - 24 * 2 = 52.
    const auto cornerPoint = [&](float scale) {
        return Point(destRect.right() - static_cast<int>((kSquare - displacement.x) * scale),
            destRect.bottom() - static_cast<int>((kSquare - displacement.y) * scale));
    };
    float scale = 0;
    Point dest;
    if (!widget) {
        scale = static_cast<float>(destRect.width()) / static_cast<float>(size);
        dest = cornerPoint(scale);
        if (mounted)
            dest.x = static_cast<int>(static_cast<float>(dest.x) - scale * 4);
    } else {
        // A style may scale the creature to -1 or below, or a tiny outfit truncate the product to
        // 0: nothing fits then, nor into a divisor past what an int holds (or no number at all).
        // The quotient is whole, as the widget's pixels are.
        const double product = (widget->getCreatureScale() + 1.0) * size;
        // Written as a negated comparison because any comparison with NaN is false: product < 1.0
        // would let NaN through to the cast, which is undefined for it.
        if (!(product >= 1.0) || product > std::numeric_limits<int>::max())
            return;
        const int divisor = static_cast<int>(product);
        // Both operands are integers, so the division drops the rest before the cast: width 100
        // over 48 gives 2, and a width below the divisor gives 0.
        scale = static_cast<float>(destRect.width() / divisor);
        if (widget->isCenterCreature()) {
            // Centered, the mount shift and the top margin are added; in the corner case below
            // both are subtracted.
            dest = Point((destRect.right() + destRect.left()) / 2 + static_cast<int>(displacement.x * scale),
                (destRect.bottom() + destRect.top()) / 2 + static_cast<int>(displacement.y * scale) + widget->getCreatureTopMargin());
            if (mounted)
                dest.x = static_cast<int>(static_cast<float>(dest.x) + scale * 4);
        } else {
            dest = cornerPoint(scale);
            if (mounted)
                dest.x = static_cast<int>(static_cast<float>(dest.x) - scale * 4);
            dest.y -= widget->getCreatureTopMargin();
        }
    }
    internalDrawOutfit(true, direction, dest, scale);
}

// Draws bar, name, level label, icons and progress bar around dest. The fonts and texts are
// settled first, then the rectangles are fitted into parentRect, then the drawing starts. It also
// changes state: the cached font names, the label text and the frame of the animated bar move on
// with each call. useGray is just passed on to drawExtras.
void Creature::drawInformation(const Point& dest, bool useGray, const Rect& parentRect, int drawFlags)
{
    if (m_healthPercent == 0 || m_outfit.getId() == kInvisibleOutfitId)
        return;
    const LocalPlayerPtr localPlayer = SessionLink::current().getLocalPlayer();
    if (!localPlayer)
        return;
    const double playerLevel = localPlayer->getLevel();
    const int vocation = localPlayer->getVocation();

    uint8_t difficulty = m_difficulty;
    if (m_dynamicDifficulty && playerLevel < SessionLink::current().getLevelThreshold()) {
        // Needs a gap above both 15 and a third of the creature's level. Level 100 against 60
        // gives 40 > 33 and counts; level 30 against 16 gives 14 and does not. The result stays
        // local, m_difficulty is untouched.
        const double gap = std::max(0.0, m_level - playerLevel);
        if (gap > std::max(15, static_cast<int>(m_level * 0.33)))
            difficulty = kLevelGapDifficulty;
    }
    // Read before the label is rewritten further down, which would wipe out a team name. The team
    // test comes after the level gap and overrides it, so a rival shows difficulty 8 without the
    // "Lvl Diff" label.
    const std::string& label = m_levelText.getText();
    const std::string& playerLabel = localPlayer->getLevelText().getText();
    if (isTeamLabel(label) && isTeamLabel(playerLabel) && label != playerLabel)
        difficulty = kRivalTeamDifficulty;
    const BarStyle& style = difficulty != 0 ? kDifficultyBar : kNormalBar;

    // Fonts and the level label first: the rectangles below take the size of what is drawn.
    const BarPictures& pictures = barPictures(style);
    const std::string* emptyImage = &pictures.empty;
    TexturePtr fillTexture;
    std::string_view font;
    bool animatedPurple = false;
    if (m_healthBarStyle == kGrayHealthBar) {
        // The gray bar picks no font, so the name keeps its last one unless a rule below sets
        // another.
        fillTexture = loadTexture(pictures.gray);
    } else if (m_healthBarStyle == 0) {
        const bool purpleForVocation1 = m_healthPercent < 41 && vocation == 1 && playerLevel >= 150 && localPlayer.get() != this
            && localPlayer->isTenTimesDulvarPassive();
        // The order decides: difficulties 4 to 6 beat a custom image, which beats the purple bar,
        // which beats the health bands. A custom image leaves the font as it was.
        if (difficulty >= 4 && difficulty <= 6) {
            emptyImage = &pictures.advancedEmpty;
            fillTexture = loadTexture(pictures.advancedFull);
            font = kFontOrange;
        } else if (!m_customHpBarImage.empty()) {
            fillTexture = loadTexture(m_customHpBarImage);
        } else if ((m_healthPercent < 31 && (vocation == 7 || vocation == 5)) || purpleForVocation1) {
            fillTexture = loadTexture(pictures.purple);
            font = kFontPurple;
            // Of the cases that show the purple picture, just this one runs its frames; the others
            // stay on the first.
            animatedPurple = purpleForVocation1;
        } else {
            for (size_t i = 0; i < kHealthFills.size(); ++i) {
                if (m_healthPercent >= kHealthFills[i].lowest) {
                    fillTexture = loadTexture(pictures.fills[i]);
                    font = kHealthFills[i].font;
                    break;
                }
            }
        }
    }
    // A custom font overrides the one that came with the fill, and the dummy font below overrides
    // both.
    if (!m_customHpBarFont.empty())
        font = m_customHpBarFont;
    if ((isMonster() && m_name.find("Dummy Monster") != std::string::npos)
        || (isPlayer() && m_name.find("Dummy Player") != std::string::npos))
        font = kDummyFont;
    // An empty choice means keep the current font. Comparing with the stored name avoids a font
    // lookup and a new setFont in frames where nothing changed.
    if (!font.empty() && font != m_nameFontName) {
        m_nameFontName = font;
        m_nameText.setFont(g_fonts.getFont(m_nameFontName));
    }

    const int64_t now = g_clock.millis();
    // The source rectangle of every fill uses m_barFrame, so it must return to 0 for pictures that
    // are not animated, or they would be read from a lower row. A time of -1 marks the animation
    // as stopped. After a long pause it moves on by one frame, not by the time missed.
    if (!animatedPurple) {
        m_barFrame = 0;
        m_barFrameTime = -1;
    } else if (m_barFrameTime < 0) {
        m_barFrameTime = now;
    } else if (now - m_barFrameTime >= kBarFrameInterval) {
        m_barFrame = static_cast<uint8_t>((m_barFrame + 1) % kBarFrames);
        m_barFrameTime = now;
    }

    std::string_view levelFont = m_levelTextFontName;
    if (isMonster()) {
        const bool quest = SessionLink::current().isMarkedQuestMonster(m_name);
        // Set on each call, so a monster's label from elsewhere does not last.
        m_levelText.setText(quest ? "[Q]" : "");
        if (quest)
            levelFont = kFontOrange;
    }
    if (difficulty == kLevelGapDifficulty) {
        m_levelText.setText("Lvl Diff");
        levelFont = kFontRed;
    }
    if (levelFont != m_levelTextFontName) {
        // levelFont may point into m_levelTextFontName, but then the two are equal and this branch
        // is not reached; here it refers to one of the font constants.
        m_levelTextFontName = std::string(levelFont);
        m_levelText.setFont(g_fonts.getFont(m_levelTextFontName));
    }

    if (m_hideNames == kNamesHidden)
        drawFlags &= ~Kzn::DrawNames;

    const ThingType* type = getRawThingType();
    Point barOffset = type->getHealthBarOffset();
    Point nameOffset = type->getNameOffset();
    if (m_healthBarSkin != 0 && m_hpBarSkinTexture) {
        barOffset += type->getBadgeHealthBarOffset();
        nameOffset += type->getBadgeNameOffset();
    }
    const Point& moved = m_pathMoveOffset;
    // An anchor of 27 by 4, not the size of the drawn bar: the bar and the icons are placed
    // relative to it. It leaves out m_pathMoveOffset, which the bar adds afterwards, while the
    // text rectangles include it before they are bound.
    Rect backRect(static_cast<int>(dest.x - 13.5 + barOffset.x), dest.y - style.lift + barOffset.y, 27, 4);
    backRect.bind(parentRect);
    const auto textRect = [&](const CachedText& text, int above) {
        const Size size = text.getTextSize();
        Rect rect(Point(static_cast<int>(dest.x - size.width() / 2.0 + moved.x + nameOffset.x),
                      moved.y - style.lift + dest.y + nameOffset.y - above),
            size);
        rect.bind(parentRect);
        return rect;
    };
    const Rect levelRect = textRect(m_levelText, 33);
    Rect nameRect = textRect(m_nameText, 17);
    // Binding at an edge can push the name and the bar onto each other. At the top edge the name
    // stays and the bar goes 12 pixels below its top; at the bottom edge the bar stays and the
    // name moves up.
    if (nameRect.top() == parentRect.top())
        backRect.moveTop(nameRect.top() + 12);
    if (backRect.bottom() == parentRect.bottom())
        nameRect.moveTop(backRect.top() - 12);

    const int barLeft = backRect.left() + 1 + moved.x + style.shift.x;
    const int barTop = backRect.top() + 1 + moved.y + style.shift.y;
    // Cut to whole pixels: 50 percent of 37 is 18, and 1 percent is 0, which draws no fill. The
    // clamp holds a health above 100 to the full width.
    const int fillWidth = std::clamp(static_cast<int>(m_healthPercent / 100.0 * style.width), 0, style.width);
    g_painter->setColor(Color());
    if ((drawFlags & Kzn::DrawBars) && !(isNpc() && g_gameConfig.getFeature(kNpcWithoutBars))) {
        if (const TexturePtr empty = loadTexture(*emptyImage))
            g_painter->drawTexturedRect(Rect(barLeft, barTop, style.width, style.height), empty);
        if (fillTexture && fillWidth > 0)
            g_painter->drawTexturedRect(
                Rect(barLeft, barTop, fillWidth, style.height), fillTexture, Rect(0, m_barFrame * style.height, fillWidth, style.height));
        if (difficulty != 0 && m_difficultyLevelsTexture) {
            // Holds for difficulties 1 to 8: 8 reads from row 0, 7 from 14 and 1 from 98.
            const int row = (8 - difficulty) * kDifficultyRowHeight;
            g_painter->drawTexturedRect(Rect(Point(barLeft + 1, barTop + 9), Point(barLeft + 51, barTop + 22)), m_difficultyLevelsTexture,
                Rect(Point(0, row), Point(50, row + 13)));
        }
        if (m_barrierPercent != 0) {
            const int width = std::min(style.width, m_barrierPercent * style.width / 100);
            const int total = m_healthPercent + m_barrierPercent;
            // A barrier that would run past the bar's end starts further left instead.
            const int last = total <= 100 ? fillWidth - 1 : fillWidth - 1 - std::min(fillWidth, (total - 100) * style.width / 100);
            const int start = barLeft + std::max(0, last + 1);
            if (const TexturePtr barrier = loadTexture(pictures.gray); barrier && width > 0)
                g_painter->drawTexturedRect(Rect(start, barTop, width, style.height), barrier, Rect(0, 0, width, style.height));
        }
        if (m_healthBarSkin != 0)
            drawWhole(m_hpBarSkinTexture, Point(backRect.left() + moved.x - 12, backRect.top() + moved.y - 7));
    }

    if (drawFlags & Kzn::DrawNames) {
        m_nameText.draw(nameRect);
        if (!m_levelText.getText().empty())
            m_levelText.draw(levelRect);
    }

    // Not tied to the draw flags: the progress bar appears even when names and bars are off.
    drawProgressBar(dest);

    if (drawFlags & Kzn::DrawNames) {
        if (m_pvpRank != 0)
            drawWhole(m_pvpIconTexture, Point(nameRect.left() + nameRect.width() + 5, nameRect.top()));
        if (m_rankedCrown != 0 && m_crownTexture)
            drawWhole(m_crownTexture, Point(nameRect.left() - m_crownTexture->getWidth() - 3, nameRect.top() - 1));
    }
    if (m_disconnected) {
        static const std::string disconnected = kDisconnectedImage;
        drawWhole(loadTexture(disconnected), Point(nameRect.left() + nameRect.width() + 5, nameRect.top() + 16));
    }
    if (!m_monsterText.empty()) {
        if (!isInteractionName(m_monsterText)) {
            // This runs each frame, so the flag limits the warning to one until it is cleared.
            if (!m_monsterTextRefusalLogged) {
                g_logger.warning(stdext::format("creature %d: the interaction picture name of %d bytes is refused; it may hold only 1 "
                                                "to 64 letters, digits, '_' and '-'",
                    m_id, m_monsterText.size()));
                m_monsterTextRefusalLogged = true;
            }
        } else if (const TexturePtr image = loadTexture(kInteractionDir + m_monsterText)) {
            drawWhole(image, Point(nameRect.left() + nameRect.width() / 2 - image->getWidth() / 2, nameRect.top() - image->getHeight()));
        }
    }

    const int dx = difficulty != 0 ? 2 : 0;
    const int dy = difficulty != 0 ? 5 : 0;
    // Counts only with its texture loaded, as the shield gives way to it: at 13 beside a skull, at
    // 24 without one.
    const bool skull = m_skull != 0 && m_skullTexture;
    if (skull)
        drawWhole(m_skullTexture, Point(backRect.left() + 24, backRect.top() + 8));
    if (m_shield != 0 && m_showShield)
        drawWhole(m_shieldTexture, Point(backRect.left() + dx + (skull ? 13 : 24), backRect.top() + dy + 7));
    if ((drawFlags & Kzn::DrawBars) && m_emblem != 0)
        drawWhole(m_emblemTexture, Point(backRect.right() + 11 + dx, backRect.top() + dy + 7));
    if (m_icon != 0)
        drawWhole(m_iconTexture, Point(backRect.left() + 25, backRect.top() + 5));

    drawExtras(dest, useGray, parentRect, backRect, drawFlags);
}

void Creature::drawProgressBar(const Point& dest)
{
    const LocalPlayerPtr localPlayer = SessionLink::current().getLocalPlayer();
    double left = 0;
    int top = 0;
    int segments = 0;
    bool blue = false;
    // The local player's movement steps come first and hide a progress bar set on the same
    // creature.
    if (localPlayer.get() == this && localPlayer->isMovementStepsBarShown()) {
        left = dest.x - 35.5;
        top = dest.y - 28;
        // The steps arrive as a real number; one past the bar's ten segments draws it full.
        const double steps = localPlayer->getMovementSteps();
        // The limit is applied before the cast, since converting a double too large for an int is
        // undefined. 0.5 gives no segment, 12.7 gives ten, and NaN fails the comparison and gives
        // none.
        segments = steps >= 1 ? static_cast<int>(std::min(steps, double(kProgressSegments))) : 0;
    } else if (m_progressBarShown) {
        left = dest.x - 35.5 + m_progressBarOffset.x;
        top = dest.y + m_progressBarOffset.y - 62;
        // One segment per full ten: a value of 57 shows five.
        segments = m_progressBarValue / 10;
        blue = isProgressBarBlue();
    } else {
        return;
    }
    const ProgressPictures& pictures = progressPictures(blue);
    const int emptyLeft = static_cast<int>(left);
    if (const TexturePtr empty = loadTexture(pictures.empty))
        g_painter->drawTexturedRect(Rect(Point(emptyLeft, top), Point(emptyLeft + 70, top + 14)), empty);
    // The bar has room for ten segments; a larger value from the server draws it full.
    segments = std::min(segments, kProgressSegments);
    for (int i = 0; i < segments; ++i) {
        // The right end piece belongs to the tenth segment, so it appears on a full bar alone.
        const std::string& part = i == 0 ? pictures.left : i == kProgressSegments - 1 ? pictures.right : pictures.center;
        const TexturePtr texture = loadTexture(part);
        if (!texture)
            continue;
        const int width = texture->getWidth();
        // Each piece is placed by its own width, and the last is pulled back 9 pixels. A right
        // piece 8 wide would start at 72 - 9 = 63 and end at 70, the last column of the frame.
        const int segmentLeft = static_cast<int>(left + static_cast<double>(i) * width - (i == kProgressSegments - 1 ? 9 : 0));
        g_painter->drawTexturedRect(Rect(Point(segmentLeft, top), Point(segmentLeft + width - 1, top + 14)), texture);
    }
}

// Draws nothing itself. drawInformation calls it last, so anything drawn here would lie over the
// bar, the name and the icons.
void Creature::drawExtras(const Point&, bool, const Rect&, const Rect&, int) { }

// Just stores the values; drawProgressBar reads them on the next draw and limits the segments
// there, so a value above 100 is accepted.
void Creature::setProgressBar(bool shown, uint8_t value, uint8_t style, const Point& offset)
{
    m_progressBarShown = shown;
    m_progressBarValue = value;
    m_progressBarStyle = style;
    m_progressBarOffset = offset;
}

// The timer restarts even when the name is unchanged, so the shader's time begins at 0 again. An
// empty name turns the shader off in draw.
void Creature::setShader(const std::string& name)
{
    m_shaderName = name;
    m_shaderTimer.restart();
}
