#pragma once

#include "platform/ui/UITouchSet.h"

class UIView;
class UIWindow;

enum UIEventType { UIEventTypeTouches };

// One touch event: every touch on the screen at that moment, those that end with this
// event included.
class UIEvent {
public:
    UIEvent(UITouchSet allTouches, double timestamp) : touches_(std::move(allTouches)), timestamp_(timestamp) {}

    UIEventType type() const { return UIEventTypeTouches; }
    double timestamp() const { return timestamp_; }
    const UITouchSet& allTouches() const { return touches_; }
    // Touches delivered to that view: begun, moved, stationary or ending in this event.
    UITouchSet touchesForView(const UIView* view) const;

private:
    UITouchSet touches_;
    double timestamp_;
};
