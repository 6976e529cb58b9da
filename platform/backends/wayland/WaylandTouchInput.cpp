/*
 * Maps surface positions to buffer pixels, then through the letterbox to screen points, and
 * reports them to the sink. A touch begins only on a hit inside the screen; later moves use the
 * clamped lookup. Fingers and the mouse button are tracked apart, but share the count that decides
 * when finger ids restart.
 */
#include "platform/backends/wayland/WaylandTouchInput.h"

void WaylandTouchInput::setGeometry(const ScreenLetterbox& letterbox, float pixelsPerUnit)
{
    letterbox_ = letterbox;
    // Zero, negative and NaN scales all fail the comparison and become 1.
    pixelsPerUnit_ = pixelsPerUnit > 0 ? pixelsPerUnit : 1;
}

CGPoint WaylandTouchInput::drawable(double x, double y) const
{
    return {float(x) * pixelsPerUnit_, float(y) * pixelsPerUnit_};
}

void WaylandTouchInput::touchDown(std::int32_t id, double x, double y)
{
    // A second down for an id still held is dropped, so the first touch keeps its id.
    if (fingers_.count(id))
        return;
    const CGPoint d = drawable(x, y);
    // A finger that lands in the bars around the screen touches nothing, and its moves and
    // lift are ignored with it.
    const auto p = letterbox_.pointAt(d.x, d.y);
    if (!p)
        return;
    // Numbering restarts only when nothing is held, the mouse included: fingers get 1 and 2, and a
    // third gets 3 if either is still down, else 1.
    if (fingersDown() == 0)
        nextFingerId_ = kMouseTouchId + 1;
    const std::int64_t ours = nextFingerId_++;
    fingers_.emplace(id, Finger{ours, *p});
    sink_.touchBegan(ours, *p);
}

void WaylandTouchInput::touchMotion(std::int32_t id, double x, double y)
{
    const auto found = fingers_.find(id);
    if (found == fingers_.end())
        return;
    const CGPoint d = drawable(x, y);
    found->second.last = letterbox_.clampedPointAt(d.x, d.y);
    sink_.touchMoved(found->second.id, found->second.last);
}

void WaylandTouchInput::touchUp(std::int32_t id)
{
    // wl_touch.up has no position: the finger lifts where it last was.
    const auto found = fingers_.find(id);
    if (found == fingers_.end())
        return;
    // Copied because erasing invalidates the iterator; the sink then sees fingersDown() without
    // this finger.
    const Finger finger = found->second;
    fingers_.erase(found);
    sink_.touchEnded(finger.id, finger.last);
}

void WaylandTouchInput::touchCancel()
{
    // The compositor took the fingers for a gesture of its own: they did not lift here.
    auto fingers = std::move(fingers_);
    // A moved-from map has unspecified contents, so it is emptied explicitly before the sink is
    // called.
    fingers_.clear();
    for (const auto& [wlId, finger] : fingers)
        sink_.touchCancelled(finger.id);
}

void WaylandTouchInput::pointerEnter(double x, double y) { pointer_ = drawable(x, y); }

void WaylandTouchInput::pointerMotion(double x, double y)
{
    // Kept even with no button held, since button and axis events carry no position.
    pointer_ = drawable(x, y);
    if (!mouseDown_)
        return;
    mouseLast_ = letterbox_.clampedPointAt(pointer_->x, pointer_->y);
    sink_.touchMoved(kMouseTouchId, mouseLast_);
}

void WaylandTouchInput::pointerButton(std::uint32_t button, bool pressed)
{
    if (button != kLeftButton || !pointer_)
        return;
    if (pressed) {
        if (mouseDown_)
            return;
        const auto p = letterbox_.pointAt(pointer_->x, pointer_->y);
        if (!p)
            return;
        mouseDown_ = true;
        mouseLast_ = *p;
        sink_.touchBegan(kMouseTouchId, *p);
        return;
    }
    // The press began in the bars, or its touch was already ended by pointerLeave() or
    // cancelAll().
    if (!mouseDown_)
        return;
    mouseDown_ = false;
    sink_.touchEnded(kMouseTouchId, letterbox_.clampedPointAt(pointer_->x, pointer_->y));
}

void WaylandTouchInput::pointerLeave()
{
    pointer_.reset();
    // The release will happen where this surface cannot hear it.
    if (mouseDown_) {
        mouseDown_ = false;
        sink_.touchEnded(kMouseTouchId, mouseLast_);
    }
}

void WaylandTouchInput::pointerAxis(float dx, float dy)
{
    if (!pointer_)
        return;
    if (const auto p = letterbox_.pointAt(pointer_->x, pointer_->y))
        sink_.scroll(*p, dx, dy);
}

void WaylandTouchInput::cancelAll()
{
    // Unlike touchCancel(), this reports ends at the last known points, the mouse first.
    if (mouseDown_) {
        mouseDown_ = false;
        sink_.touchEnded(kMouseTouchId, mouseLast_);
    }
    auto fingers = std::move(fingers_);
    fingers_.clear();
    for (const auto& [wlId, finger] : fingers)
        sink_.touchEnded(finger.id, finger.last);
}
