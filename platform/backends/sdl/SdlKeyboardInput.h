#pragma once

#include "platform/ui/UIKeyCommand.h"

#include <cstdint>
#include <optional>
#include <vector>

struct SDL_KeyboardEvent;
class UIWindow;
class WindowAccessory;

// Turns SDL's key events into the window's input. A key goes, in this order, to the program's
// key commands, to the accessory under the screen (keys by position, and only while no text
// field has the keyboard), to the focused responder as an editing key, and last to the
// commands that wait for a key nobody took. Auto-repeat never runs a command.
class SdlKeyboardInput {
public:
    explicit SdlKeyboardInput(const UIKeyCommandTable& commands);

    void keyDown(const SDL_KeyboardEvent& event, UIWindow* window, WindowAccessory* accessory, bool textInputActive);
    void keyUp(const SDL_KeyboardEvent& event, WindowAccessory* accessory);

    // SDL's modifier state as UIKeyModifier flags (either side of the keyboard).
    static std::uint32_t modifiers(std::uint16_t sdlMod);

private:
    struct Binding {
        std::int32_t keycode;
        std::uint32_t modifierFlags;
        bool whenUnclaimed;
        std::function<void()> action;
    };
    bool runCommand(std::int32_t keycode, std::uint32_t modifiers, bool whenUnclaimed) const;

    std::vector<Binding> bindings_;
};
