/*
 * Checks Size validity, arithmetic and conversion to and from text of the form "width height".
 */
#include "framework/util/Size.h"

#include "framework/stdext/cast.h"

#include <gtest/gtest.h>

namespace {

TEST(Size, DefaultIsInvalid)
{
    EXPECT_EQ(Size(), Size(-1, -1));
    EXPECT_FALSE(Size().isValid());
    EXPECT_FALSE(Size(5, -1).isValid());
    EXPECT_TRUE(Size(0, 0).isValid());
    EXPECT_TRUE(Size(3, 4).isValid());
    EXPECT_EQ(Size(3, 4) + Size(1, 1), Size(4, 5));
    // 3 * 1.5 is 4.5 and the expected width is 4: the half is not rounded up.
    EXPECT_EQ(Size(3, 4) * 1.5f, Size(4, 6));
}

TEST(Size, TextForm)
{
    EXPECT_EQ(stdext::castOrThrow<Size>(std::string("32 16")), Size(32, 16));
    Size s(1, 1);
    EXPECT_FALSE(stdext::cast(std::string("32 16 "), s));
    EXPECT_FALSE(stdext::cast(std::string("32"), s));
    // The two failed casts must leave their target untouched.
    EXPECT_EQ(s, Size(1, 1));
    EXPECT_EQ(stdext::to_string(Size(32, 16)), "32 16");
    EXPECT_EQ(stdext::castOrThrow<SizeF>(std::string("0.5 2")), SizeF(0.5f, 2.0f));
}

} // namespace
