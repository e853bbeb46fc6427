/*
 * Holds an item's client id, server id, count and attributes, and turns them into a picture or a
 * map record. Drawing finds the idle frame group once, takes the animation phase and the patterns
 * from it, and last of all moves a running id cycle on, which may change the client id. Loading
 * and saving share one table of record kinds, so a value is written back in the width it was read.
 * Contents are kept in slots that may be null, and saving walks them recursively.
 */
#include "client/objects/Item.h"

#include "framework/stdext/format.h"
#include "framework/core/BinaryTree.h"
#include "framework/core/Clock.h"
#include "framework/core/Logger.h"
#include "framework/core/OutputBinaryTree.h"
#include "framework/luaengine/LuaCallbacks.h"
#include "framework/graphics/FontManager.h"
#include "framework/graphics/Painter.h"

#include "client/things/Animator.h"
#include "client/things/FrameGroup.h"
#include "client/things/GameConfig.h"
#include "client/things/ItemType.h"
#include "client/things/ThingTypeManager.h"
#include "client/objects/LightView.h"

#include <algorithm>
#include <array>

namespace {

// The chest that opens in steps: each client id of the cycle shows for so many phase changes.
constexpr uint16_t kCycleFirstId = 22722;
// The range from first to last must hold as many ids as kCycleLoops has entries, because setId
// pairs entry i with the id kCycleFirstId + i.
constexpr uint16_t kCycleLastId = 22726;
constexpr std::array<uint16_t, 5> kCycleLoops = { 1, 14, 21, 15, 1 };

// How long a phase lasts for a thing type without an animator, in ms.
constexpr uint64_t kDefaultPhaseDuration = 500;

// Client versions from this one on give a plain item the subtype 0.
constexpr int kZeroSubTypeVersion = 863;

// The fluid colours of the newer fluid numbering (feature GameNewFluids); others are colour 0.
constexpr std::array<uint8_t, 18> kFluidColors = { 0, 1, 7, 3, 3, 2, 4, 3, 5, 6, 7, 2, 5, 3, 5, 6, 3, 3 };

// The bands are tried in order and the first whose limit is above the count wins, so they must
// stay sorted by limit. A count of 50 or more matches none and takes the last picture, 3 and 1.
struct StackBand {
    int below; // counts below this one
    // A negative value stands for the count less one, so a count of 3 takes column 2.
    int xPattern;
    int yPattern;
};

// A 4 x 2 stackable shows more of the pile the larger the count; counts 1 to 4 are their own
// pictures, counted from 0.
constexpr std::array<StackBand, 5> kStackBands = { {
    { 1, 0, 0 },
    { 5, -1, 0 },
    { 10, 0, 1 },
    { 25, 1, 1 },
    { 50, 2, 1 },
} };

// How each attribute of an item record is stored and written. Count and subtype records set
// the count field; the rest keep their value under the key, in the width they were read.
enum class RecordValue { End, U8, U16, U32, String, Position, CountU8, CountU16 };

// The kind decides how many bytes follow the key, so a wrong kind shifts the reading of every
// record after it in the node.
struct RecordKind {
    uint8_t key;
    RecordValue value;
};

// Keys are unique, and the order here is also the order in which serializeItem writes the records
// it has no fixed place for.
constexpr std::array<RecordKind, 30> kRecordKinds = { {
    { 0, RecordValue::End },
    { 4, RecordValue::U16 },
    { 5, RecordValue::U16 },
    { 6, RecordValue::String },
    { 7, RecordValue::String },
    { 8, RecordValue::Position },
    { 10, RecordValue::U16 },
    { 12, RecordValue::CountU8 },
    { 14, RecordValue::U8 },
    { 15, RecordValue::CountU8 },
    { 16, RecordValue::U32 },
    { 17, RecordValue::U8 },
    { 18, RecordValue::U32 },
    { 19, RecordValue::String },
    { 20, RecordValue::U32 },
    { 21, RecordValue::U32 },
    { 22, RecordValue::CountU16 },
    { 23, RecordValue::U32 },
    { 30, RecordValue::String },
    { 33, RecordValue::U32 },
    { 34, RecordValue::U32 },
    { 35, RecordValue::U32 },
    { 36, RecordValue::U32 },
    { 37, RecordValue::U32 },
    { 38, RecordValue::U32 },
    { 39, RecordValue::U32 },
    { 41, RecordValue::String },
    { 42, RecordValue::U8 },
    { 43, RecordValue::U8 },
    { 128, RecordValue::U32 },
} };

// Answers null for an unknown key; a found entry points into the constant table and stays valid
// for good.
const RecordKind* findRecordKind(uint8_t key)
{
    const auto it = std::find_if(kRecordKinds.begin(), kRecordKinds.end(), [key](const RecordKind& kind) { return kind.key == key; });
    return it == kRecordKinds.end() ? nullptr : &*it;
}

// Written by serializeItem in its fixed order, ahead of the other stored keys.
constexpr std::array<uint8_t, 8> kOwnRecords = { Item::AttrTeleDest, Item::AttrHouseDoorId, Item::AttrDoorId, Item::AttrActionId,
    Item::AttrUniqueId, Item::AttrText, Item::AttrDesc, Item::AttrContainerItems };

// A key that serializeItem writes by hand must be listed in kOwnRecords, or the general loop there
// would write it a second time.
bool isOwnRecord(uint8_t key) { return std::find(kOwnRecords.begin(), kOwnRecords.end(), key) != kOwnRecords.end(); }

// Serves draw twice: as the colour that needs no tint and as the one put back into the painter
// afterwards.
const Color kWhite;

} // namespace

