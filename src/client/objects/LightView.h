#pragma once

#include "framework/util/Color.h"
#include "framework/util/Point.h"
#include "framework/util/Rect.h"
#include "framework/util/Size.h"
#include "framework/luaengine/LuaObject.h"
#include "framework/graphics/Painter.h"
#include "framework/graphics/declarations.h"

#include "client/things/ThingType.h"

#include <vector>

class LightView;
using LightViewPtr = stdext::shared_object_ptr<LightView>;

// The light map of a map view's frame: an ambient light, the shades and the coloured lights that
// drawn things add, painted into a frame buffer that then multiplies the scene already drawn.
// Per frame: reset, resize, the global light, the adds while things draw, then draw.
class LightView : public LuaObject, public ThingType::LightSink {
public:
    struct LightSource {
        Color color;
        Point center;
        int radius = 0;
    };
    struct Shade {
        Point center;
        int radius = 0;
    };

    // The strongest intensity a light source is drawn with.
    static constexpr int kMaxIntensity = 20;
    // Side of the two bubble pictures in pixels.
    static constexpr int kBubbleSize = 512;

    // Makes the frame buffer and the two bubble textures; without a graphics manager neither is
    // made and draw does nothing, while the lists work as ever.
    LightView();
    ~LightView() override;

    void reset();
    void resize(const Size& size);
    void addLightSource(const Point& center, float scaleFactor, const Light& light) override;
    void addShade(const Point& center, int radius) override;
    void setGlobalLight(const Light& light) { m_globalLight = light; }
    const Light& getGlobalLight() const { return m_globalLight; }
    void setBlendEquation(Painter::BlendEquation equation) { m_blendEquation = equation; }
    Painter::BlendEquation getBlendEquation() const { return m_blendEquation; }

    // Paints the light map and multiplies the part src of it into dest on the current target.
    void draw(const Rect& dest, const Rect& src);

    const std::vector<LightSource>& getLightSources() const { return m_lightSources; }
    const std::vector<Shade>& getShades() const { return m_shades; }
    const FrameBufferPtr& getLightBuffer() const { return m_lightBuffer; }

    // The bubbles as pictures: white at the center fading to black at the rim, and the shade,
    // darkest in the middle and white at the rim. centerFactor is the share of the radius drawn
    // at full strength.
    static ImagePtr generateLightBubble(float centerFactor);
    static ImagePtr generateShadeBubble(float centerFactor);

private:
    Painter::BlendEquation m_blendEquation = Painter::BlendEquation::Add;
    TexturePtr m_lightTexture;
    TexturePtr m_shadeTexture;
    FrameBufferPtr m_lightBuffer;
    Light m_globalLight { 255, 215 };
    std::vector<LightSource> m_lightSources;
    std::vector<Shade> m_shades;
};
