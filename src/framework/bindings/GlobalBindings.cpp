#include "framework/stdext/cast.h"
#include "framework/stdext/exception.h"
#include "framework/stdext/format.h"
#include "framework/stdext/text.h"
#include "framework/util/Color.h"
#include "framework/util/Point.h"
#include "framework/util/Rect.h"
#include "framework/util/Size.h"
#include "framework/luaengine/luabinder/luabinder.h"
#include "framework/bindings/BindingAreas.h"

#include <arpa/inet.h>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Shorter masks would list millions of addresses (a /8 is 16.7 million) for a call made from a
// script's loop; nothing the client does needs more than a /16.
constexpr int kShortestListedMask = 16;

// An address number carries the first octet of the dotted text in its lowest byte, whatever the
// byte order of the machine.
uint32_t addressNumber(uint32_t hostOrder)
{
    return ((hostOrder >> 24) & 0xff) | (((hostOrder >> 16) & 0xff) << 8) | (((hostOrder >> 8) & 0xff) << 16) | ((hostOrder & 0xff) << 24);
}

uint32_t hostOrder(uint32_t number) { return addressNumber(number); }

// Read as a 64-bit integer and cut to its low 32 bits, so that both a connection's signed
// address and an unsigned one from stringtoip give the same text (-1 and 4294967295 alike).
std::string ipToString(int64_t address)
{
    const auto number = static_cast<uint32_t>(address);
    return stdext::format("%u.%u.%u.%u", number & 0xff, (number >> 8) & 0xff, (number >> 16) & 0xff, number >> 24);
}

// Dotted decimal a.b.c.d only: the system parser takes no shorthand, no octal and no host name.
uint32_t stringToIp(const std::string& text)
{
    in_addr address {};
    if (inet_pton(AF_INET, text.c_str(), &address) != 1)
        throw stdext::exception(stdext::format("'%s' is no IPv4 address", text));
    return addressNumber(ntohl(address.s_addr));
}

std::vector<uint32_t> listSubnetAddresses(uint32_t address, uint8_t mask)
{
    if (mask >= 32)
        return { address };
    if (mask < kShortestListedMask)
        throw stdext::exception(stdext::format("subnet mask /%d is too short to list; the shortest is /%d", mask, kShortestListedMask));
    const uint32_t hostMask = 0xffffffffu >> mask;
    const uint32_t network = hostOrder(address) & ~hostMask;
    std::vector<uint32_t> addresses;
    addresses.reserve(hostMask + 1);
    // A 64-bit counter: the last host value is the largest the 32 bits hold for a /0.
    for (uint64_t host = 0; host <= hostMask; ++host) {
        const uint32_t candidate = network | static_cast<uint32_t>(host);
        const uint32_t lastOctet = candidate & 0xff;
        if (lastOctet != 0 && lastOctet != 255)
            addresses.push_back(addressNumber(candidate));
    }
    return addresses;
}

std::string ucwords(std::string text)
{
    stdext::ucwords(text);
    return text;
}

} // namespace

void registerGlobalFunctions()
{
    // torect(text) -> {x, y, width, height}; the null rectangle for a text that is none
    g_lua.exposeGlobalFunction("torect", [](const std::string& text) { return stdext::castOrDefault<Rect>(text, Rect()); });
    // topoint(text) -> {x, y}; (0, 0) for a text that is none
    g_lua.exposeGlobalFunction("topoint", [](const std::string& text) { return stdext::castOrDefault<Point>(text, Point()); });
    // tocolor(text) -> {r, g, b, a}; opaque white for a text that is none
    g_lua.exposeGlobalFunction("tocolor", [](const std::string& text) { return stdext::castOrDefault<Color>(text, Color()); });
    // tosize(text) -> {width, height}; (-1, -1) for a text that is none
    g_lua.exposeGlobalFunction("tosize", [](const std::string& text) { return stdext::castOrDefault<Size>(text, Size()); });
    // recttostring(rect) -> "x y width height"
    g_lua.exposeGlobalFunction("recttostring", [](const Rect& rect) { return stdext::to_string(rect); });
    // pointtostring(point) -> "x y"
    g_lua.exposeGlobalFunction("pointtostring", [](const Point& point) { return stdext::to_string(point); });
    // colortostring(color) -> "#rrggbbaa"
    g_lua.exposeGlobalFunction("colortostring", [](const Color& color) { return stdext::to_string(color); });
    // sizetostring(size) -> "width height"
    g_lua.exposeGlobalFunction("sizetostring", [](const Size& size) { return stdext::to_string(size); });
    // iptostring(address) -> "a.b.c.d"
    g_lua.exposeGlobalFunction("iptostring", &ipToString);
    // stringtoip(text) -> address; an error for a text that is no dotted IPv4 address
    g_lua.exposeGlobalFunction("stringtoip", &stringToIp);
    // listSubnetAddresses(address, mask) -> {address, ...}; an error for a mask below /16
    g_lua.exposeGlobalFunction("listSubnetAddresses", &listSubnetAddresses);
    // ucwords(text) -> text with every word's first letter in upper case
    g_lua.exposeGlobalFunction("ucwords", &ucwords);
}
