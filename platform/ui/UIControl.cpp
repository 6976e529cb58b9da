/*
 * Turns touches into highlight changes and target/action calls. The touch handlers follow one
 * finger through trackedTouch_, call the tracking hooks, update the highlight and then send event
 * bits through sendActionsForControlEvents. Handlers first update the control's own state, so an
 * action sees the new state(). Actions may attach, detach or release the control while they run,
 * which is why sending works on copies that share an attached flag with the stored entries.
 */
#include "platform/ui/UIControl.h"

#include "platform/ui/LayoutElement.h"
#include "platform/ui/UIEvent.h"
#include "platform/ui/UITouch.h"

#include <algorithm>

namespace {

// An empty weak_ptr ("no target") and an expired one look alike through expired(); only
// ownership tells them apart.
bool isEmptyWeak(const std::weak_ptr<void>& w)
{
    std::weak_ptr<void> empty;
    return !w.owner_before(empty) && !empty.owner_before(w);
}

bool sameOwner(const std::weak_ptr<void>& a, const std::weak_ptr<void>& b)
{
    // Compares ownership rather than pointers, so a target that has already died can still be
    // matched and removed.
    return !a.owner_before(b) && !b.owner_before(a);
}

} // namespace

UIControl::UIControl(CGRect frame) : UIView(frame) {}

UIControl::UIControl(const LayoutElement& e) : UIView(e)
{
    if (auto v = e.boolean("enabled"))
        enabled_ = *v;
    if (auto v = e.boolean("selected"))
        selected_ = *v;
    if (auto v = e.boolean("highlighted"))
        highlighted_ = *v;
}

UIControl::~UIControl()
{
    // A send loop may still hold copies of these entries; clearing the shared flag makes it skip
    // them.
    for (auto& a : actions_)
        *a.attached = false;
}

// Bits combine: highlighted and selected together give 1 | 4 = 5, a word of its own for anyone who
// looks up by exact state.
std::uint32_t UIControl::state() const
{
    std::uint32_t s = UIControlStateNormal;
    if (highlighted_)
        s |= UIControlStateHighlighted;
    if (!enabled_)
        s |= UIControlStateDisabled;
    if (selected_)
        s |= UIControlStateSelected;
    return s;
}

void UIControl::setEnabled(bool enabled)
{
    // Setting the same value again must not trigger stateDidChange and its redraw.
    if (enabled_ == enabled)
        return;
    enabled_ = enabled;
    stateDidChange();
}

void UIControl::setSelected(bool selected)
{
    if (selected_ == selected)
        return;
    selected_ = selected;
    stateDidChange();
}

void UIControl::setHighlighted(bool highlighted)
{
    if (highlighted_ == highlighted)
        return;
    highlighted_ = highlighted;
    stateDidChange();
}

void UIControl::addTargetActionForControlEvents(std::weak_ptr<void> target, Action action, std::uint32_t events)
{
    if (!action)
        return;
    // The explicit SenderAction picks the other overload, so both kinds of action are stored and
    // run in one way.
    addTargetActionForControlEvents(std::move(target), SenderAction([a = std::move(action)](UIControl*) { a(); }),
                                    events);
}

void UIControl::addTargetActionForControlEvents(std::weak_ptr<void> target, SenderAction action, std::uint32_t events)
{
    if (!action || events == 0)
        return;
    // Must be worked out before target is moved from, and stored, because later an expired target
    // would look the same as none.
    bool hasTarget = !isEmptyWeak(target);
    actions_.push_back({std::move(target), hasTarget, std::move(action), events, std::make_shared<bool>(true)});
}

void UIControl::removeTargetForControlEvents(const std::weak_ptr<void>& target, std::uint32_t events)
{
    bool all = isEmptyWeak(target);
    for (auto& a : actions_)
        if (all || (a.hasTarget && sameOwner(a.target, target)))
            a.events &= ~events;
    // Dropped entries also clear their flag, so a send already under way does not run its copy.
    std::erase_if(actions_, [](Entry& a) {
        if (a.events != 0)
            return false;
        *a.attached = false;
        return true;
    });
}

std::size_t UIControl::actionCountForControlEvents(std::uint32_t events) const
{
    return std::size_t(std::count_if(actions_.begin(), actions_.end(), [&](const Entry& a) {
        return (a.events & events) && (!a.hasTarget || !a.target.expired());
    }));
}

