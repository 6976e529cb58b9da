#include "platform/ui/UIAccelerometer.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/PlatformContext.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>

namespace {

std::string number(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

} // namespace

UIAccelerometer::UIAccelerometer() : loop_(PlatformContext::current().runLoop()), log_(PlatformContext::current().log())
{
}

UIAccelerometer::~UIAccelerometer() = default;

UIAccelerometer& UIAccelerometer::sharedAccelerometer()
{
    return PlatformContext::current().sharedObject<UIAccelerometer>();
}

void UIAccelerometer::setUpdateInterval(double seconds)
{
    // A vanishing period would spin the loop (or round to zero and make the timer a one-shot);
    // a huge one would overflow the clock's nanoseconds.
    if (!(seconds > 0))
        updateInterval_ = 0;
    else
        updateInterval_ = std::clamp(seconds, 0.001, 86400.0);
    restart();
}

void UIAccelerometer::setDelegate(UIAccelerometerDelegate* delegate)
{
    const bool wasRunning = timer_.active();
    delegate_ = delegate;
    // Handing the samples to another delegate keeps the clock where it is.
    if (!wasRunning || !delegate_)
        restart();
}

void UIAccelerometer::setClockOrigin(std::optional<RunLoop::TimePoint> origin)
{
    origin_ = origin;
    restart();
}

void UIAccelerometer::setSource(std::unique_ptr<AccelerometerSource> source)
{
    source_ = std::move(source);
    failing_ = false;
    toldFailing_ = false;
    failure_.clear();
    untoldChanges_ = 0;
    restart();
}

void UIAccelerometer::restart()
{
    timer_.reset();
    // Without a source there is nothing to read: no clock, no wake-ups.
    if (updateInterval_ <= 0 || !delegate_ || !source_)
        return;
    const auto period = std::chrono::round<RunLoop::Duration>(std::chrono::duration<double>(updateInterval_));
    timer_ = loop_.addTimer(origin_.value_or(loop_.now()) + period, period, [this] { tick(); });
}

void UIAccelerometer::tick()
{
    if (!source_ || !delegate_)
        return;
    std::optional<UIAcceleration> sample;
    std::string why;
    try {
        sample = source_->read();
    } catch (const std::exception& e) {
        why = e.what();
    }
    // A reading no sensor can make (a glitch of the device or its driver, a damaged file)
    // would stay in the delegate's filter for many samples, or for good if it is not finite:
    // it counts as a failed read.
    if (sample && !isPlausible(*sample)) {
        why = "the reading (" + number(sample->x) + ", " + number(sample->y) + ", " + number(sample->z) +
              ") is not finite or beyond " + number(kMaxMagnitude) + " g";
        sample.reset();
    }
    if (sample.has_value() == failing_) {
        failing_ = !sample;
        if (failing_)
            failure_ = why;
        ++untoldChanges_;
    }
    if (failing_ != toldFailing_)
        tellState();
    if (!sample)
        return;
    sample->timestamp = std::chrono::duration<double>(loop_.now().time_since_epoch()).count();
    ++delivered_;
    delegate_->accelerometerDidAccelerate(*this, *sample);
}

bool UIAccelerometer::isPlausible(const UIAcceleration& a)
{
    for (double c : {a.x, a.y, a.z})
        if (!std::isfinite(c) || std::fabs(c) > kMaxMagnitude)
            return false;
    return true;
}

void UIAccelerometer::tellState()
{
    const auto now = loop_.now();
    if (toldCount_ >= kLogBurst && now - toldAt_[toldCount_ % kLogBurst] < kLogWindow)
        return; // told enough lately; the next tick past the window tells where it stands
    toldAt_[toldCount_ % kLogBurst] = now;
    ++toldCount_;
    std::string message = "Accelerometer: " + source_->describe() +
                          (failing_ ? " failed: " + failure_ + "; no samples until it recovers" : " recovered");
    // Between two told states an odd number of changes happened; all but the last went untold.
    if (const std::uint64_t cycles = (untoldChanges_ - 1) / 2)
        message += " (it also failed and recovered " + std::to_string(cycles) + (cycles == 1 ? " time" : " times") +
                   " since the last message)";
    untoldChanges_ = 0;
    toldFailing_ = failing_;
    log_.write(message);
}