Item::Item() = default;

Item::~Item() = default;

// Starts from the client id; setId looks up the matching server id.
ItemPtr Item::create(int clientId)
{
    ItemPtr item(new Item);
    item->setId(static_cast<uint32_t>(clientId));
    return item;
}

// Starts from the server id and sets both ids directly. Going through setId would replace the
// given server id with the one found for the client id. A server id out of range becomes 0, and so
// does a client id beyond the loaded item types.
ItemPtr Item::createKsb(int serverId)
{
    ItemPtr item(new Item);
    if (serverId <= 0 || static_cast<size_t>(serverId) >= g_things.getItemTypes().size())
        serverId = 0;
    const ItemTypePtr& itemType = g_things.getItemType(static_cast<uint16_t>(serverId));
    item->m_serverId = static_cast<uint16_t>(serverId);
    const uint16_t clientId = itemType->getClientId();
    item->m_clientId = clientId < g_things.getThingTypes(Kzn::ThingCategoryItem).size() ? clientId : 0;
    return item;
}

ItemPtr Item::clone()
{
    ItemPtr item(new Item);
    item->copyFrom(*this);
    return item;
}

// Fields are copied by hand, so a new field reaches clones only when it is added here. The label
// goes through setLabel because each item owns its rendered text and the clone has to build its
// own.
void Item::copyFrom(const Item& other)
{
    // The special effect and the contents are shared with the original; everything else is the
    // clone's own copy. The position and the tile flag belong to where the clone will be put.
    m_position = other.m_position;
    m_specialEffect = other.m_specialEffect;
    m_clientId = other.m_clientId;
    m_serverId = other.m_serverId;
    m_countOrSubType = other.m_countOrSubType;
    m_attribs = other.m_attribs;
    // Copies the list of pointers: putting another item in a slot of the clone leaves the
    // original's slot alone, but changing a contained item shows in both.
    m_containerItems = other.m_containerItems;
    m_color = other.m_color;
    m_synchronousAnimation = other.m_synchronousAnimation;
    m_stash = other.m_stash;
    m_cycleProgressed = other.m_cycleProgressed;
    m_phase = other.m_phase;
    m_lastPhaseChange = other.m_lastPhaseChange;
    m_idCycleRunning = other.m_idCycleRunning;
    m_idCycleFirstId = other.m_idCycleFirstId;
    m_idCycleLastId = other.m_idCycleLastId;
    m_idCycleLoops = other.m_idCycleLoops;
    m_idCycleLastPhase = other.m_idCycleLastPhase;
    m_idCycleLoopsById = other.m_idCycleLoopsById;
    m_lockState = other.m_lockState;
    m_canBeOpened = other.m_canBeOpened;
    m_virtual = other.m_virtual;
    m_name = other.m_name;
    if (!other.m_label.empty())
        setLabel(other.m_label);
}

