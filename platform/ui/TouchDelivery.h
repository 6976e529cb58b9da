#pragma once

#include "platform/graphics/CGGeometry.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class UITouch;
class UIWindow;

// Turns a backend's finger events into touches for one window: each new finger is
// hit-tested once, at touch-down, and keeps going to the view it found; repeated taps near
// each other are counted; every change reaches the window's sendEvent as one event that
// carries all the fingers down.
class TouchDelivery {
public:
    explicit TouchDelivery(UIWindow& window);
    ~TouchDelivery();
    TouchDelivery(const TouchDelivery&) = delete;
    TouchDelivery& operator=(const TouchDelivery&) = delete;

    // Points in window coordinates, timestamps in seconds on the run loop's clock; ids are
    // the backend's finger ids (any int64, reused after the finger ends).
    void began(std::int64_t id, CGPoint point, double timestamp);
    void moved(std::int64_t id, CGPoint point, double timestamp);
    void ended(std::int64_t id, CGPoint point, double timestamp);
    void cancelled(std::int64_t id, double timestamp);
    // Every touch in progress ends as cancelled, in one event.
    void cancelAll(double timestamp);
    // Ends a touch where it is, as if the finger had lifted there.
    void lift(std::int64_t id, double timestamp);
    void liftAll(double timestamp);

    std::size_t activeCount() const { return touches_.size(); }

private:
    void update(std::int64_t id, int phase, CGPoint point, double timestamp);
    void deliver(UITouch* changed, double timestamp);

    UIWindow& window_;
    std::vector<std::pair<std::int64_t, std::shared_ptr<UITouch>>> touches_;
    struct LastTap {
        CGPoint point;
        double time = -1;
        unsigned count = 0;
    } lastTap_;
};
