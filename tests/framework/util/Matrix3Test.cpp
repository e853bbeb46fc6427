/*
 * Checks a 3 by 3 float matrix used with row vectors. The helpers build translations and scales
 * and send points through them, so the order of a product is tested by its effect on a point as
 * well as by its elements. The last test applies the same mapping to a window projection.
 */
#include "framework/util/Matrix3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace {

// A point (x, y) as the row vector (x, y, 1) times the matrix, as the painters map vertices.
std::pair<float, float> map(const Matrix3& m, float x, float y)
{
    // The third column is left out and nothing is divided by it, so this holds for matrices whose
    // third column is (0, 0, 1).
    return { x * m(0, 0) + y * m(1, 0) + m(2, 0), x * m(0, 1) + y * m(1, 1) + m(2, 1) };
}

// With row vectors the offset belongs in the bottom row; in the last column map would ignore it.
Matrix3 translate(float x, float y) { return Matrix3(1, 0, 0, 0, 1, 0, x, y, 1); }

Matrix3 scale(float x, float y) { return Matrix3(x, 0, 0, 0, y, 0, 0, 0, 1); }

TEST(Matrix3, StartsAsIdentityInRowMajorOrder)
{
    Matrix3 m;
    const float identity[9] = { 1, 0, 0, 0, 1, 0, 0, 0, 1 };
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(m.data()[i], identity[i]) << i;
    EXPECT_EQ(m, Matrix3::identity());

    Matrix3 n(1, 2, 3, 4, 5, 6, 7, 8, 9);
    // Element (row, column) is at index 3 * row + column: (0, 2) is index 2 with value 3, and (2,
    // 0) is index 6 with value 7.
    EXPECT_EQ(n(0, 2), 3);
    EXPECT_EQ(n(2, 0), 7);
    EXPECT_EQ(n[5], 6);
    EXPECT_EQ(n.data()[7], 8);
    n(1, 1) = 50;
    EXPECT_EQ(n[4], 50);
}

TEST(Matrix3, ProductAppliesTheLeftMatrixFirst)
{
    Matrix3 a(1, 2, 3, 4, 5, 6, 7, 8, 9);
    Matrix3 b(9, 8, 7, 6, 5, 4, 3, 2, 1);
    // The first element is 1 * 9 + 2 * 6 + 3 * 3 = 30.
    EXPECT_EQ(a * b, Matrix3(30, 24, 18, 84, 69, 54, 138, 114, 90));
    EXPECT_EQ(a * Matrix3(), a);
    EXPECT_EQ(Matrix3() * a, a);

    // Scale then translate: (2, 3) -> (4, 9) -> (14, 29).
    auto [x1, y1] = map(scale(2, 3) * translate(10, 20), 2, 3);
    EXPECT_FLOAT_EQ(x1, 14);
    EXPECT_FLOAT_EQ(y1, 29);
    // Translate then scale: (2, 3) -> (12, 23) -> (24, 69).
    Matrix3 m = translate(10, 20);
    m *= scale(2, 3);
    auto [x2, y2] = map(m, 2, 3);
    EXPECT_FLOAT_EQ(x2, 24);
    EXPECT_FLOAT_EQ(y2, 69);
}

TEST(Matrix3, ProjectionMapsTheWindowToClipSpace)
{
    // Rows (2/w, 0, 0), (0, -2/h, 0), (-1, 1, 1): the top-left pixel is (-1, 1), the far corner (1, -1).
    const float w = 800, h = 600;
    Matrix3 projection(2 / w, 0, 0, 0, -2 / h, 0, -1, 1, 1);
    auto [x0, y0] = map(projection, 0, 0);
    auto [x1, y1] = map(projection, w, h);
    EXPECT_FLOAT_EQ(x0, -1);
    EXPECT_FLOAT_EQ(y0, 1);
    EXPECT_FLOAT_EQ(x1, 1);
    EXPECT_FLOAT_EQ(y1, -1);
}

} // namespace
