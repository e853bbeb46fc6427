/*
 * Installs itself as g_painter and, instead of drawing, lists each draw call with the painter
 * state in force at that moment. The draw methods all go through record(), while saveState and
 * restoreSavedState keep a stack of states as nested drawing code expects. The destructor puts the
 * former painter back, so overlapping instances must end in reverse order.
 */
#include "support/RecordingPainter.h"

#include "framework/graphics/Texture.h"

#include <algorithm>

namespace embr::test {

RecordingPainter::RecordingPainter()
    : m_previous(g_painter)
{
    g_painter = this;
}

RecordingPainter::~RecordingPainter() { g_painter = m_previous; }

void RecordingPainter::saveState()
{
    m_saved.push_back({ m_color, m_opacity, m_compositionMode, m_blendEquation, m_clipRect, m_resolution, m_shaderProgram });
}

// The resolution is saved but keeps its current value; the other saved fields return to their
// defaults.
void RecordingPainter::saveAndResetState()
{
    saveState();
    m_color = Color();
    m_opacity = 1.0f;
    m_compositionMode = CompositionMode::Normal;
    m_blendEquation = BlendEquation::Add;
    m_clipRect = Rect();
    m_shaderProgram = nullptr;
}

void RecordingPainter::restoreSavedState()
{
    // An unbalanced restore is the caller's fault; recording it as a no-op keeps the test going
    // so that its own checks report what went wrong.
    if (m_saved.empty())
        return;
    // A reference into the stack, so the pop has to come after the last field is copied.
    const State& state = m_saved.back();
    m_color = state.color;
    m_opacity = state.opacity;
    m_compositionMode = state.compositionMode;
    m_blendEquation = state.blendEquation;
    m_clipRect = state.clipRect;
    m_resolution = state.resolution;
    m_shaderProgram = state.shaderProgram;
    m_saved.pop_back();
}

// Copies the state by value, so later changes of colour or clipping leave earlier entries as they
// were. While recording is off the call leaves no trace.
void RecordingPainter::record(Kind kind, const Rect& dest, const TexturePtr& texture, const Rect& src)
{
    if (!m_recording)
        return;
    m_draws.push_back({ kind, dest, src, texture, m_color, m_opacity, m_compositionMode, m_blendEquation, m_clipRect, m_resolution });
}

void RecordingPainter::clear(const Color& color)
{
    // The clear colour is no part of the painter's state: it is put in place just long enough for
    // record() to pick it up.
    const Color kept = m_color;
    m_color = color;
    record(Kind::Clear, Rect());
    m_color = kept;
}

// The contents of a coordinate buffer are not kept; such a draw shows up with an empty rectangle.
void RecordingPainter::drawCoords(CoordsBuffer&, DrawMode) { record(Kind::Coords, Rect()); }
void RecordingPainter::drawFillCoords(CoordsBuffer&) { record(Kind::FillCoords, Rect()); }
void RecordingPainter::drawTextureCoords(CoordsBuffer&, const TexturePtr& texture) { record(Kind::TextureCoords, Rect(), texture); }

void RecordingPainter::drawTexturedRect(const Rect& dest, const TexturePtr& texture, const Rect& src)
{
    record(Kind::TexturedRect, dest, texture, src);
}

void RecordingPainter::drawUpsideDownTexturedRect(const Rect& dest, const TexturePtr& texture, const Rect& src)
{
    record(Kind::UpsideDownTexturedRect, dest, texture, src);
}

void RecordingPainter::drawTransposedTexturedRect(const Rect& dest, const TexturePtr& texture, const Rect& src)
{
    record(Kind::TransposedTexturedRect, dest, texture, src);
}

void RecordingPainter::drawRepeatedTexturedRect(const Rect& dest, const TexturePtr& texture, const Rect& src)
{
    record(Kind::RepeatedTexturedRect, dest, texture, src);
}

void RecordingPainter::drawFilledRect(const Rect& dest) { record(Kind::FilledRect, dest); }

// Corners (0,0), (10,2) and (4,8) are recorded with top left (0,0) and bottom right (10,8).
void RecordingPainter::drawFilledTriangle(const Point& a, const Point& b, const Point& c)
{
    // Its bounding rectangle.
    const Point topLeft(std::min({ a.x, b.x, c.x }), std::min({ a.y, b.y, c.y }));
    const Point bottomRight(std::max({ a.x, b.x, c.x }), std::max({ a.y, b.y, c.y }));
    record(Kind::FilledTriangle, Rect(topLeft, bottomRight));
}

void RecordingPainter::drawBoundingRect(const Rect& dest, int) { record(Kind::BoundingRect, dest); }

} // namespace embr::test
