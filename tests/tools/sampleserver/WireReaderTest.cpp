// The reader of what a game client sends: every field checked against the end and its bound.
#include "WireReader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace embr::sample {
namespace {

    TEST(WireReaderTest, ReadsLittleEndianFieldsAndStringsUpToTheirBound)
    {
        // The count of 14 (7 + 2 + 3 + 2) is needed because the bytes hold zeros, at which a plain
        // literal would end. "abc" is a literal of its own, else its letters would be read as more
        // digits of the \x00 before it.
        const std::string bytes { "\x01\x02\x03\x04\x05\x06\x07\x03\x00"
                                  "abc"
                                  "\x00\x00",
            14 };
        WireReader in(bytes);
        EXPECT_EQ(in.u8(), 0x01);
        EXPECT_EQ(in.u16(), 0x0302);
        // The bytes 04 05 06 07, lowest first.
        EXPECT_EQ(in.u32(), 0x07060504u);
        // Three bytes under a bound of 3: the bound itself is still allowed.
        EXPECT_EQ(in.string(3), "abc");
        // An empty string passes a bound of 0 and still uses up its two size bytes, which leaves
        // nothing remaining.
        EXPECT_EQ(in.string(0), "");
        EXPECT_EQ(in.remaining(), 0u);
    }

    TEST(WireReaderTest, AReadPastTheEndOrAboveTheBoundIsMalformed)
    {
        // One refused read per case, with the exact text expected of it.
        struct Case {
            const char* name;
            std::string bytes;
            std::function<void(WireReader&)> read;
            const char* error;
        };
        // Strings whose size field holds a zero byte are built with an explicit length: 2 + 3 = 5
        // and 2 + 10 = 12. In the second, all ten bytes are there, so only the bound of 9 can
        // refuse it.
        const Case cases[] = {
            { "u8 of nothing", "", [](WireReader& in) { in.u8(); }, "the message ends early" },
            { "u16 of one byte", "\x01", [](WireReader& in) { in.u16(); }, "the message ends early" },
            { "u32 of three bytes", "\x01\x02\x03", [](WireReader& in) { in.u32(); }, "the message ends early" },
            { "a string longer than what follows",
                std::string("\x05\x00"
                            "abc",
                    5),
                [](WireReader& in) { in.string(64); }, "the message ends early" },
            { "a string of its size's half", "\x05", [](WireReader& in) { in.string(64); }, "the message ends early" },
            { "a string above its bound",
                std::string("\x0a\x00"
                            "0123456789",
                    12),
                [](WireReader& in) { in.string(9); }, "a string of 10 bytes, above its bound of 9" },
            // The bound is checked before the bytes: a huge length says so, not "ends early".
            { "a huge length", "\xff\xff", [](WireReader& in) { in.string(255); }, "a string of 65535 bytes, above its bound of 255" },
            { "a take past the end", "ab", [](WireReader& in) { in.take(3); }, "the message ends early" },
            { "a read after everything", "ab",
                [](WireReader& in) {
                    // Takes exactly what there is, so the end is reached without being passed; the
                    // u8 after it finds nothing.
                    in.take(2);
                    in.u8();
                },
                "the message ends early" },
        };
        for (const Case& c : cases) {
            WireReader in(c.bytes);
            try {
                c.read(in);
                // Reached only when the read did not throw. It marks the test failed but lets the
                // remaining cases run.
                ADD_FAILURE() << c.name << ": read";
            } catch (const MalformedInput& e) {
                // Compared as text, since one exception type stands for both kinds of refusal. An
                // exception of another type is not caught here and fails the test.
                EXPECT_STREQ(e.what(), c.error) << c.name;
            }
        }
    }

} // namespace
} // namespace embr::sample
