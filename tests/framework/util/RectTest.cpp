/*
 * Checks rectangles stored as inclusive corners, so a side is the far edge minus the near edge
 * plus 1. The tests build their expectations from corners, which shows the edges directly, while
 * the text form uses position and size. Overlap, shifting into an area and alignment are driven by
 * small examples, including null rectangles and negative coordinates.
 */
#include "framework/util/Rect.h"

#include "framework/stdext/cast.h"

#include <gtest/gtest.h>

namespace {

// Rectangles in the tables are given by their corners.
Rect corners(int x1, int y1, int x2, int y2) { return Rect(Point(x1, y1), Point(x2, y2)); }

TEST(Rect, GeometryOfInclusiveCorners)
{
    Rect def;
    EXPECT_TRUE(def.isNull());
    EXPECT_EQ(def, corners(0, 0, -1, -1));
    EXPECT_EQ(def.width(), 0);

    Rect r(Point(10, 20), Size(30, 40));
    // The right edge is 10 + 30 - 1 = 39 and the bottom edge 20 + 40 - 1 = 59.
    EXPECT_EQ(r, corners(10, 20, 39, 59));
    EXPECT_EQ(r, Rect(10, 20, 30, 40));
    EXPECT_EQ(r.size(), Size(30, 40));
    // (10 + 39) / 2 = 24 and (20 + 59) / 2 = 39, both cut from a half.
    EXPECT_EQ(r.center(), Point(24, 39));
    EXPECT_EQ(corners(-5, -5, 0, 0).center(), Point(-2, -2)) << "the centre truncates toward zero";
    EXPECT_FALSE(r.isNull());
    EXPECT_TRUE(corners(5, 5, 4, 4).isNull());
    // The width is 4 - 5 + 1 = 0 but the height is 1: a rectangle is null when both sides are
    // empty, not just one.
    EXPECT_FALSE(corners(5, 5, 4, 5).isNull());
}

TEST(Rect, TextForm)
{
    Rect r;
    EXPECT_TRUE(stdext::cast(std::string("10 20 30 40"), r));
    EXPECT_EQ(r, corners(10, 20, 39, 59));
    EXPECT_TRUE(stdext::cast(std::string("0 0 0 0"), r));
    EXPECT_TRUE(r.isNull());
    Rect kept(1, 1, 1, 1);
    // The far edges must fit the type: a text whose right or bottom edge would overflow is refused.
    EXPECT_TRUE(stdext::cast(std::string("2147483646 -2147483648 2 1"), r));
    EXPECT_EQ(r, corners(2147483646, -2147483648, 2147483647, -2147483648));
    // In the last two texts an edge leaves the 32-bit range: 2147483647 + 2 - 1 is one too high,
    // and -2147483648 - 1 - 1 is two too low.
    for (const char* bad : { "1 2 3", "1 2 3 4 ", "1 2 3 4 5", "a 2 3 4", "2147483647 0 2 1", "0 -2147483648 1 -1" }) {
        EXPECT_FALSE(stdext::cast(std::string(bad), kept)) << bad;
        EXPECT_EQ(kept, Rect(1, 1, 1, 1));
    }
    EXPECT_EQ(stdext::to_string(corners(10, 20, 39, 59)), "10 20 30 40");
    EXPECT_EQ(stdext::to_string(Rect()), "0 0 0 0");
}

struct PairCase {
    Rect a, b;
    bool intersects;
    Rect intersection;
};

TEST(Rect, IntersectsAndIntersection)
{
    // The intersection has meaning by itself only when intersects is true. Against a null
    // rectangle it returns the other one, and for separate ones it takes the larger near edges and
    // the smaller far edges, as in the result from 10 to 9, which has width 0 but height 10.
    const PairCase cases[] = {
        { Rect(), corners(0, 0, 9, 9), false, corners(0, 0, 9, 9) },
        { corners(0, 0, 9, 9), Rect(), false, corners(0, 0, 9, 9) },
        { corners(0, 0, 9, 9), corners(5, 5, 20, 20), true, corners(5, 5, 9, 9) },
        { corners(0, 0, 9, 9), corners(9, 9, 12, 12), true, corners(9, 9, 9, 9) }, // a shared corner
        { corners(0, 0, 9, 9), corners(10, 0, 12, 9), false, corners(10, 0, 9, 9) },
        { corners(2, 2, 3, 3), corners(0, 0, 9, 9), true, corners(2, 2, 3, 3) },
        // Negative sides are normalised by swapping the edges first.
        { corners(9, 9, 0, 0), corners(5, 5, 20, 20), true, corners(5, 5, 9, 9) },
    };
    for (const PairCase& c : cases) {
        EXPECT_EQ(c.a.intersects(c.b), c.intersects) << c.a << " / " << c.b;
        EXPECT_EQ(c.b.intersects(c.a), c.intersects) << c.b << " / " << c.a;
        EXPECT_EQ(c.a.intersection(c.b), c.intersection) << c.a << " / " << c.b;
    }
}

TEST(Rect, Bind)
{
    Rect r(8, 8, 4, 4);
    r.bind(corners(0, 0, 9, 9));
    // The right edge was 8 + 4 - 1 = 11, two past 9, so the rectangle moves by -2 on both axes.
    // Binding shifts and keeps the size.
    EXPECT_EQ(r, corners(6, 6, 9, 9));

    r = Rect(-3, -2, 4, 4);
    r.bind(corners(0, 0, 9, 9));
    EXPECT_EQ(r, corners(0, 0, 3, 3));

    // Larger than the area: aligned to its left and top edges.
    r = Rect(5, 5, 20, 20);
    r.bind(corners(0, 0, 9, 9));
    // The size stays 20 by 20 although it does not fit, so the far edges still lie outside the
    // area.
    EXPECT_EQ(r, corners(0, 0, 19, 19));

    r = Rect(20, 20, 4, 4);
    r.bind(Rect());
    EXPECT_EQ(r, Rect(20, 20, 4, 4)) << "nothing binds into a null rectangle";
    Rect null;
    null.bind(corners(0, 0, 9, 9));
    EXPECT_TRUE(null.isNull());
}

struct AlignCase {
    int alignment;
    Rect expected;
};

TEST(Rect, BindInto)
{
    const Rect area = corners(0, 0, 9, 9);
    // The start lies outside the area, so a row that expects no change cannot be met by some
    // alignment.
    const Rect start = Rect(20, 30, 4, 4);
    const AlignCase cases[] = {
        { Fw::AlignTopLeft, corners(0, 0, 3, 3) },
        { Fw::AlignTopRight, corners(6, 0, 9, 3) },
        { Fw::AlignBottomLeft, corners(0, 6, 3, 9) },
        { Fw::AlignBottomRight, corners(6, 6, 9, 9) },
        { Fw::AlignTopCenter, corners(3, 0, 6, 3) },
        { Fw::AlignBottomCenter, corners(3, 6, 6, 9) },
        { Fw::AlignLeftCenter, corners(0, 3, 3, 6) },
        { Fw::AlignRightCenter, corners(6, 3, 9, 6) },
        { Fw::AlignCenter, corners(3, 3, 6, 6) }, // 9 / 2 - 3 / 2 = 4 - 1
        // Single bits and other combinations leave the rectangle where it is.
        { Fw::AlignNone, start },
        { Fw::AlignLeft, start },
        { Fw::AlignRight, start },
        { Fw::AlignTop, start },
        { Fw::AlignHorizontalCenter, start },
        { Fw::AlignLeft | Fw::AlignRight, start },
        { Fw::AlignTopLeft | Fw::AlignHorizontalCenter, start },
        { 63, start },
    };
    for (const AlignCase& c : cases) {
        // bindInto changes the rectangle itself, so each row works on a new copy.
        Rect r = start;
        r.bindInto(area, c.alignment);
        EXPECT_EQ(r, c.expected) << "alignment " << c.alignment;
    }
    Rect r(0, 0, 3, 5);
    // Rounding down would make the centre -6 and put the result one further left and up.
    r.bindInto(corners(-10, -10, -1, -1), Fw::AlignCenter);
    EXPECT_EQ(r, corners(-6, -7, -4, -3)) << "(-11) / 2 truncates to -5, minus 2 / 2 and 4 / 2";
}

} // namespace
