#pragma once

#include "client/objects/Position.h"

#include <vector>

namespace embr::test {

// Squares around a camera at (100, 100, 7) and whether they lie in a view's range with the default
// aware range {10, 13, 11, 12}: 11 squares west, 11 east, 9 north and 9 south, on its floor only.
// The range test and the near mode's creature list share these bounds.
struct RangeCase {
    Position pos;
    bool inRange;
};

inline const std::vector<RangeCase>& viewRangeCases()
{
    static const std::vector<RangeCase> cases = {
        { Position(100, 100, 7), true },
        { Position(89, 100, 7), true },
        { Position(88, 100, 7), false },
        { Position(111, 100, 7), true },
        { Position(112, 100, 7), false },
        { Position(100, 91, 7), true },
        { Position(100, 90, 7), false },
        { Position(100, 109, 7), true },
        { Position(100, 110, 7), false },
        { Position(101, 101, 6), false },
    };
    return cases;
}

} // namespace embr::test
