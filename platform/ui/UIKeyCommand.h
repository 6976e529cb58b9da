#pragma once

#include "platform/ui/UIResponder.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A key that does something for the whole app (quit, full screen, a memory warning), given to
// the window backend by the program; the backend has no key policy of its own.
struct UIKeyCommand {
    // The character on the key as the keyboard layout labels it ("q"), or the name of a key
    // without one ("Escape", "F9", "F11").
    std::string input;
    // Modifiers that must be held; others may be held as well.
    std::uint32_t modifierFlags = UIKeyModifierNone;
    // Only once the focused responder has declined the key (Escape closes the app, but not
    // while a text field uses it).
    bool whenUnclaimed = false;
    std::function<void()> action;
};

using UIKeyCommandTable = std::vector<UIKeyCommand>;
