#pragma once

#include "framework/util/Color.h"
#include "framework/core/declarations.h"
#include "framework/graphics/CachedText.h"

#include "client/objects/Thing.h"

#include <cstdint>
#include <deque>
#include <string>

class StaticText;
using StaticTextPtr = stdext::shared_object_ptr<StaticText>;

// One line of a speech bubble and the g_clock ms at which it goes.
struct StaticTextMessage {
    bool marked = false;
    int64_t expiry = 0;
    std::string text;
};

// The speech bubble above a position: the lines one speaker said in one speech mode under a
// header naming the speaker, each line gone after a time that grows with its length. When its
// last line goes, the bubble takes itself off the map. The map view draws its cached text.
class StaticText : public Thing {
public:
    // The mode of a text that scripts set whole: it is not timed and never expires.
    static constexpr int kCustomMode = 99;
    // More queued lines than this make the next one drop the oldest first.
    static constexpr size_t kMaxMessages = 10;
    // The width the bubble's text is wrapped to, in pixels.
    static constexpr int kWrapWidth = 275;

    StaticText();
    ~StaticText() override;

    bool isStaticText() const override { return true; }

    // Adds a line said by name in mode; false, changing nothing but the marked flag and the
    // timing text, when the bubble already holds lines of another speaker or mode. A marked
    // line with a timing text is timed by that text's length.
    bool addMessage(const std::string& name, int mode, const std::string& text, bool marked = false, const std::string& timingText = "");

    // A fixed text, colour and font, as the server sends some texts.
    void setText(const std::string& text) { m_cachedText.setText(text); }
    void setFont(const std::string& fontName);
    void setColor(const Color& color) { m_color = color; }
    const Color& getColor() const { return m_color; }
    void setCid(int cid) { m_cid = cid; }
    int getCid() const { return m_cid; }

    const std::string& getName() const { return m_name; }
    int getMessageMode() const { return m_mode; }
    bool isMarked() const { return m_marked; }
    const std::string& getTimingText() const { return m_timingText; }
    const std::string& getCustomText() const { return m_customText; }
    const std::deque<StaticTextMessage>& getMessages() const { return m_messages; }
    // The text as composed and wrapped.
    const std::string& getText() const { return m_cachedText.getText(); }
    CachedText& getCachedText() { return m_cachedText; }
    bool hasPendingExpiry() const { return m_updateEvent != nullptr; }

private:
    void compose();
    void scheduleUpdate();
    void update();

    std::deque<StaticTextMessage> m_messages;
    std::string m_name;
    int m_mode = 0;
    Color m_color;
    CachedText m_cachedText;
    ScheduledEventPtr m_updateEvent;
    bool m_marked = false;
    std::string m_timingText;
    int m_cid = 0;
    std::string m_customText;
};
