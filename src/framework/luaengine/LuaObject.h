#pragma once

#include "framework/stdext/shared_object.h"

// Base of the objects scripts can see. The Lua side (field table, references) is added by the
// script engine; until then it is only the reference count.
class LuaObject : public stdext::shared_object { };
