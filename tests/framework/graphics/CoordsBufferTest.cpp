/*
 * Checks the vertex and texture coordinate arrays that CoordsBuffer builds for drawing. Each test
 * fills a buffer, copies its arrays out with vertices() or texCoords(), and compares them with
 * literal numbers or, through rects(), with whole rectangles. Rect corners are inclusive pixels
 * while vertices lie on pixel edges, so a rectangle from 0 to 9 has vertices at 0 and 10. That
 * offset of one runs through the expected values.
 */
#include "framework/graphics/CoordsBuffer.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

namespace {

// The array size counts floats, two to a vertex, so pointer plus size is the end of the data. The
// result is a copy and stays valid when the buffer changes later.
std::vector<float> vertices(const CoordsBuffer& buffer)
{
    return std::vector<float>(buffer.getVertexArray(), buffer.getVertexArray() + buffer.getVertexArraySize());
}

std::vector<float> texCoords(const CoordsBuffer& buffer)
{
    return std::vector<float>(buffer.getTextureCoordArray(), buffer.getTextureCoordArray() + buffer.getTextureCoordArraySize());
}

// The rectangles of a buffer filled by addRect calls, back from their six vertices.
std::vector<Rect> rects(const std::vector<float>& v)
{
    // Six vertices of two floats make 12 floats per rectangle. The first vertex is the top-left
    // corner and the sixth, at offsets 10 and 11, the bottom-right edge. One is subtracted there
    // to get back to inclusive corners: 0, 0 and 10, 5 give Point(0, 0) and Point(9, 4).
    std::vector<Rect> result;
    for (size_t i = 0; i + 12 <= v.size(); i += 12)
        result.emplace_back(Point(int(v[i]), int(v[i + 1])), Point(int(v[i + 10]) - 1, int(v[i + 11]) - 1));
    return result;
}

struct QuadCase {
    const char* name;
    // A pointer to member lets one loop run the same checks over the different add methods.
    void (CoordsBuffer::*add)(const Rect&, const Rect&);
    std::vector<float> expectedVertices;
};

TEST(CoordsBufferTest, ShapesHaveTheirVertexOrders)
{
    const Rect dest(Point(0, 0), Point(9, 4));
    const Rect src(Point(1, 2), Point(3, 5));
    // The destination is 10 by 5, so its edges are 0 and 10 across, 0 and 5 down. A rect is two
    // separate triangles of six vertices, the others are four-vertex strips. The transposed quad
    // is 5 wide and 10 high: the source's top-left corner lands at 5, 0 and its top-right at 5,
    // 10, a quarter turn clockwise.
    const QuadCase cases[] = {
        { "rect", &CoordsBuffer::addRect, { 0, 0, 10, 0, 0, 5, 0, 5, 10, 0, 10, 5 } },
        { "quad", &CoordsBuffer::addQuad, { 0, 0, 10, 0, 0, 5, 10, 5 } },
        { "upside down", &CoordsBuffer::addUpsideDownQuad, { 0, 5, 10, 5, 0, 0, 10, 0 } },
        { "transposed", &CoordsBuffer::addTransposedQuad, { 5, 0, 5, 10, 0, 0, 0, 10 } },
    };
    for (const QuadCase& c : cases) {
        CoordsBuffer buffer;
        (buffer.*c.add)(dest, src);
        EXPECT_EQ(vertices(buffer), c.expectedVertices) << c.name;
        // The cast fixes the two-rectangle signature, so the comparison has one definite function
        // to take the address of.
        const bool rect = c.add == static_cast<void (CoordsBuffer::*)(const Rect&, const Rect&)>(&CoordsBuffer::addRect);
        // The source edges are 1 and 4 across, 2 and 6 down. The three quads share one source
        // order, because flipping and turning are done by the destination vertices alone.
        const std::vector<float> expectedSource
            = rect ? std::vector<float> { 1, 2, 4, 2, 1, 6, 1, 6, 4, 2, 4, 6 } : std::vector<float> { 1, 2, 4, 2, 1, 6, 4, 6 };
        EXPECT_EQ(texCoords(buffer), expectedSource) << c.name;
        EXPECT_EQ(buffer.getVertexCount(), buffer.getTextureCoordCount()) << c.name;
    }

    CoordsBuffer triangle;
    triangle.addTriangle(Point(1, 2), Point(3, 4), Point(5, 6));
    EXPECT_EQ(vertices(triangle), (std::vector<float> { 1, 2, 3, 4, 5, 6 }));
    // A triangle adds vertices without texture coordinates, so here the two counts differ: 3
    // against 0.
    EXPECT_EQ(triangle.getTextureCoordCount(), 0);
}

// A held quad becomes the strip's two triangles, (v0, v1, v2) and (v1, v2, v3), in both arrays,
// and only the last quad is turned: what came before stays as it was.
TEST(CoordsBufferTest, TheLastStripTurnsIntoItsTwoTrianglesInPlace)
{
    CoordsBuffer buffer;
    // A rect goes in first so that the turn has earlier content it must leave alone.
    buffer.addRect(Rect(Point(0, 0), Point(1, 1)), Rect(Point(0, 0), Point(1, 1)));
    const std::vector<float> before = vertices(buffer);
    const std::vector<float> beforeSource = texCoords(buffer);
    buffer.addUpsideDownQuad(Rect(Point(0, 0), Point(9, 4)), Rect(Point(1, 2), Point(3, 5)));
    buffer.turnLastStripIntoTriangles();
    std::vector<float> expected = before;
    // The upside-down strip is v0 (0, 5), v1 (10, 5), v2 (0, 0), v3 (10, 0). Written as v0 v1 v2
    // and v1 v2 v3, its four vertices become six, which with the rect's six makes the 12 counted
    // below.
    expected.insert(expected.end(), { 0, 5, 10, 5, 0, 0, 10, 5, 0, 0, 10, 0 });
    std::vector<float> expectedSource = beforeSource;
    expectedSource.insert(expectedSource.end(), { 1, 2, 4, 2, 1, 6, 4, 2, 1, 6, 4, 6 });
    EXPECT_EQ(vertices(buffer), expected);
    EXPECT_EQ(texCoords(buffer), expectedSource);
    EXPECT_EQ(buffer.getVertexCount(), 12);
    EXPECT_EQ(buffer.getTextureCoordCount(), 12);
}

TEST(CoordsBufferTest, TransposedQuadsCoverTheExchangedArea)
{
    CoordsBuffer buffer;
    // A destination 10 wide and 20 high must reach 20 across and 10 down once its sides are
    // exchanged.
    buffer.addTransposedQuad(Rect(Point(0, 0), Point(9, 19)), Rect(0, 0, 1, 1));
    const std::vector<float> v = vertices(buffer);
    float maxX = 0, maxY = 0;
    for (size_t i = 0; i < v.size(); i += 2) {
        maxX = std::max(maxX, v[i]);
        maxY = std::max(maxY, v[i + 1]);
    }
    EXPECT_EQ(maxX, 20);
    EXPECT_EQ(maxY, 10);
}

TEST(CoordsBufferTest, BoundingRectanglesCoverTheFrameOnce)
{
    CoordsBuffer buffer;
    buffer.addBoundingRect(Rect(Point(0, 0), Point(9, 9)), 1);
    const std::vector<Rect> pieces = rects(vertices(buffer));
    // The four pieces go round like a pinwheel: each is 9 long and leaves its last corner pixel to
    // the next one, so no corner is drawn twice.
    const std::vector<Rect> expected = {
        Rect(Point(0, 0), Point(8, 0)),
        Rect(Point(9, 0), Point(9, 8)),
        Rect(Point(1, 9), Point(9, 9)),
        Rect(Point(0, 1), Point(0, 9)),
    };
    EXPECT_EQ(pieces, expected);
    // The set holds distinct pixels while area counts each visit. Both come to 36, which is 10 *
    // 10 - 8 * 8, so the frame has neither gaps nor overlaps. An overlap would show as a darker
    // corner with a translucent colour.
    std::set<std::pair<int, int>> covered;
    int area = 0;
    for (const Rect& r : pieces) {
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                covered.insert({ x, y }), ++area;
    }
    EXPECT_EQ(area, 36);
    EXPECT_EQ(covered.size(), 36u);

    // No width, or a line wider than the rectangle, draws nothing outside it.
    CoordsBuffer none;
    none.addBoundingRect(Rect(0, 0, 10, 10), 0);
    EXPECT_EQ(none.getVertexCount(), 0);
    CoordsBuffer wide;
    wide.addBoundingRect(Rect(0, 0, 4, 4), 9);
    for (const Rect& r : rects(vertices(wide)))
        EXPECT_TRUE(r.isValid());
}

struct RepeatCase {
    Rect dest;
    Rect src;
    size_t tiles;
    Rect lastTile;
    Rect lastPart;
};

TEST(CoordsBufferTest, RepeatedRectanglesTileAndCut)
{
    // Tiles start at the destination's top-left corner and are cut at its right and bottom edges,
    // with the source cut by the same amount. In the first case 4-pixel tiles start at 0, 4 and 8,
    // giving 3 * 3 tiles, the last one 2 by 2. The second divides evenly, and the third has an
    // offset on both sides: 3 columns by 2 rows, ending in a single pixel.
    const RepeatCase cases[] = {
        { Rect(Point(0, 0), Point(9, 9)), Rect(Point(0, 0), Point(3, 3)), 9, Rect(Point(8, 8), Point(9, 9)),
            Rect(Point(0, 0), Point(1, 1)) },
        { Rect(Point(0, 0), Point(7, 7)), Rect(Point(0, 0), Point(3, 3)), 4, Rect(Point(4, 4), Point(7, 7)),
            Rect(Point(0, 0), Point(3, 3)) },
        { Rect(Point(10, 20), Point(14, 22)), Rect(Point(5, 5), Point(6, 6)), 6, Rect(Point(14, 22), Point(14, 22)),
            Rect(Point(5, 5), Point(5, 5)) },
    };
    for (const RepeatCase& c : cases) {
        CoordsBuffer buffer;
        buffer.addRepeatedRects(c.dest, c.src);
        const std::vector<Rect> tiles = rects(vertices(buffer));
        const std::vector<Rect> parts = rects(texCoords(buffer));
        // This must stop the test on a mismatch, since back() on an empty vector is undefined.
        ASSERT_EQ(tiles.size(), c.tiles);
        EXPECT_EQ(tiles.back(), c.lastTile);
        EXPECT_EQ(parts.back(), c.lastPart);
    }
    CoordsBuffer invalid;
    // A right edge of -1 with a left edge of 0 means width 0. One call has an empty destination,
    // the other an empty source.
    invalid.addRepeatedRects(Rect(Point(0, 0), Point(-1, 5)), Rect(0, 0, 2, 2));
    invalid.addRepeatedRects(Rect(0, 0, 2, 2), Rect(Point(0, 0), Point(5, -1)));
    EXPECT_EQ(invalid.getVertexCount(), 0);
}

TEST(CoordsBufferTest, ClearingKeepsTheStorage)
{
    CoordsBuffer buffer;
    for (int i = 0; i < 100; ++i)
        buffer.addRect(Rect(i, 0, 1, 1), Rect(0, 0, 1, 1));
    // The address is taken after the buffer has grown to its full size. The refill is equally
    // large, so an unchanged address shows that clear() kept the memory.
    const float* storage = buffer.getVertexArray();
    buffer.clear();
    EXPECT_EQ(buffer.getVertexCount(), 0);
    EXPECT_EQ(buffer.getTextureCoordCount(), 0);
    for (int i = 0; i < 100; ++i)
        buffer.addRect(Rect(i, 0, 1, 1), Rect(0, 0, 1, 1));
    EXPECT_EQ(buffer.getVertexArray(), storage);
    EXPECT_EQ(buffer.getVertexCount(), 600);
}

}
