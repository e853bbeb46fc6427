#pragma once

#include <cstdint>

// The game layer's enumerations. Their values are those of the data files and of the wire, so
// none may be renumbered.
namespace Kzn {

enum ThingCategory : uint8_t {
    ThingCategoryItem = 0,
    ThingCategoryCreature,
    ThingCategoryEffect,
    ThingCategoryMissile,
    ThingInvalidCategory,
    ThingLastCategory = ThingInvalidCategory
};

enum FrameGroupType : uint8_t { FrameGroupIdle = 0, FrameGroupMoving };

// Attribute ids of a thing type after the per-version translation of the thing data file.
enum ThingAttr : uint8_t {
    ThingAttrGround = 0,
    ThingAttrGroundBorder = 1,
    ThingAttrOnBottom = 2,
    ThingAttrOnTop = 3,
    ThingAttrContainer = 4,
    ThingAttrStackable = 5,
    ThingAttrForceUse = 6,
    ThingAttrMultiUse = 7,
    ThingAttrWritable = 8,
    ThingAttrWritableOnce = 9,
    ThingAttrFluidContainer = 10,
    ThingAttrSplash = 11,
    ThingAttrNotWalkable = 12,
    ThingAttrNotMoveable = 13,
    ThingAttrBlockProjectile = 14,
    ThingAttrNotPathable = 15,
    ThingAttrPickupable = 16,
    ThingAttrHangable = 17,
    ThingAttrHookSouth = 18,
    ThingAttrHookEast = 19,
    ThingAttrRotateable = 20,
    ThingAttrLight = 21,
    ThingAttrDontHide = 22,
    ThingAttrTranslucent = 23,
    ThingAttrDisplacement = 24,
    ThingAttrElevation = 25,
    ThingAttrLyingCorpse = 26,
    ThingAttrAnimateAlways = 27,
    ThingAttrMinimapColor = 28,
    ThingAttrLensHelp = 29,
    ThingAttrFullGround = 30,
    ThingAttrIgnoreLook = 31,
    ThingAttrCloth = 32,
    ThingAttrMarket = 33,
    ThingAttrUsable = 34,
    ThingAttrNotPreWalkable = 101,
    // Produced only by remapping older formats.
    ThingAttrNoMoveAnimation = 252,
    ThingAttrDefaultAction = 253,
    ThingAttrChargeable = 254,
    ThingLastAttr = 255
};

// Game features are switched by scripts and tested by number; the ones this layer names.
enum GameFeature : uint32_t {
    GamePlayerMounts = 12,
    GameSpritesU32 = 18,
    GamePlayerAddons = 44,
    GameNewFluids = 47,
    GameSpritesAlphaChannel = 56,
    GameEnhancedAnimations = 59,
    GameIdleAnimations = 71,
    GameKeepUnawareTiles = 72,
    LastGameFeature = 101
};

// An item type's category: the items file stores it as a byte, the items XML sets these.
enum ItemCategory : uint8_t {
    ItemCategoryInvalid = 0,
    ItemCategoryWeapon = 3,
    ItemCategoryAmmunition = 4,
    ItemCategoryArmor = 5,
    ItemCategoryCharges = 6,
    ItemCategoryTeleport = 7,
    ItemCategoryMagicField = 8,
    ItemCategoryKey = 10,
    ItemCategoryDoor = 13,
};

// Attribute ids of an item type: those of the items file, kept under the same numbers.
enum ItemTypeAttr : uint8_t {
    ItemTypeAttrServerId = 16,
    ItemTypeAttrClientId = 17,
    ItemTypeAttrName = 18,
    ItemTypeAttrDesc = 19,
    ItemTypeAttrWritable = 29,
};

// An item's special effect as the server sets it; the shake alone moves the item.
enum SpecialEffects : int32_t { SpecialEffectNone = 0, SpecialEffectShake = 4, SpecialEffectStopShake = 5, LastSpecialEffect = 5 };

enum Direction : uint32_t { North = 0, East, South, West, NorthEast, SouthEast, SouthWest, NorthWest, InvalidDirection };

// The outcome of a path search, and what the scripts' search may enter besides free squares.
enum PathFindResult : uint8_t {
    PathFindResultOk = 0,
    PathFindResultSamePosition,
    PathFindResultImpossible,
    PathFindResultTooFar,
    PathFindResultNoWay
};
enum PathFindFlags : uint32_t {
    PathFindAllowNotSeenTiles = 0x1,
    PathFindAllowCreatures = 0x2,
    PathFindAllowNonPathable = 0x4,
    PathFindAllowNonWalkable = 0x8,
};

// What a map draw draws; the map view composes them and the tile reads them.
enum DrawFlags : uint32_t {
    DrawGround = 0x1,
    DrawGroundBorders = 0x2,
    DrawOnBottom = 0x4,
    DrawOnTop = 0x8,
    DrawItems = 0x10,
    DrawCreatures = 0x20,
    DrawEffects = 0x40,
    DrawMissiles = 0x80,
    DrawAnimations = 0x800,
    DrawBars = 0x1000,
    DrawNames = 0x2000,
};

} // namespace Kzn
