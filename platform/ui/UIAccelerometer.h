#pragma once

#include "platform/foundation/RunLoop.h"
#include "platform/sensors/AccelerometerSource.h"
#include "platform/sensors/UIAcceleration.h"

class Log;

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class UIAccelerometer;

class UIAccelerometerDelegate {
public:
    virtual ~UIAccelerometerDelegate() = default;
    virtual void accelerometerDidAccelerate(UIAccelerometer& accelerometer, const UIAcceleration& acceleration) = 0;
};

// The shared accelerometer: once both an update interval and a delegate are set, it reads
// its source on the run loop at absolute deadlines every `updateInterval` seconds and calls
// the delegate with the reading. Without a source it delivers nothing.
//
// A reading with a component that is not finite or larger than kMaxMagnitude g is dropped
// like a failed read.
//
// The first reading falls due one interval after the clock starts (or after its origin, when
// one is set); setting a new interval restarts the clock, and a null delegate stops it. A
// source that fails delivers nothing until it recovers. The log tells each change between
// failing and working, at most kLogBurst lines in any kLogWindow: a source that flickers
// faster is told with the number of changes in between once the window allows, so the log
// always ends on the true state.
class UIAccelerometer {
public:
    // Belongs to the installed platform context, whose run loop and log it uses.
    UIAccelerometer();
    ~UIAccelerometer();
    UIAccelerometer(const UIAccelerometer&) = delete;
    UIAccelerometer& operator=(const UIAccelerometer&) = delete;

    static UIAccelerometer& sharedAccelerometer();

    // Seconds between readings; zero, negative or NaN stops them. Others are kept within
    // 0.001 s .. one day, so that the run loop's clock can represent the period.
    void setUpdateInterval(double seconds);
    double updateInterval() const { return updateInterval_; }
    void setDelegate(UIAccelerometerDelegate* delegate);
    // The moment the clock counts from: readings fall due at origin + k·interval (k ≥ 1), so a
    // program that sets its launch moment here has its first reading one interval after
    // launch, however long the rest of its start-up took (a deadline already past falls due
    // at once, the later ones stay on the grid). Without one, the clock starts when the
    // interval and the delegate are set.
    void setClockOrigin(std::optional<RunLoop::TimePoint> origin);
    UIAccelerometerDelegate* delegate() const { return delegate_; }

    void setSource(std::unique_ptr<AccelerometerSource> source);
    AccelerometerSource* source() const { return source_.get(); }

    static constexpr double kMaxMagnitude = 16.0;
    static bool isPlausible(const UIAcceleration& acceleration);

    static constexpr int kLogBurst = 4;
    static constexpr std::chrono::seconds kLogWindow{60};

    std::uint64_t samplesDelivered() const { return delivered_; }
    bool isRunning() const { return timer_.active(); }

private:
    void restart();
    void tick();
    void tellState();

    double updateInterval_ = 0;
    std::optional<RunLoop::TimePoint> origin_;
    UIAccelerometerDelegate* delegate_ = nullptr;
    std::unique_ptr<AccelerometerSource> source_;
    RunLoop& loop_;
    Log& log_;
    RunLoopRegistration timer_;
    std::uint64_t delivered_ = 0;
    bool failing_ = false;
    bool toldFailing_ = false; // the state the log last told
    std::string failure_;      // why the current failure began
    std::uint64_t untoldChanges_ = 0;
    std::array<RunLoop::TimePoint, kLogBurst> toldAt_{};
    int toldCount_ = 0; // lines written, of which the last kLogBurst are in toldAt_
};
