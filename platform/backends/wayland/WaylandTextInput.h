#pragma once

#include "platform/ui/UITextField.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// The client's half of text-input-unstable-v3 without the protocol objects: the events an
// input method (an on-screen keyboard) sends are gathered until `done` and handed over as
// one edit, in the order the protocol fixes; and the state a field reports (its purpose, the
// text around the caret) is worked out here.
class WaylandTextInput {
public:
    // What one `done` asks of the field: first delete around the caret (bytes of the text
    // reported as surrounding), then insert the committed text, then show the pre-edit.
    struct Edit {
        std::uint32_t deleteBefore = 0;
        std::uint32_t deleteAfter = 0;
        std::optional<std::string> commit;
        std::string preedit;
        std::size_t preeditCursor = 0; // a byte offset in `preedit`
        std::uint32_t serial = 0;
    };

    void preeditString(const char* text, std::int32_t cursorBegin, std::int32_t cursorEnd);
    void commitString(const char* text);
    void deleteSurroundingText(std::uint32_t beforeLength, std::uint32_t afterLength);
    Edit done(std::uint32_t serial);

    // zwp_text_input_v3's content hint and purpose for a field's keyboard type: digits for a
    // number pad, an address for a URL field; no capitals or spelling help for either.
    struct ContentType {
        std::uint32_t hint = 0;
        std::uint32_t purpose = 0;
    };
    static ContentType contentTypeFor(UIKeyboardType type);

    // The text around the caret as set_surrounding_text takes it: at most `limit` bytes
    // (the protocol's message limit is 4000), cut on character boundaries around the
    // selection, with the caret and anchor as byte offsets into what is sent.
    struct Surrounding {
        std::string text;
        std::int32_t cursor = 0;
        std::int32_t anchor = 0;
        std::size_t offset = 0; // where `text` starts in the field's text
    };
    static Surrounding surroundingText(const std::string& text, std::size_t anchor, std::size_t cursor,
                                       std::size_t limit = 4000);

    // Characters in bytes [from, to) of UTF-8 text (continuation bytes not counted).
    static std::size_t charactersIn(const std::string& text, std::size_t from, std::size_t to);

private:
    Edit pending_;
};
