#pragma once

#include "platform/sensors/KeyboardTilt.h"
#include "platform/ui/WindowAccessory.h"

#include <memory>
#include <optional>

// The simulated tilt's place in a window: the arrow keys or WASD (by position) tilt it, Space or
// Home level it, and a strip under the screen shows its angles with a line of help. Holds the
// tilt weakly: once the keyboard source that owns it is gone, the strip hides and takes no keys.
class KeyboardTiltStrip : public WindowAccessory {
public:
    static constexpr float kHeightPoints = 22;

    explicit KeyboardTiltStrip(std::weak_ptr<KeyboardTilt> tilt);

    float height() const override;
    std::uint64_t revision() override;
    void draw(CGContext& context, CGSize size) override;
    bool keyDown(UIKeyboardHIDUsage key, std::uint32_t modifiers, bool repeat) override;
    void keyUp(UIKeyboardHIDUsage key) override;
    void releaseKeys() override;

    // The tilt direction a key turns, if it is one of the tilt keys.
    static std::optional<KeyboardTilt::Key> tiltKey(UIKeyboardHIDUsage key);

private:
    std::weak_ptr<KeyboardTilt> tilt_;
};
