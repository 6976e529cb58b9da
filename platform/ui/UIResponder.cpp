/*
 * Passes touches along the responder chain by default. Each handler gives the same touches and
 * event to nextResponder(), until an override keeps them or the chain ends in null, where they are
 * dropped without notice.
 */
#include "platform/ui/UIResponder.h"

void UIResponder::touchesBeganWithEvent(const UITouchSet& touches, UIEvent* event)
{
    if (UIResponder* next = nextResponder())
        next->touchesBeganWithEvent(touches, event);
}

void UIResponder::touchesMovedWithEvent(const UITouchSet& touches, UIEvent* event)
{
    if (UIResponder* next = nextResponder())
        next->touchesMovedWithEvent(touches, event);
}

void UIResponder::touchesEndedWithEvent(const UITouchSet& touches, UIEvent* event)
{
    if (UIResponder* next = nextResponder())
        next->touchesEndedWithEvent(touches, event);
}

void UIResponder::touchesCancelledWithEvent(const UITouchSet& touches, UIEvent* event)
{
    if (UIResponder* next = nextResponder())
        next->touchesCancelledWithEvent(touches, event);
}
