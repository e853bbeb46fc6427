#pragma once

#include "framework/stdext/any.h"
#include "framework/stdext/cast.h"
#include "framework/stdext/check.h"
#include "framework/stdext/demangle.h"
#include "framework/stdext/dynamic_storage.h"
#include "framework/stdext/exception.h"
#include "framework/stdext/format.h"
#include "framework/stdext/math_util.h"
#include "framework/stdext/packed_any.h"
#include "framework/stdext/packed_storage.h"
#include "framework/stdext/shared_object.h"
#include "framework/stdext/text.h"
