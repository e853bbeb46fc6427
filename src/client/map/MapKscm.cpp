#include "framework/stdext/exception.h"
#include "framework/stdext/format.h"
#include "framework/core/FileStream.h"
#include "framework/core/Logger.h"
#include "framework/core/ResourceManager.h"

#include "client/things/GameConfig.h"
#include "client/things/ThingTypeManager.h"
#include "client/objects/SessionLink.h"
#include "client/map/Map.h"

#include <cstring>

// The map cache: a header naming the thing data, client and world it was made with, then one
// record per square that holds things: u16 x, u16 y, u8 z, then per item bottom first u16
// client id and u8 count, closed by u16 65535; the invalid position ends the records.
namespace {

constexpr char kKscmMagic[4] = { 'K', 'S', 'C', 'M' };
constexpr uint16_t kKscmVersion = 1;
constexpr const char* kKscmDescription = "KSCM 1.0";
// Where the header keeps the offset of the first record.
constexpr uint32_t kKscmStartField = 4;
constexpr uint16_t kKscmEndOfTile = 0xFFFF;
constexpr size_t kMaxReadableString = 8191;

} // namespace

void Map::saveKscm(const std::string& fileName)
{
    try {
        const FileStreamPtr fin = g_resources.createFile(fileName);
        fin->cache();

        fin->write(kKscmMagic, sizeof(kKscmMagic));
        fin->addU16(0);
        fin->addU16(kKscmVersion);
        fin->addU32(0);
        fin->addString(kKscmDescription);
        fin->addU32(g_things.getDatSignature());
        fin->addU16(static_cast<uint16_t>(g_gameConfig.getClientVersion()));
        // A file stream reads no longer string: a cache with one could never be read back.
        const std::string worldName = SessionLink::current().getWorldName();
        if (worldName.size() > kMaxReadableString)
            stdext::throw_exception("the world name is too long for the map cache");
        fin->addString(worldName);

        const uint32_t start = fin->tell();
        fin->seek(kKscmStartField);
        fin->addU16(static_cast<uint16_t>(start));
        fin->seek(start);

        forEachTileWithThings([&fin](const TilePtr& tile) {
            const Position& pos = tile->getPosition();
            fin->addU16(static_cast<uint16_t>(pos.x));
            fin->addU16(static_cast<uint16_t>(pos.y));
            fin->addU8(pos.z);
            // By index: a copy of the stack per square would cost more than its record.
            const int count = tile->getThingCount();
            for (int stackPos = 0; stackPos < count; ++stackPos) {
                const ThingPtr thing = tile->getThing(stackPos);
                if (!thing || !thing->isItem())
                    continue;
                const auto* item = static_cast<const Item*>(thing.get());
                fin->addU16(static_cast<uint16_t>(item->getId()));
                fin->addU8(static_cast<uint8_t>(item->getCountOrSubType()));
            }
            fin->addU16(kKscmEndOfTile);
        });

        const Position end;
        fin->addU16(static_cast<uint16_t>(end.x));
        fin->addU16(static_cast<uint16_t>(end.y));
        fin->addU8(end.z);
        fin->flush();
        fin->close();
    } catch (const std::exception& e) {
        g_logger.error(stdext::format("failed to save KSCM map: %s", e.what()));
    }
}

bool Map::loadKscm(const std::string& fileName)
{
    try {
        const FileStreamPtr fin = g_resources.openFile(fileName);
        if (!fin)
            stdext::throw_exception("unable to open file");
        fin->cache();

        char magic[sizeof(kKscmMagic)] = {};
        if (fin->read(magic, 1, sizeof(magic)) != sizeof(magic) || std::memcmp(magic, kKscmMagic, sizeof(magic)) != 0)
            stdext::throw_exception("invalid kscm file");
        const uint16_t start = fin->getU16();
        const uint16_t version = fin->getU16();
        fin->getU32();
        if (version != kKscmVersion)
            stdext::throw_exception("kscm version not supported");
        fin->getString();
        const uint32_t signature = fin->getU32();
        fin->getU16();
        fin->getString();
        if (signature != g_things.getDatSignature())
            g_logger.warning("kscm map loaded was created with a different dat signature");

        const size_t itemTypes = g_things.getThingTypes(Kzn::ThingCategoryItem).size();
        fin->seek(start);
        while (true) {
            Position pos;
            pos.x = fin->getU16();
            pos.y = fin->getU16();
            pos.z = fin->getU8();
            if (!pos.isValid())
                break;

            // Records off the map are read to their end and dropped.
            const TilePtr tile = isMapPosition(pos) ? createTile(pos) : nullptr;
            int stackPos = 0;
            for (uint16_t id = fin->getU16(); id != kKscmEndOfTile; id = fin->getU16()) {
                const uint8_t count = fin->getU8();
                if (!tile || id == 0 || id >= itemTypes)
                    continue;
                const ItemPtr item = Item::create(id);
                item->setCount(count);
                tile->addThing(item, stackPos++);
            }
            notifyTileUpdate(pos);
        }
        fin->close();
        return true;
    } catch (const std::exception& e) {
        g_logger.error(stdext::format("failed to load KSCM map: %s", e.what()));
        return false;
    }
}
