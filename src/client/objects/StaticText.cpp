/*
 * Runs the life of a speech bubble: addMessage queues a line with its expiry, compose rebuilds the
 * shown text and colour from the queue, and a single scheduled event drops the front line when its
 * time is up. Each update then schedules the next one, until the queue is empty and the bubble
 * asks to be taken off the map. Texts in the custom mode bypass the queue and the timer.
 */
#include "client/objects/StaticText.h"

#include "framework/stdext/format.h"
#include "framework/const.h"
#include "framework/core/Clock.h"
#include "framework/core/EventDispatcher.h"
#include "framework/core/Logger.h"
#include "framework/graphics/FontManager.h"

#include "client/objects/MapRemoval.h"

#include <algorithm>

namespace {

constexpr const char* kFont = "custom-font-contour";
// A line shows 60 ms per character, at least 3 s and at most 7 s; twice that in the loud modes.
constexpr int64_t kMsPerCharacter = 60;
constexpr int64_t kMinLineDuration = 3000;
constexpr int64_t kMaxLineDuration = 7000;
constexpr int kLoudModes[] = { 3, 35, 42 };

// The style table points at these colours instead of copying them, so they need static storage.
const Color kYellow(1.0f, 1.0f, 0.0f);
const Color kOrange(254, 101, 0);
const Color kNpcGreen(0.0f, 1.0f, 0.4f);
const Color kGreen(0.0f, 1.0f, 0.0f);
const Color kRed(1.0f, 0.0f, 0.0f);
const Color kMarkedLine(0xa4, 0x94, 0xff);

// How a mode heads its bubble: "<name> says:" is replaced by an empty line when the bubble is
// marked, and so is its colour.
enum class Header { None, Says, Whispers, Yells };
struct ModeStyle {
    int mode;
    Header header;
    const Color* color;
};
const ModeStyle kModeStyles[] = {
    { 1, Header::Says, &kYellow },
    { 2, Header::Whispers, &kYellow },
    { 3, Header::Yells, &kYellow },
    { 9, Header::None, &kOrange },
    { 34, Header::None, &kOrange },
    { 35, Header::None, &kOrange },
    { 42, Header::None, &kOrange },
    { 43, Header::None, &kOrange },
    { 10, Header::Says, &kNpcGreen },
    { 50, Header::Says, &kNpcGreen },
    { 53, Header::Says, &kGreen },
};

// Returns null for a mode without a row; compose then shows the lines with no header and leaves
// the colour as it was.
const ModeStyle* styleOf(int mode)
{
    for (const ModeStyle& style : kModeStyles)
        if (style.mode == mode)
            return &style;
    return nullptr;
}

int64_t lineDuration(int mode, size_t length)
{
    // Doubling follows the clamp, so loud lines last 6 to 14 s: 20 characters give 1200, raised to
    // 3000, and 6000 in mode 3.
    int64_t duration = std::clamp(static_cast<int64_t>(length) * kMsPerCharacter, kMinLineDuration, kMaxLineDuration);
    if (std::find(std::begin(kLoudModes), std::end(kLoudModes), mode) != std::end(kLoudModes))
        duration *= 2;
    return duration;
}

} // namespace

StaticText::StaticText()
{
    m_cachedText.setFont(g_fonts.getFont(kFont));
    m_cachedText.setAlign(Fw::AlignCenter);
}

StaticText::~StaticText() = default;

void StaticText::setFont(const std::string& fontName) { m_cachedText.setFont(g_fonts.getFont(fontName)); }

bool StaticText::addMessage(const std::string& name, int mode, const std::string& text, bool marked, const std::string& timingText)
{
    m_marked = marked;
    m_timingText = timingText;
    // Only queued lines tie the bubble to a speaker and mode. Custom texts are not queued, so
    // after one the next call may set a new name and mode.
    if (!m_messages.empty()) {
        if (name != m_name || mode != m_mode)
            return false;
        // Tested before the new line is added, so the queue can hold 11 lines.
        if (m_messages.size() > kMaxMessages) {
            m_messages.pop_front();
            // The pending event was timed for the line just dropped. Left running, it would take
            // the new front line too early; clearing it makes the end of this method schedule
            // afresh.
            if (m_updateEvent) {
                m_updateEvent->cancel();
                m_updateEvent = nullptr;
            }
        }
    } else {
        m_name = name;
        m_mode = mode;
    }

    if (mode == kCustomMode) {
        m_customText = text;
    } else {
        const size_t length = marked && !timingText.empty() ? timingText.size() : text.size();
        m_messages.push_back({ marked, g_clock.millis() + lineDuration(mode, length), text });
    }

    compose();
    if (!m_updateEvent)
        scheduleUpdate();
    return true;
}

void StaticText::compose()
{
    std::string text;
    if (m_mode == kCustomMode) {
        text = m_customText;
        m_color = kRed;
    } else {
        if (const ModeStyle* style = styleOf(m_mode)) {
            switch (style->header) {
            case Header::Says:
                // A marked bubble leaves the name out but keeps the empty line, and its colour
                // comes from the marked lines below. Whispers and yells keep their header either
                // way.
                text = m_marked ? "\n" : m_name + " says:\n";
                if (!m_marked)
                    m_color = *style->color;
                break;
            case Header::Whispers:
                text = m_name + " whispers:\n";
                m_color = *style->color;
                break;
            case Header::Yells:
                text = m_name + " yells:\n";
                m_color = *style->color;
                break;
            case Header::None:
                m_color = *style->color;
                break;
            }
        } else {
            g_logger.warning(stdext::format("Unknown speak type: %d", m_mode));
        }
        for (size_t i = 0; i < m_messages.size(); ++i) {
            if (i > 0)
                text += "\n";
            // Runs after the header has set its colour, so one marked line recolours the whole
            // bubble.
            text += m_messages[i].text;
            if (m_messages[i].marked)
                m_color = kMarkedLine;
        }
    }
    // Replaces whatever setText put there directly, and the new text has to be wrapped again each
    // time.
    m_cachedText.setText(text);
    m_cachedText.wrapText(kWrapWidth);
}

void StaticText::scheduleUpdate()
{
    if (m_mode == kCustomMode || m_messages.empty())
        return;
    // Only the front line is timed. If it ends at 6 s and the next at 4 s, the second waits behind
    // it and then gets a delay of 0.
    const int64_t delay = std::max<int64_t>(m_messages.front().expiry - g_clock.millis(), 0);
    // The event holds a reference, so the bubble outlives the wait even if nothing else keeps it.
    const StaticTextPtr self(this);
    m_updateEvent = g_dispatcher.scheduleEvent([self] { self->update(); }, static_cast<int>(delay));
}

void StaticText::update()
{
    // This event has fired; clearing it keeps hasPendingExpiry truthful and lets a new one be
    // scheduled.
    m_updateEvent = nullptr;
    if (m_mode == kCustomMode)
        return;
    if (!m_messages.empty())
        m_messages.pop_front();
    // The text is not recomposed here, so the last line stays in the cached text until the removal
    // runs on the next dispatcher pass.
    if (m_messages.empty()) {
        scheduleMapRemoval(StaticTextPtr(this), 0);
        return;
    }
    compose();
    scheduleUpdate();
}
