#pragma once

#include "platform/backends/wayland/WaylandKeymap.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/UIKeyCommand.h"

#include <cstdint>
#include <functional>
#include <vector>

class UIWindow;
class WindowAccessory;

// The window's keyboard on Wayland: the seat's keymap, and key repeat done by the client as
// wl_keyboard asks. A key goes, in this order, to the program's key commands, to the
// accessory under the screen (keys by position, while no text field has the keyboard), to
// the focused responder as an editing key or as typed text, and last to the commands that
// wait for a key nobody took. Auto-repeat never runs a command, and the accessory hears no
// repeats from here (it follows held keys itself).
class WaylandKeyboardInput {
public:
    struct Target {
        UIWindow* window = nullptr;
        WindowAccessory* accessory = nullptr;
        bool textInputActive = false;
    };

    WaylandKeyboardInput(RunLoop& loop, const UIKeyCommandTable& commands, std::function<Target()> target);

    WaylandKeymap& keymap() { return keymap_; }
    // wl_keyboard.repeat_info: keys per second (0: no repeat) and the delay in milliseconds.
    void setRepeat(std::int32_t rate, std::int32_t delayMs);

    void keyDown(std::uint32_t code);
    void keyUp(std::uint32_t code);
    // The keyboard focus left the surface: held keys are let go without a sound.
    void focusLost();

private:
    struct Binding {
        std::uint32_t keysym;
        std::uint32_t modifierFlags;
        bool whenUnclaimed;
        std::function<void()> action;
    };
    void deliver(const WaylandKeyPress& key, bool repeat);
    bool runCommand(std::uint32_t keysym, std::uint32_t modifiers, bool whenUnclaimed) const;
    bool bound(std::uint32_t keysym, std::uint32_t modifiers) const;

    RunLoop& loop_;
    WaylandKeymap keymap_;
    std::vector<Binding> bindings_;
    std::function<Target()> target_;
    std::int32_t repeatRate_ = 25;
    std::int32_t repeatDelayMs_ = 600;
    std::uint32_t repeatingCode_ = 0;
    RunLoopRegistration repeatTimer_;
};
