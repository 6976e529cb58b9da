#pragma once

#include "platform/graphics/CGColor.h"
#include "platform/ui/ScreenLetterbox.h"

#include <memory>
#include <string>

class CGBitmapContext;

// A short text in the free space beside the screen when the window is landscape (a phone
// turned on its side while the shell rotates with it): the portrait screen stays whole in
// the middle (ScreenLetterbox) and the wider side bar says how to keep it upright.
//
// It knows no window system: it draws into a bitmap the size of its bar, through the drawing
// layer, which every presenter copies into its bar. The text comes from the program.
class RotationHint {
public:
    // Narrower bars (in screen points) stay empty: the text would not be readable there.
    static constexpr float kMinimumBarPoints = 96;

    RotationHint() = default;
    RotationHint(std::string text, CGColor background);

    const std::string& text() const { return text_; }

    // Where the hint goes in this letterbox: the wider side bar (the right one when both are
    // as wide) of a drawable wider than tall, when it is at least kMinimumBarPoints wide at
    // the letterbox's scale; empty (w = 0) otherwise, and always without a text.
    ScreenLetterbox::PixelRect placement(const ScreenLetterbox& box) const;

    // The hint for this letterbox, the size of placement(box), on the background colour; null
    // when there is none. It is drawn again only when its size or scale changes, so a
    // presenter may ask on every full present.
    const CGBitmapContext* bitmap(const ScreenLetterbox& box);

private:
    std::string text_;
    CGColor background_{};
    std::unique_ptr<CGBitmapContext> bitmap_;
    float bitmapScale_ = 0;
};
