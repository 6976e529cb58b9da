/*
 * Turns the gravity vector of a shared KeyboardTilt, taken at the main run loop's current time,
 * into acceleration readings.
 */
#include "platform/backends/accelerometer/KeyboardAccelerometerSource.h"

#include <stdexcept>

KeyboardAccelerometerSource::KeyboardAccelerometerSource(std::shared_ptr<KeyboardTilt> tilt) : tilt_(std::move(tilt))
{
    // Checks the member because the parameter has been moved from; read() then dereferences it
    // unchecked.
    if (!tilt_)
        throw std::invalid_argument("KeyboardAccelerometerSource needs a KeyboardTilt");
}

UIAcceleration KeyboardAccelerometerSource::read()
{
    const auto g = tilt_->gravityAt(RunLoop::main().now());
    UIAcceleration a;
    a.x = g[0];
    a.y = g[1];
    a.z = g[2];
    return a;
}

std::string KeyboardAccelerometerSource::describe() const
{
    return "keyboard (simulated tilt: arrow keys or WASD, space levels)";
}
