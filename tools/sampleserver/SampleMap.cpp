/*
 * Describes a small fixed map, computed from constants and never stored, and writes it as the
 * client's map messages. description() sends the whole window around a player and slice() the one
 * row or column a step uncovers; both get their tiles from area(), which asks the caller's
 * function for the creatures.
 */
#include "SampleMap.h"

#include "support/ServerMessageBuilder.h"

namespace embr::sample {

namespace {

    using B = embr::test::ServerMessageBuilder;

    constexpr uint8_t kMapDescriptionOpcode = 100;
    constexpr uint8_t kMapMoveNorthOpcode = 101, kMapMoveEastOpcode = 102, kMapMoveSouthOpcode = 103, kMapMoveWestOpcode = 104;

} // namespace

bool SampleMap::exists(const MapPosition& pos)
{
    return pos.z == kFloor && pos.x >= kMinX && pos.x <= kMaxX && pos.y >= kMinY && pos.y <= kMaxY;
}

bool SampleMap::walkable(const MapPosition& pos) { return exists(pos) && !(pos == kWall); }

bool SampleMap::inView(const MapPosition& centre, const MapPosition& pos)
{
    // Both edges belong to the window.
    return pos.z == centre.z && pos.x >= centre.x - kAwareLeft && pos.x <= centre.x + kAwareRight && pos.y >= centre.y - kAwareTop
        && pos.y <= centre.y + kAwareBottom;
}

std::vector<std::string> SampleMap::area(int left, int top, int width, int height, const CreaturesAt& creatures)
{
    const auto order = B::mapDescriptionOrder(left, top, kFloor, width, height);
    std::vector<std::string> tiles(order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        const MapPosition pos { order[i][0], order[i][1], order[i][2] };
        // A square off the map keeps its empty entry, because tiles are matched to squares by
        // their place in the order.
        if (!exists(pos))
            continue;
        B::Item ground;
        ground.id = pos.x <= kCentreX ? kGrassId : kSandId;
        tiles[i] = B::itemBytes(ground);
        // Ground, wall, then creatures: this order gives the stack positions GameServer uses for a
        // creature it adds later.
        if (pos == kWall) {
            B::Item wall;
            wall.id = kWallId;
            tiles[i] += B::itemBytes(wall);
        }
        if (creatures)
            tiles[i] += creatures(pos);
    }
    return tiles;
}

std::string SampleMap::description(const MapPosition& centre, const CreaturesAt& creatures)
{
    return B()
        .opcode(kMapDescriptionOpcode)
        .position(centre.x, centre.y, centre.z)
        .u8(1)
        .tiles(area(centre.x - kAwareLeft, centre.y - kAwareTop, kAwareWidth, kAwareHeight, creatures))
        .bytes();
}

std::string SampleMap::slice(const MapPosition& from, int dx, int dy, const CreaturesAt& creatures)
{
    const MapPosition to { from.x + dx, from.y + dy, from.z };
    // Handles one direction per call: with both set, dx would not be served, so step() splits a
    // diagonal. Going north from y 100 gives row 99 - kAwareTop, the first one not seen before.
    if (dy != 0) {
        const int row = dy < 0 ? to.y - kAwareTop : to.y + kAwareBottom;
        return B()
            .opcode(dy < 0 ? kMapMoveNorthOpcode : kMapMoveSouthOpcode)
            .tiles(area(from.x - kAwareLeft, row, kAwareWidth, 1, creatures))
            .bytes();
    }
    const int column = dx < 0 ? to.x - kAwareLeft : to.x + kAwareRight;
    return B()
        .opcode(dx < 0 ? kMapMoveWestOpcode : kMapMoveEastOpcode)
        .tiles(area(column, from.y - kAwareTop, 1, kAwareHeight, creatures))
        .bytes();
}

} // namespace embr::sample