void Item::setId(uint32_t id)
{
    // Keeps the low 16 bits only, so 65636 becomes 100.
    const auto clientId = static_cast<uint16_t>(id);
    m_serverId = g_things.findItemTypeByClientId(clientId)->getServerId();
    const bool changed = clientId != m_clientId;
    m_clientId = clientId;
    // The tile source is told only about a real change, and only after m_clientId holds the new
    // id, so that it sees the new type.
    if (changed && hasTileParent()) {
        if (const TileSource* source = getTileSource())
            source->thingTypeChanged(m_position);
    }
    // Prepares the cycle without starting it; startIdCycle does that. The steps become 22722 once,
    // 22723 14 times, 22724 21 times, 22725 15 times and 22726 once.
    if (clientId == kCycleFirstId) {
        m_idCycleFirstId = kCycleFirstId;
        m_idCycleLastId = kCycleLastId;
        for (size_t i = 0; i < kCycleLoops.size(); ++i)
            m_idCycleLoopsById[static_cast<uint16_t>(kCycleFirstId + i)] = kCycleLoops[i];
    }
}

const ThingTypePtr& Item::getThingType() const { return g_things.getThingType(m_clientId, Kzn::ThingCategoryItem); }

ThingType* Item::getRawThingType() const { return getThingType().get(); }

void Item::onAppear() { callScriptField("onAppear"); }

void Item::onDisappear() { callScriptField("onDisappear"); }

// The count field also carries fluids and charges, so it is a number of items only for a stackable
// type.
int Item::getCount() const { return isStackable() ? m_countOrSubType : 1; }

// For a splash or fluid container the count field is the fluid; for other items the answer depends
// on the client version alone.
int Item::getSubType() const
{
    const ThingType* type = getRawThingType();
    if (type->isSplash() || type->isFluidContainer())
        return m_countOrSubType;
    return g_gameConfig.getClientVersion() < kZeroSubTypeVersion ? 1 : 0;
}

// A name set on the item itself wins over the name of its item type.
std::string Item::getName() const
{
    if (!m_name.empty())
        return m_name;
    return g_things.findItemTypeByClientId(m_clientId)->getName();
}

// Without the record this is a default position; serializeItem asks isValid before writing it.
Position Item::getTeleportDestination() const { return m_attribs.has(AttrTeleDest) ? m_attribs.get<Position>(AttrTeleDest) : Position(); }

void Item::setLabel(const std::string& label)
{
    m_label = label;
    CachedText& text = getLabelText();
    text.setFont(g_fonts.getFont("creature-name-font-orange"));
    text.setText(label);
}

// Made on first use, so an item that never has a label carries no text object. The item keeps
// ownership of what it returns.
CachedText& Item::getLabelText()
{
    if (!m_labelText)
        m_labelText = std::make_unique<CachedText>();
    return *m_labelText;
}

void Item::setSpecialEffect(int type, int64_t value)
{
    // Scripts and the wire may hand any number; only the known types are kept.
    if (type < 0 || type > Kzn::LastSpecialEffect) {
        g_logger.logWithTrace(Fw::LogError, stdext::format("unknow item special effect type %d", type), "Item::setSpecialEffect");
        return;
    }
    // An existing effect is changed in place, and clones share it, so a change made after cloning
    // shows on both. If there was none at cloning time, each item makes its own here.
    if (!m_specialEffect)
        m_specialEffect = SpecialEffectPtr(new SpecialEffect);
    m_specialEffect->apply(static_cast<Kzn::SpecialEffects>(type), value);
}

ItemPtr Item::getContainerItem(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_containerItems.size())
        return nullptr;
    return m_containerItems[static_cast<size_t>(index)];
}

