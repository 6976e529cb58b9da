/*
 * Carries out the key order that the header describes, stopping at the first taker. The
 * constructor resolves the command table into bindings_, which is only read afterwards. Commands
 * and editing keys match by keycode and so follow the keyboard layout, while the accessory gets
 * scancodes, which name positions.
 */
#include "platform/backends/sdl/SdlKeyboardInput.h"

#include "platform/foundation/Log.h"
#include "platform/ui/UIWindow.h"
#include "platform/ui/WindowAccessory.h"

#include <SDL.h>

namespace {

// With Ctrl held, any key outside the first table falls through to the second, so Ctrl+Left is
// still Left while Ctrl+B gives nullopt.
std::optional<UIKey> editingKey(SDL_Keycode sym, bool ctrl)
{
    if (ctrl) {
        switch (sym) {
        case SDLK_a:
            return UIKey::SelectAll;
        case SDLK_c:
            return UIKey::Copy;
        case SDLK_x:
            return UIKey::Cut;
        case SDLK_v:
            return UIKey::Paste;
        default:
            break;
        }
    }
    switch (sym) {
    case SDLK_BACKSPACE:
        return UIKey::Backspace;
    case SDLK_DELETE:
        return UIKey::Delete;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return UIKey::Return;
    case SDLK_TAB:
        return UIKey::Tab;
    case SDLK_ESCAPE:
        return UIKey::Escape;
    case SDLK_LEFT:
        return UIKey::Left;
    case SDLK_RIGHT:
        return UIKey::Right;
    case SDLK_UP:
        return UIKey::Up;
    case SDLK_DOWN:
        return UIKey::Down;
    case SDLK_HOME:
        return UIKey::Home;
    case SDLK_END:
        return UIKey::End;
    case SDLK_PAGEUP:
        return UIKey::PageUp;
    case SDLK_PAGEDOWN:
        return UIKey::PageDown;
    default:
        return std::nullopt;
    }
}

SDL_Keycode keycodeFor(const std::string& input)
{
    // One character: the key that types it (SDL's keycodes for printable keys are their
    // lower-case characters); otherwise a key's name.
    if (input.size() == 1) {
        // The unsigned cast keeps a byte above 0x7F from turning into a negative keycode.
        const unsigned char c = static_cast<unsigned char>(input[0]);
        return SDL_Keycode(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return SDL_GetKeyFromName(input.c_str());
}

} // namespace

SdlKeyboardInput::SdlKeyboardInput(const UIKeyCommandTable& commands)
{
    for (const auto& c : commands) {
        const SDL_Keycode key = keycodeFor(c.input);
        if (key == SDLK_UNKNOWN) {
            NSLog("Window: no key is called \"%s\"; that key command is left out", c.input.c_str());
            continue;
        }
        bindings_.push_back({key, c.modifierFlags, c.whenUnclaimed, c.action});
    }
}

std::uint32_t SdlKeyboardInput::modifiers(std::uint16_t mod)
{
    std::uint32_t flags = UIKeyModifierNone;
    if (mod & KMOD_SHIFT)
        flags |= UIKeyModifierShift;
    if (mod & KMOD_CTRL)
        flags |= UIKeyModifierControl;
    if (mod & KMOD_ALT)
        flags |= UIKeyModifierAlternate;
    if (mod & KMOD_GUI)
        flags |= UIKeyModifierCommand;
    return flags;
}

// The first match in table order wins. Modifiers are tested as a subset: a binding for Ctrl also
// matches Ctrl+Shift, so a Ctrl+Shift binding for the same key must come earlier in the table. A
// match with an empty action still claims the key.
bool SdlKeyboardInput::runCommand(std::int32_t keycode, std::uint32_t mods, bool whenUnclaimed) const
{
    for (const auto& b : bindings_) {
        if (b.keycode != keycode || b.whenUnclaimed != whenUnclaimed || (mods & b.modifierFlags) != b.modifierFlags)
            continue;
        // The action may end the app or replace the window; it runs from a copy.
        auto action = b.action;
        if (action)
            action();
        return true;
    }
    return false;
}

void SdlKeyboardInput::keyDown(const SDL_KeyboardEvent& event, UIWindow* window, WindowAccessory* accessory,
                               bool textInputActive)
{
    const SDL_Keysym& key = event.keysym;
    const std::uint32_t mods = modifiers(key.mod);
    const bool repeat = event.repeat != 0;

    if (!repeat && runCommand(key.sym, mods, false))
        return;
    // Bindings for a key also repeat-proof its auto-repeat, which nobody else gets either.
    if (repeat) {
        // Same test as in runCommand for commands that come first; the two must change together,
        // or a held command key leaks to the accessory or the text field.
        for (const auto& b : bindings_)
            if (!b.whenUnclaimed && b.keycode == key.sym && (mods & b.modifierFlags) == b.modifierFlags)
                return;
    }
    // The cast works because SDL scancodes use the USB HID usage numbers (A is 4 in both).
    if (!textInputActive && accessory &&
        accessory->keyDown(static_cast<UIKeyboardHIDUsage>(key.scancode), mods, repeat))
        return;

    const auto editing = editingKey(key.sym, mods & UIKeyModifierControl);
    // Repeats do get here, so a held Backspace keeps being injected. Without a window nothing is
    // taken, and the key stays free for the unclaimed commands.
    const bool taken = editing && window &&
                       window->injectKey(*editing, mods & UIKeyModifierShift ? UIKeyModifierShift : UIKeyModifierNone);
    if (!taken && !repeat)
        runCommand(key.sym, mods, true);
}

// Sent even while text input is active, so a key held when a field gains focus is still released.
// The accessory may therefore hear a release whose press it never got.
void SdlKeyboardInput::keyUp(const SDL_KeyboardEvent& event, WindowAccessory* accessory)
{
    if (accessory)
        accessory->keyUp(static_cast<UIKeyboardHIDUsage>(event.keysym.scancode));
}
