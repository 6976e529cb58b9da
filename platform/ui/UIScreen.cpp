#include "platform/ui/UIScreen.h"

#include "platform/foundation/PlatformContext.h"

#include <cmath>

UIScreen& UIScreen::mainScreen()
{
    auto& ctx = PlatformContext::current();
    auto screen = ctx.slot<UIScreen>();
    if (!screen) {
        screen = std::make_shared<UIScreen>();
        ctx.setSlot(screen);
    }
    return *screen;
}

void UIScreen::setScale(float scale)
{
    if (std::isfinite(scale) && scale >= 0.25f && scale <= 8.0f)
        scale_ = scale;
}
