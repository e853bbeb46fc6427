/*
 * Checks the speech bubble: which lines it accepts, how long each one stays, what header and
 * colour the bubble gets, and how it leaves the map. Messages wait in a queue with their own
 * expiry times, and the text shown is composed from the lines in it. A custom text or one set
 * whole bypasses the queue and doesn't expire. As the time is moved by hand, m_clock.advance()
 * only lets it pass, while advance() also runs the events that fall due.
 */
#include "client/objects/StaticText.h"

#include "framework/core/Clock.h"

#include "client/objects/EffectFixture.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace embr::test;

namespace {

class StaticTextTest : public EffectFixture {
protected:
    // Makes a bubble whose font has known glyph widths, 3 pixels for a letter and 2 for a space.
    // The font is set before any message is added, so that wrapping has widths to work with.
    StaticTextPtr speech()
    {
        StaticTextPtr made(new StaticText);
        made->getCachedText().setFont(measuredFont());
        return made;
    }
    // A text of the given length.
    static std::string line(size_t length) { return std::string(length, 'a'); }
    // Expiry times are stored as points on the clock; this turns them into milliseconds left from
    // now, in queue order, so the tests can compare plain durations.
    static std::vector<int64_t> expiries(const StaticTextPtr& text)
    {
        std::vector<int64_t> times;
        for (const StaticTextMessage& message : text->getMessages())
            times.push_back(message.expiry - g_clock.millis());
        return times;
    }
    const Position m_pos { 101, 101, 7 };
};

TEST_F(StaticTextTest, ALineShowsLongerTheLongerItIsAndTwiceAsLongInTheLoudModes)
{
    struct Case {
        int mode;
        size_t length;
        int64_t duration;
    };
    // A character counts 60 ms, held between 3000 and 7000: 51 give 3060, and 117 would give 7020
    // but stop at 7000. Modes 3, 35 and 42 double the result after that limit, so 200 characters
    // reach 14000. Modes 2 and 43 are not doubled.
    const Case cases[] = {
        { 1, 10, 3000 },
        { 1, 50, 3000 },
        { 1, 51, 3060 },
        { 1, 100, 6000 },
        { 1, 117, 7000 },
        { 1, 200, 7000 },
        { 3, 10, 6000 },
        { 3, 100, 12000 },
        { 3, 200, 14000 },
        { 35, 10, 6000 },
        { 42, 100, 12000 },
        { 2, 200, 7000 },
        { 43, 10, 3000 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.length);
        const StaticTextPtr text = speech();
        ASSERT_TRUE(text->addMessage("Tom", c.mode, line(c.length)));
        EXPECT_EQ(expiries(text), std::vector<int64_t> { c.duration });
        EXPECT_TRUE(text->hasPendingExpiry());
    }
}

TEST_F(StaticTextTest, AMarkedLineIsTimedByItsTimingText)
{
    struct Case {
        bool marked;
        std::string timing;
        size_t length;
        int64_t duration;
    };
    // The timing text counts only when the line is marked and the text isn't empty. 60 characters
    // give 3600 ms even though the line itself has 200, and 150 stop at the upper limit of 7000.
    // The unmarked row ignores it and takes the minimum for its own 10 characters.
    const Case cases[] = {
        { true, "", 100, 6000 },
        { true, line(150), 10, 7000 },
        { true, line(60), 200, 3600 },
        { false, line(150), 10, 3000 },
    };
    for (const Case& c : cases) {
        const StaticTextPtr text = speech();
        ASSERT_TRUE(text->addMessage("Tom", 1, line(c.length), c.marked, c.timing));
        EXPECT_EQ(expiries(text), std::vector<int64_t> { c.duration }) << c.timing.size();
        EXPECT_EQ(text->isMarked(), c.marked);
        // The timing text is stored even where it had no part in the duration.
        EXPECT_EQ(text->getTimingText(), c.timing);
    }
}

TEST_F(StaticTextTest, EachModeHasItsHeaderAndColour)
{
    const Color yellow(1.0f, 1.0f, 0.0f);
    const Color orange(254, 101, 0);
    const Color npc(0.0f, 1.0f, 0.4f);
    const Color green(0.0f, 1.0f, 0.0f);
    const Color markedLine(0xa4, 0x94, 0xff);
    struct Case {
        int mode;
        bool marked;
        std::string text;
        Color color;
    };
    // A mark changes the colour in each marked row, but the header only in modes 1 and 50, where
    // an empty line takes its place; a yell keeps its header. The rows with the bare "hi" belong
    // to modes without a header.
    const Case cases[] = {
        { 1, false, "Tom says:\nhi", yellow },
        { 1, true, "\nhi", markedLine },
        { 2, false, "Tom whispers:\nhi", yellow },
        { 3, false, "Tom yells:\nhi", yellow },
        { 3, true, "Tom yells:\nhi", markedLine },
        { 9, false, "hi", orange },
        { 34, false, "hi", orange },
        { 35, false, "hi", orange },
        { 42, false, "hi", orange },
        { 43, false, "hi", orange },
        { 10, false, "Tom says:\nhi", npc },
        { 50, false, "Tom says:\nhi", npc },
        { 50, true, "\nhi", markedLine },
        { 53, false, "Tom says:\nhi", green },
        { 99, false, "hi", Color(1.0f, 0.0f, 0.0f) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << (c.marked ? " marked" : ""));
        const StaticTextPtr text = speech();
        ASSERT_TRUE(text->addMessage("Tom", c.mode, "hi", c.marked));
        EXPECT_EQ(text->getText(), c.text);
        EXPECT_EQ(text->getColor(), c.color);
        EXPECT_EQ(text->getName(), "Tom");
        EXPECT_EQ(text->getMessageMode(), c.mode);
    }
}

TEST_F(StaticTextTest, AMarkedSayKeepsTheColourItHadForItsHeader)
{
    const StaticTextPtr text = speech();
    text->setColor(Color(0.5f, 0.5f, 0.5f));
    ASSERT_TRUE(text->addMessage("Tom", 1, "first"));
    // The mark belongs to the whole bubble and not to one line, so this call also takes the header
    // off the line that came before.
    ASSERT_TRUE(text->addMessage("Tom", 1, "second", true));
    // The bubble is marked now: its header is an empty line and the marked line colours it.
    EXPECT_EQ(text->getText(), "\nfirst\nsecond");
    EXPECT_EQ(text->getColor(), Color(0xa4, 0x94, 0xff));
}

TEST_F(StaticTextTest, AnUnknownModeQueuesItsLinesWithoutHeaderAndWarns)
{
    const StaticTextPtr text = speech();
    // Set beforehand to show that an unknown mode leaves the colour as it was.
    text->setColor(Color(0.25f, 0.5f, 0.75f));
    LogCapture log;
    ASSERT_TRUE(text->addMessage("Tom", 7, "one"));
    ASSERT_TRUE(text->addMessage("Tom", 7, "two"));
    EXPECT_EQ(text->getText(), "one\ntwo");
    EXPECT_EQ(text->getColor(), Color(0.25f, 0.5f, 0.75f));
    size_t warnings = 0;
    // Looks for the message inside each log entry, so anything the log puts around it doesn't
    // matter. Each added line warns anew.
    for (const std::string& entry : log.lines())
        warnings += entry.find("Unknown speak type: 7") != std::string::npos ? 1 : 0;
    EXPECT_EQ(warnings, 2u);
}

TEST_F(StaticTextTest, AnotherSpeakerOrModeIsRefusedAndChangesNothingElse)
{
    const StaticTextPtr text = speech();
    ASSERT_TRUE(text->addMessage("Tom", 1, "hello"));
    // Kept to show that a refused call doesn't compose the text again: the bubble is marked
    // afterwards, and a new composition would replace the header with an empty line.
    const std::string composed = text->getText();
    EXPECT_FALSE(text->addMessage("Ann", 1, "other"));
    EXPECT_FALSE(text->addMessage("Tom", 2, "other", true, "timing"));
    EXPECT_EQ(text->getName(), "Tom");
    EXPECT_EQ(text->getMessageMode(), 1);
    EXPECT_EQ(text->getMessages().size(), 1u);
    EXPECT_EQ(text->getText(), composed);
    // The flag and the timing text of the refused call are kept, as for any call.
    EXPECT_TRUE(text->isMarked());
    EXPECT_EQ(text->getTimingText(), "timing");
    // The bubble still belongs to its first speaker and mode after the refusals.
    EXPECT_TRUE(text->addMessage("Tom", 1, "again"));
    EXPECT_EQ(text->getMessages().size(), 2u);
}

TEST_F(StaticTextTest, AtMostElevenLinesAreShown)
{
    const StaticTextPtr text = speech();
    // Line i arrives at 10 x i ms, so the lines expire 10 ms apart and the clock stands at 110
    // after the loop.
    for (int i = 0; i < 11; ++i) {
        ASSERT_TRUE(text->addMessage("Tom", 1, "line " + std::to_string(i)));
        m_clock.advance(10);
    }
    ASSERT_EQ(text->getMessages().size(), 11u);
    ASSERT_TRUE(text->addMessage("Tom", 1, "line 11"));
    ASSERT_EQ(text->getMessages().size(), 11u);
    // The twelfth line pushed out the oldest, so the queue keeps its length and its order of
    // arrival.
    EXPECT_EQ(text->getMessages().front().text, "line 1");
    EXPECT_EQ(text->getMessages().back().text, "line 11");
    // The expiry now waits for the new oldest line: 3000 ms after it came, 10 ms later.
    EXPECT_TRUE(text->hasPendingExpiry());
    advance(2999 - 110 + 10);
    EXPECT_EQ(text->getMessages().front().text, "line 1");
    advance(1);
    EXPECT_EQ(text->getMessages().front().text, "line 2");
}

TEST_F(StaticTextTest, LinesExpireOneByOneAndTheLastTakesTheBubbleOffTheMap)
{
    const StaticTextPtr text = speech();
    ASSERT_TRUE(text->addMessage("Tom", 1, "short"));
    g_map.addThing(text, m_pos, -1);
    // The second line comes at 1000 and lasts 6000 ms, so the two expire at 3000 and 7000.
    m_clock.advance(1000);
    ASSERT_TRUE(text->addMessage("Tom", 1, line(100)));
    EXPECT_EQ(text->getMessages().size(), 2u);

    advance(1999);
    EXPECT_EQ(text->getMessages().size(), 2u);
    advance(1);
    ASSERT_EQ(text->getMessages().size(), 1u);
    EXPECT_EQ(text->getMessages().front().text, line(100));
    // The header isn't part of the first message: it is still there when that one has gone.
    EXPECT_EQ(text->getText().substr(0, 10), "Tom says:\n");
    EXPECT_EQ(g_map.getStaticTexts(), std::vector<ThingPtr> { text });

    // 6000 ms after the second line came.
    advance(3999);
    EXPECT_EQ(text->getMessages().size(), 1u);
    advance(1);
    EXPECT_TRUE(text->getMessages().empty());
    EXPECT_FALSE(text->hasPendingExpiry());
    // The last line expires in one event and the bubble leaves the map in a later one, so the
    // dispatcher needs another poll.
    g_dispatcher.poll();
    EXPECT_TRUE(g_map.getStaticTexts().empty());
}

TEST_F(StaticTextTest, ACustomTextNeverExpires)
{
    const StaticTextPtr text = speech();
    ASSERT_TRUE(text->addMessage("Tom", StaticText::kCustomMode, "custom words"));
    EXPECT_TRUE(text->getMessages().empty());
    EXPECT_EQ(text->getCustomText(), "custom words");
    EXPECT_FALSE(text->hasPendingExpiry());
    g_map.addThing(text, m_pos, -1);
    // Far beyond the 14000 ms that the longest line can last.
    advance(1000000);
    EXPECT_EQ(g_map.getStaticTexts(), std::vector<ThingPtr> { text });
    EXPECT_EQ(text->getText(), "custom words");
}

TEST_F(StaticTextTest, TheBubbleIsWrappedToItsWidth)
{
    // Words of 9 glyphs of 3 pixels: 27 pixels and a space of 2 each, nine and a half to a line.
    std::string words;
    for (int i = 0; i < 40; ++i)
        words += (i ? " " : "") + line(9);
    const StaticTextPtr text = speech();
    // Mode 9 adds no header, so the text to wrap is the words alone.
    ASSERT_TRUE(text->addMessage("Tom", 9, words));
    const std::string& wrapped = text->getText();
    EXPECT_NE(wrapped, words);
    size_t start = 0;
    int lines = 0;
    // The comparison includes the end so that an empty last line would be counted too; after the
    // last piece, start is one past the size and the loop stops.
    while (start <= wrapped.size()) {
        size_t end = wrapped.find('\n', start);
        // Without this the end + 1 below would wrap round to 0 and the loop would start over.
        if (end == std::string::npos)
            end = wrapped.size();
        const std::string piece = wrapped.substr(start, end - start);
        int width = 0;
        for (char glyph : piece)
            width += glyph == ' ' ? 2 : 3;
        EXPECT_LE(width, StaticText::kWrapWidth) << piece;
        ++lines;
        start = end + 1;
    }
    // Nine words take 9 x 27 + 8 x 2 = 259 pixels and ten would take 288, so 40 words make four
    // lines of nine and one of four.
    EXPECT_EQ(lines, 5);
    EXPECT_LE(text->getCachedText().getTextSize().width(), StaticText::kWrapWidth);
}

TEST_F(StaticTextTest, ATextSetWholeKeepsItsTextColourAndFont)
{
    // Made without speech(), so no font is set by the test; the text and colour must hold all the
    // same.
    const StaticTextPtr text(new StaticText);
    EXPECT_TRUE(text->isStaticText());
    EXPECT_EQ(text->getCachedText().getAlign(), Fw::AlignCenter);
    text->setText("a sign");
    text->setColor(Color::from8bit(30));
    text->setCid(12);
    EXPECT_EQ(text->getText(), "a sign");
    EXPECT_EQ(text->getColor(), Color::from8bit(30));
    EXPECT_EQ(text->getCid(), 12);
    // setText() doesn't go through addMessage(), so the mode stays 0 and no expiry is scheduled.
    EXPECT_EQ(text->getMessageMode(), 0);
    EXPECT_FALSE(text->hasPendingExpiry());
}

} // namespace
