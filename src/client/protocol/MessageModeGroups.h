#pragma once

#include <cstdint>

// How the server's talk and text messages are laid out after their mode: each client message
// mode (after translation from the server's byte) belongs to one group of each kind.
namespace Proto {

// What follows the mode of a talk: a square, nothing, a channel id or a u32 nobody reads; an
// unknown mode ends the message. Modes 42, 43 and 50 keep their square although no server byte
// translates to them.
enum class TalkGroup : uint8_t { Unknown, Square, Plain, Channel, Skip };

// What follows the mode of a text message: the text alone, a u16 before it, a u32 value before
// it, the fields of two rising numbers or of one, a skill advance, or nothing (unknown mode).
enum class TextGroup : uint8_t { Plain, ChannelNotice, ValueNotice, TwoValues, OneValue, SkillAdvance, Unknown };

TalkGroup talkGroupOf(uint8_t mode);
TextGroup textGroupOf(uint8_t mode);

// The modes whose rising numbers the two display settings can hide.
constexpr uint8_t kDamageOthersMode = 25;
constexpr uint8_t kHealOthersMode = 26;

} // namespace Proto
