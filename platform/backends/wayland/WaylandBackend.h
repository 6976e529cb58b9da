#pragma once

#include "platform/backends/wayland/WaylandKeyboardInput.h"
#include "platform/backends/wayland/WaylandShmBuffer.h"
#include "platform/backends/wayland/WaylandTextInput.h"
#include "platform/backends/wayland/WaylandTouchInput.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/RotationHint.h"
#include "platform/ui/ScreenLetterbox.h"
#include "platform/ui/UIKeyCommand.h"
#include "platform/ui/WindowPresenter.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct wl_display;
struct wl_registry;
struct wl_compositor;
struct wl_shm;
struct wl_seat;
struct wl_output;
struct wl_surface;
struct wl_callback;
struct wl_pointer;
struct wl_keyboard;
struct wl_touch;
struct wl_data_device_manager;
struct wl_data_device;
struct wl_data_offer;
struct wl_data_source;
struct wl_cursor_theme;
struct wl_cursor;
struct xdg_wm_base;
struct xdg_surface;
struct xdg_toplevel;
struct wp_viewporter;
struct wp_viewport;
struct wp_fractional_scale_manager_v1;
struct wp_fractional_scale_v1;
struct zxdg_decoration_manager_v1;
struct zxdg_toplevel_decoration_v1;
struct zwp_text_input_manager_v3;
struct zwp_text_input_v3;
struct zwp_idle_inhibit_manager_v1;
struct zwp_idle_inhibitor_v1;

class UIWindow;
class UITextField;
class WindowAccessory;

