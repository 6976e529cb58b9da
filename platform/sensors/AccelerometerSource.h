#pragma once

#include "platform/sensors/UIAcceleration.h"

#include <string>

// Where the samples come from (IIO device, gamepad, keyboard, replay file, constant vector).
class AccelerometerSource {
public:
    virtual ~AccelerometerSource() = default;
    // The current reading in g. Throws std::runtime_error saying why when the source fails
    // (the accelerometer then says so in the log and delivers nothing for that tick).
    virtual UIAcceleration read() = 0;
    // Human-readable, for the log: "IIO device /sys/bus/iio/devices/iio:device0", ...
    virtual std::string describe() const = 0;
};
