#pragma once

#include "ClientLuaFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace embr::test {

// A Lua expression and the text that tostring makes of its value.
struct LuaResult {
    std::string expression;
    std::string expected;
};

// A chunk that must fail, and the part of its error text that tells why.
struct LuaFailure {
    std::string code;
    std::string message;
};

// The client's script API with tables of snippets walked case by case.
class ClientLuaCases : public ClientLuaFixture {
protected:
    void expectResults(const std::vector<LuaResult>& cases)
    {
        for (const LuaResult& c : cases) {
            SCOPED_TRACE(c.expression);
            EXPECT_EQ(eval<std::string>("tostring(" + c.expression + ")"), c.expected);
        }
    }

    // Every failure of a bound call comes through the one funnel of native errors.
    void expectFailures(const std::vector<LuaFailure>& cases)
    {
        for (const LuaFailure& c : cases) {
            SCOPED_TRACE(c.code);
            const std::string error = failure(c.code);
            EXPECT_NE(error.find("C++ call failed: "), std::string::npos) << error;
            EXPECT_NE(error.find(c.message), std::string::npos) << error;
        }
    }
};

} // namespace embr::test
