/*
 * Loads one record of the thing data file into a ThingType, lets markup override parts of it, and
 * answers questions about the result. A raw attribute byte passes through the table of the
 * client's version band, and the id that comes out decides which payload bytes follow it in the
 * stream. The frame groups come after the attributes in the same stream, so every payload must be
 * consumed exactly or all later reads go out of step. Groups sit in a small store that answers
 * null for a missing type, and the getters turn that null into zeros or empty values. Markup
 * properties are looked up by tag in a table of setters.
 */
#include "client/things/ThingType.h"

#include "framework/stdext/exception.h"
#include "framework/stdext/format.h"
#include "framework/core/FileStream.h"
#include "framework/ksml/KSMLException.h"
#include "framework/ksml/KSMLNode.h"

#include "client/things/GameConfig.h"

#include <algorithm>
#include <array>
#include <functional>
#include <utility>

namespace {

using AttrTable = std::array<uint8_t, 256>;

constexpr AttrTable identityTable()
{
    AttrTable table {};
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never
    // end.
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<uint8_t>(i);
    return table;
}

// A band where raw id `raw` means attr and every id above it came one place later.
constexpr AttrTable insertedAt(int raw, uint8_t attr)
{
    AttrTable table = identityTable();
    table[raw] = attr;
    // With raw 16, byte 17 becomes 16 and byte 254 becomes 253. The loop stops short of 255, which
    // keeps its own value.
    for (int i = raw + 1; i < 255; ++i)
        table[i] = static_cast<uint8_t>(i - 1);
    return table;
}

constexpr AttrTable table755()
{
    AttrTable table = identityTable();
    table[23] = Kzn::ThingAttrNoMoveAnimation;
    return table;
}

// 740 to 754 lacked the ground border, and had force-use and multi-use the other way round.
constexpr AttrTable table740()
{
    AttrTable table = identityTable();
    for (int i = 1; i <= 15; ++i)
        table[i] = static_cast<uint8_t>(i + 1);
    // After the shift raw 5 means 6 and raw 6 means 7; the swap makes them 7 and 6. It has to
    // follow the loop, which would otherwise overwrite it.
    std::swap(table[5], table[6]);
    constexpr std::pair<uint8_t, uint8_t> moved[] = { { 16, 21 }, { 17, 252 }, { 18, 30 }, { 19, 25 }, { 20, 24 }, { 22, 28 }, { 23, 20 },
        { 24, 26 }, { 25, 17 }, { 26, 18 }, { 27, 19 }, { 28, 27 } };
    // These are final ids, not further shifts, so their order does not matter. Raw ids neither
    // shifted nor listed, such as 0, 21 and those from 29 up, keep their own value.
    for (auto [raw, attr] : moved)
        table[raw] = attr;
    return table;
}

struct VersionBand {
    // Inclusive; the band ends just below the first version of the entry above it.
    int firstVersion;
    AttrTable table;
};

// Newest first: the first band whose first version the client reaches translates.
constexpr VersionBand kVersionBands[] = {
    // From 1000 on a new flag took raw id 16.
    { 1000, insertedAt(16, Kzn::ThingAttrDefaultAction) },
    { 860, identityTable() },
    // 780 to 859 had the chargeable flag at raw 8, before the writable ones.
    { 780, insertedAt(8, Kzn::ThingAttrChargeable) },
    { 755, table755() },
    { 740, table740() },
    { 0, identityTable() },
};

const AttrTable& translationFor(int clientVersion)
{
    // Version 800 fails 1000 and 860 and stops at 780. The order of the bands matters: with 0 at
    // the front, every client would get that table.
    for (const VersionBand& band : kVersionBands) {
        if (clientVersion >= band.firstVersion)
            return band.table;
    }
    // The last band starts at 0, so only a negative version gets here.
    return kVersionBands[std::size(kVersionBands) - 1].table;
}

// Flag must keep the value 0: the payload table starts zeroed, and an attribute it does not name
// thereby counts as a bare flag with no bytes after it.
enum class Payload : uint8_t { Flag, U16, Light, Displacement, Elevation, Market };

constexpr std::array<Payload, 256> payloadTable()
{
    std::array<Payload, 256> table {};
    for (Kzn::ThingAttr attr : ThingAttributeSlots::kU16Attributes)
        table[attr] = Payload::U16;
    table[Kzn::ThingAttrLight] = Payload::Light;
    table[Kzn::ThingAttrDisplacement] = Payload::Displacement;
    table[Kzn::ThingAttrElevation] = Payload::Elevation;
    table[Kzn::ThingAttrMarket] = Payload::Market;
    return table;
}

// Indexed by the translated attribute id, never by the raw byte.
constexpr std::array<Payload, 256> kPayloads = payloadTable();

// Entries one record may hold before its end byte.
constexpr int kMaxAttributes = 255;

} // namespace

