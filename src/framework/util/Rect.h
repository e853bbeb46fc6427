#pragma once

#include "framework/const.h"
#include "framework/util/Point.h"
#include "framework/util/Size.h"

#include <algorithm>
#include <istream>
#include <limits>
#include <ostream>
#include <type_traits>
#include <utility>

// A rectangle by its inclusive corners: width = x2 - x1 + 1, so an integer rectangle covers
// the pixels up to x2 and y2. It is null when both sides have length 0 (x2 = x1 - 1 and
// y2 = y1 - 1), as the default (0, 0, -1, -1) is. A negative side can occur; the operations
// that compare rectangles swap such edges first.
template <class T> class TRect {
public:
    TRect() = default;
    TRect(T x, T y, T width, T height)
        : x1(x)
        , y1(y)
        , x2(x + width - 1)
        , y2(y + height - 1)
    {
    }
    TRect(const TPoint<T>& topLeft, const TSize<T>& size)
        : TRect(topLeft.x, topLeft.y, size.width(), size.height())
    {
    }
    TRect(const TPoint<T>& topLeft, const TPoint<T>& bottomRight)
        : x1(topLeft.x)
        , y1(topLeft.y)
        , x2(bottomRight.x)
        , y2(bottomRight.y)
    {
    }

    T left() const { return x1; }
    T top() const { return y1; }
    T right() const { return x2; }
    T bottom() const { return y2; }
    T x() const { return x1; }
    T y() const { return y1; }
    T width() const { return x2 - x1 + 1; }
    T height() const { return y2 - y1 + 1; }
    TPoint<T> topLeft() const { return TPoint<T>(x1, y1); }
    TPoint<T> bottomRight() const { return TPoint<T>(x2, y2); }
    TSize<T> size() const { return TSize<T>(width(), height()); }
    TPoint<T> center() const { return TPoint<T>((x1 + x2) / 2, (y1 + y2) / 2); }

    bool isNull() const { return x2 == x1 - 1 && y2 == y1 - 1; }
    bool isValid() const { return x1 <= x2 && y1 <= y2; }

    // Edges set one by one; the opposite edge stays, so the size changes.
    void setLeft(T x) { x1 = x; }
    void setTop(T y) { y1 = y; }
    void setRight(T x) { x2 = x; }
    void setBottom(T y) { y2 = y; }

    // Moves keeping the size.
    void moveLeft(T x)
    {
        x2 += x - x1;
        x1 = x;
    }
    void moveTop(T y)
    {
        y2 += y - y1;
        y1 = y;
    }
    void moveRight(T x)
    {
        x1 += x - x2;
        x2 = x;
    }
    void moveBottom(T y)
    {
        y1 += y - y2;
        y2 = y;
    }
    void moveTo(const TPoint<T>& topLeft)
    {
        moveLeft(topLeft.x);
        moveTop(topLeft.y);
    }

    // Keeps this rectangle inside the other without resizing it. Right and bottom edges are
    // pulled in first and left and top pushed in last, so a rectangle larger than the other ends
    // aligned to the other's left and top edges.
    void bind(const TRect& other)
    {
        if (isNull() || other.isNull())
            return;
        if (other.x2 < x2)
            moveRight(other.x2);
        if (other.y2 < y2)
            moveBottom(other.y2);
        if (x1 < other.x1)
            moveLeft(other.x1);
        if (y1 < other.y1)
            moveTop(other.y1);
    }

    // Places this rectangle, keeping its size, inside the area by one of the nine corner,
    // edge-centre and centre alignments; any other value leaves it where it is.
    void bindInto(const TRect& area, int alignment)
    {
        enum Horizontal { KeepX, Left, Right, HCenter };
        enum Vertical { KeepY, Top, Bottom, VCenter };
        struct Placement {
            int alignment;
            Horizontal h;
            Vertical v;
        };
        static constexpr Placement kPlacements[] = {
            { Fw::AlignTopLeft, Left, Top },
            { Fw::AlignTopRight, Right, Top },
            { Fw::AlignBottomLeft, Left, Bottom },
            { Fw::AlignBottomRight, Right, Bottom },
            { Fw::AlignTopCenter, HCenter, Top },
            { Fw::AlignBottomCenter, HCenter, Bottom },
            { Fw::AlignLeftCenter, Left, VCenter },
            { Fw::AlignRightCenter, Right, VCenter },
            { Fw::AlignCenter, HCenter, VCenter },
        };
        for (const Placement& p : kPlacements) {
            if (p.alignment != alignment)
                continue;
            if (p.h == Left)
                moveLeft(area.x1);
            else if (p.h == Right)
                moveRight(area.x2);
            else
                moveLeft((area.x1 + area.x2) / 2 - (x2 - x1) / 2);
            if (p.v == Top)
                moveTop(area.y1);
            else if (p.v == Bottom)
                moveBottom(area.y2);
            else
                moveTop((area.y1 + area.y2) / 2 - (y2 - y1) / 2);
            return;
        }
    }

    // Whether the two overlap, shared edges included; a null rectangle overlaps nothing.
    bool intersects(const TRect& other) const
    {
        if (isNull() || other.isNull())
            return false;
        TRect a = normalized();
        TRect b = other.normalized();
        return b.x2 >= a.x1 && a.x2 >= b.x1 && b.y2 >= a.y1 && a.y2 >= b.y1;
    }

    // The common part. A null rectangle means "no limit", so it gives the other one; rectangles
    // that do not overlap give a null or negative result.
    TRect intersection(const TRect& other) const
    {
        if (isNull())
            return other;
        if (other.isNull())
            return *this;
        TRect a = normalized();
        TRect b = other.normalized();
        return TRect(TPoint<T>(std::max(a.x1, b.x1), std::max(a.y1, b.y1)), TPoint<T>(std::min(a.x2, b.x2), std::min(a.y2, b.y2)));
    }

    bool operator==(const TRect& other) const = default;

private:
    TRect normalized() const
    {
        TRect r = *this;
        if (r.width() < 0)
            std::swap(r.x1, r.x2);
        if (r.height() < 0)
            std::swap(r.y1, r.y2);
        return r;
    }

    T x1 = 0;
    T y1 = 0;
    T x2 = -1;
    T y2 = -1;
};

// Text form: "x y width height".
template <class T> std::ostream& operator<<(std::ostream& out, const TRect<T>& rect)
{
    return out << rect.x() << " " << rect.y() << " " << rect.width() << " " << rect.height();
}

template <class T> std::istream& operator>>(std::istream& in, TRect<T>& rect)
{
    T x, y, w, h;
    if (!(in >> x >> y >> w >> h))
        return in;
    // An integer rectangle stores its far edges: a text whose edges the type cannot hold is no
    // rectangle (computing them would overflow).
    if constexpr (std::is_integral_v<T>) {
        const auto fits = [](long long edge) { return edge >= std::numeric_limits<T>::min() && edge <= std::numeric_limits<T>::max(); };
        const long long right = static_cast<long long>(x) + w - 1;
        const long long bottom = static_cast<long long>(y) + h - 1;
        if (!fits(right) || !fits(bottom)) {
            in.setstate(std::ios::failbit);
            return in;
        }
        // From the corners: x + w alone may pass the type's limit where x + w - 1 does not.
        rect = TRect<T>(TPoint<T>(x, y), TPoint<T>(static_cast<T>(right), static_cast<T>(bottom)));
    } else {
        rect = TRect<T>(x, y, w, h);
    }
    return in;
}

using Rect = TRect<int>;
using RectF = TRect<float>;
