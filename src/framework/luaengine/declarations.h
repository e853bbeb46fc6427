#pragma once

#include "framework/stdext/shared_object.h"

#include <functional>

class LuaInterface;
class LuaObject;
class LuaException;
class LuaBadValueCastException;

using LuaObjectPtr = stdext::shared_object_ptr<LuaObject>;

// The one form in which native code reaches Lua: it works on the Lua stack of the running call
// and returns how many values it left there as results.
using LuaCppFunction = std::function<int(LuaInterface*)>;
