#include "framework/graphics/CoordsBuffer.h"

#include <algorithm>

CoordsBuffer::CoordsBuffer()
    : m_vertices(64)
    , m_textureCoords(64)
{
}

void CoordsBuffer::addRectTo(DataBuffer<float>& array, const Rect& rect)
{
    const int left = rect.left(), top = rect.top();
    const int right = rect.right() + 1, bottom = rect.bottom() + 1;
    addPoint(array, left, top);
    addPoint(array, right, top);
    addPoint(array, left, bottom);
    addPoint(array, left, bottom);
    addPoint(array, right, top);
    addPoint(array, right, bottom);
}

void CoordsBuffer::addQuadTo(DataBuffer<float>& array, const Rect& rect)
{
    const int left = rect.left(), top = rect.top();
    const int right = rect.right() + 1, bottom = rect.bottom() + 1;
    addPoint(array, left, top);
    addPoint(array, right, top);
    addPoint(array, left, bottom);
    addPoint(array, right, bottom);
}

void CoordsBuffer::addRect(const Rect& dest) { addRectTo(m_vertices, dest); }

void CoordsBuffer::addRect(const Rect& dest, const Rect& src)
{
    addRectTo(m_vertices, dest);
    addRectTo(m_textureCoords, src);
}

void CoordsBuffer::addQuad(const Rect& dest, const Rect& src)
{
    addQuadTo(m_vertices, dest);
    addQuadTo(m_textureCoords, src);
}

void CoordsBuffer::addUpsideDownQuad(const Rect& dest, const Rect& src)
{
    const int left = dest.left(), top = dest.top();
    const int right = dest.right() + 1, bottom = dest.bottom() + 1;
    addPoint(m_vertices, left, bottom);
    addPoint(m_vertices, right, bottom);
    addPoint(m_vertices, left, top);
    addPoint(m_vertices, right, top);
    addQuadTo(m_textureCoords, src);
}

void CoordsBuffer::addTransposedQuad(const Rect& dest, const Rect& src)
{
    const int left = dest.left(), top = dest.top();
    const int right = dest.right() + 1, bottom = dest.bottom() + 1;
    addPoint(m_vertices, bottom, left);
    addPoint(m_vertices, bottom, right);
    addPoint(m_vertices, top, left);
    addPoint(m_vertices, top, right);
    addQuadTo(m_textureCoords, src);
}

void CoordsBuffer::addTriangle(const Point& a, const Point& b, const Point& c)
{
    addPoint(m_vertices, a.x, a.y);
    addPoint(m_vertices, b.x, b.y);
    addPoint(m_vertices, c.x, c.y);
}

void CoordsBuffer::addBoundingRect(const Rect& dest, int innerLineWidth)
{
    const int w = innerLineWidth;
    if (w <= 0 || !dest.isValid())
        return;
    const int x1 = dest.left(), y1 = dest.top(), x2 = dest.right(), y2 = dest.bottom();
    const Rect pieces[] = {
        Rect(Point(x1, y1), Point(x2 - w, y1 + w - 1)), // top
        Rect(Point(x2 - w + 1, y1), Point(x2, y2 - w)), // right
        Rect(Point(x1 + w, y2 - w + 1), Point(x2, y2)), // bottom
        Rect(Point(x1, y1 + w), Point(x1 + w - 1, y2)), // left
    };
    // A line wider than the rectangle leaves pieces turned inside out; drawn, they would reach
    // outside the rectangle.
    for (const Rect& piece : pieces) {
        if (piece.isValid())
            addRect(piece);
    }
}

void CoordsBuffer::addRepeatedRects(const Rect& dest, const Rect& src)
{
    if (!dest.isValid() || !src.isValid())
        return;
    const int W = dest.width(), H = dest.height();
    const int w = src.width(), h = src.height();
    for (int y = 0; y < H; y += h) {
        for (int x = 0; x < W; x += w) {
            const int tileRight = std::min(x + w - 1, W - 1);
            const int tileBottom = std::min(y + h - 1, H - 1);
            const Rect tile(Point(dest.left() + x, dest.top() + y), Point(dest.left() + tileRight, dest.top() + tileBottom));
            // The part of src cut by as much as the tile was cut at the right and the bottom.
            const int cutRight = (x + w - 1) - tileRight;
            const int cutBottom = (y + h - 1) - tileBottom;
            const Rect part(src.topLeft(), Point(src.right() - cutRight, src.bottom() - cutBottom));
            addRect(tile, part);
        }
    }
}

namespace {

// Strip vertices v0 v1 v2 v3 as the triangles (v0, v1, v2) and (v1, v2, v3): the order in which
// Mesa's rasteriser takes a strip's second triangle. Another order of the same corners
// interpolates differently in the last bit, and a sample that falls exactly on a texel edge
// (a source scaled by 10/8, say) then takes the neighbouring texel.
void stripToTriangles(DataBuffer<float>& array)
{
    if (array.size() < 8)
        return;
    const uint32_t v1 = array.size() - 6;
    const float x1 = array[v1], y1 = array[v1 + 1];
    const float x2 = array[v1 + 2], y2 = array[v1 + 3];
    const float x3 = array[v1 + 4], y3 = array[v1 + 5];
    // v3's slot takes v1; v2 and v3 follow.
    array[v1 + 4] = x1;
    array[v1 + 5] = y1;
    array.add(x2);
    array.add(y2);
    array.add(x3);
    array.add(y3);
}

} // namespace

void CoordsBuffer::turnLastStripIntoTriangles()
{
    stripToTriangles(m_vertices);
    stripToTriangles(m_textureCoords);
}
