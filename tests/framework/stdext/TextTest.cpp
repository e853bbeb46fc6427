/*
 * Checks the text helpers: splitting, path resolving, hexadecimal parsing, conversion between
 * UTF-8 and Latin-1, letter case and trimming. Most tests run a table of inputs beside expected
 * results, with entries chosen at the edges of a rule. The case, word and trim functions change
 * the string they are given, while the others return a new value. Non-ASCII text is written as
 * byte escapes, so the results do not depend on the encoding of the source.
 */
#include "framework/stdext/text.h"

#include <gtest/gtest.h>

namespace {

using Parts = std::vector<std::string>;

TEST(Split, EveryCharacterOfTheSetSeparates)
{
    EXPECT_EQ(stdext::split("a,,b", ","), (Parts { "a", "", "b" }));
    // An empty text has one empty part, not none; likewise a lone separator gives two.
    EXPECT_EQ(stdext::split("", ","), (Parts { "" }));
    EXPECT_EQ(stdext::split("a b;c", " ;"), (Parts { "a", "b", "c" }));
    EXPECT_EQ(stdext::split(" a ", ","), (Parts { " a " })) << "nothing is trimmed";
    EXPECT_EQ(stdext::split(",", ","), (Parts { "", "" }));
}

TEST(Split, ConvertedParts)
{
    EXPECT_EQ(stdext::split<int>("1,-2,3", ","), (std::vector<int> { 1, -2, 3 }));
    EXPECT_EQ(stdext::split<std::string>("x y", " "), (Parts { "x", "y" }));
    EXPECT_THROW(stdext::split<int>("1,x,3", ","), stdext::cast_exception);
    // An empty part is no number and is refused like a letter, not read as zero.
    EXPECT_THROW(stdext::split<int>("1,,3", ","), stdext::cast_exception);
}

TEST(ResolvePath, RelativeToTheSourceDirectory)
{
    // The directory runs up to the last slash, so the file name and the line number after the
    // colon drop out together.
    EXPECT_EQ(stdext::resolve_path("img.png", "/ui/main:12"), "/ui/img.png");
    EXPECT_EQ(stdext::resolve_path("img.png", "/ui/"), "/ui/img.png");
    EXPECT_EQ(stdext::resolve_path("sub/img.png", "/a/b/style.ekx:3"), "/a/b/sub/img.png");
    EXPECT_EQ(stdext::resolve_path("/img.png", "/ui/main:12"), "/img.png");
    EXPECT_EQ(stdext::resolve_path("/img.png", "main:12"), "/img.png") << "absolute paths need no source";
    EXPECT_EQ(stdext::resolve_path("!none", "/ui/main"), "");
    // A leading exclamation mark gives an empty path before the source is looked at: this source
    // has no directory, which is an error for an ordinary relative path.
    EXPECT_EQ(stdext::resolve_path("!none.png", "main"), "");
}

TEST(ResolvePath, SourceWithoutADirectoryIsAnError)
{
    try {
        stdext::resolve_path("img.png", "main:12");
        FAIL() << "no exception";
    } catch (const stdext::exception& e) {
        EXPECT_STREQ(e.what(), "invalid source path 'main:12', for file 'img.png'");
    }
}

TEST(ParseHex, ReadsUpToTheFirstNonDigit)
{
    EXPECT_EQ(stdext::parse_hex("ff"), 255u);
    EXPECT_EQ(stdext::parse_hex("FFzz"), 255u);
    EXPECT_EQ(stdext::parse_hex("DeadBeef"), 0xDEADBEEFu);
    EXPECT_EQ(stdext::parse_hex("ffffffffffffffff"), UINT64_MAX);
    // Seventeen digits need more than 64 bits; the result stays at the maximum instead of wrapping
    // to 0.
    EXPECT_EQ(stdext::parse_hex("10000000000000000"), UINT64_MAX) << "too long saturates";
    EXPECT_EQ(stdext::parse_hex("g1"), 0u);
    EXPECT_EQ(stdext::parse_hex(""), 0u);
}

struct Conversion {
    std::string in;
    std::string out;
};

TEST(Utf8ToLatin1, ByteRules)
{
    // After 0xC3 the result is the second byte plus 0x40: 0xA9 gives 0xE9, and the plain letter
    // 0x41 gives 0x81. After 0xC2 the second byte is kept as it stands if it lies in the kept
    // part, as 0xA2 and 0xBA do. Of the control characters, tab, line feed and carriage return
    // stay while 0x01 and 0x1F go.
    const Conversion cases[] = {
        { "plain ASCII~\x7f", "plain ASCII~\x7f" },
        { "tab\tlf\ncr\r", "tab\tlf\ncr\r" },
        { "\x01\x1f", "" },
        { "\xC2\xA0", "" }, // no-break space is dropped
        { "\xC2\xA2\xC2\xBA", "\xA2\xBA" }, // the kept part of the row
        { "\xC2\xBB", "" },
        { "\xC3\xA9", "\xE9" }, // é
        { "\xC3\x41", "\x81" }, // the second byte is taken whatever it is
        { "a\xC4\x80z", "az" }, // two-byte sequence beyond Latin-1
        { "a\xE2\x82\xACz", "az" }, // euro sign
        { "a\xF0\x9F\x98\x80z", "az" }, // four-byte sequence
        { "\x80\xBF\xEE\xEF\xF5\xFF", "" }, // stray and invalid bytes
        { "x\xC3", "x" }, // cut off at the end: nothing is read past the text
        { "x\xC2", "x" },
        { "x\xE2\x82", "x" },
        { "x\xF0", "x" },
    };
    for (const Conversion& c : cases)
        EXPECT_EQ(stdext::utf8_to_latin1(c.in), c.out) << testing::PrintToString(c.in);
}

TEST(Latin1ToUtf8, RoundTripsThroughUtf8)
{
    EXPECT_EQ(stdext::latin1_to_utf8("abc"), "abc");
    EXPECT_EQ(stdext::latin1_to_utf8("\xE9"), "\xC3\xA9");
    // Bytes from 0x80 to 0xBF follow a 0xC2 unchanged; from 0xC0 on the lead is 0xC3 and the byte
    // drops by 0x40, so 0xFF becomes 0xC3 0xBF.
    EXPECT_EQ(stdext::latin1_to_utf8("\xA0\xBF\xC0\xFF"), "\xC2\xA0\xC2\xBF\xC3\x80\xC3\xBF");
    // Uses bytes that the way back keeps; a no-break space, 0xA0, would be lost there.
    std::string latin1 = "Caf\xE9 \xA3 \xBA \xFF";
    EXPECT_EQ(stdext::utf8_to_latin1(stdext::latin1_to_utf8(latin1)), latin1);
}

// One byte with the results expected from both directions; a byte without a partner has the same
// value three times.
struct CaseCase {
    unsigned char byte;
    unsigned char upper;
    unsigned char lower;
};

// The edges of both letter ranges and the four bytes inside them that are not letters with a partner.
constexpr CaseCase kLatin1Cases[] = {
    { 'a', 'A', 'a' },
    { 'z', 'Z', 'z' },
    { 'A', 'A', 'a' },
    { 'Z', 'Z', 'z' },
    { '@', '@', '@' },
    { '[', '[', '[' },
    { '`', '`', '`' },
    { '{', '{', '{' },
    { '1', '1', '1' },
    { ' ', ' ', ' ' },
    { 0x00, 0x00, 0x00 },
    { 0x7F, 0x7F, 0x7F },
    { 0xB5, 0xB5, 0xB5 },
    { 0xBF, 0xBF, 0xBF },
    { 0xC0, 0xC0, 0xE0 },
    { 0xC9, 0xC9, 0xE9 },
    { 0xD6, 0xD6, 0xF6 },
    { 0xD7, 0xD7, 0xD7 },
    { 0xD8, 0xD8, 0xF8 },
    { 0xDE, 0xDE, 0xFE },
    { 0xDF, 0xDF, 0xDF },
    { 0xE0, 0xC0, 0xE0 },
    { 0xE9, 0xC9, 0xE9 },
    { 0xF6, 0xD6, 0xF6 },
    { 0xF7, 0xF7, 0xF7 },
    { 0xF8, 0xD8, 0xF8 },
    { 0xFE, 0xDE, 0xFE },
    { 0xFF, 0xFF, 0xFF },
};

TEST(Latin1Case, OneByte)
{
    for (const CaseCase& c : kLatin1Cases) {
        const auto byte = static_cast<char>(c.byte);
        // Compared as unsigned char because plain char may be signed, where 0xE9 would be -23 and
        // differ from the table.
        EXPECT_EQ(static_cast<unsigned char>(stdext::latin1_toupper(byte)), c.upper) << "byte " << int(c.byte);
        EXPECT_EQ(static_cast<unsigned char>(stdext::latin1_tolower(byte)), c.lower) << "byte " << int(c.byte);
    }
}

TEST(Latin1Case, EveryByteRoundTripsThroughItsPartner)
{
    // The counter is an int, since an unsigned char would wrap before 256 and the loop would not
    // end.
    for (int b = 0; b < 256; ++b) {
        const auto ch = static_cast<char>(b);
        const char upper = stdext::latin1_toupper(ch);
        const char lower = stdext::latin1_tolower(ch);
        EXPECT_TRUE(upper == ch || lower == ch) << "byte " << b << " is both cases";
        // A byte that changes must come back by the opposite function; one that does not change
        // has nothing to check here.
        if (upper != ch) {
            EXPECT_EQ(stdext::latin1_tolower(upper), ch) << "byte " << b;
        }
        if (lower != ch) {
            EXPECT_EQ(stdext::latin1_toupper(lower), ch) << "byte " << b;
        }
    }
}

TEST(Latin1Case, WholeTexts)
{
    // The last four non-ASCII bytes have no partner and must pass through both directions
    // unchanged.
    std::string text = "Marsh \xE9t\xE9 \xF7\xFF\xD7\xDF 42";
    stdext::toupper(text);
    EXPECT_EQ(text, "MARSH \xC9T\xC9 \xF7\xFF\xD7\xDF 42");
    stdext::tolower(text);
    EXPECT_EQ(text, "marsh \xE9t\xE9 \xF7\xFF\xD7\xDF 42");
    text.clear();
    stdext::toupper(text);
    stdext::tolower(text);
    EXPECT_EQ(text, "");
}

struct UcwordsCase {
    const char* text;
    const char* expected;
};

TEST(Ucwords, FirstLetterOfEveryWord)
{
    // A word starts at the beginning of the text or after a space; tab and line feed do not start
    // one, so "tab\tword" gets one capital. Letters after the first are left alone, which keeps
    // "mIXED" from becoming "Mixed".
    const UcwordsCase cases[] = {
        { "hello big world", "Hello Big World" },
        { "\xE9t\xE9 a  b 1x", "\xC9t\xE9 A  B 1x" },
        { "", "" },
        { "mIXED", "MIXED" },
        { "tab\tword new\nline", "Tab\tword New\nline" },
        { "\xF7 \xFF \xD7 \xDF", "\xF7 \xFF \xD7 \xDF" },
        { "\xFEorn \xE0 ", "\xDEorn \xC0 " },
    };
    for (const UcwordsCase& c : cases) {
        // A copy, because ucwords works in place and the table entry is needed for the message.
        std::string text = c.text;
        stdext::ucwords(text);
        EXPECT_EQ(text, c.expected) << '"' << c.text << '"';
    }
}

TEST(Trim, WhiteSpaceAtBothEnds)
{
    std::string text = " \t\n\v\f\r in side \r\n";
    stdext::trim(text);
    EXPECT_EQ(text, "in side");
    // With nothing but white space, the search from both ends finds no character to keep.
    text = "   ";
    stdext::trim(text);
    EXPECT_EQ(text, "");
    EXPECT_TRUE(stdext::starts_with("prefix-rest", "prefix"));
    // The text is shorter than the prefix and must be refused without reading past its end.
    EXPECT_FALSE(stdext::starts_with("pre", "prefix"));
}

} // namespace
