/*
 * Holds an x, y pair as a plain value with componentwise arithmetic, conversion between coordinate
 * types and stream reading and writing.
 */
#pragma once

#include <istream>
#include <ostream>
#include <type_traits>

template <class T> class TPoint {
public:
    TPoint() = default;
    TPoint(T x, T y)
        : x(x)
        , y(y)
    {
    }
    // Explicit because it can lose data: from float to int the fraction is dropped, so (2.7, -2.7)
    // becomes (2, -2).
    template <class U>
    explicit TPoint(const TPoint<U>& other)
        : x(static_cast<T>(other.x))
        , y(static_cast<T>(other.y))
    {
    }

    TPoint operator+(const TPoint& other) const { return TPoint(x + other.x, y + other.y); }
    TPoint operator-(const TPoint& other) const { return TPoint(x - other.x, y - other.y); }
    TPoint& operator+=(const TPoint& other)
    {
        x += other.x;
        y += other.y;
        return *this;
    }
    TPoint& operator-=(const TPoint& other)
    {
        x -= other.x;
        y -= other.y;
        return *this;
    }
    // Integer points truncate the product toward zero.
    TPoint operator*(float factor) const { return TPoint(static_cast<T>(x * factor), static_cast<T>(y * factor)); }
    // Integer points truncate at every step, so scaling does not undo itself: 5 times 0.5 gives 2,
    // and 2 times 2 gives 4.
    TPoint& operator*=(float factor) { return *this = *this * factor; }

    bool operator==(const TPoint& other) const = default;

    T x = 0;
    T y = 0;
};

// Text form: the two coordinates separated by white space, "x y".
template <class T> std::ostream& operator<<(std::ostream& out, const TPoint<T>& point) { return out << point.x << " " << point.y; }

// Reads into locals first, so a failed read such as "7 abc" leaves the point unchanged and shows
// only in the stream's state.
template <class T> std::istream& operator>>(std::istream& in, TPoint<T>& point)
{
    T x, y;
    if (in >> x >> y)
        point = TPoint<T>(x, y);
    return in;
}

using Point = TPoint<int>;
using PointF = TPoint<float>;
