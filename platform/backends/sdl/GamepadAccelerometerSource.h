#pragma once

#include "platform/sensors/AccelerometerSource.h"

#include <cstdint>
#include <vector>

struct _SDL_GameController;

// The motion sensor of a game controller, through SDL. Its accelerometer reports m/s² with
// gravity pointing away from the earth; a reading is −s / 9.80665, the same conversion as for
// IIO devices.
//
// The source never refuses to start: while no controller with an accelerometer is connected
// each read fails with a reason, and the first one plugged in is picked up at the next read.
class GamepadAccelerometerSource : public AccelerometerSource {
public:
    GamepadAccelerometerSource();
    ~GamepadAccelerometerSource() override;
    GamepadAccelerometerSource(const GamepadAccelerometerSource&) = delete;
    GamepadAccelerometerSource& operator=(const GamepadAccelerometerSource&) = delete;

    UIAcceleration read() override;
    std::string describe() const override;

private:
    // Throws std::runtime_error when no gamepad with an accelerometer is connected.
    void openController();
    void closeController();

    bool initialized_ = false;
    std::string initError_;
    _SDL_GameController* controller_ = nullptr;
    std::string name_;
    // Joysticks already found to have no accelerometer, so they are not reopened every tick.
    std::vector<std::int32_t> rejected_;
};
