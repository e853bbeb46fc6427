#include "framework/util/Crypt.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <string>

struct Base64Case {
    std::string decoded;
    std::string encoded;
};

void PrintTo(const Base64Case& c, std::ostream* os) { *os << '"' << c.encoded << '"'; }

class CryptBase64Test : public ::testing::TestWithParam<Base64Case> { };

TEST_P(CryptBase64Test, encodesAndDecodesTheStandardForm)
{
    EXPECT_EQ(g_crypt.base64Encode(GetParam().decoded), GetParam().encoded);
    EXPECT_EQ(g_crypt.base64Decode(GetParam().encoded), GetParam().decoded);
}

INSTANTIATE_TEST_SUITE_P(Rfc4648, CryptBase64Test,
    ::testing::Values(Base64Case { "", "" }, Base64Case { "f", "Zg==" }, Base64Case { "fo", "Zm8=" }, Base64Case { "foo", "Zm9v" },
        Base64Case { "foob", "Zm9vYg==" }, Base64Case { "fooba", "Zm9vYmE=" }, Base64Case { "foobar", "Zm9vYmFy" },
        Base64Case { std::string("\0\xff\xfe", 3), "AP/+" }, Base64Case { "\xfb\xef", "++8=" }));

TEST(CryptTest, everyByteValueSurvivesTheRoundTrip)
{
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes += static_cast<char>(i);
    for (size_t cut = 0; cut < 3; ++cut) {
        const std::string part = bytes.substr(cut);
        EXPECT_EQ(g_crypt.base64Decode(g_crypt.base64Encode(part)), part) << cut;
    }
}

struct BadBase64Case {
    std::string encoded;
    std::string decoded;
    std::string error;
};

void PrintTo(const BadBase64Case& c, std::ostream* os) { *os << '"' << c.encoded << '"'; }

class CryptBadBase64Test : public ::testing::TestWithParam<BadBase64Case> { };

TEST_P(CryptBadBase64Test, logsTheErrorAndGivesWhatTheRulesSay)
{
    embr::test::LogCapture log;
    EXPECT_EQ(g_crypt.base64Decode(GetParam().encoded), GetParam().decoded);
    EXPECT_EQ(log.text(), "ERROR: " + GetParam().error + "\n");
}

INSTANTIATE_TEST_SUITE_P(Errors, CryptBadBase64Test,
    ::testing::Values(BadBase64Case { "Zm9vY", "", "Invalid base64 length!" }, BadBase64Case { "Zg", "", "Invalid base64 length!" },
        BadBase64Case { "Z===", "", "Invalid padding in base64!" }, BadBase64Case { "Zg==Zm8=", "", "Invalid padding in base64!" },
        // A bad character counts as 0 and decoding goes on.
        BadBase64Case { "Zm9v!A==", std::string("foo\0", 4), "Invalid character in base64!" }));

TEST(CryptTest, paddingSecondToLastEndsDecodingWithoutReadingTheLastCharacter)
{
    embr::test::LogCapture log;
    EXPECT_EQ(g_crypt.base64Decode("Zg=!"), "f");
    EXPECT_EQ(log.text(), "");
}
