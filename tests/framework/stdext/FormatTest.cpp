#include "framework/stdext/format.h"

#include <gtest/gtest.h>

namespace {

TEST(Format, ArgumentKinds)
{
    std::string text = "abc";
    EXPECT_EQ(stdext::format("%s", text), "abc");
    EXPECT_EQ(stdext::format("%d", -12), "-12");
    EXPECT_EQ(stdext::format("%u", 4000000000u), "4000000000");
    EXPECT_EQ(stdext::format("%s:%s", text, "lit"), "abc:lit");
    EXPECT_EQ(stdext::format("%s %s", text, std::string("def")), "abc def");
    EXPECT_EQ(stdext::format("%d %s %.2f %c", 1, text, 0.5, 'x'), "1 abc 0.50 x");
    // Without arguments the text is returned as it is, percent signs included.
    EXPECT_EQ(stdext::format("100%"), "100%");
}

// The text is formatted into 1024 characters first and into twice the room until it fits, so
// the lengths around each doubling are where a wrong bound would cut or pad the result.
TEST(Format, GrowsUntilTheTextFits)
{
    for (size_t length : { 0u, 1u, 1022u, 1023u, 1024u, 1025u, 2047u, 2048u, 3000u, 4095u, 4096u, 10000u }) {
        std::string argument(length, 'x');
        if (length > 0)
            argument.back() = 'y';
        std::string result = stdext::format("<%s>", argument);
        EXPECT_EQ(result.size(), length + 2) << length;
        EXPECT_EQ(result, "<" + argument + ">") << length;
    }
}

} // namespace