ThingType::ThingType() = default;

ThingType::~ThingType() = default;

void ThingType::unserialize(uint16_t clientId, Kzn::ThingCategory category, const FileStreamPtr& fin)
{
    m_null = false;
    // The id and category are stored before any reading, because the corrupt-data message and the
    // frame groups use them.
    m_id = clientId;
    m_category = category;
    unserializeAttributes(fin);
    unserializeFrameGroups(fin);
}

void ThingType::unserializeAttributes(const FileStreamPtr& fin)
{
    const int clientVersion = g_gameConfig.getClientVersion();
    const AttrTable& translation = translationFor(clientVersion);
    int count = 0;
    uint8_t attr = 0;
    // The end byte is compared before translation, so no version table can hide or move it.
    for (uint8_t raw = fin->getU8(); raw != Kzn::ThingLastAttr; raw = fin->getU8()) {
        attr = translation[raw];
        switch (kPayloads[attr]) {
        case Payload::Flag:
            m_attribs.set(attr);
            break;
        case Payload::U16:
            m_attribs.setU16(attr, fin->getU16());
            break;
        case Payload::Light: {
            Light light;
            // Intensity comes first, then colour. Each takes two bytes in the file but keeps only
            // the low one: 263 would become 7.
            light.intensity = static_cast<uint8_t>(fin->getU16());
            light.color = static_cast<uint8_t>(fin->getU16());
            m_attribs.setLight(light);
            break;
        }
        case Payload::Displacement:
            // Records before 755 carry the attribute without coordinates. Reading them anyway
            // would swallow the next four bytes of the record.
            if (clientVersion >= 755) {
                m_displacement.x = fin->getU16();
                m_displacement.y = fin->getU16();
            } else {
                m_displacement = Point(8, 8);
            }
            m_attribs.set(attr);
            break;
        case Payload::Elevation:
            m_elevation = fin->getU16();
            m_attribs.set(attr);
            break;
        case Payload::Market: {
            // Filled in the order of the file, which differs from the order of the struct's
            // fields. A read that throws midway leaves m_market as it was.
            MarketData market;
            market.category = fin->getU16();
            market.tradeAs = fin->getU16();
            market.showAs = fin->getU16();
            market.name = fin->getString();
            market.restrictVocation = fin->getU16();
            market.requiredLevel = fin->getU16();
            m_market = std::make_unique<MarketData>(std::move(market));
            m_attribs.set(attr);
            break;
        }
        }
        // Counted after the payload is read, and repeated attributes count too. The 255th entry
        // throws, so a record passes with 254 at most.
        if (++count == kMaxAttributes)
            stdext::throw_exception(stdext::format(
                "corrupt data (id: %d, category: %d, count: %d, lastAttr: %d)", m_id, static_cast<int>(m_category), count, attr));
    }
}

void ThingType::unserializeFrameGroups(const FileStreamPtr& fin)
{
    const bool hasGroupCount = m_category == Kzn::ThingCategoryCreature && g_gameConfig.getFeature(Kzn::GameIdleAnimations);
    // Only creatures with the idle-animations feature have a count byte, and then a type byte
    // before each group. Anything else has a single group with neither byte, stored as idle. A
    // count of 0 leaves the type without groups.
    const int groupCount = hasGroupCount ? fin->getU8() : 1;
    for (int i = 0; i < groupCount; ++i) {
        auto type = hasGroupCount ? static_cast<Kzn::FrameGroupType>(fin->getU8()) : Kzn::FrameGroupIdle;
        FrameGroupPtr group(new FrameGroup(type, this));
        group->unserialize(m_id, m_category, fin);
        // Hands over an image that markup set earlier; markup applied later reaches the groups
        // through its own setter.
        group->setImage(getImage());
        // A second group of the same type replaces the first, though its bytes have been read all
        // the same.
        m_frameGroups.set(group);
    }
}

