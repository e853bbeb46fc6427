#pragma once

#include "framework/const.h"
#include "framework/ui/declarations.h"

#include <string>

// Style words to the toolkit's enumerations. Unknown words give the "none" value of each
// enumeration (-1 for states); nothing is logged, since a style may name what a later version
// knows.
namespace Fw {

AlignmentFlag translateAlignment(std::string text);
AnchorEdge translateAnchorEdge(std::string text);
int translateState(std::string text);

} // namespace Fw
