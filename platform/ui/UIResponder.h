#pragma once

#include "platform/ui/UITouchSet.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class UIEvent;

// Keys a backend passes to the focused responder (a text field).
enum class UIKey {
    Backspace,
    Delete,
    Return,
    Tab,
    Escape,
    Left,
    Right,
    Up,
    Down,
    Home,
    End,
    PageUp,
    PageDown,
    SelectAll, // Ctrl+A
    Copy,      // Ctrl+C
    Cut,       // Ctrl+X
    Paste,     // Ctrl+V
};
enum UIKeyModifier : std::uint32_t {
    UIKeyModifierNone = 0,
    UIKeyModifierShift = 1,
    UIKeyModifierControl = 2,
    UIKeyModifierAlternate = 4,
    UIKeyModifierCommand = 8,
};

// Everything that can take part in touch delivery. Objects of this family are always held
// by std::shared_ptr.
class UIResponder : public std::enable_shared_from_this<UIResponder> {
public:
    virtual ~UIResponder() = default;

    // Where an unhandled touch goes next: a view's controller (for its root view), else its
    // superview; a controller's view's superview. Null at the top.
    virtual UIResponder* nextResponder() const { return nullptr; }

    // Default: pass the touches on to nextResponder().
    virtual void touchesBeganWithEvent(const UITouchSet& touches, UIEvent* event);
    virtual void touchesMovedWithEvent(const UITouchSet& touches, UIEvent* event);
    virtual void touchesEndedWithEvent(const UITouchSet& touches, UIEvent* event);
    virtual void touchesCancelledWithEvent(const UITouchSet& touches, UIEvent* event);

    // Keyboard focus (text fields). The window keeps one first responder.
    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool becomeFirstResponder() { return false; }
    virtual bool resignFirstResponder() { return true; }
    virtual bool isFirstResponder() const { return false; }
    // Whether it takes typed text while it has the focus (the on-screen keyboard shows);
    // a responder that only wants keys (a scrolling view) says no.
    virtual bool wantsTextInput() const { return true; }
    // Input for the first responder; false when not taken.
    virtual bool keyPressed(UIKey key, std::uint32_t modifiers) { return false; }
    virtual bool insertText(const std::string& text) { return false; }
    // Text an input method is composing, shown but not yet inserted; empty clears it.
    virtual bool setMarkedText(const std::string& text, std::size_t cursor) { return false; }
    // A mouse wheel or a two-finger scroll over this responder, in notches (dy > 0: the wheel
    // turned away from the user, towards what is above); false when not taken, and the
    // window offers it to the next responder.
    virtual bool scrollWheelWithDelta(float dx, float dy) { return false; }

    // shared_from_this at the derived type; null for an object not owned by a shared_ptr.
    template <class T> std::shared_ptr<T> sharedAs() { return std::dynamic_pointer_cast<T>(weak_from_this().lock()); }

protected:
    UIResponder() = default;
};