const FrameGroupPtr& ThingType::FrameGroups::find(Kzn::FrameGroupType type) const
{
    // Gives the null answer a lasting object to refer to. Other answers refer into the store
    // itself, so do not keep the reference across a call to set.
    static const FrameGroupPtr none;
    if (!m_more)
        return m_first && m_first->getType() == type ? m_first : none;
    for (const FrameGroupPtr& group : *m_more) {
        if (group->getType() == type)
            return group;
    }
    return none;
}

void ThingType::FrameGroups::set(const FrameGroupPtr& group)
{
    const Kzn::FrameGroupType type = group->getType();
    // The in-place slot serves while there is no list and it is either empty or already holds this
    // type.
    if (!m_more && (!m_first || m_first->getType() == type)) {
        m_first = group;
        return;
    }
    if (!m_more) {
        m_more = std::make_unique<std::vector<FrameGroupPtr>>();
        // The first group moves into the list before the search, so it is sorted with the rest.
        // From here on m_first is no longer consulted.
        m_more->push_back(std::move(m_first));
    }
    // Finds the first type not below the new one, which keeps the list sorted and free of
    // duplicates. With 0 and 2 stored, 1 goes in before 2, while another 2 replaces the old one.
    auto at = std::find_if(m_more->begin(), m_more->end(), [type](const FrameGroupPtr& stored) { return stored->getType() >= type; });
    if (at != m_more->end() && (*at)->getType() == type)
        *at = group;
    else
        m_more->insert(at, group);
}

const ThingType::Extras& ThingType::extras() const
{
    // One set of defaults shared by all types without a block, so the const getters allocate
    // nothing.
    static const Extras defaults;
    return m_extras ? *m_extras : defaults;
}

ThingType::Extras& ThingType::extras()
{
    // A non-const object picks this overload even for a mere read, and that creates the block.
    if (!m_extras)
        m_extras = std::make_unique<Extras>();
    return *m_extras;
}

namespace {

// T follows from the getter's return type, so a missing group gives 0 for the int getters below.
template <class T> T fromGroup(const ThingType& type, Kzn::FrameGroupType group, T (FrameGroup::*getter)() const)
{
    FrameGroupPtr frameGroup = type.getFrameGroup(group);
    return frameGroup ? ((*frameGroup).*getter)() : T();
}

} // namespace

Size ThingType::getSize(Kzn::FrameGroupType group) const
{
    // A default size is the invalid one; a type without the group has no extent at all.
    FrameGroupPtr frameGroup = getFrameGroup(group);
    return frameGroup ? frameGroup->getSize() : Size(0, 0);
}
int ThingType::getWidth(Kzn::FrameGroupType group) const { return fromGroup(*this, group, &FrameGroup::getWidth); }
int ThingType::getHeight(Kzn::FrameGroupType group) const { return fromGroup(*this, group, &FrameGroup::getHeight); }
int ThingType::getRealSize(Kzn::FrameGroupType group) const { return fromGroup(*this, group, &FrameGroup::getRealSize); }
int ThingType::getLayers(Kzn::FrameGroupType group) const { return fromGroup(*this, group, &FrameGroup::getLayers); }
int ThingType::getNumPatternX(Kzn::FrameGroupType group) const { return fromGroup(*this, group, &FrameGroup::getNumPatternX); }
int ThingType::getNumPatternY(Kzn::FrameGroupType group) const { return fromGroup(*this, group, &FrameGroup::getNumPatternY); }
int ThingType::getNumPatternZ(Kzn::FrameGroupType group) const { return fromGroup(*this, group, &FrameGroup::getNumPatternZ); }
int ThingType::getAnimationPhases(Kzn::FrameGroupType group) const { return fromGroup(*this, group, &FrameGroup::getAnimationPhases); }

std::vector<int> ThingType::getSprites(Kzn::FrameGroupType group) const
{
    FrameGroupPtr frameGroup = getFrameGroup(group);
    return frameGroup ? frameGroup->getSprites() : std::vector<int>();
}

AnimatorPtr ThingType::getAnimator() const
{
    // Only the idle group is asked, even when the type has other groups with animators.
    FrameGroupPtr idle = getFrameGroup(Kzn::FrameGroupIdle);
    return idle ? idle->getAnimator() : AnimatorPtr();
}

