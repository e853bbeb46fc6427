/*
 * Checks integer and float points: their arithmetic, the conversion between them and their text
 * form of two numbers separated by white space.
 */
#include "framework/util/Point.h"

#include "framework/stdext/cast.h"

#include <gtest/gtest.h>

namespace {

TEST(Point, Arithmetic)
{
    EXPECT_EQ(Point(), Point(0, 0));
    EXPECT_EQ(Point(1, 2) + Point(10, 20), Point(11, 22));
    EXPECT_EQ(Point(1, 2) - Point(10, 20), Point(-9, -18));
    // Integer products are truncated toward zero, also below zero.
    EXPECT_EQ(Point(3, -3) * 0.5f, Point(1, -1));
    // 7 * 1.9 = 13.3 gives 13 and -13.3 gives -13, where rounding down would give -14.
    EXPECT_EQ(Point(7, -7) * 1.9f, Point(13, -13));
    EXPECT_EQ(PointF(3, -3) * 0.5f, PointF(1.5f, -1.5f));
    Point p(1, 1);
    p += Point(2, 3);
    p -= Point(1, 1);
    EXPECT_EQ(p, Point(2, 3));
    EXPECT_EQ(Point(PointF(1.9f, -1.9f)), Point(1, -1));
}

TEST(Point, TextForm)
{
    EXPECT_EQ(stdext::castOrThrow<Point>(std::string("10 20")), Point(10, 20));
    EXPECT_EQ(stdext::castOrThrow<Point>(std::string(" -1\t2")), Point(-1, 2));
    Point p(5, 5);
    // Leading white space is accepted but trailing is not, because the cast wants the text used
    // up. A refused text leaves the point unchanged, even if its first number could be read.
    for (const char* bad : { "10 20 ", "10", "10,20", "a b", "10 20 30", "" }) {
        EXPECT_FALSE(stdext::cast(std::string(bad), p)) << '"' << bad << '"';
        EXPECT_EQ(p, Point(5, 5));
    }
    EXPECT_EQ(stdext::to_string(Point(-3, 4)), "-3 4");
    EXPECT_EQ(stdext::castOrThrow<PointF>(std::string("1.5 -2")), PointF(1.5f, -2.0f));
}

} // namespace