// Replaces an existing slot and never grows the list; an index outside it is ignored.
void Item::addContainerItemIndexed(const ItemPtr& item, int index)
{
    if (index < 0 || static_cast<size_t>(index) >= m_containerItems.size())
        return;
    m_containerItems[static_cast<size_t>(index)] = item;
}

void Item::removeContainerItem(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= m_containerItems.size())
        return;
    // The slot is emptied, not erased, so the items behind it keep their indexes. Readers of the
    // list therefore have to expect null.
    m_containerItems[static_cast<size_t>(index)] = nullptr;
}

void Item::startIdCycle()
{
    // Only the chest has its steps: any other item would count its client id up on every draw.
    if (m_idCycleLastId == 0)
        return;
    // All counters go back to their start together, so a cycle broken off halfway begins afresh. A
    // loop count of 0 also makes the next draw rewind the animator.
    m_idCycleRunning = true;
    m_idCycleLoops = 0;
    m_idCycleLastPhase = 0;
    m_cycleProgressed = false;
    m_phase = 0;
}

void Item::calculatePatterns(int& xPattern, int& yPattern, int& zPattern) const
{
    // Client id 0 has no picture, so its type is not looked up; the other overload answers zeros
    // for it.
    const FrameGroupPtr idle = m_clientId == 0 ? nullptr : getRawThingType()->getFrameGroup(Kzn::FrameGroupIdle);
    calculatePatterns(idle.get(), xPattern, yPattern, zPattern);
}

void Item::calculatePatterns(const FrameGroup* idle, int& xPattern, int& yPattern, int& zPattern) const
{
    // Cleared first, so each early return leaves usable patterns behind.
    xPattern = yPattern = zPattern = 0;
    if (m_clientId == 0 || m_clientId >= g_things.getThingTypes(Kzn::ThingCategoryItem).size())
        return;

    const ThingType* type = getRawThingType();
    const int patternsX = idle ? idle->getNumPatternX() : 0;
    const int patternsY = idle ? idle->getNumPatternY() : 0;
    // A missing group or a pattern count of 0 becomes 1, which keeps the remainders below from
    // dividing by zero. The stackable test uses the raw counts.
    const int numPatternX = std::max(1, patternsX);
    const int numPatternY = std::max(1, patternsY);
    const int numPatternZ = std::max(1, idle ? idle->getNumPatternZ() : 0);

    if (type->isStackable() && patternsX == 4 && patternsY == 2) {
        const int count = m_countOrSubType;
        // A count of 0 gives 0, 0; 4 gives 3, 0; 7 gives 0, 1; 30 gives 2, 1.
        for (const StackBand& band : kStackBands) {
            if (count < band.below) {
                xPattern = band.xPattern < 0 ? count - 1 : band.xPattern;
                yPattern = band.yPattern;
                return;
            }
        }
        xPattern = 3;
        yPattern = 1;
        return;
    }
    if (type->isHangable()) {
        // Which wall the item hangs on comes from the things of its tile; without a tile it
        // hangs straight.
        const Tile* tile = getTile();
        if (!tile)
            return;
        const TileSource* source = getTileSource();
        // South is asked first and wins on a tile with both hooks. A type with too few patterns
        // for its hook falls back to the straight picture.
        if (source->tileHasAttribute(tile, Kzn::ThingAttrHookSouth))
            xPattern = numPatternX > 1 ? 1 : 0;
        else if (source->tileHasAttribute(tile, Kzn::ThingAttrHookEast))
            xPattern = numPatternX >= 3 ? 2 : 0;
        return;
    }
    if (type->isSplash() || type->isFluidContainer()) {
        // Four colours make a row. With new fluids, a count of 10 maps to colour 7, which is
        // column 3 and row 1 in a type of 4 by 2 patterns.
        int color = m_countOrSubType;
        if (g_gameConfig.getFeature(Kzn::GameNewFluids))
            color = static_cast<size_t>(color) < kFluidColors.size() ? kFluidColors[static_cast<size_t>(color)] : 0;
        xPattern = (color % 4) % numPatternX;
        yPattern = (color / 4) % numPatternY;
        return;
    }
    // Positions outside the map are 65535 and up; the remainders stay non-negative either way.
    xPattern = static_cast<int>(static_cast<uint32_t>(m_position.x) % static_cast<uint32_t>(numPatternX));
    // Neighbouring squares thus take neighbouring pictures and a patterned floor repeats: with 4
    // patterns, x 1030 gives 2 and x 1031 gives 3.
    yPattern = static_cast<int>(static_cast<uint32_t>(m_position.y) % static_cast<uint32_t>(numPatternY));
    zPattern = m_position.z % numPatternZ;
}

