/*
 * Polls one game controller's accelerometer through SDL and converts each sample to g. Every read
 * refreshes SDL's state, drops a controller that was unplugged, opens another if none is held, and
 * then samples it. The open controller and its name are kept between reads, so the device scan
 * runs only while no controller is held.
 */
#include "platform/backends/sdl/GamepadAccelerometerSource.h"

#include "platform/backends/accelerometer/IioAccelerometerSource.h"

#include <SDL.h>
#include <algorithm>
#include <stdexcept>

namespace {
constexpr Uint32 kSubsystems = SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR;
}

GamepadAccelerometerSource::GamepadAccelerometerSource()
{
    // A failure is stored rather than thrown; the text is copied now because later SDL calls may
    // overwrite SDL_GetError, and each read throws it.
    if (SDL_InitSubSystem(kSubsystems) == 0)
        initialized_ = true;
    else
        initError_ = std::string("SDL cannot start its game controller support: ") + SDL_GetError();
}

GamepadAccelerometerSource::~GamepadAccelerometerSource()
{
    // The controller must be closed while its subsystem is still running.
    closeController();
    if (initialized_)
        SDL_QuitSubSystem(kSubsystems);
}

void GamepadAccelerometerSource::closeController()
{
    if (controller_)
        SDL_GameControllerClose(controller_);
    // Null makes the next read scan again, and a second close harmless.
    controller_ = nullptr;
    name_.clear();
}

void GamepadAccelerometerSource::openController()
{
    std::string withoutSensor;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (!SDL_IsGameController(i))
            continue;
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
        const char* deviceName = SDL_GameControllerNameForIndex(i);
        // Matched by instance id, not index: indices shift as devices come and go, and a replugged
        // pad gets a new id, so it is tried again.
        if (std::find(rejected_.begin(), rejected_.end(), id) != rejected_.end()) {
            withoutSensor = deviceName ? deviceName : "unnamed";
            continue;
        }
        SDL_GameController* c = SDL_GameControllerOpen(i);
        if (!c)
            continue;
        if (SDL_GameControllerHasSensor(c, SDL_SENSOR_ACCEL) &&
            SDL_GameControllerSetSensorEnabled(c, SDL_SENSOR_ACCEL, SDL_TRUE) == 0) {
            controller_ = c;
            const char* n = SDL_GameControllerName(c);
            name_ = n ? n : "unnamed";
            return;
        }
        const char* n = SDL_GameControllerName(c);
        withoutSensor = n ? n : "unnamed";
        rejected_.push_back(id);
        SDL_GameControllerClose(c);
    }
    throw std::runtime_error(withoutSensor.empty() ? "no gamepad is connected"
                                                   : "gamepad '" + withoutSensor +
                                                         "' has no accelerometer, and no other gamepad is connected");
}

UIAcceleration GamepadAccelerometerSource::read()
{
    if (!initialized_)
        throw std::runtime_error(initError_);
    // Nothing else may be pumping SDL's events (headless runs), so the state is refreshed here.
    SDL_GameControllerUpdate();
    if (controller_ && !SDL_GameControllerGetAttached(controller_))
        closeController();
    if (!controller_)
        openController();

    float data[3] = {0, 0, 0};
    // controller_ is set here, since openController either sets it or throws.
    if (SDL_GameControllerGetSensorData(controller_, SDL_SENSOR_ACCEL, data, 3) != 0)
        throw std::runtime_error("gamepad '" + name_ + "': " + SDL_GetError());
    UIAcceleration a;
    // For example, 9.80665 m/s² on an axis becomes -1 g.
    a.x = -static_cast<double>(data[0]) / IioAccelerometerSource::kStandardGravity;
    a.y = -static_cast<double>(data[1]) / IioAccelerometerSource::kStandardGravity;
    a.z = -static_cast<double>(data[2]) / IioAccelerometerSource::kStandardGravity;
    return a;
}

std::string GamepadAccelerometerSource::describe() const
{
    if (controller_)
        return "gamepad motion sensor of '" + name_ + "'";
    return "gamepad motion sensor";
}
