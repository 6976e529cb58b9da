#pragma once

#include "platform/graphics/CGGeometry.h"
#include "platform/ui/UIKeyboardHIDUsage.h"
#include "platform/ui/UIResponder.h"

#include <cstdint>

class CGContext;

// Something of the program's that a window shows in a strip under the screen, outside the
// screen's own 320 × 480 points, and that hears keys by position while no text field has the
// keyboard (a simulated tilt and its readout, for instance). The backend that shows the window
// asks for a new drawing only when `revision()` changes.
class WindowAccessory {
public:
    virtual ~WindowAccessory() = default;

    // Height of the strip in points (it is as wide as the screen); 0 hides it.
    virtual float height() const = 0;
    // Changes whenever the strip looks different; may bring the contents up to the loop's time.
    virtual std::uint64_t revision() = 0;
    // Draws the whole strip; the context is in points with (0, 0) at the strip's top left.
    virtual void draw(CGContext& context, CGSize size) = 0;

    // A key went down (`repeat`: held down by auto-repeat); true when the accessory took it.
    virtual bool keyDown(UIKeyboardHIDUsage key, std::uint32_t modifiers, bool repeat) { return false; }
    virtual void keyUp(UIKeyboardHIDUsage key) {}
    // The keyboard went elsewhere (another window, a text field): let go of held keys.
    virtual void releaseKeys() {}
};
