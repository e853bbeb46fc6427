#pragma once

#include "framework/util/Color.h"
#include "framework/util/Rect.h"
#include "framework/util/Size.h"
#include "framework/graphics/Painter.h"
#include "framework/graphics/Texture.h"
#include "framework/graphics/declarations.h"

#include <vector>

namespace embr::test {

// A painter without GL that records every draw with the state it was made in, for tests and
// benchmarks of drawing geometry. Its lifetime installs it as g_painter and puts the previous
// painter back after. State (colour, opacity, composition mode, blend equation, clip rectangle,
// resolution) follows the real engines' rules, with the saved-state stack included.
class RecordingPainter : public Painter {
public:
    enum class Kind {
        TexturedRect,
        UpsideDownTexturedRect,
        TransposedTexturedRect,
        RepeatedTexturedRect,
        TextureCoords,
        FilledRect,
        FilledTriangle,
        BoundingRect,
        Coords,
        FillCoords,
        Clear
    };

    struct Draw {
        Kind kind;
        Rect dest;
        // The source rectangle of a textured rectangle, else invalid.
        Rect src;
        TexturePtr texture;
        Color color;
        float opacity;
        CompositionMode compositionMode;
        BlendEquation blendEquation;
        // The clip rectangle and resolution in force.
        Rect clipRect;
        Size resolution;
    };

    RecordingPainter();
    ~RecordingPainter() override;

    const std::vector<Draw>& draws() const { return m_draws; }
    void clearDraws() { m_draws.clear(); }
    // Keeps no draws, for benchmarks that time the calls alone.
    void setRecording(bool recording) { m_recording = recording; }
    BlendEquation getBlendEquation() const { return m_blendEquation; }
    size_t savedStates() const { return m_saved.size(); }

    void saveState() override;
    void saveAndResetState() override;
    void restoreSavedState() override;

    void clear(const Color& color) override;
    void drawCoords(CoordsBuffer& coordsBuffer, DrawMode drawMode) override;
    void drawFillCoords(CoordsBuffer& coordsBuffer) override;
    void drawTextureCoords(CoordsBuffer& coordsBuffer, const TexturePtr& texture) override;
    void drawTexturedRect(const Rect& dest, const TexturePtr& texture, const Rect& src) override;
    void drawUpsideDownTexturedRect(const Rect& dest, const TexturePtr& texture, const Rect& src) override;
    void drawTransposedTexturedRect(const Rect& dest, const TexturePtr& texture, const Rect& src) override;
    void drawRepeatedTexturedRect(const Rect& dest, const TexturePtr& texture, const Rect& src) override;
    void drawFilledRect(const Rect& dest) override;
    void drawFilledTriangle(const Point& a, const Point& b, const Point& c) override;
    void drawBoundingRect(const Rect& dest, int innerLineWidth = 1) override;
    using Painter::drawTexturedRect;

    void setTexture(Texture*) override { }
    void setClipRect(const Rect& clipRect) override { m_clipRect = clipRect; }
    void setAlphaWriting(bool) override { }
    void setBlendEquation(BlendEquation equation) override { m_blendEquation = equation; }
    void scale(float, float) override { }
    void translate(float, float) override { }
    void rotateAround(float, float, float) override { }
    void rotate(float) override { }
    void setCompositionMode(CompositionMode compositionMode) override { m_compositionMode = compositionMode; }
    void pushTransformMatrix() override { }
    void popTransformMatrix() override { }
    bool hasShaders() override { return false; }

private:
    struct State {
        Color color;
        float opacity;
        CompositionMode compositionMode;
        BlendEquation blendEquation;
        Rect clipRect;
        Size resolution;
        PainterShaderProgram* shaderProgram;
    };

    void record(Kind kind, const Rect& dest, const TexturePtr& texture = nullptr, const Rect& src = Rect());

    Painter* m_previous;
    BlendEquation m_blendEquation = BlendEquation::Add;
    bool m_recording = true;
    std::vector<State> m_saved;
    std::vector<Draw> m_draws;
};

} // namespace embr::test
