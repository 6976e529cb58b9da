/*
 * Turns key presses and releases into commands, accessory keys and edits in the window. keyDown()
 * resolves the code through the keymap, arms at most one repeat timer and passes the press to
 * deliver(), which offers it to one taker after another; the timer later calls deliver() again for
 * the same code. keyUp() and focusLost() stop the repeat and let the accessory's keys go.
 */
#include "platform/backends/wayland/WaylandKeyboardInput.h"

#include "platform/foundation/Log.h"
#include "platform/ui/UIWindow.h"
#include "platform/ui/WindowAccessory.h"

#include <chrono>

WaylandKeyboardInput::WaylandKeyboardInput(RunLoop& loop, const UIKeyCommandTable& commands,
                                           std::function<Target()> target)
    : loop_(loop), target_(std::move(target))
{
    for (const auto& c : commands) {
        const std::uint32_t keysym = WaylandKeymap::keysymForName(c.input);
        if (keysym == 0) {
            NSLog("Window: no key is called \"%s\"; that key command is left out", c.input.c_str());
            continue;
        }
        bindings_.push_back({keysym, c.modifierFlags, c.whenUnclaimed, c.action});
    }
}

void WaylandKeyboardInput::setRepeat(std::int32_t rate, std::int32_t delayMs)
{
    repeatRate_ = rate;
    repeatDelayMs_ = delayMs;
    if (rate <= 0)
        repeatTimer_.reset();
}

// A binding needs its own modifiers held but tolerates more: one for Control+q also runs on
// Control+Shift+q. The first match in table order wins, and it consumes the key even if its action
// is empty. No member is touched once the action returns.
bool WaylandKeyboardInput::runCommand(std::uint32_t keysym, std::uint32_t mods, bool whenUnclaimed) const
{
    const std::uint32_t lower = WaylandKeymap::lowerKeysym(keysym);
    for (const auto& b : bindings_) {
        if (b.keysym != lower || b.whenUnclaimed != whenUnclaimed || (mods & b.modifierFlags) != b.modifierFlags)
            continue;
        // The action may end the app or replace the window; it runs from a copy.
        auto action = b.action;
        if (action)
            action();
        return true;
    }
    return false;
}

bool WaylandKeyboardInput::bound(std::uint32_t keysym, std::uint32_t mods) const
{
    const std::uint32_t lower = WaylandKeymap::lowerKeysym(keysym);
    for (const auto& b : bindings_)
        if (!b.whenUnclaimed && b.keysym == lower && (mods & b.modifierFlags) == b.modifierFlags)
            return true;
    return false;
}

void WaylandKeyboardInput::keyDown(std::uint32_t code)
{
    const WaylandKeyPress key = keymap_.press(code);
    repeatTimer_.reset();
    repeatingCode_ = 0;
    // Keys of commands that wait for an unclaimed key may still repeat, since deliver() runs no
    // command on a repeat. At a rate of 25 the interval is 1000000 / 25 = 40000 microseconds; the
    // check for a positive rate also rules out a zero divisor.
    if (repeatRate_ > 0 && keymap_.repeats(code) && !bound(key.keysym, key.modifiers)) {
        repeatingCode_ = code;
        const auto delay = std::chrono::milliseconds(repeatDelayMs_);
        const auto interval = std::chrono::microseconds(1000000 / repeatRate_);
        repeatTimer_ = loop_.addTimer(loop_.now() + delay, interval, [this] {
            // The modifiers of now: Shift pressed during a repeat types capitals from then on.
            deliver(keymap_.press(repeatingCode_), true);
        });
    }
    deliver(key, false);
}

void WaylandKeyboardInput::keyUp(std::uint32_t code)
{
    // Letting go of an earlier key leaves the repeat of a later one running.
    if (code == repeatingCode_) {
        repeatTimer_.reset();
        repeatingCode_ = 0;
    }
    // The accessory hears the release even while text input is active, so a key it took before a
    // field got the keyboard does not stay held.
    const Target t = target_();
    if (t.accessory)
        if (const auto usage = keymap_.press(code).usage)
            t.accessory->keyUp(*usage);
}

void WaylandKeyboardInput::focusLost()
{
    repeatTimer_.reset();
    repeatingCode_ = 0;
    if (WindowAccessory* accessory = target_().accessory)
        accessory->releaseKeys();
}

void WaylandKeyboardInput::deliver(const WaylandKeyPress& key, bool repeat)
{
    if (!repeat && runCommand(key.keysym, key.modifiers, false))
        return;
    // A command may have replaced the window or the accessory: look them up now.
    const Target t = target_();
    if (!t.textInputActive && t.accessory && key.usage) {
        if (repeat)
            return;
        if (t.accessory->keyDown(*key.usage, key.modifiers, false))
            return;
    }
    bool taken = false;
    if (t.window) {
        // Shift alone goes along, because editingKey() has already turned Control+c into Copy.
        if (key.editing)
            taken = t.window->injectKey(*key.editing,
                                        key.modifiers & UIKeyModifierShift ? UIKeyModifierShift : UIKeyModifierNone);
        else if (!key.text.empty() && t.textInputActive &&
                 !(key.modifiers & (UIKeyModifierControl | UIKeyModifierAlternate | UIKeyModifierCommand)))
            taken = t.window->injectText(key.text);
    }
    if (!taken && !repeat)
        runCommand(key.keysym, key.modifiers, true);
}
