/*
 * Turns a list of item descriptions into the bytes of an items file. Callers fill the public
 * fields and add items, then bytes() writes signature, root node and item nodes through an
 * in-memory stream and reads the result back.
 */
#include "support/KsbFileWriter.h"

#include "framework/core/FileStream.h"
#include "framework/core/OutputBinaryTree.h"

namespace embr::test {

KsbAttribute KsbAttribute::u16(uint8_t id, uint16_t value)
{
    // Low byte first: 0x1234 becomes 34 12.
    return { id, std::string { static_cast<char>(value & 0xFF), static_cast<char>(value >> 8) }, {} };
}

KsbItem& KsbFileWriter::add(uint8_t category, uint32_t flags)
{
    // The returned reference points into the vector, so a later add may leave it dangling.
    items.push_back({ category, flags, {} });
    return items.back();
}

KsbItem& KsbFileWriter::add(uint16_t serverId, uint16_t clientId, const std::string& name, uint8_t category)
{
    KsbItem& item = add(category);
    item.attributes = { KsbAttribute::serverId(serverId), KsbAttribute::clientId(clientId), KsbAttribute::name(name) };
    return item;
}

std::string KsbFileWriter::bytes() const
{
    FileStreamPtr out(new FileStream("items.ksb", std::string(), true));
    out->addU32(signature);
    OutputBinaryTree tree(out);
    tree.startNode(0);
    tree.addU32(rootSignature);
    tree.addU8(rootAttr);
    if (rootAttr == 1) {
        tree.addU16(versionSize);
        tree.addU32(majorVersion);
        tree.addU32(minorVersion);
        tree.addU32(buildNumber);
        // Cycles through FD, FE, FF, the bytes that need escaping. With the three u32 before them,
        // these 128 bytes make 140, the default versionSize.
        for (int i = 0; i < 128; ++i)
            tree.addU8(static_cast<uint8_t>(0xFD + i % 3));
    }
    for (const KsbItem& item : items) {
        tree.startNode(item.category);
        tree.addU32(item.flags);
        for (const KsbAttribute& attribute : item.attributes) {
            tree.addU8(attribute.id);
            // Only the id byte is written for these two, without length or payload.
            if (attribute.id == 0 || attribute.id == 0xFF)
                continue;
            tree.addU16(attribute.length.value_or(static_cast<uint16_t>(attribute.payload.size())));
            for (char c : attribute.payload)
                tree.addU8(static_cast<uint8_t>(c));
        }
        tree.endNode();
    }
    tree.endNode();

    // Writing left the position at the end.
    out->seek(0);
    std::string content(out->size(), '\0');
    out->read(content.data(), 1, static_cast<uint32_t>(content.size()));
    return content;
}

} // namespace embr::test
