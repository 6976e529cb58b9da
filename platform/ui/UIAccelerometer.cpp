#include "platform/ui/UIAccelerometer.h"

#include "platform/PlatformContext.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <chrono>
#include <cmath>

UIAccelerometer::UIAccelerometer()
    : loop_(PlatformContext::current().runLoop()), log_(PlatformContext::current().log())
{
}

UIAccelerometer::~UIAccelerometer() = default;

UIAccelerometer& UIAccelerometer::sharedAccelerometer()
{
    auto& ctx = PlatformContext::current();
    auto accelerometer = ctx.slot<UIAccelerometer>();
    if (!accelerometer) {
        accelerometer = std::make_shared<UIAccelerometer>();
        ctx.setSlot(accelerometer);
    }
    return *accelerometer;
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

void UIAccelerometer::setSource(std::unique_ptr<AccelerometerSource> source)
{
    source_ = std::move(source);
    failing_ = false;
    failure_.clear();
    restart();
}

void UIAccelerometer::restart()
{
    timer_.reset();
    // Without a source there is nothing to read: no clock, no wake-ups.
    if (updateInterval_ <= 0 || !delegate_ || !source_)
        return;
    const auto period = std::chrono::round<RunLoop::Duration>(std::chrono::duration<double>(updateInterval_));
    timer_ = ScopedTimer(loop_, loop_.addTimer(loop_.now() + period, period, [this] { tick(); }));
}

void UIAccelerometer::tick()
{
    if (!source_ || !delegate_)
        return;
    std::optional<UIAcceleration> sample = source_->read();
    if (!sample) {
        if (!failing_) {
            failing_ = true;
            failure_ = "Accelerometer: " + source_->describe() + " failed: " + source_->lastError() +
                       "; no samples until it recovers";
            // A source that keeps dropping out and coming back with the same fault is told
            // once, not at every flicker.
            log_.writeOnce(failure_, failure_);
        }
        return;
    }
    if (failing_) {
        failing_ = false;
        log_.writeOnce("recovered: " + failure_, "Accelerometer: " + source_->describe() + " recovered");
    }
    sample->timestamp = std::chrono::duration<double>(loop_.now().time_since_epoch()).count();
    ++delivered_;
    delegate_->accelerometerDidAccelerate(*this, *sample);
}
