// sampleworld <plain data directory>
//
// Writes game_interface/things.edpx and game_interface/things.espx, the plain (not yet
// enciphered) thing data and sprite files of the sample data's small world: two grounds, a wall
// and one outfit, each drawn by one solid-colour 32 x 32 sprite; beside them the plain pictures
// of the health bar that every creature loads when it is made or drawn. The files are laid out as
// client version 860 reads them with the features that version turns on: raw attribute ids equal
// to the client's own, a Z pattern count, u32 sprite ids and count, four-channel sprites and a
// frame-group count before each creature's groups. The game interface's settings name that
// version; the colours are those its process test reads back.
#include "framework/graphics/Image.h"

#include "client/things/const.h"

#include "support/SpriteFileWriter.h"
#include "support/ThingDataWriter.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

using embr::test::SpriteFileWriter;
using embr::test::SpriteRun;
using embr::test::ThingDataWriter;

constexpr uint32_t kSignature = 0x4A10;
constexpr int kSpriteSide = 32;

struct Colour {
    uint8_t r, g, b;
};

// Sprite ids from 1, in this order.
enum Sprite : uint32_t { GrassSprite = 1, SandSprite, StoneSprite, OutfitSprite };
constexpr Colour kSpriteColours[] = {
    { 0x3c, 0x8c, 0x3c },
    { 0xc8, 0xb4, 0x64 },
    { 0x70, 0x70, 0x78 },
    { 0x30, 0x50, 0xd0 },
};

// One run: no transparent pixel, then the whole square.
SpriteRun solidRun(Colour colour)
{
    return SpriteRun(0, std::vector<SpriteRun::Pixel>(kSpriteSide * kSpriteSide, SpriteRun::Pixel(colour.r, colour.g, colour.b)));
}

ThingDataWriter::Record item(std::vector<ThingDataWriter::Attribute> attributes, uint32_t sprite)
{
    ThingDataWriter::Record record;
    record.attributes = std::move(attributes);
    ThingDataWriter::Group group;
    group.sprites = { sprite };
    record.groups = { group };
    return record;
}

// One idle group of four directions, all of the one colour.
ThingDataWriter::Record outfit(uint32_t sprite)
{
    ThingDataWriter::Record record;
    record.groupCount = 1;
    ThingDataWriter::Group group;
    group.type = Kzn::FrameGroupIdle;
    group.patternX = 4;
    group.sprites = { sprite, sprite, sprite, sprite };
    record.groups = { group };
    return record;
}

std::string thingData()
{
    using W = ThingDataWriter;
    W writer(kSignature, W::Format { true, true });
    // Items 100 to 102, outfit 1; no effects or missiles.
    writer.setCounts(102, 1, 0, 0);
    writer.addRecord(
        item({ W::withU16(Kzn::ThingAttrGround, 150), W::flag(Kzn::ThingAttrFullGround), W::withU16(Kzn::ThingAttrMinimapColor, 24) },
            GrassSprite));
    writer.addRecord(
        item({ W::withU16(Kzn::ThingAttrGround, 120), W::flag(Kzn::ThingAttrFullGround), W::withU16(Kzn::ThingAttrMinimapColor, 198) },
            SandSprite));
    writer.addRecord(item({ W::flag(Kzn::ThingAttrOnBottom), W::flag(Kzn::ThingAttrNotWalkable), W::flag(Kzn::ThingAttrBlockProjectile),
                              W::flag(Kzn::ThingAttrNotPathable), W::withU16(Kzn::ThingAttrMinimapColor, 86) },
        StoneSprite));
    writer.addRecord(outfit(OutfitSprite));
    return writer.bytes();
}

std::string sprites()
{
    SpriteFileWriter writer(kSignature, true, 4);
    for (const Colour& colour : kSpriteColours)
        writer.addSprite({ solidRun(colour) });
    return writer.bytes();
}

bool writeFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::cerr << "sampleworld: cannot write " << path.string() << "\n";
        return false;
    }
    return true;
}

// A picture of one colour, PNG as every picture of the data is.
bool writePicture(const std::filesystem::path& path, const Size& size, Colour colour)
{
    std::vector<uint8_t> pixels;
    pixels.reserve(static_cast<size_t>(size.width() * size.height()) * 4);
    for (int i = 0; i < size.width() * size.height(); ++i)
        pixels.insert(pixels.end(), { colour.r, colour.g, colour.b, 0xff });
    const std::string png = Image(size, 4, pixels.data()).encodePNG();
    if (png.empty()) {
        std::cerr << "sampleworld: " << path.string() << " cannot be encoded\n";
        return false;
    }
    return writeFile(path, png);
}

struct Picture {
    const char* path;
    Size size;
    Colour colour;
};

// What every creature loads when it is made or drawn: its health bar's difficulty strip, the
// empty bar and the fill of each health band.
const Picture kPictures[] = {
    { "images/game/hpbar/difficulty/difficulty_levels.efx", Size(53, 9), { 0x60, 0x60, 0x60 } },
    { "images/game/hpbar/normal/empty.efx", Size(37, 7), { 0x20, 0x20, 0x20 } },
    { "images/game/hpbar/normal/green.efx", Size(37, 7), { 0x20, 0xc0, 0x20 } },
    { "images/game/hpbar/normal/yellow.efx", Size(37, 7), { 0xc0, 0xc0, 0x20 } },
    { "images/game/hpbar/normal/orange.efx", Size(37, 7), { 0xe0, 0x80, 0x20 } },
    { "images/game/hpbar/normal/light_red.efx", Size(37, 7), { 0xf0, 0x60, 0x60 } },
    { "images/game/hpbar/normal/red.efx", Size(37, 7), { 0xc0, 0x20, 0x20 } },
};

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::cerr << "usage: sampleworld <plain data directory>\n";
        return 2;
    }
    const std::filesystem::path root = argv[1];
    for (const char* dir : { "game_interface", "images/game/hpbar/difficulty", "images/game/hpbar/normal" }) {
        std::error_code error;
        std::filesystem::create_directories(root / dir, error);
        if (error) {
            std::cerr << "sampleworld: cannot make " << (root / dir).string() << ": " << error.message() << "\n";
            return 1;
        }
    }
    bool written = writeFile(root / "game_interface/things.edpx", thingData()) && writeFile(root / "game_interface/things.espx", sprites());
    for (const Picture& picture : kPictures)
        written = written && writePicture(root / picture.path, picture.size, picture.colour);
    return written ? 0 : 1;
}
