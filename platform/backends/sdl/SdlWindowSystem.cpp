#include "platform/backends/sdl/SdlWindowSystem.h"

#include "platform/backends/sdl/GamepadAccelerometerSource.h"
#include "platform/backends/sdl/SdlBackend.h"
#include "platform/sensors/GamepadSource.h"
#include "platform/ui/DisplayWindow.h"

namespace {

class SdlDisplayWindow : public DisplayWindow {
public:
    explicit SdlDisplayWindow(std::shared_ptr<SdlBackend> backend) : backend_(std::move(backend)) {}
    void attach(const std::shared_ptr<UIWindow>& window) override { backend_->attach(window); }
    void setAccessory(std::shared_ptr<WindowAccessory> accessory) override
    {
        backend_->setAccessory(std::move(accessory));
    }
    void toggleFullScreen() override { backend_->toggleFullScreen(); }

private:
    std::shared_ptr<SdlBackend> backend_;
};

} // namespace

void SdlWindowSystem::install()
{
    DisplayWindow::provide("x11", [](const DisplayWindow::Options& options) -> std::shared_ptr<DisplayWindow> {
        SdlBackend::Options sdl;
        sdl.scale = options.scale;
        sdl.fullscreen = options.fullscreen;
        sdl.keyCommands = options.keyCommands;
        sdl.accessoryRoomPoints = options.accessoryRoomPoints;
        sdl.rotationHint = options.rotationHint;
        return std::make_shared<SdlDisplayWindow>(SdlBackend::create(sdl));
    });
    GamepadSource::provide([] { return std::make_unique<GamepadAccelerometerSource>(); });
}

extern "C" __attribute__((visibility("default"))) void loadable_module_sdl_init() { SdlWindowSystem::install(); }
