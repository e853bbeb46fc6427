/*
 * Pairs a width with a height in one number type, int or float through the two aliases, and adds,
 * subtracts, scales, compares and streams the pair. Nothing is checked on the way in: a
 * subtraction can leave a negative side, which isValid then reports, while 0 by 0 counts as valid.
 */
#pragma once

#include <istream>
#include <ostream>

// A width and a height; a size with a negative side is invalid, which is also the default.
template <class T> class TSize {
public:
    TSize() = default;
    TSize(T width, T height)
        : m_width(width)
        , m_height(height)
    {
    }
    // Explicit because the cast can lose data: a SizeF of (2.9, 3.0) becomes a Size of (2, 3).
    template <class U>
    explicit TSize(const TSize<U>& other)
        : m_width(static_cast<T>(other.width()))
        , m_height(static_cast<T>(other.height()))
    {
    }

    T width() const { return m_width; }
    T height() const { return m_height; }
    void setWidth(T width) { m_width = width; }
    void setHeight(T height) { m_height = height; }
    void resize(T width, T height)
    {
        m_width = width;
        m_height = height;
    }

    bool isValid() const { return m_width >= 0 && m_height >= 0; }

    TSize operator+(const TSize& other) const { return TSize(m_width + other.m_width, m_height + other.m_height); }
    TSize operator-(const TSize& other) const { return TSize(m_width - other.m_width, m_height - other.m_height); }
    // An int size is cut toward zero: Size(37, 7) * 0.5f is (18, 3).
    TSize operator*(float factor) const { return TSize(static_cast<T>(m_width * factor), static_cast<T>(m_height * factor)); }

    bool operator==(const TSize& other) const = default;

private:
    T m_width = -1;
    T m_height = -1;
};

// Text form: "width height".
template <class T> std::ostream& operator<<(std::ostream& out, const TSize<T>& size) { return out << size.width() << " " << size.height(); }

template <class T> std::istream& operator>>(std::istream& in, TSize<T>& size)
{
    // Read into locals first, so a failed read leaves size as it was.
    T w, h;
    if (in >> w >> h)
        size = TSize<T>(w, h);
    return in;
}

using Size = TSize<int>;
using SizeF = TSize<float>;
