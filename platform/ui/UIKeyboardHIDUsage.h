#pragma once

#include <cstdint>

// Keys by their position on the keyboard (USB HID usage page 7), whatever the layout prints
// on them: for keys that are used by where they sit, as WASD is.
enum class UIKeyboardHIDUsage : std::uint16_t {
    KeyboardA = 0x04,
    KeyboardD = 0x07,
    KeyboardS = 0x16,
    KeyboardW = 0x1A,
    KeyboardSpacebar = 0x2C,
    KeyboardHome = 0x4A,
    KeyboardRightArrow = 0x4F,
    KeyboardLeftArrow = 0x50,
    KeyboardDownArrow = 0x51,
    KeyboardUpArrow = 0x52,
};
