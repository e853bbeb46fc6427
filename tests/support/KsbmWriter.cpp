/*
 * Builds the bytes of a map file from plain structs that a test fills in. The chained builders
 * append encoded records to byte strings held by items and tiles, and nothing reaches a stream
 * until KsbmWriter::bytes() walks areas, tiles and items. Escaping happens only at that point, in
 * the tree writer, so the stored strings hold raw values.
 */
#include "support/KsbmWriter.h"

#include "framework/core/FileStream.h"
#include "framework/core/OutputBinaryTree.h"

#include "support/VfsFixture.h"

namespace embr::test {

namespace {

    // Appends the low size bytes of value, lowest first: 0x0102 with size 2 gives 02 01. The size
    // must not exceed 4, since the shift would pass the width of the value.
    void putLe(std::string& out, uint32_t value, int size)
    {
        for (int i = 0; i < size; ++i)
            out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }

    // A u16 length, then the text. Beyond 65535 bytes the length wraps while the whole text is
    // still appended.
    void putString(std::string& out, const std::string& value)
    {
        putLe(out, static_cast<uint32_t>(value.size()), 2);
        out += value;
    }

    // Raw payload bytes through the tree writer, which escapes them.
    void addRaw(OutputBinaryTree& tree, const std::string& payload)
    {
        for (char c : payload)
            tree.addU8(static_cast<uint8_t>(c));
    }

    // Recurses for contained items. The node's own bytes come before its children, and endNode
    // closes the node only after the deepest child is written.
    void writeItem(OutputBinaryTree& tree, const KsbmItem& item)
    {
        tree.startNode(item.nodeType);
        tree.addU16(item.serverId);
        addRaw(tree, item.records);
        for (const KsbmItem& content : item.contents)
            writeItem(tree, content);
        tree.endNode();
    }

    // Shared by towns and waypoints, whose entries differ only in the leading u32 id: towns carry
    // it, waypoints don't. An empty list still gives the list node.
    void writePlaces(OutputBinaryTree& tree, uint8_t listType, const std::vector<KsbmPlace>& places, bool withId)
    {
        tree.startNode(listType);
        for (const KsbmPlace& place : places) {
            tree.startNode(place.nodeType);
            if (withId)
                tree.addU32(place.id);
            tree.addString(place.name);
            tree.addPos(place.x, place.y, place.z);
            tree.endNode();
        }
        tree.endNode();
    }

} // namespace

KsbmItem& KsbmItem::u8(uint8_t key, uint8_t value)
{
    records += static_cast<char>(key);
    putLe(records, value, 1);
    return *this;
}

KsbmItem& KsbmItem::u16(uint8_t key, uint16_t value)
{
    records += static_cast<char>(key);
    putLe(records, value, 2);
    return *this;
}

KsbmItem& KsbmItem::u32(uint8_t key, uint32_t value)
{
    records += static_cast<char>(key);
    putLe(records, value, 4);
    return *this;
}

KsbmItem& KsbmItem::string(uint8_t key, const std::string& value)
{
    records += static_cast<char>(key);
    putString(records, value);
    return *this;
}

KsbmItem& KsbmItem::position(uint8_t key, uint16_t x, uint16_t y, uint8_t z)
{
    records += static_cast<char>(key);
    putLe(records, x, 2);
    putLe(records, y, 2);
    putLe(records, z, 1);
    return *this;
}

// Two items append the record 17 02 00 00 00 (key 23, then the count) and become the contents. The
// count must be taken before the move empties the vector. A second call replaces the contents but
// adds another count record.
KsbmItem& KsbmItem::holding(std::vector<KsbmItem> items)
{
    u32(23, static_cast<uint32_t>(items.size()));
    contents = std::move(items);
    return *this;
}

KsbmTile KsbmTile::house(uint8_t x, uint8_t y, uint32_t houseId)
{
    KsbmTile tile(x, y);
    tile.nodeType = 14;
    tile.houseId = houseId;
    return tile;
}

KsbmTile& KsbmTile::flags(uint32_t value)
{
    attributes += static_cast<char>(3);
    putLe(attributes, value, 4);
    return *this;
}

KsbmTile& KsbmTile::plainItem(uint16_t serverId)
{
    attributes += static_cast<char>(9);
    putLe(attributes, serverId, 2);
    return *this;
}

// The payload goes in as given, with no length added, so an attribute that needs a length prefix
// must bring its own.
KsbmTile& KsbmTile::attribute(uint8_t id, const std::string& payload)
{
    attributes += static_cast<char>(id);
    attributes += payload;
    return *this;
}

// The reference is good only until the next area is added, as the vector may reallocate.
KsbmArea& KsbmWriter::area(uint16_t x, uint16_t y, uint8_t z)
{
    KsbmArea area;
    area.x = x;
    area.y = y;
    area.z = z;
    areas.push_back(area);
    return areas.back();
}

KsbmWriter& KsbmWriter::town(uint32_t id, const std::string& name, uint16_t x, uint16_t y, uint8_t z)
{
    // The list comes into being with its first entry; while it is unset, bytes() writes no towns
    // node at all.
    if (!towns)
        towns.emplace();
    towns->push_back({ 13, id, name, x, y, z });
    return *this;
}

KsbmWriter& KsbmWriter::waypoint(const std::string& name, uint16_t x, uint16_t y, uint8_t z)
{
    if (!waypoints)
        waypoints.emplace();
    waypoints->push_back({ 16, 0, name, x, y, z });
    return *this;
}

std::string KsbmWriter::bytes() const
{
    FileStreamPtr out(new FileStream("map.ksbm", std::string(), true));
    // Written straight to the stream, ahead of the tree, so these bytes are not escaped.
    out->write(identifier.data(), static_cast<uint32_t>(identifier.size()));
    OutputBinaryTree tree(out);
    tree.startNode(rootType);
    tree.addU32(version);
    tree.addU16(width);
    tree.addU16(height);
    tree.addU32(itemsMajor);
    tree.addU32(itemsMinor);
    if (withMapData) {
        tree.startNode(mapDataType);
        for (const auto& [id, value] : attributes) {
            tree.addU8(id);
            tree.addString(value);
        }
        for (const KsbmArea& area : areas) {
            tree.startNode(area.nodeType);
            tree.addPos(area.x, area.y, area.z);
            for (const KsbmTile& tile : area.tiles) {
                tree.startNode(tile.nodeType);
                tree.addU8(tile.x);
                tree.addU8(tile.y);
                // Decided by the presence of the id, not by the node type, so the two can be set
                // to disagree.
                if (tile.houseId)
                    tree.addU32(*tile.houseId);
                addRaw(tree, tile.attributes);
                for (const KsbmItem& item : tile.items)
                    writeItem(tree, item);
                tree.endNode();
            }
            tree.endNode();
        }
        if (towns)
            writePlaces(tree, townsType, *towns, true);
        if (waypoints)
            writePlaces(tree, waypointsType, *waypoints, false);
        for (uint8_t type : extraNodes) {
            tree.startNode(type);
            tree.endNode();
        }
        tree.endNode();
    }
    tree.endNode();

    return contentOf(out);
}

} // namespace embr::test
