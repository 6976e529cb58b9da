#pragma once

#include <chrono>
#include <deque>

// Arrivals per second over a sliding window that ends now.
class RateMeter {
public:
    using Clock = std::chrono::steady_clock;

    explicit RateMeter(Clock::duration window = std::chrono::seconds(1)) : window_(window) {}

    void add(Clock::time_point t);
    double rate(Clock::time_point now);

private:
    void forgetBefore(Clock::time_point now);

    Clock::duration window_;
    std::deque<Clock::time_point> arrivals_;
};
