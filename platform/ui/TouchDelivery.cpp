/*
 * Keeps one touch object per finger from its start to its end or cancellation and sends the window
 * an event after each change. Began, moved, ended and cancelled all funnel into one update step,
 * which changes the touch, sends the event and only then removes a finished touch. Handlers run
 * inside that send and may call back in here, so the code holds its own references and does not
 * rely on list positions across it.
 */
#include "platform/ui/TouchDelivery.h"

#include "platform/ui/UIEvent.h"
#include "platform/ui/UITouch.h"
#include "platform/ui/UIWindow.h"

#include <algorithm>
#include <cmath>

namespace {

// Two taps count as one sequence when the second begins this soon after the first ended,
// this close to it.
constexpr double kMultiTapInterval = 0.35;
constexpr float kMultiTapDistance = 25.0f;

} // namespace

TouchDelivery::TouchDelivery(UIWindow& window) : window_(window) {}

TouchDelivery::~TouchDelivery()
{
    for (auto& [id, touch] : touches_)
        touch->detachWindow();
}

void TouchDelivery::began(std::int64_t id, CGPoint point, double timestamp)
{
    update(id, UITouchPhaseBegan, point, timestamp);
}

void TouchDelivery::moved(std::int64_t id, CGPoint point, double timestamp)
{
    update(id, UITouchPhaseMoved, point, timestamp);
}

void TouchDelivery::ended(std::int64_t id, CGPoint point, double timestamp)
{
    update(id, UITouchPhaseEnded, point, timestamp);
}

void TouchDelivery::cancelled(std::int64_t id, double timestamp)
{
    // The zero point only has to pass the finite check; cancelling changes the phase and leaves
    // the touch's position alone.
    update(id, UITouchPhaseCancelled, CGPointZero, timestamp);
}

void TouchDelivery::update(std::int64_t id, int phaseValue, CGPoint point, double t)
{
    auto phase = static_cast<UITouchPhase>(phaseValue);
    if (!std::isfinite(point.x) || !std::isfinite(point.y))
        return;
    // A handler may close the screen and drop the window; it lives until the event is out.
    auto protector = window_.weak_from_this().lock();
    auto found = std::find_if(touches_.begin(), touches_.end(), [&](auto& e) { return e.first == id; });

    if (phase == UITouchPhaseBegan) {
        // The nested call erases from the list and leaves the iterator stale, so this branch does
        // not use it again.
        if (found != touches_.end()) // a backend that lost an end: close the old one first
            update(id, UITouchPhaseCancelled, point, t);
        unsigned taps = 1;
        // A negative time means that no touch has ended yet. After an end at 10.0 s, a start at
        // 10.3 s within 25 points counts as tap 2, while one at 10.4 s starts again at 1.
        if (lastTap_.time >= 0 && t - lastTap_.time <= kMultiTapInterval &&
            std::hypot(point.x - lastTap_.point.x, point.y - lastTap_.point.y) <= kMultiTapDistance)
            taps = lastTap_.count + 1;
        auto touch = std::make_shared<UITouch>(id, &window_, point, t, taps);
        const CGRect b = window_.bounds();
        CGPoint local = CGPointMake(point.x + b.origin.x, point.y + b.origin.y);
        UIEvent probe(UITouchSet(), t);
        UIView* hit = window_.hitTestWithEvent(local, &probe);
        // A touch anywhere but on a text field ends the editing in progress before the touch
        // is heard (the field's owner stores the text before a button acts).
        if (auto* editing = dynamic_cast<UIView*>(window_.firstResponder());
            editing && hit != editing && !(hit && hit->canBecomeFirstResponder())) {
            window_.endEditing(true);
            // Ending the editing can run handlers that rearrange the views, so the earlier hit may
            // no longer hold.
            hit = window_.hitTestWithEvent(local, &probe);
        }
        bool taken = hit != nullptr;
        // A view that takes one finger at a time does not hear of the others.
        if (hit && !hit->isMultipleTouchEnabled())
            for (auto& [otherId, other] : touches_)
                if (other->view() == hit)
                    taken = false;
        // An extra finger on a single-touch view is still tracked and sent in events, but without
        // a view.
        if (taken)
            touch->setView(std::static_pointer_cast<UIView>(hit->weak_from_this().lock()));
        // Added before delivery, because the event is built from this list.
        touches_.emplace_back(id, touch);
        deliver(touch.get(), t);
        return;
    }

    if (found == touches_.end())
        return;
    // This copy keeps the touch alive if a handler empties the list during delivery, for instance
    // through cancelAll.
    std::shared_ptr<UITouch> touch = found->second;
    if (phase == UITouchPhaseMoved)
        touch->update(UITouchPhaseMoved, point, t);
    else if (phase == UITouchPhaseEnded)
        touch->update(UITouchPhaseEnded, point, t);
    else
        touch->setPhase(UITouchPhaseCancelled);
    if (phase == UITouchPhaseEnded) {
        lastTap_.point = point;
        lastTap_.time = t;
        lastTap_.count = touch->tapCount();
    }
    deliver(touch.get(), t);
    if (phase == UITouchPhaseEnded || phase == UITouchPhaseCancelled) {
        // Matched by the touch itself, not by id: a handler may already have begun a new touch
        // under the same id.
        std::erase_if(touches_, [&](auto& e) { return e.second == touch; });
        touch->setView(nullptr);
    }
}

void TouchDelivery::deliver(UITouch* changed, double timestamp)
{
    UITouchSet all;
    for (auto& [id, t] : touches_) {
        // Only the finger that changed keeps its phase; the others still down are reported as
        // stationary.
        if (t.get() != changed && t->phase() != UITouchPhaseEnded && t->phase() != UITouchPhaseCancelled)
            t->setPhase(UITouchPhaseStationary);
        all.addObject(t);
    }
    UIEvent event(all, timestamp);
    window_.sendEvent(&event);
}

void TouchDelivery::lift(std::int64_t id, double timestamp)
{
    for (const auto& [touchId, touch] : touches_)
        if (touchId == id) {
            const CGPoint where = touch->locationInView(&window_);
            ended(id, where, timestamp);
            // Must return at once, since ending the touch has erased an element of the list being
            // iterated.
            return;
        }
}

void TouchDelivery::liftAll(double timestamp)
{
    // The ids are copied first because each lift shrinks the list. An id that a handler has
    // removed meanwhile is simply not found.
    std::vector<std::int64_t> ids;
    for (const auto& [id, touch] : touches_)
        ids.push_back(id);
    for (auto id : ids)
        lift(id, timestamp);
}

void TouchDelivery::cancelAll(double timestamp)
{
    if (touches_.empty())
        return;
    auto protector = window_.weak_from_this().lock();
    for (auto& [id, touch] : touches_)
        touch->setPhase(UITouchPhaseCancelled);
    UITouchSet all;
    for (auto& [id, touch] : touches_)
        all.addObject(touch);
    // Emptied before the event goes out, so a handler that cancels again finds nothing and one
    // that begins a touch is not wiped afterwards. The views are let go only after the send, so
    // handlers can still see them.
    auto held = std::move(touches_);
    touches_.clear();
    UIEvent event(all, timestamp);
    window_.sendEvent(&event);
    for (auto& [id, touch] : held)
        touch->setView(nullptr);
}
