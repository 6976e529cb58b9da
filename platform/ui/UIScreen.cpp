/*
 * Finds the screen in the current platform context; a scale that is not finite or lies outside
 * 0.25 to 8 is ignored.
 */
#include "platform/ui/UIScreen.h"

#include "platform/foundation/PlatformContext.h"

#include <cmath>

UIScreen& UIScreen::mainScreen() { return PlatformContext::current().sharedObject<UIScreen>(); }

void UIScreen::setScale(float scale)
{
    if (std::isfinite(scale) && scale >= 0.25f && scale <= 8.0f)
        scale_ = scale;
}
