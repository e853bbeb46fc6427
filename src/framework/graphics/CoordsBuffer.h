#pragma once

#include "framework/util/DataBuffer.h"
#include "framework/util/Point.h"
#include "framework/util/Rect.h"

// The geometry of one draw call: (x, y) vertices in window pixels and (u, v) texture
// coordinates in texture pixels. Integer rectangles have inclusive corners, so every shape is
// written out to x2 + 1 and y2 + 1 and covers whole pixels. The vertex orders below are what the
// two draw modes rely on: addRect and the shapes built from it are pairs of triangles, the quads
// are triangle strips. Clearing keeps the storage, so a buffer refilled every frame stops
// allocating once it has reached its largest size.
class CoordsBuffer {
public:
    CoordsBuffer();

    void clear()
    {
        m_vertices.clear();
        m_textureCoords.clear();
    }

    void addRect(const Rect& dest);
    void addRect(const Rect& dest, const Rect& src);
    void addQuad(const Rect& dest, const Rect& src);
    void addUpsideDownQuad(const Rect& dest, const Rect& src);
    // The source turned a quarter turn clockwise: its top edge runs down the right side.
    void addTransposedQuad(const Rect& dest, const Rect& src);
    void addTriangle(const Point& a, const Point& b, const Point& c);
    // The frame of the rectangle, innerLineWidth pixels wide, as four pieces that meet without
    // overlapping and leave the inside free.
    void addBoundingRect(const Rect& dest, int innerLineWidth);
    // Tiles of src over dest at one pixel per pixel; the last column and row show the top-left
    // part of src that fits.
    void addRepeatedRects(const Rect& dest, const Rect& src);
    // For text placed at fractions of a pixel: one float vertex, and a texture rectangle alone
    // in addRect's vertex order.
    void addVertex(float x, float y)
    {
        m_vertices.add(x);
        m_vertices.add(y);
    }
    void addTextureRect(const Rect& src) { addRectTo(m_textureCoords, src); }

    // The quad added last (four vertices and four texture coordinates in strip order) as the two
    // triangles drawing the strip makes of it, corners in the same order, so both give the same
    // pixels: held quads then share one draw of triangles.
    void turnLastStripIntoTriangles();

    int getVertexCount() const { return static_cast<int>(m_vertices.size() / 2); }
    int getTextureCoordCount() const { return static_cast<int>(m_textureCoords.size() / 2); }
    const float* getVertexArray() const { return m_vertices.data(); }
    const float* getTextureCoordArray() const { return m_textureCoords.data(); }
    // Floats, not pairs.
    int getVertexArraySize() const { return static_cast<int>(m_vertices.size()); }
    int getTextureCoordArraySize() const { return static_cast<int>(m_textureCoords.size()); }

private:
    static void addRectTo(DataBuffer<float>& array, const Rect& rect);
    static void addQuadTo(DataBuffer<float>& array, const Rect& rect);
    static void addPoint(DataBuffer<float>& array, int x, int y)
    {
        array.add(static_cast<float>(x));
        array.add(static_cast<float>(y));
    }

    DataBuffer<float> m_vertices;
    DataBuffer<float> m_textureCoords;
};
