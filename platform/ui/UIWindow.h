#pragma once

#include "platform/ui/UIView.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

class UITouch;
class UIEvent;
class WindowPresenter;

// The screen's root view (320 × 480 points). It owns the touch delivery, the status bar and
// the rendering: at the end of a run-loop pass in which anything changed it draws the
// whole tree into an image at the screen's scale and hands it to its presenter.
class UIWindow : public UIView {
public:
    explicit UIWindow(CGRect frame);
    UIWindow(); // the main screen's bounds
    ~UIWindow() override;

    // Becomes the application's key window and is shown: rendering starts.
    void makeKeyAndVisible();
    bool isKeyWindow() const;
    bool isVisible() const { return visible_; }

    // The backend that shows the frames (null: frames are rendered but go nowhere).
    void setPresenter(std::shared_ptr<WindowPresenter> presenter);
    WindowPresenter* presenter() const { return presenter_.get(); }

    // Touch input in screen points (0..320, 0..480), one event per call. The timestamp is
    // in seconds on the run loop's clock; omitted, it is the loop's now(). Identifiers are
    // the backend's finger ids (any int64, reused after the finger ends).
    void injectTouchBegan(std::int64_t id, CGPoint point, std::optional<double> timestamp = {});
    void injectTouchMoved(std::int64_t id, CGPoint point, std::optional<double> timestamp = {});
    void injectTouchEnded(std::int64_t id, CGPoint point, std::optional<double> timestamp = {});
    void injectTouchCancelled(std::int64_t id, std::optional<double> timestamp = {});
    // Cancels every touch in progress (the window lost focus, the screen changed).
    void cancelAllTouches();
    // Ends touches where they are, as if the fingers had lifted there: for input whose end
    // can no longer be seen (the window lost the pointer or the keyboard focus). Views hear
    // an ordinary end, so whatever counts fingers stays in step.
    void liftTouch(std::int64_t id);
    void liftAllTouches();
    std::size_t activeTouchCount() const { return touches_.size(); }

    // Keyboard input for the first responder; false when nobody takes it.
    bool injectKey(UIKey key, std::uint32_t modifiers = UIKeyModifierNone);
    bool injectText(const std::string& utf8);
    // A wheel turn with the pointer at `point` (screen points): to the view there, then up
    // its responder chain until one takes it.
    bool injectScroll(CGPoint point, float dx, float dy);

    // Touch delivery of one event: each touch to the view it was hit-tested to at touch-down.
    virtual void sendEvent(UIEvent* event);

    // Keyboard focus.
    UIResponder* firstResponder() const { return firstResponder_; }
    void setFirstResponder(UIResponder* responder);
    // Asks the first responder to resign (a text field ends editing and reports its text);
    // with `force` it loses the focus even if it refuses. True when nobody is editing now.
    bool endEditing(bool force);

    // Rendering. render() draws now and returns the frame (owned by the window, valid until
    // the next render); renderIfNeeded() only when something changed since the last one.
    cairo_surface_t* render();
    bool renderIfNeeded();
    // The whole screen is drawn anew at the next render...
    void setNeedsRender()
    {
        needsRender_ = true;
        fullRender_ = true;
    }
    // ...or only this part of it (window points), when nothing else changed: the tree is
    // drawn again clipped to the damaged area, over the previous frame.
    void setNeedsDisplayInRect(CGRect rect);
    bool needsRender() const { return needsRender_; }
    // How many renders drew only a damaged part of the screen.
    std::uint64_t partialRenderCount() const { return partialRenderCount_; }
    std::uint64_t renderCount() const { return renderCount_; }

    // The status bar's clock text; replaceable for reproducible snapshots.
    void setStatusBarClock(std::function<std::string()> clock);
    bool isStatusBarHidden() const { return statusBarHidden_; }
    void setStatusBarHidden(bool hidden);

    // A frame drawn over the tree in place of a live render, for screen transitions: the
    // function paints onto the given cairo context (pixels at screen scale) and returns
    // false once the transition is over. The tree underneath is live (and takes touches).
    using Overlay = std::function<bool(void* cairoContext, double now)>;
    void runTransition(Overlay overlay);
    bool isTransitionRunning() const { return static_cast<bool>(overlay_); }

    // The key window of the installed platform context, or null.
    static UIWindow* keyWindow();

    UIView* hitTestWithEvent(CGPoint point, UIEvent* event) override;

private:
    void inject(std::int64_t id, int phase, CGPoint point, std::optional<double> timestamp);
    double clockNow() const;
    void deliver(UITouch* changed, double timestamp);
    void drawStatusBar(void* cr);
    void renderView(UIView* view, void* cr);
    void scheduleStatusBarTick();
    void updateActivityAnimation();

    std::shared_ptr<WindowPresenter> presenter_;
    std::vector<std::pair<std::int64_t, std::shared_ptr<UITouch>>> touches_;
    struct LastTap {
        CGPoint point;
        double time = -1;
        unsigned count = 0;
    } lastTap_;
    UIResponder* firstResponder_ = nullptr;
    cairo_surface_t* frameSurface_ = nullptr;
    std::vector<std::uint8_t> presentedPixels_; // the last frame handed to the presenter
    std::function<std::string()> clock_;
    Overlay overlay_;
    std::uint64_t renderCount_ = 0;
    std::uint64_t endOfPassId_ = 0;
    std::uint64_t overlayTimer_ = 0;
    std::uint64_t statusTimer_ = 0;
    std::uint64_t activityTimer_ = 0;
    void* platformContext_ = nullptr; // the context whose run loop holds our handlers
    bool visible_ = false;
    bool needsRender_ = true;
    bool fullRender_ = true;
    std::optional<CGRect> damage_; // window points still to draw when fullRender_ is off
    std::uint64_t partialRenderCount_ = 0;
    float frameScale_ = 0; // the scale frameSurface_ was drawn at
    bool statusBarHidden_ = false;
};
