#pragma once

#include "platform/sensors/AccelerometerSource.h"
#include "platform/sensors/KeyboardTilt.h"

#include <memory>

// Readings from a keyboard-tilted simulated device. The window backend that hears the keys
// shares the KeyboardTilt (and shows its angles); the source reads it at the loop's time.
class KeyboardAccelerometerSource : public AccelerometerSource {
public:
    explicit KeyboardAccelerometerSource(std::shared_ptr<KeyboardTilt> tilt);

    UIAcceleration read() override;
    std::string describe() const override;

    const std::shared_ptr<KeyboardTilt>& tilt() const { return tilt_; }

private:
    std::shared_ptr<KeyboardTilt> tilt_;
};
