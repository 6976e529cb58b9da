#pragma once

#include "platform/ui/UIKeyboardHIDUsage.h"
#include "platform/ui/UIResponder.h"

#include <cstdint>
#include <optional>
#include <string>

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

// One key as the window's input sees it.
struct WaylandKeyPress {
    std::uint32_t keysym = 0;     // xkbcommon's, with the modifiers applied (Shift+a is A)
    std::string text;             // what it types (UTF-8), empty for keys that type nothing
    std::optional<UIKey> editing; // an editing key of a text field
    std::uint32_t modifiers = UIKeyModifierNone;
    std::optional<UIKeyboardHIDUsage> usage; // where it sits, for keys used by position
};

// The seat's keymap and modifier state, through xkbcommon: wl_keyboard's keymap (the text the
// compositor sends), its modifier updates, and its evdev key codes turned into key presses.
class WaylandKeymap {
public:
    WaylandKeymap();
    ~WaylandKeymap();
    WaylandKeymap(const WaylandKeymap&) = delete;
    WaylandKeymap& operator=(const WaylandKeymap&) = delete;

    // A keymap in xkbcommon's text format (XKB_KEYMAP_FORMAT_TEXT_V1); false, with the old
    // keymap kept, when it cannot be compiled.
    bool setKeymap(const std::string& text);
    bool hasKeymap() const { return state_ != nullptr; }
    void updateModifiers(std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked, std::uint32_t group);

    // `code` is wl_keyboard's: an evdev key code.
    WaylandKeyPress press(std::uint32_t code) const;
    bool repeats(std::uint32_t code) const;
    std::uint32_t modifiers() const;

    // The keysym a key command names: one character ("q", matched whatever the case) or a
    // key's name ("Escape", "F11"); 0 when there is no such key.
    static std::uint32_t keysymForName(const std::string& name);
    // Keysyms compare without case: Shift+Q runs the command of "q".
    static std::uint32_t lowerKeysym(std::uint32_t keysym);

private:
    xkb_context* context_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    xkb_state* state_ = nullptr;
};
