#include "framework/graphics/ParticleType.h"

#include "framework/graphics/Texture.h"
#include "framework/graphics/TextureManager.h"
#include "framework/ksml/KSMLNode.h"
#include "framework/stdext/text.h"

#include <cmath>

namespace {

struct CompositionName {
    const char* name;
    int mode;
};
// Painter::CompositionMode: Normal 0, Multiply 1, Add 2. Any other word keeps the mode.
constexpr CompositionName kCompositionNames[] = { { "normal", 0 }, { "multiply", 1 }, { "addition", 2 } };

} // namespace

ParticleType::ParticleType() = default;
ParticleType::~ParticleType() = default;

float ParticleType::toRadians(float degrees)
{
    static const double pi = std::acos(-1.0);
    return static_cast<float>(static_cast<double>(degrees) * pi / 180.0);
}

void ParticleType::load(const KSMLNodePtr& node)
{
    // A key that names both bounds sets them to one value; "min-"/"max-" keys set one bound.
    struct FloatKey {
        const char* key;
        float ParticleType::*first;
        float ParticleType::*second;
        bool angle;
    };
    static const FloatKey kFloatKeys[] = {
        { "position-radius", &ParticleType::m_minPositionRadius, &ParticleType::m_maxPositionRadius, false },
        { "min-position-radius", &ParticleType::m_minPositionRadius, nullptr, false },
        { "max-position-radius", &ParticleType::m_maxPositionRadius, nullptr, false },
        { "position-angle", &ParticleType::m_minPositionAngle, &ParticleType::m_maxPositionAngle, true },
        { "min-position-angle", &ParticleType::m_minPositionAngle, nullptr, true },
        { "max-position-angle", &ParticleType::m_maxPositionAngle, nullptr, true },
        { "velocity", &ParticleType::m_minVelocity, &ParticleType::m_maxVelocity, false },
        { "min-velocity", &ParticleType::m_minVelocity, nullptr, false },
        { "max-velocity", &ParticleType::m_maxVelocity, nullptr, false },
        { "velocity-angle", &ParticleType::m_minVelocityAngle, &ParticleType::m_maxVelocityAngle, true },
        { "min-velocity-angle", &ParticleType::m_minVelocityAngle, nullptr, true },
        { "max-velocity-angle", &ParticleType::m_maxVelocityAngle, nullptr, true },
        { "acceleration", &ParticleType::m_minAcceleration, &ParticleType::m_maxAcceleration, false },
        { "min-acceleration", &ParticleType::m_minAcceleration, nullptr, false },
        { "max-acceleration", &ParticleType::m_maxAcceleration, nullptr, false },
        { "acceleration-angle", &ParticleType::m_minAccelerationAngle, &ParticleType::m_maxAccelerationAngle, true },
        { "min-acceleration-angle", &ParticleType::m_minAccelerationAngle, nullptr, true },
        { "max-acceleration-angle", &ParticleType::m_maxAccelerationAngle, nullptr, true },
        { "duration", &ParticleType::m_minDuration, &ParticleType::m_maxDuration, false },
        { "min-duration", &ParticleType::m_minDuration, nullptr, false },
        { "max-duration", &ParticleType::m_maxDuration, nullptr, false },
        { "ignore-physics-after", &ParticleType::m_ignorePhysicsAfter, nullptr, false },
    };

    std::string textureName;
    bool hasTexture = false;
    for (const KSMLNodePtr& child : node->children()) {
        const std::string& tag = child->tag();
        bool matched = false;
        for (const FloatKey& key : kFloatKeys) {
            if (tag != key.key)
                continue;
            float value = child->value<float>();
            if (key.angle)
                value = toRadians(value);
            this->*key.first = value;
            if (key.second)
                this->*key.second = value;
            matched = true;
            break;
        }
        if (matched)
            continue;

        if (tag == "name") {
            m_name = child->value<std::string>();
        } else if (tag == "size") {
            m_startSize = m_finalSize = child->value<Size>();
        } else if (tag == "start-size") {
            m_startSize = child->value<Size>();
        } else if (tag == "final-size") {
            m_finalSize = child->value<Size>();
        } else if (tag == "colors") {
            m_colors = stdext::split<Color>(child->value<std::string>(), " ");
        } else if (tag == "colors-stops") {
            m_colorsStops = stdext::split<float>(child->value<std::string>(), " ");
        } else if (tag == "texture") {
            textureName = child->value<std::string>();
            hasTexture = true;
        } else if (tag == "composition-mode") {
            const std::string word = child->value<std::string>();
            for (const CompositionName& entry : kCompositionNames) {
                if (word == entry.name)
                    m_compositionMode = entry.mode;
            }
        }
    }

    if (m_colors.empty())
        m_colors.push_back(Color(1.0f, 1.0f, 1.0f, 128 / 255.0f));
    if (m_colorsStops.empty())
        m_colorsStops.push_back(0);
    // The lists must be equally long; the text is the one scripts have always seen.
    if (m_colors.size() != m_colorsStops.size())
        stdext::throw_exception("particle colors must be equal to colorstops-1");

    // A type without a texture keeps none: its particles are drawn as filled rectangles. The
    // texture manager's empty texture (a missing file) is kept as it is and draws nothing.
    if (hasTexture) {
        m_texture = g_textures.getTexture(textureName);
        if (m_texture && m_texture->getId() != 0) {
            m_texture->setSmooth(true);
            m_texture->buildHardwareMipmaps();
        }
    }
}
