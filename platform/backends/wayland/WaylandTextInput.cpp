#include "platform/backends/wayland/WaylandTextInput.h"

#include <text-input-unstable-v3-client-protocol.h>

#include <algorithm>

namespace {
bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
} // namespace

void WaylandTextInput::preeditString(const char* text, std::int32_t cursorBegin, std::int32_t)
{
    pending_.preedit = text ? text : "";
    // A negative cursor hides it; ours then stays at the end of the composition.
    pending_.preeditCursor =
        cursorBegin < 0 ? pending_.preedit.size() : std::min(std::size_t(cursorBegin), pending_.preedit.size());
}

void WaylandTextInput::commitString(const char* text) { pending_.commit = text ? text : ""; }

void WaylandTextInput::deleteSurroundingText(std::uint32_t beforeLength, std::uint32_t afterLength)
{
    pending_.deleteBefore = beforeLength;
    pending_.deleteAfter = afterLength;
}

WaylandTextInput::Edit WaylandTextInput::done(std::uint32_t serial)
{
    Edit edit = std::move(pending_);
    edit.serial = serial;
    // Every event is double-buffered: what is not sent again before the next done is unset.
    pending_ = Edit{};
    return edit;
}

WaylandTextInput::ContentType WaylandTextInput::contentTypeFor(UIKeyboardType type)
{
    ContentType c;
    c.hint = ZWP_TEXT_INPUT_V3_CONTENT_HINT_NONE;
    switch (type) {
    case UIKeyboardTypeNumberPad:
        c.purpose = ZWP_TEXT_INPUT_V3_CONTENT_PURPOSE_DIGITS;
        break;
    case UIKeyboardTypeDecimalPad:
        c.purpose = ZWP_TEXT_INPUT_V3_CONTENT_PURPOSE_NUMBER;
        break;
    case UIKeyboardTypeURL:
        // An address is typed as it is: no capitals, no completion or spelling help.
        c.purpose = ZWP_TEXT_INPUT_V3_CONTENT_PURPOSE_URL;
        c.hint = ZWP_TEXT_INPUT_V3_CONTENT_HINT_LOWERCASE;
        break;
    case UIKeyboardTypeASCIICapable:
    case UIKeyboardTypeNumbersAndPunctuation:
        c.purpose = ZWP_TEXT_INPUT_V3_CONTENT_PURPOSE_NORMAL;
        c.hint = ZWP_TEXT_INPUT_V3_CONTENT_HINT_LATIN;
        break;
    default:
        c.purpose = ZWP_TEXT_INPUT_V3_CONTENT_PURPOSE_NORMAL;
        c.hint = ZWP_TEXT_INPUT_V3_CONTENT_HINT_COMPLETION | ZWP_TEXT_INPUT_V3_CONTENT_HINT_SPELLCHECK |
                 ZWP_TEXT_INPUT_V3_CONTENT_HINT_AUTO_CAPITALIZATION;
        break;
    }
    return c;
}

WaylandTextInput::Surrounding WaylandTextInput::surroundingText(const std::string& text, std::size_t anchor,
                                                                std::size_t cursor, std::size_t limit)
{
    anchor = std::min(anchor, text.size());
    cursor = std::min(cursor, text.size());
    std::size_t begin = 0, end = text.size();
    if (end - begin > limit) {
        // Keep the selection and as much as fits on both sides of it, half before and half after;
        // a selection longer than the limit keeps its caret end.
        const std::size_t lo = std::min(anchor, cursor), hi = std::max(anchor, cursor);
        if (hi - lo >= limit) {
            begin = cursor == lo ? lo : hi - limit;
            end = begin + limit;
        } else {
            const std::size_t spare = limit - (hi - lo);
            begin = lo - std::min(lo, spare / 2);
            end = std::min(text.size(), begin + limit);
            begin = end - std::min(end, limit);
        }
        while (begin < text.size() && continuation(text[begin]))
            ++begin;
        while (end < text.size() && end > begin && continuation(text[end]))
            --end;
    }
    Surrounding s;
    s.offset = begin;
    s.text = text.substr(begin, end - begin);
    s.cursor = std::int32_t(std::clamp(cursor, begin, end) - begin);
    s.anchor = std::int32_t(std::clamp(anchor, begin, end) - begin);
    return s;
}

std::size_t WaylandTextInput::charactersIn(const std::string& text, std::size_t from, std::size_t to)
{
    to = std::min(to, text.size());
    std::size_t n = 0;
    for (std::size_t i = from; i < to; ++i)
        if (!continuation(text[i]))
            ++n;
    return n;
}
