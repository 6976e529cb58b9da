/*
 * Collects touches in insertion order; the constructor also goes through addObject, so nulls and
 * repeats are dropped whichever way a touch arrives.
 */
#include "platform/ui/UITouchSet.h"

#include <algorithm>

UITouchSet::UITouchSet(Storage touches)
{
    for (auto& t : touches)
        addObject(std::move(t));
}

bool UITouchSet::containsObject(const UITouch* touch) const
{
    return std::any_of(touches_.begin(), touches_.end(), [&](const auto& t) { return t.get() == touch; });
}

void UITouchSet::addObject(std::shared_ptr<UITouch> touch)
{
    if (touch && !containsObject(touch.get()))
        touches_.push_back(std::move(touch));
}
