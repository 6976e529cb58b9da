#include "platform/backends/wayland/WaylandWindowSystem.h"

#include "platform/backends/wayland/WaylandBackend.h"
#include "platform/ui/DisplayWindow.h"

namespace {

class WaylandDisplayWindow : public DisplayWindow {
public:
    explicit WaylandDisplayWindow(std::shared_ptr<WaylandBackend> backend) : backend_(std::move(backend)) {}
    void attach(const std::shared_ptr<UIWindow>& window) override { backend_->attach(window); }
    void setAccessory(std::shared_ptr<WindowAccessory> accessory) override
    {
        backend_->setAccessory(std::move(accessory));
    }
    void toggleFullScreen() override { backend_->toggleFullScreen(); }

private:
    std::shared_ptr<WaylandBackend> backend_;
};

} // namespace

void WaylandWindowSystem::install()
{
    DisplayWindow::provide("wayland", [](const DisplayWindow::Options& options) -> std::shared_ptr<DisplayWindow> {
        WaylandBackend::Options wayland;
        wayland.scale = options.scale;
        wayland.fullscreen = options.fullscreen;
        wayland.appId = options.appId;
        wayland.keyCommands = options.keyCommands;
        wayland.accessoryRoomPoints = options.accessoryRoomPoints;
        wayland.rotationHint = options.rotationHint;
        return std::make_shared<WaylandDisplayWindow>(WaylandBackend::create(wayland));
    });
}
