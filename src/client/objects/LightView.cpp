/*
 * Collects lights and shades as plain lists while a frame's things are drawn, then turns them into
 * one picture of brightness in draw. The add methods only record a center, a radius and, for
 * lights, a colour; nothing is painted until draw stretches the two bubble textures made in the
 * constructor over the entries. The lists last until reset empties them, so a frame that skips it
 * paints the earlier entries again.
 */
#include "client/objects/LightView.h"

#include "framework/graphics/FrameBuffer.h"
#include "framework/graphics/FrameBufferManager.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "framework/graphics/Texture.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

constexpr float kCenterFactor = 0.1f;

// A grey bubble picture whose grey at each pixel follows from v, the nearness to the center:
// 1 within the full-strength center, falling to 0 at the rim.
ImagePtr bubble(float centerFactor, const std::function<float(float v)>& grey)
{
    // With centerFactor 0.1, half is 256 and c is 25, so v = (256 - dist) / 231: 1 at 25 pixels
    // from the center, about 0.5 at 140, 0 at 256 and negative in the corners. That is why the
    // callers' functions clamp v first. centerFactor must stay below 1, or the divisor becomes 0.
    const int size = LightView::kBubbleSize;
    const int half = size / 2;
    const float c = float(int(centerFactor * half));
    ImagePtr image(new Image(Size(size, size)));
    for (int j = 0; j < size; ++j) {
        for (int i = 0; i < size; ++i) {
            const float dx = float(half - i);
            const float dy = float(half - j);
            const float dist = std::sqrt(dx * dx + dy * dy);
            const float v = (float(half) - dist) / (float(half) - c);
            const auto value = static_cast<uint8_t>(int(grey(v)));
            uint8_t* pixel = image->getPixel(i, j);
            pixel[0] = pixel[1] = pixel[2] = value;
            pixel[3] = 255;
        }
    }
    return image;
}

TexturePtr bubbleTexture(const ImagePtr& image)
{
    TexturePtr texture(new Texture(image, true, false));
    texture->setSmooth(true);
    return texture;
}

int to8(float component) { return int(component * 255.0f); }

bool sameColor8(const Color& a, const Color& b)
{
    return to8(a.r()) == to8(b.r()) && to8(a.g()) == to8(b.g()) && to8(a.b()) == to8(b.b()) && to8(a.a()) == to8(b.a());
}

Color scaled(Color color, float factor)
{
    color.setRed(color.r() * factor);
    color.setGreen(color.g() * factor);
    color.setBlue(color.b() * factor);
    return color;
}

void drawBubble(const TexturePtr& texture, const Point& center, int radius)
{
    g_painter->drawTexturedRect(Rect(center.x - radius, center.y - radius, radius * 2, radius * 2), texture);
}

}

LightView::LightView()
{
    if (!g_graphics.isAlive())
        return;
    m_lightBuffer = g_framebuffers.createFrameBuffer();
    m_lightTexture = bubbleTexture(generateLightBubble(kCenterFactor));
    m_shadeTexture = bubbleTexture(generateShadeBubble(kCenterFactor));
}

LightView::~LightView() = default;

ImagePtr LightView::generateLightBubble(float centerFactor)
{
    return bubble(centerFactor, [](float v) {
        v = std::clamp(v, 0.0f, 1.0f);
        return v * v * 255.0f;
    });
}

ImagePtr LightView::generateShadeBubble(float centerFactor)
{
    return bubble(centerFactor, [](float v) {
        // The upper limit keeps the middle at 0.5 * 0.5 * 255 = 63 instead of black, so a single
        // shade dims the ground without blacking it out; the rim reaches 255.
        v = std::clamp(v, 0.0f, 0.5f);
        return (1.0f - v) * (1.0f - v) * 255.0f;
    });
}

void LightView::reset()
{
    m_lightSources.clear();
    m_shades.clear();
}

void LightView::resize(const Size& size)
{
    if (m_lightBuffer)
        m_lightBuffer->resize(size);
}

void LightView::addLightSource(const Point& center, float scaleFactor, const Light& light)
{
    const int intensity = std::min<int>(light.intensity, kMaxIntensity);
    // At scale 1 an intensity of 10 gives a radius of 320 and 10 / 20 * 0.5 + 0.5 = 0.75 of the
    // colour: weaker lights are smaller and dimmer, but lose no more than half their colour.
    const int radius = int(float(intensity * 32) * scaleFactor);
    const Color color = scaled(Color::from8bit(light.color), float(intensity) / kMaxIntensity * 0.5f + 0.5f);
    // The same thing drawn twice at one spot adds its light once; under Max the second changes
    // nothing anyway, and it is kept as given.
    if (m_blendEquation == Painter::BlendEquation::Add && !m_lightSources.empty()) {
        // Only the latest entry is compared, so a repeat is dropped only when it directly follows
        // its twin.
        const LightSource& last = m_lightSources.back();
        if (last.center == center && last.radius == radius && sameColor8(last.color, color))
            return;
    }
    m_lightSources.push_back({ color, center, radius });
}

void LightView::addShade(const Point& center, int radius) { m_shades.push_back({ center, radius }); }

void LightView::draw(const Rect& dest, const Rect& src)
{
    if (!m_lightBuffer || !m_lightBuffer->getTexture())
        return;
    g_painter->saveAndResetState();
    m_lightBuffer->bind();

    // Replace overwrites what the buffer held from the frame before, so the ambient fill also
    // serves as the clear.
    g_painter->setCompositionMode(Painter::CompositionMode::Replace);
    g_painter->setColor(scaled(Color::from8bit(m_globalLight.color), m_globalLight.intensity / 255.0f));
    g_painter->drawFilledRect(Rect(Point(0, 0), m_lightBuffer->getSize()));

    // Shades come before the lights: they darken only the ambient fill, and a light added
    // afterwards keeps its full strength on shaded ground.
    g_painter->setCompositionMode(Painter::CompositionMode::Multiply);
    g_painter->setColor(Color::from8bit(215));
    for (const Shade& shade : m_shades)
        drawBubble(m_shadeTexture, shade.center, shade.radius);

    g_painter->setBlendEquation(m_blendEquation);
    g_painter->setCompositionMode(Painter::CompositionMode::Add);
    for (const LightSource& source : m_lightSources) {
        g_painter->setColor(source.color);
        drawBubble(m_lightTexture, source.center, source.radius);
    }
    // The buffer must stop being the target before its picture is drawn below.
    m_lightBuffer->release();

    // Modulate multiplies what is on screen by the light map.
    g_painter->setCompositionMode(Painter::CompositionMode::Modulate);
    m_lightBuffer->draw(dest, src);
    g_painter->restoreSavedState();
}