int Item::getAnimationPhase(bool animate)
{
    const FrameGroupPtr idle = getRawThingType()->getFrameGroup(Kzn::FrameGroupIdle);
    return getAnimationPhase(idle.get(), animate);
}

// Not a plain getter: without an animator or synchronous animation, a call may move the item's own
// phase on.
int Item::getAnimationPhase(const FrameGroup* idle, bool animate)
{
    const int phases = idle ? idle->getAnimationPhases() : 0;
    if (phases < 2)
        return 0;
    // An item that is not animated rests on its last phase, not its first.
    if (!animate)
        return phases - 1;
    if (const AnimatorPtr& animator = idle->getAnimator())
        return animator->getPhase();

    // Without an animator every phase lasts the thing types' default.
    constexpr uint64_t duration = kDefaultPhaseDuration;
    const auto now = static_cast<uint64_t>(g_clock.millis());
    // Taken from the clock alone, so all such items with the same number of phases move in step.
    // With 3 phases at 2600 ms, 2600 % 1500 is 1100, which is phase 2.
    if (m_synchronousAnimation)
        return static_cast<int>((now % (static_cast<uint64_t>(phases) * duration)) / duration);
    // Moves on by one phase at most per call, however long ago the last draw was; the item's
    // timing starts again from now.
    if (now - m_lastPhaseChange >= duration) {
        m_phase = static_cast<uint8_t>((m_phase + 1) % phases);
        m_lastPhaseChange = now;
    }
    return m_phase;
}

void Item::draw(const Point& dest, float scaleFactor, bool animate, LightView* lightView)
{
    if (m_clientId == 0)
        return;

    ThingType* type = getRawThingType();
    // Fetched once and handed on, so phase, patterns and drawing all work from the same frame
    // group.
    const FrameGroupPtr idle = type->getFrameGroup(Kzn::FrameGroupIdle);
    // Rewinds the animator at the start of a cycle step. It belongs to the thing type, so other
    // items of this type that follow it are rewound as well.
    if (m_idCycleRunning && m_phase == 0 && m_idCycleLoops == 0 && idle && idle->getAnimator())
        idle->getAnimator()->setPhase(0);

    const int animationPhase = getAnimationPhase(idle.get(), animate);
    int xPattern = 0;
    int yPattern = 0;
    int zPattern = 0;
    calculatePatterns(idle.get(), xPattern, yPattern, zPattern);

    // Channels are compared as bytes, so a colour only rounding away from white is white; the
    // float test first spares the byte conversions for the many items that are plain white.
    const bool tinted = m_color != kWhite
        && (m_color.r8() != kWhite.r8() || m_color.g8() != kWhite.g8() || m_color.b8() != kWhite.b8() || m_color.a8() != kWhite.a8());
    if (tinted)
        g_painter->setColor(m_color);

    // Until a step has counted its first phase change, the loop count is 0 and the first picture
    // is drawn whatever phase the animator shows. This branch leaves out the special effect's
    // offset.
    if (!m_cycleProgressed && m_idCycleRunning && m_idCycleLoops != animationPhase) {
        type->draw(dest, scaleFactor, 0, xPattern, yPattern, zPattern, 0, lightView, 0, 0, idle);
    } else {
        const Point offset = m_specialEffect ? m_specialEffect->getOffset() : Point();
        type->draw(dest, scaleFactor, 0, xPattern, yPattern, zPattern, animationPhase, lightView, static_cast<int16_t>(offset.x),
            static_cast<int16_t>(offset.y), idle);
    }
    // The painter's colour is shared state; left tinted, it would colour the things drawn
    // afterwards.
    if (tinted)
        g_painter->setColor(kWhite);

    // Comes last because it may raise m_clientId, while the type and frame group used above belong
    // to the old id.
    if (m_idCycleRunning)
        stepIdCycle();
}

