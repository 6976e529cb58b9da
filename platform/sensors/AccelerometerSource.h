#pragma once

#include "platform/sensors/UIAcceleration.h"

#include <optional>
#include <string>

// Where the samples come from (IIO device, gamepad, keyboard, replay file, constant vector).
class AccelerometerSource {
public:
    virtual ~AccelerometerSource() = default;
    // The current reading in g, or nullopt when the source failed (the accelerometer then
    // says so once in the log and delivers nothing for that tick).
    virtual std::optional<UIAcceleration> read() = 0;
    // Human-readable, for the log: "IIO device /sys/bus/iio/devices/iio:device0", ...
    virtual std::string describe() const = 0;
    // Why the last read failed.
    virtual std::string lastError() const { return {}; }
};
