#pragma once

#include "platform/ui/UIButton.h"

#include <cstdint>

class LayoutElement;

// A push button whose state word also carries application bits, so that one image can be
// registered per combination of them. The bits are ORed in unmasked.
class MultiStateButton : public UIButton {
public:
    explicit MultiStateButton(UIButtonType type = UIButtonTypeCustom, CGRect frame = CGRectZero);
    explicit MultiStateButton(const LayoutElement& coder);

    std::uint32_t customStates() const { return customStates_; }
    // Leaves the button enabled, whatever it was, and shows the image of the new word.
    void setCustomStates(std::uint32_t states);

    std::uint32_t state() const override;

private:
    std::uint32_t customStates_ = 0;
};