// Runs once per draw and either ends the cycle, moves to the next client id or counts a phase
// change. Reaching the last id ends it at once, so a full run takes 1 + 14 + 21 + 15 = 51 phase
// changes.
void Item::stepIdCycle()
{
    // Must come before the loop test, or the cycle could count past its last id.
    if (m_idCycleLoops == 0 && m_clientId == m_idCycleLastId) {
        m_idCycleRunning = false;
        return;
    }
    if (m_idCycleLoops == m_idCycleLoopsById[m_clientId]) {
        m_cycleProgressed = false;
        m_phase = 0;
        m_idCycleLoops = 0;
        // Only the client id moves on; m_serverId, which serializeItem writes, stays as it was.
        ++m_clientId;
        if (hasTileParent()) {
            if (const TileSource* source = getTileSource())
                source->thingTypeChanged(m_position);
        }
        return;
    }
    const AnimatorPtr animator = getRawThingType()->getAnimator();
    const auto phase = static_cast<uint16_t>(animator ? animator->getPhase() : 1);
    // Several draws can fall within one phase; comparing with the last phase seen counts each
    // change once, whatever the frame rate.
    if (phase != m_idCycleLastPhase) {
        ++m_idCycleLoops;
        m_idCycleLastPhase = phase;
        m_cycleProgressed = true;
    }
}

// Draws the same patterns as on screen, but passes no animation phase and applies neither tint nor
// special effect.
void Item::drawToImage(const Point& dest, const ImagePtr& image)
{
    if (m_clientId == 0)
        return;
    int xPattern = 0;
    int yPattern = 0;
    int zPattern = 0;
    calculatePatterns(xPattern, yPattern, zPattern);
    getRawThingType()->drawToImage(dest, xPattern, yPattern, zPattern, image);
}

// The patterns and phase passed in are ignored; the item's own are used, so the size fits what
// draw shows. Asking for the phase may move it on, as in getAnimationPhase.
int Item::getExactSize(int layer, int, int, int, int, uint8_t)
{
    int xPattern = 0;
    int yPattern = 0;
    int zPattern = 0;
    calculatePatterns(xPattern, yPattern, zPattern);
    const int animationPhase = getAnimationPhase(true);
    return getRawThingType()->getExactSize(layer, xPattern, yPattern, zPattern, animationPhase, Kzn::FrameGroupIdle);
}

// Reads key and value pairs until the node is used up or an end record comes. Values go into
// m_attribs under their key; the count kinds all set one field, so the last one read stands.
void Item::unserializeItem(const BinaryTreePtr& node)
{
    try {
        while (node->canRead()) {
            const uint8_t key = node->getU8();
            const RecordKind* kind = findRecordKind(key);
            // The width of an unknown record is not known either, so it cannot be skipped and
            // reading stops. What was read before it stays on the item.
            if (!kind)
                stdext::throw_exception(stdext::format("invalid item attribute %d", static_cast<int>(key)));
            switch (kind->value) {
            case RecordValue::End:
                return;
            case RecordValue::U8:
                // The stored type follows the record's width, and the general loop in
                // serializeItem asks for that same type back.
                m_attribs.set(key, node->getU8());
                break;
            case RecordValue::U16:
                m_attribs.set(key, node->getU16());
                break;
            case RecordValue::U32:
                m_attribs.set(key, node->getU32());
                break;
            case RecordValue::String:
                m_attribs.set(key, node->getString());
                break;
            case RecordValue::Position: {
                // Read into locals because C++ does not fix the order in which arguments are
                // evaluated, and the bytes must be taken as x, y, z.
                const uint16_t x = node->getU16();
                const uint16_t y = node->getU16();
                const uint8_t z = node->getU8();
                m_attribs.set(key, Position(x, y, z));
                break;
            }
            case RecordValue::CountU8:
                m_countOrSubType = node->getU8();
                break;
            case RecordValue::CountU16:
                m_countOrSubType = node->getU16();
                break;
            }
        }
    } catch (const stdext::exception& e) {
        g_logger.error(stdext::format("Failed to unserialize KSBM item: %s", e.what()));
    }
}

