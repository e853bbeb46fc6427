// The global functions as scripts call them: text to value and back, IPv4 address numbers,
// subnets and word capitals, on a real Lua state.
#include "framework/luaengine/LuaTestSupport.h"
#include "framework/bindings/FrameworkBindings.h"

#include "support/StderrCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using embr::test::count;
using embr::test::StderrCapture;

class GlobalFunctionsTest : public embr::test::LuaFixture {
protected:
    void SetUp() override
    {
        LuaFixture::SetUp();
        registerFrameworkBindings();
        // A value as text: tables with their keys sorted, so a case can name the whole result.
        run(R"(
            function show(v)
                if type(v) ~= 'table' then return tostring(v) end
                local keys = {}
                for k in pairs(v) do keys[#keys + 1] = tostring(k) end
                table.sort(keys)
                local parts = {}
                for _, k in ipairs(keys) do parts[#parts + 1] = k .. '=' .. show(v[k] or v[tonumber(k)]) end
                return '{' .. table.concat(parts, ',') .. '}'
            end)");
    }
};

struct Case {
    const char* expression;
    const char* shown;
    int castErrors;
};

const Case kConversions[] = {
    { "torect('10 20 30 40')", "{height=40,width=30,x=10,y=20}", 0 },
    // The whole text must be used: a trailing blank is left over.
    { "torect('10 20 30 40 ')", "{height=0,width=0,x=0,y=0}", 1 },
    { "torect('10 20 30')", "{height=0,width=0,x=0,y=0}", 1 },
    { "torect('')", "{height=0,width=0,x=0,y=0}", 1 },
    { "torect(nil)", "{height=0,width=0,x=0,y=0}", 1 },
    { "torect(10)", "{height=0,width=0,x=0,y=0}", 1 },
    { "torect('10 20 30 40', 'extra')", "{height=40,width=30,x=10,y=20}", 0 },
    { "topoint('-3 7')", "{x=-3,y=7}", 0 },
    // The first integer stops at the point; the second extraction fails.
    { "topoint('1.5 2')", "{x=0,y=0}", 1 },
    { "tosize('5 6')", "{height=6,width=5}", 0 },
    { "tosize('5')", "{height=-1,width=-1}", 1 },
    { "tocolor('#ff8000')", "{a=255,b=0,g=128,r=255}", 0 },
    { "tocolor('#ff800040')", "{a=64,b=0,g=128,r=255}", 0 },
    { "tocolor('#ff80')", "{a=255,b=255,g=255,r=255}", 1 },
    { "tocolor('no colour')", "{a=255,b=255,g=255,r=255}", 1 },
    { "recttostring(torect('10 20 30 40'))", "10 20 30 40", 0 },
    { "recttostring({ x = 1, y = 2, width = 3, height = 4 })", "1 2 3 4", 0 },
    { "recttostring('5 6 7 8')", "5 6 7 8", 0 },
    { "pointtostring({ x = -3, y = 7 })", "-3 7", 0 },
    { "sizetostring({ width = 5, height = 6 })", "5 6", 0 },
    { "colortostring({ r = 255, g = 0, b = 0, a = 255 })", "#ff0000ff", 0 },
    { "colortostring({ r = 0, g = 0, b = 0, a = 0 })", "#00000000", 0 },
    // A component read as an integer keeps its low byte: 382 is 0x17e.
    { "colortostring({ r = 382, g = 0, b = 0, a = 255 })", "#7e0000ff", 0 },
    { "colortostring(tocolor('#ff8000'))", "#ff8000ff", 0 },
};

template <size_t N> void expectShown(const Case (&cases)[N])
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        StderrCapture err;
        g_lua.evalExpression(std::string("show(") + c.expression + ")");
        EXPECT_EQ(g_lua.popAs<std::string>(), c.shown);
        EXPECT_EQ(count(err.text(), "CAST ERROR: "), c.castErrors) << err.text();
    }
}

TEST_F(GlobalFunctionsTest, TextsBecomeValuesAndValuesTextsWithDefaultsForWhatIsNone) { expectShown(kConversions); }

