#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace embr::sample {

struct MapPosition {
    int x = 0, y = 0, z = 0;
    bool operator==(const MapPosition&) const = default;
};

// The sample world's one floor, in the thing types tools/sampleworld writes: grass up to the
// centre's column, sand east of it, a wall north-east of the centre, nothing outside the
// bounds. It writes the map descriptions and slices a client reads, each square's creatures
// given by the caller as their bytes.
class SampleMap {
public:
    static constexpr int kCentreX = 100, kCentreY = 100, kFloor = 7;
    static constexpr int kMinX = 70, kMaxX = 130, kMinY = 80, kMaxY = 120;
    static constexpr MapPosition kWall { kCentreX + 3, kCentreY - 3, kFloor };
    // The client's aware area around its centre.
    static constexpr int kAwareLeft = 12, kAwareRight = 13, kAwareTop = 10, kAwareBottom = 11;
    static constexpr int kAwareWidth = kAwareLeft + kAwareRight + 1, kAwareHeight = kAwareTop + kAwareBottom + 1;

    // Client ids of the sample world's thing types.
    static constexpr uint16_t kGrassId = 100, kSandId = 101, kWallId = 102, kOutfitId = 1;

    // The bytes of the creatures standing on a square, for a viewer.
    using CreaturesAt = std::function<std::string(const MapPosition&)>;

    static bool exists(const MapPosition& pos);
    // A square a player may step onto, creatures aside.
    static bool walkable(const MapPosition& pos);
    // Whether a client centred on the one position holds the other in its aware area.
    static bool inView(const MapPosition& centre, const MapPosition& pos);

    // The things of the squares of an area in the order a description reads them.
    static std::vector<std::string> area(int left, int top, int width, int height, const CreaturesAt& creatures);
    // 100: the whole aware area around the centre.
    static std::string description(const MapPosition& centre, const CreaturesAt& creatures);
    // 101 to 104: the row or column that comes into view when the centre moves one square
    // from `from` by (dx, dy), one of them 0.
    static std::string slice(const MapPosition& from, int dx, int dy, const CreaturesAt& creatures);
};

} // namespace embr::sample
