/*
 * Records one finger's position in window coordinates and converts it to a view's coordinates only
 * when asked, so the answer follows the view's present place in the tree.
 */
#include "platform/ui/UITouch.h"

#include "platform/ui/UIView.h"
#include "platform/ui/UIWindow.h"

UITouch::UITouch(std::int64_t identifier, UIWindow* window, CGPoint windowPoint, double timestamp, unsigned tapCount)
    : id_(identifier), window_(window), location_(windowPoint), previous_(windowPoint), timestamp_(timestamp),
      tapCount_(tapCount)
{
}

void UITouch::update(UITouchPhase phase, CGPoint windowPoint, double timestamp)
{
    phase_ = phase;
    // Must come before location_ is overwritten, or the previous position would equal the new one.
    previous_ = location_;
    location_ = windowPoint;
    timestamp_ = timestamp;
}

CGPoint UITouch::convert(CGPoint windowPoint, const UIView* view) const
{
    if (!view)
        return windowPoint;
    return view->convertPointFromView(windowPoint, nullptr);
}

CGPoint UITouch::locationInView(const UIView* view) const { return convert(location_, view); }
CGPoint UITouch::previousLocationInView(const UIView* view) const { return convert(previous_, view); }
