/*
 * Turns key presses into moves of a simulated tilt and paints a bar with its angles. Events,
 * drawing and the revision query each lock the weak pointer for the length of one call, so the
 * tilt cannot vanish midway, and each does nothing or returns zero or false once it is gone. Key
 * calls carry the main run loop's time, the same clock that revision() uses to bring the tilt up
 * to date.
 */
#include "platform/ui/KeyboardTiltStrip.h"

#include "platform/foundation/RunLoop.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/TextRenderer.h"

KeyboardTiltStrip::KeyboardTiltStrip(std::weak_ptr<KeyboardTilt> tilt) : tilt_(std::move(tilt)) {}

float KeyboardTiltStrip::height() const { return tilt_.expired() ? 0 : kHeightPoints; }

std::uint64_t KeyboardTiltStrip::revision()
{
    auto tilt = tilt_.lock();
    if (!tilt)
        return 0;
    // The tilt is brought to the present before its revision is read; draw() does not advance it
    // and paints whatever angles it holds.
    tilt->advance(RunLoop::main().now());
    return tilt->revision();
}

void KeyboardTiltStrip::draw(CGContext& context, CGSize size)
{
    auto tilt = tilt_.lock();
    if (!tilt)
        return;
    CGContext* c = &context;
    CGContextSetRGBFillColor(c, 0.09f, 0.09f, 0.10f, 1);
    CGContextFillRect(c, CGRectMake(0, 0, size.width, size.height));
    CGContextSetRGBFillColor(c, 1, 1, 1, 0.12f);
    CGContextFillRect(c, CGRectMake(0, 0, size.width, 0.5f));

    TextStyle angles;
    angles.size = 11;
    angles.bold = true;
    angles.color = CGColor{0.55f, 0.85f, 1.0f, 1.0f};
    TextRenderer::drawTextInRect(c, tilt->angleText(), CGRectMake(8, 0, 150, size.height), angles);
    TextStyle help;
    help.size = 10;
    help.color = CGColor{0.62f, 0.62f, 0.66f, 1.0f};
    help.alignment = TextAlignment::Right;
    // The help takes what the angles leave: in a strip 320 wide it runs from 150 to 312, which
    // keeps 8 points free at the right edge.
    TextRenderer::drawTextInRect(c, KeyboardTilt::helpText(), CGRectMake(150, 0, size.width - 158, size.height), help);
}

std::optional<KeyboardTilt::Key> KeyboardTiltStrip::tiltKey(UIKeyboardHIDUsage key)
{
    switch (key) {
    case UIKeyboardHIDUsage::KeyboardUpArrow:
    case UIKeyboardHIDUsage::KeyboardW:
        return KeyboardTilt::Key::Forward;
    case UIKeyboardHIDUsage::KeyboardDownArrow:
    case UIKeyboardHIDUsage::KeyboardS:
        return KeyboardTilt::Key::Back;
    case UIKeyboardHIDUsage::KeyboardLeftArrow:
    case UIKeyboardHIDUsage::KeyboardA:
        return KeyboardTilt::Key::Left;
    case UIKeyboardHIDUsage::KeyboardRightArrow:
    case UIKeyboardHIDUsage::KeyboardD:
        return KeyboardTilt::Key::Right;
    default:
        return std::nullopt;
    }
}

bool KeyboardTiltStrip::keyDown(UIKeyboardHIDUsage key, std::uint32_t modifiers, bool repeat)
{
    auto tilt = tilt_.lock();
    // Ctrl, Alt and the command key make shortcuts, never a tilt.
    if (!tilt || (modifiers & (UIKeyModifierControl | UIKeyModifierAlternate | UIKeyModifierCommand)))
        return false;
    // Repeats of a held direction key reach press() too, unlike those of the levelling keys below.
    if (auto direction = tiltKey(key)) {
        tilt->press(*direction, RunLoop::main().now());
        return true;
    }
    if (key == UIKeyboardHIDUsage::KeyboardSpacebar || key == UIKeyboardHIDUsage::KeyboardHome) {
        if (!repeat)
            tilt->level(RunLoop::main().now());
        // A repeat is still reported as handled, though it does not level again.
        return true;
    }
    return false;
}

void KeyboardTiltStrip::keyUp(UIKeyboardHIDUsage key)
{
    // A release always counts, also one that comes after a text field took the focus.
    if (auto tilt = tilt_.lock())
        if (auto direction = tiltKey(key))
            tilt->release(*direction, RunLoop::main().now());
}

void KeyboardTiltStrip::releaseKeys()
{
    if (auto tilt = tilt_.lock())
        tilt->releaseAll(RunLoop::main().now());
}
