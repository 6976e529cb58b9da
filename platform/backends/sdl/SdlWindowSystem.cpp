/*
 * Registers factories for the window and the motion sensor; neither object is made until its
 * factory is called.
 */
#include "platform/backends/sdl/SdlWindowSystem.h"

#include "platform/backends/sdl/GamepadAccelerometerSource.h"
#include "platform/backends/sdl/SdlBackend.h"
#include "platform/sensors/GamepadSource.h"
#include "platform/ui/DisplayWindow.h"

void SdlWindowSystem::install()
{
    DisplayWindow::provide("x11", [](const DisplayWindow::Options& options) -> std::shared_ptr<DisplayWindow> {
        // The title and icon path stay empty, so the backend's defaults apply. An exception from
        // create passes through to whoever asked for the window.
        SdlBackend::Options sdl;
        sdl.scale = options.scale;
        sdl.fullscreen = options.fullscreen;
        sdl.keyCommands = options.keyCommands;
        sdl.accessoryRoomPoints = options.accessoryRoomPoints;
        sdl.rotationHint = options.rotationHint;
        return std::make_shared<DisplayWindowOf<SdlBackend>>(SdlBackend::create(sdl));
    });
    GamepadSource::provide([] { return std::make_unique<GamepadAccelerometerSource>(); });
}

// C linkage and default visibility keep the name unmangled and exported, so it can be looked up in
// the loaded module.
extern "C" __attribute__((visibility("default"))) void loadable_module_sdl_init() { SdlWindowSystem::install(); }
