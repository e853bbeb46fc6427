/*
 * Pins which texts are accepted as numbers, how values are written as text, and how a failed cast
 * is reported. parseValue() returns whether it accepted the text, castOrThrow() turns a refusal
 * into an exception naming both types, and castOrDefault() prints that message and returns a
 * fallback. Signed integers, decimals and unsigned integers follow different rules, so leading
 * white space or a number out of range may be refused for one kind and accepted for another.
 */
#include "framework/stdext/cast.h"

#include "support/StderrCapture.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

struct IntCase {
    const char* text;
    bool ok;
    // Compared only when ok is true; the refused rows hold a 0 that is not used.
    int value;
};

TEST(ParseValue, SignedIntegersAreDigitsWithAnOptionalLeadingMinus)
{
    const IntCase cases[] = {
        { "-12", true, -12 },
        { "0", true, 0 },
        { "007", true, 7 },
        { "2147483647", true, 2147483647 },
        { "", false, 0 },
        { "-", false, 0 },
        { "1-2", false, 0 },
        { "+5", false, 0 },
        { " 5", false, 0 },
        { "5 ", false, 0 },
        { "0x10", false, 0 },
        { "1.0", false, 0 },
        { "--1", false, 0 },
    };
    for (const IntCase& c : cases) {
        // No row expects 99, so finding it afterwards proves that a refused text left the target
        // untouched.
        int value = 99;
        EXPECT_EQ(stdext::parseValue(c.text, value), c.ok) << '"' << c.text << '"';
        EXPECT_EQ(value, c.ok ? c.value : 99) << '"' << c.text << '"';
    }
}

TEST(ParseValue, IntegersBeyondTheRangeAreAcceptedAndClamped)
{
    int value = 0;
    // The result is true even though the number does not fit, so a caller cannot tell a clamped
    // value from an exact one. This holds for the signed type; the unsigned ones below refuse such
    // input.
    EXPECT_TRUE(stdext::parseValue("99999999999", value));
    EXPECT_EQ(value, INT32_MAX);
    EXPECT_TRUE(stdext::parseValue("-99999999999999999999999", value));
    EXPECT_EQ(value, INT32_MIN);
}

struct DoubleCase {
    const char* text;
    bool ok;
    double value;
};

TEST(ParseValue, DecimalsAllowOnePointThatIsNeitherFirstNorLast)
{
    // A point right after the minus sign is inside the text; the plus sign stays refused as it is
    // for the integers.
    const DoubleCase cases[] = {
        { "1.5", true, 1.5 },
        { "-0.25", true, -0.25 },
        { "3", true, 3.0 },
        { "-7", true, -7.0 },
        { "-.5", true, -0.5 },
        { "-.125", true, -0.125 },
        { "0.5", true, 0.5 },
        { ".5", false, 0 },
        { "5.", false, 0 },
        { "-5.", false, 0 },
        { "1.2.3", false, 0 },
        { "-.5.", false, 0 },
        { "1e5", false, 0 },
        { "+.5", false, 0 },
        { "+1.5", false, 0 },
        { ".", false, 0 },
        { "-.", false, 0 },
        { ".-5", false, 0 },
        { "-", false, 0 },
        { "", false, 0 },
        { " 1.5", false, 0 },
        { "-.5 ", false, 0 },
        { "nan", false, 0 },
    };
    for (const DoubleCase& c : cases) {
        double value = 99;
        EXPECT_EQ(stdext::parseValue(c.text, value), c.ok) << '"' << c.text << '"';
        EXPECT_DOUBLE_EQ(value, c.ok ? c.value : 99) << '"' << c.text << '"';
    }
    // The float target follows the same point rules as double, including the point right after a
    // minus sign.
    float f = 0;
    EXPECT_TRUE(stdext::parseValue("0.5", f));
    EXPECT_FLOAT_EQ(f, 0.5f);
    EXPECT_TRUE(stdext::parseValue("-.5", f));
    EXPECT_FLOAT_EQ(f, -0.5f);
}

TEST(ParseValue, UnsignedIntegersAreReadByTheStream)
{
    uint16_t u16 = 1;
    EXPECT_TRUE(stdext::parseValue("65535", u16));
    EXPECT_EQ(u16, 65535);
    EXPECT_TRUE(stdext::parseValue(" 12", u16)) << "leading white space is skipped";
    EXPECT_EQ(u16, 12);
    // 70000 is above 65535 and is refused, not clamped to the limit.
    EXPECT_FALSE(stdext::parseValue("70000", u16));
    EXPECT_FALSE(stdext::parseValue("12a", u16));
    // White space is skipped in front but not behind: anything left after the digits makes the
    // text invalid.
    EXPECT_FALSE(stdext::parseValue("12 ", u16));
    EXPECT_FALSE(stdext::parseValue("", u16));
    uint32_t u32 = 0;
    EXPECT_TRUE(stdext::parseValue("4294967295", u32));
    EXPECT_EQ(u32, 4294967295u);
    EXPECT_FALSE(stdext::parseValue("4294967296", u32));
    uint8_t u8 = 0;
    EXPECT_TRUE(stdext::parseValue("200", u8)) << "an 8-bit value is a number, not a character";
    EXPECT_EQ(u8, 200);
    // One above the largest 8-bit value; it must be refused rather than wrapped round to 0.
    EXPECT_FALSE(stdext::parseValue("256", u8));
}

TEST(Cast, ValuesToText)
{
    EXPECT_EQ(stdext::to_string(42), "42");
    EXPECT_EQ(stdext::to_string(-7), "-7");
    EXPECT_EQ(stdext::to_string(true), "true");
    EXPECT_EQ(stdext::to_string(false), "false");
    // Written as a number, the counterpart of the 8-bit parse above, where a stream would by
    // default print a character.
    EXPECT_EQ(stdext::to_string(uint8_t(200)), "200");
    EXPECT_EQ(stdext::to_string(1.5), "1.5");
    EXPECT_EQ(stdext::to_string(std::string("as is")), "as is");
    EXPECT_EQ(stdext::castOrThrow<int>("15"), 15);
    EXPECT_EQ(stdext::castOrThrow<bool>(std::string("true")), true);
}

TEST(Cast, FailureNamesBothTypes)
{
    try {
        stdext::castOrThrow<int>(std::string("abc"));
        // Reached only if the cast returned; without it, a cast that fails to throw would pass the
        // test unnoticed.
        FAIL() << "no exception";
    } catch (const stdext::exception& e) {
        EXPECT_STREQ(e.what(), "failed to cast value of type 'std::string' to type 'int'");
    }
    EXPECT_THROW(stdext::castOrThrow<uint16_t>("x"), stdext::cast_exception);
}

TEST(Cast, OrDefaultReportsOnStandardError)
{
    // Has to exist before the first failing cast, or that message would be missing from the
    // captured text.
    embr::test::StderrCapture capture;
    EXPECT_EQ(stdext::castOrDefault<int>(std::string("abc"), 7), 7);
    // With no fallback given, the result is the zero value of the target type.
    EXPECT_EQ(stdext::castOrDefault<double>(std::string("x")), 0.0);
    // A successful cast ignores the fallback and prints nothing, which is why the captured text
    // below has two lines for three casts.
    EXPECT_EQ(stdext::castOrDefault<int>(std::string("12"), 7), 12);
    EXPECT_EQ(capture.text(),
        "CAST ERROR: failed to cast value of type 'std::string' to type 'int'\n"
        "CAST ERROR: failed to cast value of type 'std::string' to type 'double'\n");
}

} // namespace
