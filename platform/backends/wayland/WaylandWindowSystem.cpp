/*
 * Gives DisplayWindow a factory under the name "wayland" that translates the general window
 * options into WaylandBackend's and wraps the backend created from them.
 */
#include "platform/backends/wayland/WaylandWindowSystem.h"

#include "platform/backends/wayland/WaylandBackend.h"
#include "platform/ui/DisplayWindow.h"

void WaylandWindowSystem::install()
{
    DisplayWindow::provide("wayland", [](const DisplayWindow::Options& options) -> std::shared_ptr<DisplayWindow> {
        // Options carry over field by field: one not copied here keeps WaylandBackend's own
        // default, whatever the caller asked for.
        WaylandBackend::Options wayland;
        wayland.scale = options.scale;
        wayland.fullscreen = options.fullscreen;
        wayland.appId = options.appId;
        wayland.keyCommands = options.keyCommands;
        wayland.accessoryRoomPoints = options.accessoryRoomPoints;
        wayland.rotationHint = options.rotationHint;
        return std::make_shared<DisplayWindowOf<WaylandBackend>>(WaylandBackend::create(wayland));
    });
}
