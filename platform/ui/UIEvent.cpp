/*
 * Filters an event's touches down to those whose view is the given one.
 */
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
