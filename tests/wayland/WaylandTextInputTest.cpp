#include "platform/backends/wayland/WaylandTextInput.h"

#include <gtest/gtest.h>
#include <text-input-unstable-v3-client-protocol.h>

namespace {

TEST(WaylandTextInput, EventsAreGatheredUntilDoneAndThenForgotten)
{
    // As squeekboard sends a key of its own and then a correction: each done is one edit.
    WaylandTextInput input;
    input.preeditString("12", 2, 2);
    input.preeditString("127", 3, 3); // only the last of a kind before done counts
    const auto first = input.done(1);
    EXPECT_EQ(first.preedit, "127");
    EXPECT_EQ(first.preeditCursor, 3u);
    EXPECT_FALSE(first.commit);
    EXPECT_EQ(first.serial, 1u);

    input.deleteSurroundingText(3, 1);
    input.commitString("127.");
    const auto second = input.done(2);
    EXPECT_EQ(second.deleteBefore, 3u);
    EXPECT_EQ(second.deleteAfter, 1u);
    EXPECT_EQ(second.commit, "127.");
    EXPECT_EQ(second.preedit, ""); // not sent again: the pre-edit is gone

    const auto third = input.done(3);
    EXPECT_EQ(third.deleteBefore, 0u);
    EXPECT_FALSE(third.commit);
    input.commitString(nullptr); // a null string is an empty one
    EXPECT_EQ(input.done(4).commit, "");

    // The pre-edit's caret: a byte offset kept inside it; a hidden one (-1) is its end.
    for (auto [begin, expected] : {std::pair{1, 1u}, {-1, 4u}, {40, 4u}}) {
        input.preeditString("ab\xc3\xa9", begin, begin);
        EXPECT_EQ(input.done(5).preeditCursor, expected) << "cursor_begin " << begin;
    }
}

TEST(WaylandTextInput, PurposeAndHintsFollowTheKeyboardType)
{
    const auto port = WaylandTextInput::contentTypeFor(UIKeyboardTypeNumberPad);
    EXPECT_EQ(port.purpose, std::uint32_t(ZWP_TEXT_INPUT_V3_CONTENT_PURPOSE_DIGITS));
    EXPECT_EQ(port.hint, std::uint32_t(ZWP_TEXT_INPUT_V3_CONTENT_HINT_NONE));

    const auto address = WaylandTextInput::contentTypeFor(UIKeyboardTypeURL);
    EXPECT_EQ(address.purpose, std::uint32_t(ZWP_TEXT_INPUT_V3_CONTENT_PURPOSE_URL));
    const std::uint32_t helping = ZWP_TEXT_INPUT_V3_CONTENT_HINT_AUTO_CAPITALIZATION |
                                  ZWP_TEXT_INPUT_V3_CONTENT_HINT_SPELLCHECK | ZWP_TEXT_INPUT_V3_CONTENT_HINT_COMPLETION;
    EXPECT_EQ(address.hint & helping, 0u);

    EXPECT_EQ(WaylandTextInput::contentTypeFor(UIKeyboardTypeDecimalPad).purpose,
              std::uint32_t(ZWP_TEXT_INPUT_V3_CONTENT_PURPOSE_NUMBER));
    EXPECT_EQ(WaylandTextInput::contentTypeFor(UIKeyboardTypeDefault).purpose,
              std::uint32_t(ZWP_TEXT_INPUT_V3_CONTENT_PURPOSE_NORMAL));
}

TEST(WaylandTextInput, SurroundingTextFitsTheMessageAndKeepsCharactersWhole)
{
    // Short text goes as it is.
    auto s = WaylandTextInput::surroundingText("127.0.0.1", 3, 9);
    EXPECT_EQ(s.text, "127.0.0.1");
    EXPECT_EQ(s.anchor, 3);
    EXPECT_EQ(s.cursor, 9);

    // Offsets past the end are the end.
    s = WaylandTextInput::surroundingText("abc", 7, 9);
    EXPECT_EQ(s.cursor, 3);
    EXPECT_EQ(s.anchor, 3);

    // Long text is cut around the caret, never inside a character: "é" is two bytes.
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += "é";
    s = WaylandTextInput::surroundingText(text, 100, 100, 11);
    EXPECT_LE(s.text.size(), 11u);
    EXPECT_EQ(s.text.size() % 2, 0u);
    EXPECT_EQ(s.offset % 2, 0u);
    EXPECT_EQ(std::size_t(s.cursor) + s.offset, 100u);
    EXPECT_GT(s.cursor, 0);
    EXPECT_LT(std::size_t(s.cursor), s.text.size());

    // A selection longer than the limit keeps the caret's end.
    const std::string digits(50, '7');
    s = WaylandTextInput::surroundingText(digits, 0, 50, 10);
    EXPECT_EQ(s.text.size(), 10u);
    EXPECT_EQ(s.offset, 40u);
    EXPECT_EQ(s.cursor, 10);
    EXPECT_EQ(s.anchor, 0);
}

TEST(WaylandTextInput, DeletionsCountCharactersNotBytes)
{
    EXPECT_EQ(WaylandTextInput::charactersIn("a\xC3\xA9z", 0, 4), 3u);
    EXPECT_EQ(WaylandTextInput::charactersIn("a\xC3\xA9z", 1, 3), 1u);
    EXPECT_EQ(WaylandTextInput::charactersIn("abc", 1, 99), 2u);
    EXPECT_EQ(WaylandTextInput::charactersIn("", 0, 5), 0u);
}

} // namespace
