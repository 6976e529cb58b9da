#pragma once

#include "platform/graphics/CGGeometry.h"

#include <cstdint>
#include <memory>

class UIView;
class UIWindow;

enum UITouchPhase {
    UITouchPhaseBegan,
    UITouchPhaseMoved,
    UITouchPhaseStationary,
    UITouchPhaseEnded,
    UITouchPhaseCancelled,
};

// One finger on the screen, from touch-down to lift. The window creates it, hit-tests once
// at touch-down and keeps delivering it to that view until it ends, wherever it goes.
class UITouch {
public:
    UITouch(std::int64_t identifier, UIWindow* window, CGPoint windowPoint, double timestamp, unsigned tapCount);

    // Where the finger is now / was at the previous event of this touch, in the view's own
    // coordinates (its bounds), or in the window's when view is null.
    CGPoint locationInView(const UIView* view) const;
    CGPoint previousLocationInView(const UIView* view) const;

    UIView* view() const { return view_.get(); }
    UIWindow* window() const { return window_; }
    UITouchPhase phase() const { return phase_; }
    double timestamp() const { return timestamp_; } // seconds on the run loop's clock
    // Taps in quick succession at about the same place, this one included (1 for a first tap).
    unsigned tapCount() const { return tapCount_; }
    std::int64_t identifier() const { return id_; }

    // For the window that owns the touch.
    void setView(std::shared_ptr<UIView> view) { view_ = std::move(view); }
    void update(UITouchPhase phase, CGPoint windowPoint, double timestamp);
    void setPhase(UITouchPhase phase) { phase_ = phase; }
    void detachWindow() { window_ = nullptr; }

private:
    CGPoint convert(CGPoint windowPoint, const UIView* view) const;

    std::int64_t id_;
    UIWindow* window_;
    // Owned while the touch lasts, so that a view removed mid-touch still hears the end.
    std::shared_ptr<UIView> view_;
    CGPoint location_;
    CGPoint previous_;
    double timestamp_;
    unsigned tapCount_;
    UITouchPhase phase_ = UITouchPhaseBegan;
};
