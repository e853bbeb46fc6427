#pragma once

#include "framework/stdext/exception.h"
#include "framework/luaengine/declarations.h"

#include <string>

// A failure of Lua code or of the bridge to it. Making one empties the Lua stack of the running
// native frame and logs the message, so whoever catches it only has to add its own context.
class LuaException : public stdext::exception {
public:
    // A trace level of 0 or more appends a traceback from that level; a negative level is for
    // texts that already carry one.
    LuaException(const std::string& error, int traceLevel = -1);
    ~LuaException() noexcept override = default;

    const char* what() const noexcept override { return m_message.c_str(); }

protected:
    // For kinds that neither touch the stack nor log.
    LuaException() = default;

    void generateLuaErrorMessage(const std::string& error, int traceLevel);

    std::string m_message;
};

// A Lua value that does not convert to the native type a binding asked for.
class LuaBadValueCastException : public LuaException {
public:
    LuaBadValueCastException(const std::string& luaTypeName, const std::string& cppTypeName);
    ~LuaBadValueCastException() noexcept override = default;
};
