#pragma once

#include "platform/ui/UIKeyCommand.h"

#include <functional>
#include <memory>
#include <string>

class UIWindow;
class WindowAccessory;

// A window on a display, as the program that opens it sees it, whatever the window system:
// the native Wayland window ("wayland") or the X11 one ("x11"). Each system provides a maker;
// one whose code lives in a module has a loader, asked the first time a window of that
// system is opened (the X11 window's SDL is the module "sdl", so that a phone's Wayland
// window or a headless board never maps SDL and its audio stack).
class DisplayWindow {
public:
    struct Options {
        // Pixels per point (X11) or points per logical unit (Wayland); 0: the system's own choice.
        double scale = 0;
        bool fullscreen = false;
        // The desktop file's name without ".desktop", so that a shell shows its icon and name.
        std::string appId;
        UIKeyCommandTable keyCommands;
        // Room left under the screen for an accessory.
        float accessoryRoomPoints = 0;
        // Shown beside the screen while the window is landscape (RotationHint); empty: none.
        std::string rotationHint;
    };
    using Maker = std::function<std::shared_ptr<DisplayWindow>(const Options& options)>;

    virtual ~DisplayWindow() = default;
    // Makes this the window's presenter (the window keeps it alive).
    virtual void attach(const std::shared_ptr<UIWindow>& window) = 0;
    // Shows `accessory` in a strip under the screen (null: none).
    virtual void setAccessory(std::shared_ptr<WindowAccessory> accessory) = 0;
    virtual void toggleFullScreen() = 0;

    static void provide(const std::string& system, Maker maker);
    static void setLoader(const std::string& system, std::function<void()> load);
    // Opens a window of `system`, loading its code first when that is a module's. Throws
    // std::runtime_error with the reason when the system is unknown, its module cannot be
    // loaded or the window cannot be opened.
    static std::shared_ptr<DisplayWindow> open(const std::string& system, const Options& options);
};

// A backend that has attach, setAccessory and toggleFullScreen of its own (SdlBackend,
// WaylandBackend), as a DisplayWindow: what a window system's maker returns.
template <class Backend> class DisplayWindowOf : public DisplayWindow {
public:
    explicit DisplayWindowOf(std::shared_ptr<Backend> backend) : backend_(std::move(backend)) {}
    void attach(const std::shared_ptr<UIWindow>& window) override { backend_->attach(window); }
    void setAccessory(std::shared_ptr<WindowAccessory> accessory) override
    {
        backend_->setAccessory(std::move(accessory));
    }
    void toggleFullScreen() override { backend_->toggleFullScreen(); }

private:
    std::shared_ptr<Backend> backend_;
};
