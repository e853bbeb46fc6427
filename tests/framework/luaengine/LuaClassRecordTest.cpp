#include "framework/luaengine/LuaClassRecord.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

// Answers are kept by the address of the name asked for, so one buffer asked again and again
// with other texts in it must be answered by the text each time: any byte of any length of name
// that differs from the marked one makes it unmarked.
TEST(LuaClassRecordTest, ANameAskedForAtAKeptAddressIsAnsweredByItsText)
{
    const std::string marked = "onPositionChangeOfTheWholeMap";
    LuaClassRecord record(nullptr);
    for (std::size_t length = 1; length <= marked.size(); ++length)
        record.markClassKey(std::string_view(marked).substr(0, length));

    char buffer[64] = {};
    for (std::size_t length = 1; length <= marked.size(); ++length) {
        marked.copy(buffer, length);
        const std::string_view asked(buffer, length);
        EXPECT_TRUE(record.mayAnswer(asked)) << length;
        for (std::size_t at = 0; at < length; ++at) {
            buffer[at] = '#';
            EXPECT_FALSE(record.mayAnswer(asked)) << length << " at " << at;
            buffer[at] = marked[at];
            EXPECT_TRUE(record.mayAnswer(asked)) << length << " at " << at;
        }
    }
}

} // namespace