TEST_F(GlobalFunctionsTest, EveryColourByteComesBackFromItsText)
{
    run(R"(
        bad = {}
        for v = 0, 255 do
            local text = colortostring({ r = v, g = 255 - v, b = v, a = 255 - v })
            if text ~= string.format('#%02x%02x%02x%02x', v, 255 - v, v, 255 - v) then bad[#bad + 1] = text end
            local back = tocolor(text)
            if back.r ~= v or back.g ~= 255 - v or back.a ~= 255 - v then bad[#bad + 1] = 'back ' .. text end
        end)");
    EXPECT_EQ(eval<std::string>("table.concat(bad, ' ')"), "");
}

const Case kAddresses[] = {
    // The first octet in the lowest byte: 127 + 1 * 2^24.
    { "stringtoip('127.0.0.1')", "16777343", 0 },
    { "iptostring(stringtoip('127.0.0.1'))", "127.0.0.1", 0 },
    // Last octets of 128 and more give numbers of 2^31 and more, which still come back.
    { "stringtoip('10.0.0.200') >= 2^31", "true", 0 },
    { "iptostring(stringtoip('10.0.0.200'))", "10.0.0.200", 0 },
    { "iptostring(stringtoip('255.255.255.255'))", "255.255.255.255", 0 },
    { "iptostring(0)", "0.0.0.0", 0 },
    { "iptostring(-1)", "255.255.255.255", 0 },
    { "iptostring(4294967295)", "255.255.255.255", 0 },
    { "iptostring(-2147483648)", "0.0.0.128", 0 },
    { "iptostring(2^32 + 1)", "1.0.0.0", 0 },
    { "iptostring('16777343')", "127.0.0.1", 0 },
};

TEST_F(GlobalFunctionsTest, AddressNumbersAndTheirDottedTextsRoundTrip) { expectShown(kAddresses); }

TEST_F(GlobalFunctionsTest, OnlyDottedDecimalIsAnAddress)
{
    for (const char* text : { "300.0.0.1", "localhost", "127.1", "0x7f.0.0.1", "1.2.3.4.5", "", " 127.0.0.1", "::1" }) {
        SCOPED_TRACE(text);
        const std::string error = failure(std::string("stringtoip('") + text + "')");
        EXPECT_NE(error.find("C++ call failed: "), std::string::npos) << error;
        EXPECT_NE(error.find("no IPv4 address"), std::string::npos) << error;
    }
}

struct SubnetCase {
    const char* address;
    int mask;
    const char* shown;
};

const SubnetCase kSubnets[] = {
    { "192.168.1.0", 30, "192.168.1.1 192.168.1.2 192.168.1.3" },
    // Of the two in a /31 only the one whose last octet is neither 0 nor 255 stays.
    { "10.0.0.0", 31, "10.0.0.1" },
    { "10.0.0.254", 31, "10.0.0.254" },
    // 32 and more give the address alone, unfiltered.
    { "10.0.0.0", 32, "10.0.0.0" },
    { "10.0.0.255", 32, "10.0.0.255" },
    { "10.0.0.0", 40, "10.0.0.0" },
};

TEST_F(GlobalFunctionsTest, ASubnetListsItsUsableAddressesInOrder)
{
    run("function dotted(list) local out = {} for i, a in ipairs(list) do out[i] = iptostring(a) end return table.concat(out, ' ') end");
    for (const SubnetCase& c : kSubnets) {
        SCOPED_TRACE(std::string(c.address) + "/" + std::to_string(c.mask));
        EXPECT_EQ(
            eval<std::string>(std::string("dotted(listSubnetAddresses(stringtoip('") + c.address + "'), " + std::to_string(c.mask) + "))"),
            c.shown);
    }

    // A /24 from any address in it: .1 to .254, ascending, at indices 1 to 254.
    run("list = listSubnetAddresses(stringtoip('192.168.1.77'), 24)");
    EXPECT_EQ(eval<int>("#list"), 254);
    EXPECT_EQ(eval<std::string>("iptostring(list[1]) .. ' ' .. iptostring(list[254])"), "192.168.1.1 192.168.1.254");
    run("ordered = true for i = 1, 254 do ordered = ordered and list[i] == stringtoip('192.168.1.' .. i) end");
    EXPECT_TRUE(eval<bool>("ordered"));

    // The filter reads the last octet only, for a /16 too.
    run("seen = {} for _, a in ipairs(listSubnetAddresses(stringtoip('10.0.3.4'), 16)) do seen[iptostring(a)] = true end");
    EXPECT_EQ(eval<int>("#listSubnetAddresses(stringtoip('10.0.3.4'), 16)"), 256 * 254);
    EXPECT_EQ(
        eval<std::string>("show({ seen['10.0.0.1'], seen['10.0.255.254'], seen['10.0.1.0'], seen['10.0.0.255'] })"), "{1=true,2=true}");
}

TEST_F(GlobalFunctionsTest, AMaskTooShortToListIsRefusedByName)
{
    // 256 reads as its low byte, 0: the whole address space.
    for (int mask : { 15, 8, 1, 0, 256 }) {
        SCOPED_TRACE(mask);
        const std::string error = failure("listSubnetAddresses(stringtoip('10.0.0.0'), " + std::to_string(mask) + ")");
        EXPECT_NE(error.find("C++ call failed: "), std::string::npos) << error;
        EXPECT_NE(error.find("mask /" + std::to_string(mask % 256) + " "), std::string::npos) << error;
    }
}

struct WordsCase {
    const char* text;
    const char* capitalised;
};

const WordsCase kWords[] = {
    { "hello big world", "Hello Big World" },
    { "hello  world", "Hello  World" },
    // Only the blank starts a word.
    { "a-b c_d", "A-b C_d" },
    { "x-ray tango", "X-ray Tango" },
    { "tab\tand\nline", "Tab\tand\nline" },
    { "", "" },
    { " lead", " Lead" },
    { "ALREADY up", "ALREADY Up" },
    { "9lives cat", "9lives Cat" },
    // Latin-1: e acute gains its capital, the division sign and y diaeresis have none.
    { "\xe9t\xe9 \xf7x \xffy", "\xc9t\xe9 \xf7x \xffy" },
};

TEST_F(GlobalFunctionsTest, EveryWordAfterABlankStartsWithACapital)
{
    for (const WordsCase& c : kWords) {
        SCOPED_TRACE(c.text);
        g_lua.pushStdString(c.text);
        g_lua.setGlobal("text");
        EXPECT_EQ(eval<std::string>("ucwords(text)"), c.capitalised);
    }
}

} // namespace