int ThingType::getAnimationPhaseDuration() const
{
    AnimatorPtr animator = getAnimator();
    return animator ? animator->getPhaseDuration(animator->getPhase()) : 500;
}

int ThingType::getMaxTextLength() const
{
    // Write-once wins when both attributes are present, even if its value is 0. With neither, the
    // last line gives 0, since an absent value reads as 0.
    if (m_attribs.has(Kzn::ThingAttrWritableOnce))
        return m_attribs.getU16(Kzn::ThingAttrWritableOnce);
    return m_attribs.getU16(Kzn::ThingAttrWritable);
}

// The markup properties, one entry per key; the class is the thing type's friend.
class ThingTypeKsmlProperties {
public:
    using Apply = std::function<void(ThingType&, const KSMLNodePtr&)>;

    static const Apply* find(const std::string& key)
    {
        // Built on the first lookup and never changed afterwards, so the returned pointer stays
        // valid.
        static const std::map<std::string, Apply> table = build();
        auto it = table.find(key);
        return it == table.end() ? nullptr : &it->second;
    }

private:
    static std::map<std::string, Apply> build()
    {
        auto point = [](Point ThingType::Extras::*field) {
            // The member pointer is captured by value because the setter outlives this call.
            // Running it creates the extras block.
            return [field](ThingType& type, const KSMLNodePtr& node) { type.extras().*field = node->value<Point>(); };
        };
        // Some keys are aliases for one field, such as "nick-offset" and "name-offset"; if a node
        // has both, the later child wins.
        return {
            { "opacity", [](ThingType& type, const KSMLNodePtr& node) { type.m_opacity = node->value<float>(); } },
            // A value that is no bool is refused; any bool, false too, makes the attribute present.
            { "notprewalkable",
                [](ThingType& type, const KSMLNodePtr& node) {
                    static_cast<void>(node->value<bool>());
                    type.m_attribs.set(Kzn::ThingAttrNotPreWalkable);
                } },
            { "image", setImage },
            { "hpbar-offset", point(&ThingType::Extras::healthBarOffset) },
            { "healthbar-offset", point(&ThingType::Extras::healthBarOffset) },
            { "name-offset", point(&ThingType::Extras::nameOffset) },
            { "nick-offset", point(&ThingType::Extras::nameOffset) },
            { "badge-hpbar-offset", point(&ThingType::Extras::badgeHealthBarOffset) },
            { "badge-healthbar-offset", point(&ThingType::Extras::badgeHealthBarOffset) },
            { "badge-name-offset", point(&ThingType::Extras::badgeNameOffset) },
            { "full-ground", setFullGround },
            { "clipped-effect", setClippedEffect },
        };
    }

    static void setImage(ThingType& type, const KSMLNodePtr& node)
    {
        type.extras().image = node->value<std::string>();
        // Iteration yields pairs made on the spot, but each holds a pointer to the stored group,
        // so the change lasts.
        for (const auto& [groupType, group] : type.m_frameGroups)
            group->setImage(type.extras().image);
    }

    static void setFullGround(ThingType& type, const KSMLNodePtr& node)
    {
        if (node->value<bool>())
            type.m_attribs.set(Kzn::ThingAttrFullGround);
        else
            type.m_attribs.remove(Kzn::ThingAttrFullGround);
    }

    static void setClippedEffect(ThingType& type, const KSMLNodePtr& node)
    {
        static const std::map<std::string, Kzn::Direction> directions
            = { { "North", Kzn::North }, { "East", Kzn::East }, { "South", Kzn::South }, { "West", Kzn::West } };
        // Only the children count, and tags are matched with their capitals: "north" is skipped.
        // Directions not mentioned keep what earlier markup gave them.
        for (const KSMLNodePtr& child : node->children()) {
            if (child->tag() == "offset") {
                type.extras().clippedEffectOffset = child->value<Point>();
                continue;
            }
            auto it = directions.find(child->tag());
            if (it != directions.end())
                type.extras().clippedEffects[it->second] = child->value<int16_t>();
        }
    }
};

void ThingType::unserializeKsml(const KSMLNodePtr& node)
{
    for (const KSMLNodePtr& property : node->children()) {
        // Properties apply in document order, and an unknown tag is passed over without a message.
        if (const ThingTypeKsmlProperties::Apply* apply = ThingTypeKsmlProperties::find(property->tag()))
            (*apply)(*this, property);
    }
}
