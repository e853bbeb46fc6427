/*
 * Sorts message modes into layout groups through two 256-entry tables computed at compile time. A
 * uint8_t mode cannot index outside them, so the lookups need no range check.
 */
#include "client/protocol/MessageModeGroups.h"

#include "client/protocol/ProtocolCodes.h"

#include <array>
#include <cstddef>

namespace Proto {

namespace {

    template <class Group, size_t N> constexpr void assign(std::array<Group, 256>& table, Group group, const uint8_t (&modes)[N])
    {
        for (uint8_t mode : modes)
            table[mode] = group;
    }

    constexpr std::array<TalkGroup, 256> kTalkGroups = [] {
        // Value-initialising fills the table with enumerator 0, Unknown, so a mode left out of the
        // lists, such as 5, stays unknown.
        std::array<TalkGroup, 256> table {};
        constexpr uint8_t squares[] = { 1, 2, 3, 9, 10, 11, 34, 35, 42, 43, 50, 53 };
        constexpr uint8_t plain[] = { 4, 12, 14, 47, 48 };
        constexpr uint8_t channels[] = { 6, 7, 8, 13, 55 };
        assign(table, TalkGroup::Square, squares);
        assign(table, TalkGroup::Plain, plain);
        assign(table, TalkGroup::Channel, channels);
        table[46] = TalkGroup::Skip;
        return table;
    }();

    constexpr std::array<TextGroup, 256> kTextGroups = [] {
        // Here enumerator 0 is Plain, so unlisted modes count as plain text and ModeInvalid has to
        // be set to Unknown explicitly.
        std::array<TextGroup, 256> table {};
        constexpr uint8_t channelNotices[] = { 6, 31, 32, 33 };
        constexpr uint8_t twoValues[] = { 21, 22, kDamageOthersMode };
        constexpr uint8_t oneValue[] = { 23, 24, kHealOthersMode, 27 };
        assign(table, TextGroup::ChannelNotice, channelNotices);
        assign(table, TextGroup::TwoValues, twoValues);
        assign(table, TextGroup::OneValue, oneValue);
        table[99] = TextGroup::ValueNotice;
        table[102] = TextGroup::SkillAdvance;
        table[ModeInvalid] = TextGroup::Unknown;
        return table;
    }();

} // namespace

// The two tables are independent: mode 6 is Channel as a talk but ChannelNotice as a text.
TalkGroup talkGroupOf(uint8_t mode) { return kTalkGroups[mode]; }
TextGroup textGroupOf(uint8_t mode) { return kTextGroups[mode]; }

} // namespace Proto
