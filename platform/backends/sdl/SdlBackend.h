#pragma once

#include "platform/backends/sdl/SdlKeyboardInput.h"
#include "platform/backends/sdl/SdlScreenSaver.h"
#include "platform/backends/sdl/X11DisplayConnection.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/RotationHint.h"
#include "platform/ui/ScreenLetterbox.h"
#include "platform/ui/UIKeyCommand.h"
#include "platform/ui/WindowPresenter.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

struct SDL_Window;
struct SDL_Surface;
union SDL_Event;

class UIWindow;
class WindowAccessory;

// The real window: shows the window's frames on a display through SDL, scaled to it and to
// high-density screens, and turns the mouse, touch fingers and keys into the window's input.
//
// Frames are already pixels in memory: they are copied into SDL's window surface (shared
// memory with the X server, or a Wayland buffer) and only the damaged rectangles are sent,
// so no GPU driver is ever loaded.
//
// Lives on the run loop of the platform context that is installed when it is created (that
// context must outlive it): the X server's socket, when there is one, wakes the loop on
// input; SDL's queue is drained after every pass.
//
// Closing the window ends the app. What keys do beyond editing text is the program's: its key
// commands, and an accessory (shown in a strip under the screen) that hears keys by position.
class SdlBackend : public WindowPresenter, public std::enable_shared_from_this<SdlBackend> {
public:
    struct Options {
        // Pixels per point on a normal-density display; 0: the largest that fits the
        // display's usable area (in quarter steps, at least 1).
        double scale = 0;
        bool fullscreen = false;
        // Empty: the application's name from the platform context (the program's name when
        // it has none).
        std::string title;
        // Empty: images/AppIcon.png of the main bundle.
        std::filesystem::path iconPath;
        UIKeyCommandTable keyCommands;
        // Room left under the screen for an accessory when the scale is picked.
        float accessoryRoomPoints = 0;
        // Shown beside the screen while the window is landscape (RotationHint); empty: none.
        std::string rotationHint;
    };

    // Opens the window (hidden until the first frame). Throws std::runtime_error with the
    // reason when the options are out of range, there is no display or SDL cannot make a
    // window on it.
    static std::shared_ptr<SdlBackend> create(const Options& options);
    ~SdlBackend() override;
    SdlBackend(const SdlBackend&) = delete;
    SdlBackend& operator=(const SdlBackend&) = delete;

    // Makes this the window's presenter (the window keeps the backend alive); once the
    // window is key, the application's idle timer reaches the display through it.
    void attach(const std::shared_ptr<UIWindow>& window);

    // Shows `accessory` in a strip under the screen (null: none) and gives it the keys no text
    // field uses. When the strip first appears the window grows to make room, at its scale.
    void setAccessory(std::shared_ptr<WindowAccessory> accessory);
    const std::shared_ptr<WindowAccessory>& accessory() const { return accessory_; }

    void toggleFullScreen();

    // WindowPresenter.
    void presentFrame(const PresentedFrame& frame) override;
    KeptFrame keptFrame(int width, int height) override;
    void setTitle(const std::string& title) override;
    void setIdleTimerInhibited(bool inhibited) override;
    void setTextInputActive(bool active, CGRect caret) override;
    std::string clipboardText() override;
    void setClipboardText(const std::string& text) override;

    // Takes every event SDL holds and acts on it; the number of input and window events. The loop does this by
    // itself after each pass and when the X socket is readable.
    int pumpEvents();

    // The screen point under a position in window coordinates (SDL's mouse coordinates);
    // nullopt over the bars around the screen.
    std::optional<CGPoint> pointAtWindowPosition(float x, float y) const;

    SDL_Window* sdlWindow() const { return window_; }
    // Pixels per point that frames are rendered at (the main screen's scale).
    float pixelScale() const { return letterbox_.scale(); }
    const ScreenLetterbox& letterbox() const { return letterbox_; }
    // True when the X server's socket wakes the loop; otherwise waits are capped at 10 ms.
    bool wakesOnDisplayInput() const { return displayWatch_.active(); }
    std::uint64_t framesPresented() const { return framesPresented_; }
    bool isIdleTimerInhibited() const { return screenSaver_.isInhibited(); }
    bool isTextInputActive() const { return textInputActive_; }
    // The X server is gone: nothing more is sent to it, and the application ends its run
    // through the normal termination (status 1).
    void displayConnectionLost(const std::string& reason);
    bool isDisplayConnectionLost() const { return displayLost_; }

    // Mouse's touch identifier; SDL fingers get others.
    static constexpr std::int64_t kMouseTouchId = 0;

private:
    explicit SdlBackend(const Options& options);
    void open();
    void startEventWatch();

    // True for input and window events (anything that may change what is shown).
    bool handleEvent(const SDL_Event& event);
    void handleWindowEvent(const SDL_Event& event);
    void handleMouse(const SDL_Event& event);
    void handleWheel(const SDL_Event& event);
    void handleFinger(const SDL_Event& event);
    void cancelInput();
    void terminate();

    // Recomputes where the screen goes after the window or its contents changed size.
    void relayout();
    float stripPoints() const;
    CGPoint toDrawable(float windowX, float windowY) const;
    // Sends the window surface to the display: all of it, or only `damage` of the frame.
    void present(const PresentedFrame::Rect* damage = nullptr);
    bool refreshStrip(bool force);
    void dropSurfaces();
    // Makes frame_ width × height if it is not; true when it was (re)made.
    bool keepFrame(int width, int height);
    // Xlib may have read input off the socket during an SDL call; wake the loop for it.
    void wakeForQueuedInput();
    void setIcon();
    CGSize screenPoints() const;

    Options options_;
    RunLoop& loop_;
    bool videoInitialized_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Surface* frame_ = nullptr; // the last frame, for exposes and resizes
    SDL_Surface* strip_ = nullptr;
    std::uint64_t stripRevision_ = 0;
    float stripPoints_ = 0;
    bool shown_ = false;
    bool fullPresentDue_ = true; // the window surface was resized or the strip changed
    ScreenLetterbox letterbox_;
    int windowWidth_ = 0, windowHeight_ = 0;
    std::uint64_t framesPresented_ = 0;

    std::weak_ptr<UIWindow> uiWindow_;
    std::shared_ptr<WindowAccessory> accessory_;
    SdlKeyboardInput keyboard_;
    SdlScreenSaver screenSaver_;
    RotationHint rotationHint_;

    std::optional<X11DisplayConnection> x11_;
    RunLoopRegistration displayWatch_;
    RunLoopRegistration endOfPass_;
    bool cappedWait_ = false;
    bool pumping_ = false;
    bool displayLost_ = false;

    bool mouseDown_ = false;
    std::map<std::pair<std::int64_t, std::int64_t>, std::int64_t> fingers_;
    std::int64_t nextFingerId_ = 1;
    bool textInputActive_ = false;
};
