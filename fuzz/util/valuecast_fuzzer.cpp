// The typed values of markup files (colours, points, rects and sizes, integer and float) come
// from data and settings files anyone can edit. Any text must give either the value or the
// markup's cast error; a value read must write out as text that reads back (as the same value, but
// for floats, which the text rounds).
//
// Input: byte 0 picks the type; the rest is the value text as a node holds it.
#include "framework/stdext/cast.h"
#include "framework/util/Color.h"
#include "framework/util/Point.h"
#include "framework/util/Rect.h"
#include "framework/util/Size.h"
#include "framework/ksml/KSMLException.h"
#include "framework/ksml/KSMLNode.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <type_traits>

namespace {

// Colours compare by their text form, the 8-bit channels: that is what the text keeps.
bool same(const Color& a, const Color& b) { return a.r8() == b.r8() && a.g8() == b.g8() && a.b8() == b.b8() && a.a8() == b.a8(); }

template <class T> bool same(const T& a, const T& b) { return a == b; }

template <class T> void readBack(const std::string& text)
{
    KSMLNodePtr node = KSMLNode::create("value");
    node->setValue(text);
    T value;
    try {
        value = node->value<T>();
    } catch (const KSMLException&) {
        return;
    }
    std::string written;
    stdext::cast(value, written);
    node->setValue(written);
    T again;
    try {
        again = node->value<T>();
    } catch (const KSMLException&) {
        std::abort();
    }
    // Integers and colours come back exactly. Floats are written with the stream's six digits,
    // and a float rectangle keeps its far corner rather than its size: they come back near, not
    // equal, so only the reading back is asked of them.
    if constexpr (!std::is_same_v<T, PointF> && !std::is_same_v<T, RectF> && !std::is_same_v<T, SizeF>) {
        if (!same(again, value))
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 7) {
    case 0:
        readBack<Color>(text);
        break;
    case 1:
        readBack<Point>(text);
        break;
    case 2:
        readBack<PointF>(text);
        break;
    case 3:
        readBack<Rect>(text);
        break;
    case 4:
        readBack<RectF>(text);
        break;
    case 5:
        readBack<Size>(text);
        break;
    default:
        readBack<SizeF>(text);
        break;
    }
    return 0;
}