// The window on a Wayland compositor (the phone's shell), spoken to directly: xdg-shell for
// the window, frames in shared memory (two buffers, only the damaged pixels sent, one frame
// per frame callback), every finger of the touch screen, the pointer as a finger, the
// keyboard through its keymap, text-input-v3 for the on-screen keyboard, the clipboard, the
// output's whole or fractional scale, and idle inhibition where the compositor offers it.
// No GL library is loaded.
//
// Lives on the run loop of the platform context that is installed when it is created (that
// context must outlive it); the display's socket wakes the loop. Closing the window ends the
// app; losing the compositor ends it with status 1.
class WaylandBackend : public WindowPresenter,
                       public std::enable_shared_from_this<WaylandBackend>,
                       private WaylandTouchInput::Sink {
public:
    struct Options {
        // Window size in points of the screen per logical unit; 0: 1.
        double scale = 0;
        bool fullscreen = false;
        // Empty: the application's name from the platform context.
        std::string title;
        // The desktop file's name without ".desktop", so that the shell shows its icon.
        std::string appId;
        UIKeyCommandTable keyCommands;
        // Room left under the screen for an accessory.
        float accessoryRoomPoints = 0;
        // Shown beside the screen while the window is landscape (RotationHint); empty: none.
        std::string rotationHint;
    };

    // Connects to the compositor named by WAYLAND_DISPLAY and opens the window (shown with
    // the first frame). Throws std::runtime_error with the reason when it cannot.
    static std::shared_ptr<WaylandBackend> create(const Options& options);
    ~WaylandBackend() override;
    WaylandBackend(const WaylandBackend&) = delete;
    WaylandBackend& operator=(const WaylandBackend&) = delete;

    void attach(const std::shared_ptr<UIWindow>& window);
    void setAccessory(std::shared_ptr<WindowAccessory> accessory);
    const std::shared_ptr<WindowAccessory>& accessory() const { return accessory_; }
    void toggleFullScreen();

    // WindowPresenter.
    void presentFrame(const PresentedFrame& frame) override;
    KeptFrame keptFrame(int width, int height) override;
    void setTitle(const std::string& title) override;
    // Inhibits idling through the compositor where it offers idle-inhibit; see
    // isIdleInhibitOffered() for whether it could.
    void setIdleTimerInhibited(bool inhibited) override;
    // Where the compositor offers idle-inhibit, nobody else need be asked.
    bool keepsDisplayAwake() const override { return isIdleInhibitOffered(); }
    void setTextInputActive(bool active, CGRect caret) override;
    std::string clipboardText() override;
    void setClipboardText(const std::string& text) override;

    bool isIdleInhibitOffered() const { return idleInhibitManager_ != nullptr; }
    bool isIdleTimerInhibited() const { return idleInhibitor_ != nullptr; }
    std::uint64_t framesPresented() const { return framesPresented_; }
    // The buffer pixels the last frame presented had to write (its buffer's stale area).
    const WaylandShmBuffer::Rect& lastPaintedArea() const { return lastPaintedArea_; }
    // Pixels per logical unit of the surface's buffer.
    float bufferScale() const { return bufferScale_; }
    const ScreenLetterbox& letterbox() const { return letterbox_; }

private:
    explicit WaylandBackend(const Options& options);
    void connect();
    void startEventWatch();

    // Registry and protocol events, from the listeners' trampolines.
    void global(wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version);
    void globalRemove(std::uint32_t name);
    void seatCapabilities(std::uint32_t caps);
    void configure(std::uint32_t serial);
    void outputsChanged();
    void keymap(std::uint32_t format, int fd, std::uint32_t size);
    void textInputDone(std::uint32_t serial);
    void selectionOffer(wl_data_offer* offer);

    // WaylandTouchInput::Sink.
    void touchBegan(std::int64_t id, CGPoint point) override;
    void touchMoved(std::int64_t id, CGPoint point) override;
    void touchEnded(std::int64_t id, CGPoint point) override;
    void touchCancelled(std::int64_t id) override;
    void scroll(CGPoint point, float dx, float dy) override;

    void relayout();
    void requestPresent();
    void presentNow();
    WaylandShmBuffer* freeBuffer();
    void paint(WaylandShmBuffer& buffer, const WaylandShmBuffer::Rect& area);
    bool refreshStrip(bool force);
    void markAllStale();
    // Makes frame_ width × height if it is not (every buffer then stale); true when it was.
    bool keepFrame(int width, int height);
    void setCursor(std::uint32_t serial);
    void loadCursor();
    UITextField* editedField() const;
    void sendTextInputState(bool force);
    void applyTextEdit(const WaylandTextInput::Edit& edit);
    CGSize screenPoints() const;
    // Pumps what the compositor sent; false once the connection is gone.
    bool dispatch(bool read);
    void flush();
    // The compositor went away: the run ends through the application's normal termination,
    // with status 1.
    void displayConnectionLost(const std::string& reason);
    void terminate();

    friend struct WaylandListeners;

    Options options_;
    RunLoop& loop_;
    std::weak_ptr<UIWindow> uiWindow_;
    std::shared_ptr<WindowAccessory> accessory_;

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_compositor* compositor_ = nullptr;
    wl_shm* shm_ = nullptr;
    wl_seat* seat_ = nullptr;
    std::uint32_t seatName_ = 0;
    xdg_wm_base* wmBase_ = nullptr;
    wp_viewporter* viewporter_ = nullptr;
    wp_fractional_scale_manager_v1* fractionalManager_ = nullptr;
    zxdg_decoration_manager_v1* decorationManager_ = nullptr;
    zwp_text_input_manager_v3* textInputManager_ = nullptr;
    zwp_idle_inhibit_manager_v1* idleInhibitManager_ = nullptr;
    wl_data_device_manager* dataDeviceManager_ = nullptr;

    struct Output {
        wl_output* output = nullptr;
        std::uint32_t name = 0;
        std::int32_t scale = 1;
        bool entered = false;
    };
    std::vector<std::unique_ptr<Output>> outputs_;

    wl_surface* surface_ = nullptr;
    xdg_surface* xdgSurface_ = nullptr;
    xdg_toplevel* toplevel_ = nullptr;
    wp_viewport* viewport_ = nullptr;
    wp_fractional_scale_v1* fractionalScale_ = nullptr;
    zxdg_toplevel_decoration_v1* decoration_ = nullptr;
    zwp_idle_inhibitor_v1* idleInhibitor_ = nullptr;
    bool idleInhibitWanted_ = false;
    bool idleInhibitMissingLogged_ = false;

    wl_pointer* pointer_ = nullptr;
    wl_keyboard* keyboard_ = nullptr;
    wl_touch* touch_ = nullptr;
    wl_cursor_theme* cursorTheme_ = nullptr;
    wl_cursor* cursor_ = nullptr;
    wl_surface* cursorSurface_ = nullptr;
    int cursorScale_ = 0;
    std::uint32_t pointerSerial_ = 0;
    std::uint32_t inputSerial_ = 0; // the last input event's, for the clipboard

    wl_data_device* dataDevice_ = nullptr;
    wl_data_offer* selectionOffer_ = nullptr;
    std::vector<std::string>* selectionMimes_ = nullptr; // owned by the offer's user data
    wl_data_source* dataSource_ = nullptr;
    std::string ownClipboard_;

    zwp_text_input_v3* textInput_ = nullptr;
    bool textInputEntered_ = false;
    bool textInputActive_ = false;
    bool textInputEnabled_ = false;
    std::uint32_t textInputCommits_ = 0;
    struct SentState {
        std::string text;
        std::int32_t cursor = -1, anchor = -1;
        CGRect rect{};
        bool operator==(const SentState&) const = default;
    } sentState_;
    WaylandTextInput textInputState_;

    WaylandTouchInput touchInput_;
    WaylandKeyboardInput keyboardInput_;

    // Logical size of the window (what xdg-shell configures) and its buffer scale.
    int width_ = 0, height_ = 0;
    int pendingWidth_ = 0, pendingHeight_ = 0;
    bool pendingFullscreen_ = false;
    bool fullscreen_ = false;
    float fractionalScale120_ = 0; // the compositor's preferred scale × 120, when it says one
    float bufferScale_ = 1;
    bool configured_ = false;
    bool sizeIsOurs_ = false; // the compositor left the window's size to us
    ScreenLetterbox letterbox_;
    RotationHint rotationHint_;

    // The last frame as the window drew it, at the screen's size in pixels.
    std::vector<std::uint8_t> frame_;
    int frameWidth_ = 0, frameHeight_ = 0;
    std::vector<std::uint8_t> strip_;
    int stripWidth_ = 0, stripHeight_ = 0;
    std::uint64_t stripRevision_ = 0;
    float stripPoints_ = 0;

    std::array<std::unique_ptr<WaylandShmBuffer>, 2> buffers_;
    WaylandShmBuffer::Rect lastPaintedArea_;
    wl_callback* frameCallback_ = nullptr;
    bool presentDue_ = false;
    std::uint64_t framesPresented_ = 0;

    RunLoopRegistration displayWatch_;
    RunLoopRegistration endOfPass_;
    bool lost_ = false;
};
