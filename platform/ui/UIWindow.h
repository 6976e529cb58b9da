#pragma once

#include "platform/foundation/RunLoop.h"
#include "platform/ui/UIView.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class CGBitmapContext;
class CGContext;
class StatusBar;
class TouchDelivery;
class UIEvent;
class WindowCompositor;
class WindowPresenter;

// The screen's root view (320 × 480 points). It keeps the view tree and the keyboard focus,
// and is where the backend's input and the presenter meet the views: its touch delivery
// turns fingers into touches, its compositor draws the tree and the status bar into frames
// at the end of every run-loop pass in which anything changed.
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
    // What keeps the screen on where the presenter cannot (WindowPresenter::keepsDisplayAwake
    // false): called with true while the application's idle timer is disabled and the window
    // is key, false otherwise. The program sets it (the desktop session over D-Bus).
    void setIdleTimerFallback(std::function<void(bool inhibited)> fallback);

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
    std::size_t activeTouchCount() const;

    // Keyboard input for the first responder; false when nobody takes it.
    bool injectKey(UIKey key, std::uint32_t modifiers = UIKeyModifierNone);
    bool injectText(const std::string& utf8);
    // An input method's pre-edit for the first responder (`cursor`: a byte offset in it).
    bool injectMarkedText(const std::string& utf8, std::size_t cursor);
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
    // the next render).
    const CGBitmapContext& render();
    // The whole screen is drawn anew at the next render...
    void setNeedsRender();
    // ...or only this part of it (window points), when nothing else changed: the tree is
    // drawn again clipped to the damaged area, over the previous frame. `view`: the view
    // whose own rectangle this is (UIView::setNeedsDisplay), null for anything else.
    void setNeedsDisplayInRect(CGRect rect, const UIView* view = nullptr);
    bool needsRender() const;
    // How many renders drew only a damaged part of the screen.
    std::uint64_t partialRenderCount() const;
    // How many of those started from the kept pixels under the one view that changed.
    std::uint64_t underlayReuseCount() const;
    std::uint64_t renderCount() const;

    // The status bar's clock text; replaceable for reproducible snapshots.
    void setStatusBarClock(std::function<std::string()> clock);
    const StatusBar& statusBar() const { return *statusBar_; }

    // A frame drawn over the tree in place of a live render, for screen transitions: the
    // function paints into the given context (in screen points) and returns false once the
    // transition is over. The tree underneath is live (and takes touches).
    using Overlay = std::function<bool(CGContext* context, double now)>;
    void runTransition(Overlay overlay);
    bool isTransitionRunning() const;

    // The key window of the installed platform context, or null.
    static UIWindow* keyWindow();

    UIView* hitTestWithEvent(CGPoint point, UIEvent* event) override;

private:
    double clockNow() const;
    // Tells the presenter, and the fallback where the presenter cannot, whether the screen
    // is to stay on.
    void applyIdleTimer();

    std::shared_ptr<WindowPresenter> presenter_;
    std::function<void(bool)> idleTimerFallback_;
    std::unique_ptr<TouchDelivery> touches_;
    std::unique_ptr<StatusBar> statusBar_;
    std::unique_ptr<WindowCompositor> compositor_;
    UIResponder* firstResponder_ = nullptr;
    RunLoopRegistration displayHandler_;
    void* platformContext_ = nullptr; // the context whose application we are key window of
    bool visible_ = false;
};
