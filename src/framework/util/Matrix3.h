#pragma once

#include <array>
#include <cstddef>

// A 3 x 3 float matrix, row-major. Points are row vectors (x, y, 1) multiplied on the left, so a
// translation sits in the last row and `a * b` applies a first, then b. The nine floats are
// contiguous in row order, which is the layout the painters upload.
class Matrix3 {
public:
    Matrix3() = default;
    Matrix3(float m11, float m12, float m13, float m21, float m22, float m23, float m31, float m32, float m33)
        : m_values { m11, m12, m13, m21, m22, m23, m31, m32, m33 }
    {
    }

    static Matrix3 identity() { return Matrix3(); }

    float operator()(size_t row, size_t column) const { return m_values[row * 3 + column]; }
    float& operator()(size_t row, size_t column) { return m_values[row * 3 + column]; }
    float operator[](size_t index) const { return m_values[index]; }
    float& operator[](size_t index) { return m_values[index]; }
    const float* data() const { return m_values.data(); }

    Matrix3 operator*(const Matrix3& other) const
    {
        Matrix3 result(0, 0, 0, 0, 0, 0, 0, 0, 0);
        for (size_t i = 0; i < 3; ++i) {
            for (size_t j = 0; j < 3; ++j) {
                float sum = 0;
                for (size_t k = 0; k < 3; ++k)
                    sum += (*this)(i, k) * other(k, j);
                result(i, j) = sum;
            }
        }
        return result;
    }
    Matrix3& operator*=(const Matrix3& other) { return *this = *this * other; }

    bool operator==(const Matrix3& other) const = default;

private:
    std::array<float, 9> m_values { 1, 0, 0, 0, 1, 0, 0, 0, 1 };
};
