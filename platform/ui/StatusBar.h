#pragma once

#include "platform/foundation/RunLoop.h"

#include <cstdint>
#include <functional>
#include <string>

class CGContext;
class UIWindow;

// The strip across the top of the screen: the time in the middle, the application's name
// on the left and, while the application says the network is busy, a spinning activity
// indicator beside it. It asks its window to redraw it when the minute turns and while the
// indicator spins.
class StatusBar {
public:
    explicit StatusBar(UIWindow& window);
    ~StatusBar();
    StatusBar(const StatusBar&) = delete;
    StatusBar& operator=(const StatusBar&) = delete;

    // The clock's text; replaceable for reproducible snapshots (null: the wall clock).
    void setClock(std::function<std::string()> clock);
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);

    // The window went on screen: keep the clock current and follow network activity.
    void start();
    void networkActivityChanged();

    // Into `c`, in screen points, across `width`; `now` turns the activity indicator.
    void draw(CGContext* c, float width, double now) const;

private:
    void scheduleMinuteTick();
    void invalidate();

    UIWindow& window_;
    std::function<std::string()> clock_;
    mutable std::string shownTime_; // the clock text last drawn
    bool hidden_ = false;
    RunLoopRegistration minuteTimer_;
    RunLoopRegistration activityTimer_;
};
