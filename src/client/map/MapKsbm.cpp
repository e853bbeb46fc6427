#include "framework/stdext/exception.h"
#include "framework/stdext/format.h"
#include "framework/stdext/text.h"
#include "framework/core/BinaryTree.h"
#include "framework/core/FileStream.h"
#include "framework/core/Logger.h"
#include "framework/core/OutputBinaryTree.h"
#include "framework/core/ResourceManager.h"

#include "client/things/ThingTypeManager.h"
#include "client/map/House.h"
#include "client/map/HouseManager.h"
#include "client/map/Map.h"
#include "client/map/Town.h"
#include "client/map/TownManager.h"

#include <array>
#include <cstring>

// The world map file: four identifier bytes, then one node tree. The root holds the version, the
// size and the items file's versions, and one map-data node with the attributes as payload and,
// as children, the tile areas (each with its tiles and their items), the towns and the waypoints.
namespace {

enum KsbmNode : uint8_t {
    NodeRoot = 0,
    NodeMapData = 2,
    NodeTileArea = 4,
    NodeTile = 5,
    NodeItem = Item::kItemNode,
    NodeTowns = 12,
    NodeTown = 13,
    NodeHouseTile = 14,
    NodeWaypoints = 15,
    NodeWaypoint = 16,
};

enum KsbmTileAttr : uint8_t { TileAttrFlags = 3, TileAttrItem = 9 };

constexpr uint32_t kMaxKsbmVersion = 3;
// The first version with waypoints; the items files from major version 10 on go with it.
constexpr uint32_t kWaypointsVersion = 2;
constexpr uint32_t kWaypointsItemsMajor = 10;
constexpr int kAreaSize = 256;
// Containers in containers nest no deeper than this; a file that does is damaged or hostile.
constexpr int kMaxContentDepth = 100;
// A tile's items come bottom first: each goes above those of its stack class placed before it,
// so that the file's order is the stack's and a save and load keep it.
constexpr int kFileOrder = -2;

// Of the three kinds of zone one attribute names at most one, the first of this list it has; the
// other two bits are kept as they come. Every other bit of the file's flags is dropped.
constexpr std::array<uint32_t, 3> kExclusiveZoneFlags = { 0x1, 0x4, 0x10 };
constexpr uint32_t kKeptFlags = 0x8 | 0x20;

uint32_t mergedTileFlags(uint32_t value)
{
    uint32_t flags = value & kKeptFlags;
    for (uint32_t zone : kExclusiveZoneFlags) {
        if (value & zone) {
            flags |= zone;
            break;
        }
    }
    return flags;
}

// A ground with any of these is a full item node: the plain server id would lose them.
constexpr std::array<uint8_t, 4> kGroundNodeAttrs
    = { Item::AttrContainerItems, Item::AttrHouseDoorId, Item::AttrDoorId, Item::AttrTeleDest };

bool needsItemNode(const ItemPtr& ground)
{
    for (uint8_t key : kGroundNodeAttrs) {
        if (ground->hasAttribute(key))
            return true;
    }
    return false;
}

// The directory part of a file name, its last "/" included; empty without one.
std::string directoryOf(const std::string& fileName)
{
    const size_t slash = fileName.rfind('/');
    return slash == std::string::npos ? std::string() : fileName.substr(0, slash + 1);
}

std::string afterLastSlash(const std::string& name)
{
    const size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

Position readPosition(const BinaryTreePtr& node)
{
    const uint16_t x = node->getU16();
    const uint16_t y = node->getU16();
    const uint8_t z = node->getU8();
    return Position(x, y, z);
}

// An item node (its type already read) with its records and, when it holds container items,
// the contents of its contents as deep as they go.
ItemPtr readItem(const BinaryTreePtr& node, int depth)
{
    const ItemPtr item = Item::createKsb(node->getU16());
    item->unserializeItem(node);
    if (!item->hasAttribute(Item::AttrContainerItems))
        return item;
    if (depth >= kMaxContentDepth)
        stdext::throw_exception(stdext::format("container items nested deeper than %d", kMaxContentDepth));
    for (const BinaryTreePtr& child : node->getChildren()) {
        if (child->getU8() != NodeItem)
            stdext::throw_exception("invalid container item node");
        item->addContainerItem(readItem(child, depth + 1));
    }
    return item;
}

// A tile or house tile node, its type read, in the area at (baseX, baseY, z).
void readTile(Map& map, const BinaryTreePtr& tileNode, bool isHouseTile, uint16_t baseX, uint16_t baseY, uint8_t z)
{
    const uint8_t offsetX = tileNode->getU8();
    const uint8_t offsetY = tileNode->getU8();
    const Position pos((baseX + offsetX) & 0xFFFF, (baseY + offsetY) & 0xFFFF, z);

    if (isHouseTile) {
        const uint32_t houseId = tileNode->getU32();
        if (const TilePtr& tile = map.getOrCreateTile(pos)) {
            HousePtr house = g_houses.getHouse(houseId);
            if (!house) {
                house = HousePtr(new House(houseId, std::string(), Position()));
                g_houses.addHouse(house);
            }
            house->setTile(tile);
        }
    }

    uint32_t flags = 0;
    while (tileNode->canRead()) {
        const uint8_t attribute = tileNode->getU8();
        if (attribute == TileAttrFlags) {
            flags |= mergedTileFlags(tileNode->getU32());
        } else if (attribute == TileAttrItem) {
            map.addThing(Item::createKsb(tileNode->getU16()), pos, kFileOrder);
        } else {
            stdext::throw_exception(stdext::format("invalid tile attribute %d at pos %s", static_cast<int>(attribute), pos.toString()));
        }
    }

    for (const BinaryTreePtr& itemNode : tileNode->getChildren()) {
        if (itemNode->getU8() != NodeItem)
            stdext::throw_exception("invalid item node");
        const ItemPtr item = readItem(itemNode, 0);
        // What can be carried away is no part of a house as the map draws it.
        if (isHouseTile && !item->isNotMoveable())
            continue;
        map.addThing(item, pos, kFileOrder);
    }

    // A plain tile that got no item has no tile to keep its flags.
    if (const TilePtr& tile = map.getTile(pos)) {
        if (isHouseTile)
            tile->setFlag(Tile::FlagHouse);
        tile->setFlag(flags);
    }
}

void readTileArea(Map& map, const BinaryTreePtr& node)
{
    const uint16_t baseX = node->getU16();
    const uint16_t baseY = node->getU16();
    const uint8_t z = node->getU8();
    for (const BinaryTreePtr& tileNode : node->getChildren()) {
        const uint8_t tileType = tileNode->getU8();
        if (tileType != NodeTile && tileType != NodeHouseTile)
            stdext::throw_exception(stdext::format("invalid node tile type %d", static_cast<int>(tileType)));
        readTile(map, tileNode, tileType == NodeHouseTile, baseX, baseY, z);
    }
}

// A town already listed under its id keeps its name and temple.
void readTowns(const BinaryTreePtr& node)
{
    for (const BinaryTreePtr& townNode : node->getChildren()) {
        if (townNode->getU8() != NodeTown)
            stdext::throw_exception("invalid town node.");
        const uint32_t townId = townNode->getU32();
        const std::string name = townNode->getString();
        const Position templePos = readPosition(townNode);
        if (!g_towns.getTown(townId))
            g_towns.addTown(TownPtr(new Town(townId, name, templePos)));
    }
    g_towns.sort();
}

void readWaypoints(Map& map, const BinaryTreePtr& node)
{
    for (const BinaryTreePtr& waypointNode : node->getChildren()) {
        if (waypointNode->getU8() != NodeWaypoint)
            stdext::throw_exception("invalid waypoint node.");
        const std::string name = waypointNode->getString();
        const Position pos = readPosition(waypointNode);
        if (pos.isValid() && !name.empty())
            map.addWaypoint(pos, name);
    }
}

} // namespace

std::vector<std::string> Map::getDescriptions() const
{
    if (!m_attribs.has(AttrDescription))
        return {};
    return stdext::split(m_attribs.get<std::string>(AttrDescription), "\n");
}

void Map::loadKsbm(const std::string& fileName)
{
    try {
        clean();
        if (!g_things.isKsbLoaded())
            stdext::throw_exception("KSB isn't loaded yet to load a map.");

        const FileStreamPtr fin = g_resources.openFile(fileName);
        if (!fin)
            stdext::throw_exception(stdext::format("Unable to load map '%s'", fileName));
        fin->cache();

        char identifier[4] = {};
        if (fin->read(identifier, 1, sizeof(identifier)) < sizeof(identifier))
            stdext::throw_exception("Could not read file identifier");
        static constexpr char kZeroIdentifier[4] = {};
        if (std::memcmp(identifier, "KSBM", 4) != 0 && std::memcmp(identifier, kZeroIdentifier, 4) != 0)
            stdext::throw_exception(stdext::format("Invalid file identifier detected: %s", std::string(identifier, sizeof(identifier))));

        const BinaryTreePtr root = fin->getBinaryTree();
        if (root->getU8() != NodeRoot)
            stdext::throw_exception("could not read root property!");
        const uint32_t version = root->getU32();
        if (version > kMaxKsbmVersion)
            stdext::throw_exception(stdext::format("Unknown KSBM version detected: %u.", version));
        setWidth(root->getU16());
        setHeight(root->getU16());

        // Only the low byte of the file's major version counts.
        const uint32_t itemsMajor = root->getU8();
        root->skip(3);
        if (itemsMajor > g_things.getKsbMajorVersion())
            g_logger.warning(stdext::format("This map was saved with different KSB version. read %d what it's supposed to be: %d",
                itemsMajor, g_things.getKsbMajorVersion()));
        const uint32_t itemsMinor = root->getU32();
        if (itemsMinor > g_things.getKsbMinorVersion())
            g_logger.warning(stdext::format(
                "This map needs an updated KSB. read %d what it's supposed to be: %d or less", itemsMinor, g_things.getKsbMinorVersion()));

        const std::vector<BinaryTreePtr> rootChildren = root->getChildren();
        if (rootChildren.empty() || rootChildren.front()->getU8() != NodeMapData)
            stdext::throw_exception("Could not read root data node");
        const BinaryTreePtr& mapData = rootChildren.front();

        const std::string directory = directoryOf(fileName);
        while (mapData->canRead()) {
            const uint8_t attribute = mapData->getU8();
            const std::string value = mapData->getString();
            switch (attribute) {
            case AttrDescription:
                setDescription(value);
                break;
            case AttrSpawnFile:
                setSpawnFile(directory + value);
                break;
            case AttrHouseFile:
                setHouseFile(directory + value);
                break;
            default:
                stdext::throw_exception(stdext::format("Invalid attribute '%d'", static_cast<int>(attribute)));
            }
        }

        for (const BinaryTreePtr& node : mapData->getChildren()) {
            const uint8_t type = node->getU8();
            if (type == NodeTileArea) {
                readTileArea(*this, node);
            } else if (type == NodeTowns) {
                readTowns(node);
            } else if (type == NodeWaypoints && version >= kWaypointsVersion) {
                readWaypoints(*this, node);
            } else {
                stdext::throw_exception(stdext::format("Unknown map data node %d", static_cast<int>(type)));
            }
        }
        fin->close();
    } catch (const std::exception& e) {
        g_logger.error(stdext::format("Failed to load '%s': %s", fileName, e.what()));
    }
}

void Map::saveKsbm(const std::string& fileName)
{
    try {
        const FileStreamPtr fin = g_resources.createFile(fileName);
        if (!fin)
            stdext::throw_exception(stdext::format("failed to open file '%s' for write", fileName));
        fin->cache();

        const uint32_t version = g_things.getKsbMajorVersion() < kWaypointsItemsMajor ? 1 : kWaypointsVersion;

        // Without names of their own the two XML files are named after the map file.
        std::string houseFile = getHouseFile();
        std::string spawnFile = getSpawnFile();
        const size_t dot = fileName.rfind('.');
        const std::string base = dot != std::string::npos && fileName.ends_with(".ksbm") ? fileName.substr(0, dot) : std::string();
        if (houseFile.empty())
            houseFile = base + "-houses.xml";
        if (spawnFile.empty())
            spawnFile = base + "-spawns.xml";
        houseFile = afterLastSlash(houseFile);
        spawnFile = afterLastSlash(spawnFile);

        fin->addU32(0);
        const OutputBinaryTreePtr root(new OutputBinaryTree(fin));
        root->startNode(NodeRoot);
        root->addU32(version);
        const Size size = getSize();
        root->addU16(static_cast<uint16_t>(size.width()));
        root->addU16(static_cast<uint16_t>(size.height()));
        root->addU32(g_things.getKsbMajorVersion());
        root->addU32(g_things.getKsbMinorVersion());

        root->startNode(NodeMapData);
        root->addU8(AttrDescription);
        root->addString(m_attribs.get<std::string>(AttrDescription));
        root->addU8(AttrSpawnFile);
        root->addString(spawnFile);
        root->addU8(AttrHouseFile);
        root->addString(houseFile);

        bool areaOpen = false;
        int areaX = -1;
        int areaY = -1;
        int areaZ = -1;
        forEachTileWithThings([&](const TilePtr& tile) {
            const Position& pos = tile->getPosition();
            if (!pos.isValid())
                return;

            if (pos.x < areaX || pos.x >= areaX + kAreaSize || pos.y < areaY || pos.y >= areaY + kAreaSize || pos.z != areaZ) {
                if (areaOpen)
                    root->endNode();
                areaOpen = true;
                areaX = pos.x & ~(kAreaSize - 1);
                areaY = pos.y & ~(kAreaSize - 1);
                areaZ = pos.z;
                root->startNode(NodeTileArea);
                root->addU16(static_cast<uint16_t>(areaX));
                root->addU16(static_cast<uint16_t>(areaY));
                root->addU8(static_cast<uint8_t>(areaZ));
            }

            const bool isHouseTile = tile->isHouseTile();
            root->startNode(isHouseTile ? NodeHouseTile : NodeTile);
            root->addU8(static_cast<uint8_t>(pos.x & 0xFF));
            root->addU8(static_cast<uint8_t>(pos.y & 0xFF));
            if (isHouseTile)
                root->addU32(tile->getHouseId());
            if (const uint32_t flags = tile->getFlags()) {
                root->addU8(TileAttrFlags);
                root->addU32(flags);
            }
            if (const ItemPtr ground = tile->getGround()) {
                if (needsItemNode(ground)) {
                    ground->serializeItem(root);
                } else {
                    root->addU8(TileAttrItem);
                    root->addU16(ground->getServerId());
                }
            }
            for (const ItemPtr& item : tile->getItems()) {
                if (!item->isGround())
                    item->serializeItem(root);
            }
            root->endNode();
        });
        if (areaOpen)
            root->endNode();

        root->startNode(NodeTowns);
        for (const TownPtr& town : g_towns.getTowns()) {
            root->startNode(NodeTown);
            root->addU32(town->getId());
            root->addString(town->getName());
            const Position& temple = town->getTemplePos();
            root->addPos(static_cast<uint16_t>(temple.x), static_cast<uint16_t>(temple.y), temple.z);
            root->endNode();
        }
        root->endNode();

        if (version >= kWaypointsVersion) {
            root->startNode(NodeWaypoints);
            for (const auto& [pos, name] : m_waypoints) {
                root->startNode(NodeWaypoint);
                root->addString(name);
                root->addPos(static_cast<uint16_t>(pos.x), static_cast<uint16_t>(pos.y), pos.z);
                root->endNode();
            }
            root->endNode();
        }

        root->endNode();
        root->endNode();
        fin->flush();
        fin->close();
    } catch (const std::exception& e) {
        g_logger.error(stdext::format("Failed to save '%s': %s", fileName, e.what()));
    }
}