void UIControl::sendActionsForControlEvents(std::uint32_t events)
{
    // An action may close the screen that owns us; we stay alive until the loop is done.
    auto protector = weak_from_this().lock();
    // Actions can change actions_ while running, which would invalidate iterators. One attached
    // during the loop first runs at the next send.
    std::vector<Entry> snapshot;
    for (auto& a : actions_)
        if (a.events & events)
            snapshot.push_back(a);
    for (auto& a : snapshot) {
        if (!*a.attached)
            continue;
        // The strong reference keeps the target alive until its action returns.
        std::shared_ptr<void> target;
        if (a.hasTarget) {
            target = a.target.lock();
            if (!target)
                continue;
        }
        a.action(this);
    }
}

bool UIControl::trackedTouchInside(UITouch* touch) const
{
    CGPoint p = touch->locationInView(this);
    // Negative insets grow the rectangle: bounds 100 wide accept x from -70 up to 170.
    return CGRectContainsPoint(CGRectInset(bounds(), -kTrackingSlop, -kTrackingSlop), p);
}

UITouch* UIControl::trackedIn(const UITouchSet& touches) const
{
    auto tracked = trackedTouch_.lock();
    return tracked && touches.containsObject(tracked.get()) ? tracked.get() : nullptr;
}

void UIControl::touchesBeganWithEvent(const UITouchSet& touches, UIEvent* event)
{
    if (!enabled_) {
        UIView::touchesBeganWithEvent(touches, event);
        return;
    }
    // Tests expiry, so a touch object destroyed without an end or cancel does not block the next
    // one.
    if (!trackedTouch_.expired())
        return; // a control follows one finger; the others are ignored
    if (touches.empty())
        return;
    UITouch* touch = touches.anyObject();
    // Hooks and overrides called below may drop the last outside reference to this control.
    auto protector = weak_from_this().lock();
    trackedTouch_ = touches.allObjects().front();
    touchInside_ = true;
    tracking_ = beginTrackingWithTouchWithEvent(touch, event);
    setHighlighted(true);
    std::uint32_t events = UIControlEventTouchDown;
    // A second tap sends both bits in one call, so an action attached for both runs once.
    if (touch->tapCount() > 1)
        events |= UIControlEventTouchDownRepeat;
    sendActionsForControlEvents(events);
}

void UIControl::touchesMovedWithEvent(const UITouchSet& touches, UIEvent* event)
{
    // Looked up before enabled_ is tested, so a control disabled in mid-touch still finishes the
    // touch it follows.
    UITouch* touch = trackedIn(touches);
    if (!touch) {
        if (!enabled_)
            UIView::touchesMovedWithEvent(touches, event);
        return;
    }
    auto protector = weak_from_this().lock();
    bool wasInside = touchInside_;
    bool inside = trackedTouchInside(touch);
    touchInside_ = inside;
    // Once continue returns false it is not asked again, and end or cancel is not called either;
    // highlight and drag events carry on.
    if (tracking_)
        tracking_ = continueTrackingWithTouchWithEvent(touch, event);
    setHighlighted(inside);
    std::uint32_t events = inside ? UIControlEventTouchDragInside : UIControlEventTouchDragOutside;
    // Crossing back in sends DragInside and DragEnter together; wasInside had to be read before
    // touchInside_ was overwritten.
    if (inside && !wasInside)
        events |= UIControlEventTouchDragEnter;
    if (!inside && wasInside)
        events |= UIControlEventTouchDragExit;
    sendActionsForControlEvents(events);
}

void UIControl::touchesEndedWithEvent(const UITouchSet& touches, UIEvent* event)
{
    UITouch* touch = trackedIn(touches);
    if (!touch) {
        if (!enabled_)
            UIView::touchesEndedWithEvent(touches, event);
        return;
    }
    auto protector = weak_from_this().lock();
    bool inside = trackedTouchInside(touch);
    if (tracking_)
        endTrackingWithTouchWithEvent(touch, event);
    tracking_ = false;
    // Released before the actions run, so the control can already accept a new touch.
    trackedTouch_.reset();
    touchInside_ = inside;
    setHighlighted(false);
    sendActionsForControlEvents(inside ? UIControlEventTouchUpInside : UIControlEventTouchUpOutside);
    touchInside_ = false;
}

void UIControl::touchesCancelledWithEvent(const UITouchSet& touches, UIEvent* event)
{
    UITouch* touch = trackedIn(touches);
    if (!touch) {
        if (!enabled_)
            UIView::touchesCancelledWithEvent(touches, event);
        return;
    }
    auto protector = weak_from_this().lock();
    if (tracking_)
        cancelTrackingWithEvent(event);
    tracking_ = false;
    // Tracking state is cleared before the highlight and the actions, as when a touch ends.
    trackedTouch_.reset();
    touchInside_ = false;
    setHighlighted(false);
    sendActionsForControlEvents(UIControlEventTouchCancel);
}
