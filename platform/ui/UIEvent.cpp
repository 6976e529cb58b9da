#include "platform/ui/UIEvent.h"

#include "platform/ui/UITouch.h"

UITouchSet UIEvent::touchesForView(const UIView* view) const
{
    UITouchSet result;
    for (const auto& t : touches_)
        if (t->view() == view)
            result.addObject(t);
    return result;
}

UITouchSet UIEvent::touchesForWindow(const UIWindow* window) const
{
    UITouchSet result;
    for (const auto& t : touches_)
        if (t->window() == window)
            result.addObject(t);
    return result;
}
