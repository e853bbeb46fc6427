#pragma once

#include "framework/util/Point.h"
#include "framework/luaengine/LuaObject.h"

#include "client/things/const.h"

#include <cstdint>
#include <functional>

class SpecialEffect;
using SpecialEffectPtr = stdext::shared_object_ptr<SpecialEffect>;

// A visual effect the server puts on one item, shared by the item and its clones. Only the shake
// does anything: while it runs, the item asks it for a small offset each time it is drawn.
class SpecialEffect : public LuaObject {
public:
    using OffsetFunction = std::function<void(SpecialEffect&, Point&)>;

    // Moves the effect into the type; a type outside the known ones is refused by the item.
    void apply(Kzn::SpecialEffects type, int64_t value);

    Kzn::SpecialEffects getType() const { return m_type; }
    bool hasOffsetFunction() const { return static_cast<bool>(m_offsetFunction); }
    // The offset the item is drawn shifted by (towards the top left); (0, 0) without a shake.
    Point getOffset();

private:
    // A new offset of 1 to 4 pixels each way, at most every 40 ms.
    static void shake(SpecialEffect& effect, Point& out);
    void stopShaking();

    OffsetFunction m_offsetFunction;
    Kzn::SpecialEffects m_type = Kzn::SpecialEffectNone;
    Point m_offset;
    uint64_t m_lastOffsetChange = 0;
};
