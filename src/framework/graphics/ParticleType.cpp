/*
 * Reads a "Particle" node into the ranges, sizes, colours and texture that emitters and particles
 * draw on later. A static table maps each key to a function that stores its value, and the float
 * keys get theirs from numbers() and degrees(), which are given pointers to the members to set.
 * After the table has run, load() fills in default colours, checks the colour lists and only then
 * fetches the texture. Angles are converted to radians on the way in, so emitters can pass them
 * straight to sine and cosine.
 */
#include "framework/graphics/ParticleType.h"

#include "framework/stdext/text.h"
#include "framework/ksml/KSMLKeyTable.h"
#include "framework/ksml/KSMLNode.h"
#include "framework/graphics/Texture.h"
#include "framework/graphics/TextureManager.h"

#include <cmath>
#include <optional>

namespace {

// Pairs a word of the "composition-mode" key with its number. The numbers must agree with
// Painter's enum, because ParticleEffect::draw() casts them back to it.
struct CompositionName {
    const char* name;
    int mode;
};
// Painter::CompositionMode: Normal 0, Multiply 1, Add 2. Any other word keeps the mode.
constexpr CompositionName kCompositionNames[] = { { "normal", 0 }, { "multiply", 1 }, { "addition", 2 } };

// A "Particle" node being read. The texture is looked up only once the whole node is read and
// the colour lists check out.
struct Reading {
    // The type is filled in place, so a load that throws leaves it partly set. importParticle()
    // registers a type only after load() has returned.
    ParticleType& type;
    // Stays unset when the node has no texture key, which load() treats differently from a texture
    // that could not be found.
    std::optional<std::string> texture;
};
using ParticleKeys = KSMLKeyTable<Reading>;
using Bound = float ParticleType::*;

// A key that names both bounds sets them to one value; "min-"/"max-" keys set one bound.
ParticleKeys::Apply bounds(Bound first, Bound second, bool angle)
{
    // The members are captured by value, because the function is kept in a static table and runs
    // long after this call has returned.
    return [first, second, angle](Reading& reading, const KSMLNodePtr& child) {
        float value = child->value<float>();
        if (angle)
            value = ParticleType::toRadians(value);
        // A plain "velocity" of 50 stores 50 in both bounds, leaving a range of a single value;
        // "max-velocity" passes one member and leaves the other bound alone.
        reading.type.*first = value;
        if (second)
            reading.type.*second = value;
    };
}

// Leaving out the second member makes it null, which bounds() takes as a key for one bound only.
ParticleKeys::Apply numbers(Bound first, Bound second = nullptr) { return bounds(first, second, false); }
ParticleKeys::Apply degrees(Bound first, Bound second = nullptr) { return bounds(first, second, true); }

} // namespace

ParticleType::ParticleType() = default;
ParticleType::~ParticleType() = default;

float ParticleType::toRadians(float degrees)
{
    static const double pi = std::acos(-1.0);
    // Calculated in double and rounded to float once at the end; 180 degrees becomes about
    // 3.14159.
    return static_cast<float>(static_cast<double>(degrees) * pi / 180.0);
}

void ParticleType::load(const KSMLNodePtr& node)
{
    using T = ParticleType;
    // Built on the first load and shared by all later ones, so the functions reach the type being
    // loaded through the Reading and must not capture this.
    static const ParticleKeys kKeys = {
        { "name", [](Reading& r, const KSMLNodePtr& child) { r.type.m_name = child->value<std::string>(); } },
        { "size", [](Reading& r, const KSMLNodePtr& child) { r.type.m_startSize = r.type.m_finalSize = child->value<Size>(); } },
        { "start-size", [](Reading& r, const KSMLNodePtr& child) { r.type.m_startSize = child->value<Size>(); } },
        { "final-size", [](Reading& r, const KSMLNodePtr& child) { r.type.m_finalSize = child->value<Size>(); } },
        { "position-radius", numbers(&T::m_minPositionRadius, &T::m_maxPositionRadius) },
        { "min-position-radius", numbers(&T::m_minPositionRadius) },
        { "max-position-radius", numbers(&T::m_maxPositionRadius) },
        { "position-angle", degrees(&T::m_minPositionAngle, &T::m_maxPositionAngle) },
        { "min-position-angle", degrees(&T::m_minPositionAngle) },
        { "max-position-angle", degrees(&T::m_maxPositionAngle) },
        { "velocity", numbers(&T::m_minVelocity, &T::m_maxVelocity) },
        { "min-velocity", numbers(&T::m_minVelocity) },
        { "max-velocity", numbers(&T::m_maxVelocity) },
        { "velocity-angle", degrees(&T::m_minVelocityAngle, &T::m_maxVelocityAngle) },
        { "min-velocity-angle", degrees(&T::m_minVelocityAngle) },
        { "max-velocity-angle", degrees(&T::m_maxVelocityAngle) },
        { "acceleration", numbers(&T::m_minAcceleration, &T::m_maxAcceleration) },
        { "min-acceleration", numbers(&T::m_minAcceleration) },
        { "max-acceleration", numbers(&T::m_maxAcceleration) },
        { "acceleration-angle", degrees(&T::m_minAccelerationAngle, &T::m_maxAccelerationAngle) },
        { "min-acceleration-angle", degrees(&T::m_minAccelerationAngle) },
        { "max-acceleration-angle", degrees(&T::m_maxAccelerationAngle) },
        { "duration", numbers(&T::m_minDuration, &T::m_maxDuration) },
        { "min-duration", numbers(&T::m_minDuration) },
        { "max-duration", numbers(&T::m_maxDuration) },
        { "ignore-physics-after", numbers(&T::m_ignorePhysicsAfter) },
        { "colors",
            [](Reading& r, const KSMLNodePtr& child) { r.type.m_colors = stdext::split<Color>(child->value<std::string>(), " "); } },
        { "colors-stops",
            [](Reading& r, const KSMLNodePtr& child) { r.type.m_colorsStops = stdext::split<float>(child->value<std::string>(), " "); } },
        { "texture", [](Reading& r, const KSMLNodePtr& child) { r.texture = child->value<std::string>(); } },
        { "composition-mode",
            [](Reading& r, const KSMLNodePtr& child) {
                const std::string word = child->value<std::string>();
                for (const CompositionName& entry : kCompositionNames) {
                    if (word == entry.name)
                        r.type.m_compositionMode = entry.mode;
                }
            } },
    };

    Reading reading { *this, std::nullopt };
    kKeys.apply(reading, node);

    // Without colours a particle is white at an alpha of 128/255, about half transparent.
    if (m_colors.empty())
        m_colors.push_back(Color(1.0f, 1.0f, 1.0f, 128 / 255.0f));
    // Each list gets its default separately. One colour without stops passes the check below with
    // a single stop at 0, but three colours without stops compare 3 with 1 and are refused.
    if (m_colorsStops.empty())
        m_colorsStops.push_back(0);
    // The lists must be equally long; the text is the one scripts have always seen.
    if (m_colors.size() != m_colorsStops.size())
        stdext::throw_exception("particle colors must be equal to colorstops-1");

    // A type without a texture keeps none: its particles are drawn as filled rectangles. The
    // texture manager's empty texture (a missing file) is kept as it is and draws nothing.
    if (reading.texture) {
        m_texture = g_textures.getTexture(*reading.texture);
        // Smoothing and mipmaps are set up only for a texture with a non-zero id; a null pointer
        // and the empty texture both skip this.
        if (m_texture && m_texture->getId() != 0) {
            m_texture->setSmooth(true);
            m_texture->buildHardwareMipmaps();
        }
    }
}
