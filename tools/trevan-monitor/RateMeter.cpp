/*
 * Queues arrival times and trims expired ones whenever it is added to or queried.
 */
#include "tools/trevan-monitor/RateMeter.h"

void RateMeter::add(Clock::time_point t)
{
    arrivals_.push_back(t);
    forgetBefore(t);
}

double RateMeter::rate(Clock::time_point now)
{
    forgetBefore(now);
    return static_cast<double>(arrivals_.size()) / std::chrono::duration<double>(window_).count();
}

void RateMeter::forgetBefore(Clock::time_point now)
{
    // Stops at the first time still inside the window, so arrivals must be added in time order.
    while (!arrivals_.empty() && arrivals_.front() <= now - window_)
        arrivals_.pop_front();
}
