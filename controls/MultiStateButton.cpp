#include "controls/MultiStateButton.h"

MultiStateButton::MultiStateButton(UIButtonType type, CGRect frame) : UIButton(type, frame) {}

MultiStateButton::MultiStateButton(const LayoutElement& coder) : UIButton(coder) {}

void MultiStateButton::setCustomStates(std::uint32_t states)
{
    customStates_ = states;
    // Toggling enabled makes the button choose its image anew, even for an unchanged word.
    setEnabled(false);
    setEnabled(true);
    setNeedsDisplay();
}

std::uint32_t MultiStateButton::state() const { return UIButton::state() | customStates_; }
