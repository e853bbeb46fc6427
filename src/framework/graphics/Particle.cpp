/*
 * Ages one particle step by step, giving it a colour, size, position and rectangle until its
 * duration has passed. An update works from the age at the start of the step and adds the elapsed
 * time last, so the end is noticed on the update after the age reaches the duration. A negative
 * duration never ends.
 */
#include "framework/graphics/Particle.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Truncation toward zero that saturates: a lifetime of a few nanoseconds gives growth rates no
// int can hold.
int truncated(float value)
{
    constexpr float lowest = static_cast<float>(std::numeric_limits<int>::min());
    constexpr float highest = 2147483520.0f; // the largest float below 2^31
    // std::clamp hands NaN back unchanged, and converting that to int is undefined.
    if (std::isnan(value))
        return 0;
    return static_cast<int>(std::clamp(value, lowest, highest));
}

} // namespace

Particle::Particle(const ParticleTypePtr& type, const PointF& position, const PointF& velocity, const PointF& acceleration, float duration)
    : m_type(type)
    , m_position(position)
    , m_velocity(velocity)
    , m_acceleration(acceleration)
    , m_size(type->getStartSize())
    , m_duration(duration)
{
}

void Particle::update(float elapsedTime)
{
    if (m_duration >= 0 && m_elapsedTime >= m_duration) {
        m_finished = true;
        return;
    }

    updateColor();

    // Whole pixels per second, so a 32-pixel shrink over 3 seconds runs at 10 per second.
    const Size& start = m_type->getStartSize();
    const Size& final = m_type->getFinalSize();
    const int widthRate = truncated((final.width() - start.width()) / m_duration);
    const int heightRate = truncated((final.height() - start.height()) / m_duration);
    // The truncated rate can stop short of the final size: at 10 per second that shrink has lost
    // 25 pixels after 2.5 seconds and never reaches 32.
    m_size = Size(start.width() + truncated(widthRate * m_elapsedTime), start.height() + truncated(heightRate * m_elapsedTime));

    const float ignorePhysicsAfter = m_type->getIgnorePhysicsAfter();
    // A negative limit means motion never stops; otherwise position and velocity freeze at that
    // age while colour and size go on changing.
    if (ignorePhysicsAfter < 0 || ignorePhysicsAfter > m_elapsedTime) {
        m_position.x += elapsedTime * m_velocity.x;
        m_position.y -= elapsedTime * m_velocity.y;
        // Velocity changes after the move: at speed 10, acceleration 20 and a 0.5 step, x moves 5
        // and the speed becomes 20.
        m_velocity.x += elapsedTime * m_acceleration.x;
        m_velocity.y += elapsedTime * m_acceleration.y;
    }

    const int halfWidth = m_size.width() / 2;
    const int halfHeight = m_size.height() / 2;
    m_rect = Rect(truncated(m_position.x - halfWidth), truncated(m_position.y - halfHeight), m_size.width(), m_size.height());

    m_elapsedTime += elapsedTime;
}

void Particle::updateColor()
{
    const std::vector<Color>& colors = m_type->getColors();
    const std::vector<float>& stops = m_type->getColorsStops();
    const size_t left = stops.size() - m_stop;
    if (left >= 2) {
        const float f = m_elapsedTime / m_duration;
        const float from = stops[m_stop];
        const float to = stops[m_stop + 1];
        if (to > f) {
            // Between stops 0.2 and 0.6, a lifetime share of 0.3 gives w = 0.25, a quarter of the
            // way to the second colour.
            const float w = (f - from) / (to - from);
            const Color& a = colors[m_stop];
            const Color& b = colors[m_stop + 1];
            m_color
                = Color((1 - w) * a.r() + w * b.r(), (1 - w) * a.g() + w * b.g(), (1 - w) * a.b() + w * b.b(), (1 - w) * a.a() + w * b.a());
        } else {
            // The next stop has been reached: it becomes the first, the colour follows next step.
            ++m_stop;
        }
    } else if (left == 1) {
        m_color = colors[m_stop];
    }
}
