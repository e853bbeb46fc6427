#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace embr::test {

// One attribute of an item node: its id, a u16 length (the payload's own unless stated) and the
// payload bytes.
struct KsbAttribute {
    uint8_t id = 0;
    std::string payload;
    std::optional<uint16_t> length;

    static KsbAttribute u16(uint8_t id, uint16_t value);
    static KsbAttribute serverId(uint16_t id) { return u16(16, id); }
    static KsbAttribute clientId(uint16_t id) { return u16(17, id); }
    static KsbAttribute name(const std::string& text) { return { 18, text, {} }; }
    static KsbAttribute writable(const std::string& payload = {}) { return { 29, payload, {} }; }
    // An id of 0 or 255 ends the list; nothing follows it in the node.
    static KsbAttribute end(uint8_t id = 0) { return { id, {}, {} }; }
};

struct KsbItem {
    uint8_t category = 0;
    uint32_t flags = 0;
    std::vector<KsbAttribute> attributes;
};

// Builds an items file with the engine's node-tree writer: the u32 signature, then the root node
// (node type, root signature, root attribute, the version block when that attribute is 1) with
// one child node per item, whose node type is its category. The writer escapes every payload
// byte 0xFD to 0xFF.
class KsbFileWriter {
public:
    uint32_t signature = 0;
    uint32_t rootSignature = 0;
    uint8_t rootAttr = 1;
    uint16_t versionSize = 140;
    uint32_t majorVersion = 3;
    uint32_t minorVersion = 57;
    uint32_t buildNumber = 0;
    std::vector<KsbItem> items;

    KsbItem& add(uint8_t category = 0, uint32_t flags = 0);
    // The common item: a server id, a client id and a name.
    KsbItem& add(uint16_t serverId, uint16_t clientId, const std::string& name, uint8_t category = 0);

    std::string bytes() const;
};

} // namespace embr::test