void Item::serializeItem(const OutputBinaryTreePtr& out) const
{
    // Everything up to endNode belongs to this node: the server id first, then the records, then
    // the contents as nodes of their own.
    out->startNode(kItemNode);
    out->addU16(m_serverId);

    out->addU8(AttrCount);
    // The byte holds only the low part of a count, so 300 becomes 44. The charges record that
    // follows carries all 16 bits, and a reader that puts both into one field ends with the full
    // value.
    out->addU8(static_cast<uint8_t>(isStackable() ? m_countOrSubType : 1));
    out->addU8(AttrCharges);
    out->addU16(m_countOrSubType);

    const Position destination = getTeleportDestination();
    if (destination.isValid()) {
        out->addU8(AttrTeleDest);
        out->addPos(static_cast<uint16_t>(destination.x), static_cast<uint16_t>(destination.y), destination.z);
    }
    if (m_attribs.has(AttrHouseDoorId)) {
        out->addU8(AttrHouseDoorId);
        out->addU16(m_attribs.get<uint16_t>(AttrHouseDoorId));
    }
    if (m_attribs.has(AttrDoorId)) {
        out->addU8(AttrDoorId);
        out->addU8(getDoorId());
    }
    // An action id of 0 means none and is not written; the unique id below works the same way.
    if (const uint16_t actionId = getActionId()) {
        out->addU8(AttrActionId);
        out->addU16(actionId);
    }
    if (const uint16_t uniqueId = getUniqueId()) {
        out->addU8(AttrUniqueId);
        out->addU16(uniqueId);
    }
    const std::string text = getText();
    // Text is saved only when the item type, found by server id, is writable; the description has
    // no such condition.
    if (!text.empty() && g_things.getItemType(m_serverId)->isWritable()) {
        out->addU8(AttrText);
        out->addString(text);
    }
    const std::string description = getDescription();
    if (!description.empty()) {
        out->addU8(AttrDesc);
        out->addString(description);
    }

    // What else was read from a map file goes back as it came, so a load and a save keep it.
    for (const RecordKind& kind : kRecordKinds) {
        // The records written above are skipped, so no key appears twice.
        if (isOwnRecord(kind.key) || !m_attribs.has(kind.key))
            continue;
        out->addU8(kind.key);
        switch (kind.value) {
        case RecordValue::U8:
            out->addU8(m_attribs.get<uint8_t>(kind.key));
            break;
        case RecordValue::U16:
            out->addU16(m_attribs.get<uint16_t>(kind.key));
            break;
        case RecordValue::U32:
            out->addU32(m_attribs.get<uint32_t>(kind.key));
            break;
        case RecordValue::String:
            out->addString(m_attribs.get<std::string>(kind.key));
            break;
        // End and count records have no value to write here: unserializeItem never stores them in
        // m_attribs.
        default:
            break;
        }
    }

    // The contents follow as child item nodes behind their count, contents of contents too.
    uint32_t contentCount = 0;
    // Empty slots are left out of the count just as they are left out below, so the number matches
    // the nodes that follow.
    for (const ItemPtr& content : m_containerItems)
        contentCount += content ? 1 : 0;
    // The number comes from the slots, not from the stored record. A container that had the record
    // but holds nothing now is still written, with 0.
    if (contentCount > 0 || m_attribs.has(AttrContainerItems)) {
        out->addU8(AttrContainerItems);
        out->addU32(contentCount);
        for (const ItemPtr& content : m_containerItems) {
            if (content)
                content->serializeItem(out);
        }
    }

    // Closes the node only after the contents, which is what nests them inside this item.
    out->endNode();
}
