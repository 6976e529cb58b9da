/*
 * Joins a backend's input and output to the view tree. Touches pass through a separate delivery
 * object, and sendEvent hands an event's touches to their views by phase; keys, text and wheel
 * turns go straight to a responder, whose answer is returned. Change requests only mark the
 * compositor, and the display handler installed by makeKeyAndVisible renders later from the run
 * loop. Screen-awake state is applied by the key window, because the application's change
 * callbacks belong to whichever window last became key.
 */
#include "platform/ui/UIWindow.h"

#include "platform/foundation/PlatformContext.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/CGBitmapContext.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/TouchDelivery.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIEvent.h"
#include "platform/ui/UIScreen.h"
#include "platform/ui/UITouch.h"
#include "platform/ui/WindowCompositor.h"
#include "platform/ui/WindowPresenter.h"

#include <algorithm>
#include <chrono>
#include <cmath>

// The helpers receive the window while it is still being built. They are created in declaration
// order, touch delivery, status bar, compositor, so a render request made before the last one
// exists finds a null compositor_ and is dropped.
UIWindow::UIWindow(CGRect frame)
    : UIView(frame), touches_(std::make_unique<TouchDelivery>(*this)), statusBar_(std::make_unique<StatusBar>(*this)),
      compositor_(std::make_unique<WindowCompositor>(*this))
{
    // The root of the tree is its own window.
    window_ = this;
    // Kept so that the destructor can tell whether the same context is still installed; null when
    // the window is built without one.
    platformContext_ = PlatformContext::currentOrNull();
}

UIWindow::UIWindow() : UIWindow(UIScreen::mainScreen().bounds()) {}

UIWindow::~UIWindow()
{
    auto* ctx = static_cast<PlatformContext*>(platformContext_);
    // The stored pointer is followed only once it proves equal to the installed context, since the
    // window may outlive the one it was built in.
    if (ctx && PlatformContext::currentOrNull() == ctx) {
        if (auto app = ctx->slot<UIApplication>(); app && app->keyWindow() == this) {
            app->setKeyWindow(nullptr);
            // These callbacks capture this window. They are cleared only while it is still key,
            // because a window that became key later has put its own in their place.
            app->onIdleTimerChanged = nullptr;
            app->onNetworkActivityChanged = nullptr;
        }
    }
    // Member destruction runs in reverse order and would take the compositor and status bar first;
    // the reset ends touch delivery while both still exist.
    touches_.reset();
    firstResponder_ = nullptr;
}

void UIWindow::makeKeyAndVisible()
{
    auto& app = UIApplication::sharedApplication();
    app.setKeyWindow(this);
    visible_ = true;
    RunLoop& loop = RunLoop::main();
    // Calling makeKeyAndVisible again keeps the existing registration, so a pass never renders
    // twice for one window.
    if (!displayHandler_.active())
        displayHandler_ = loop.addDisplayHandler([this] {
            // A presenter that shows nothing until asked (headless) is not drawn for.
            if (visible_ && compositor_->needsRender() && (!presenter_ || presenter_->wantsFrames()))
                render();
        });
    app.onIdleTimerChanged = [this](bool) { applyIdleTimer(); };
    app.onNetworkActivityChanged = [this](bool) { statusBar_->networkActivityChanged(); };
    applyIdleTimer();
    statusBar_->start();
    setNeedsRender();
}

bool UIWindow::isKeyWindow() const
{
    auto* ctx = PlatformContext::currentOrNull();
    auto app = ctx ? ctx->slot<UIApplication>() : nullptr;
    return app && app->keyWindow() == this;
}

UIWindow* UIWindow::keyWindow()
{
    auto* ctx = PlatformContext::currentOrNull();
    auto app = ctx ? ctx->slot<UIApplication>() : nullptr;
    return app ? app->keyWindow() : nullptr;
}

// The compositor is told after the pointer is replaced, so it sees the new presenter. A window
// that is not key leaves the idle timer alone.
void UIWindow::setPresenter(std::shared_ptr<WindowPresenter> presenter)
{
    presenter_ = std::move(presenter);
    compositor_->presenterChanged();
    if (isKeyWindow())
        applyIdleTimer();
    setNeedsRender();
}

void UIWindow::setIdleTimerFallback(std::function<void(bool inhibited)> fallback)
{
    idleTimerFallback_ = std::move(fallback);
    if (isKeyWindow())
        applyIdleTimer();
}

void UIWindow::applyIdleTimer()
{
    const bool awake = UIApplication::sharedApplication().isIdleTimerDisabled();
    if (presenter_)
        presenter_->setIdleTimerInhibited(awake);
    // Runs after the presenter has been told. With the idle timer disabled, the fallback gets true
    // when there is no presenter or keepsDisplayAwake is false, and false when the presenter
    // manages it itself.
    if (idleTimerFallback_)
        idleTimerFallback_(awake && !(presenter_ && presenter_->keepsDisplayAwake()));
}

// Seconds since the epoch of the run loop's clock, or 0 when no context is installed.
double UIWindow::clockNow() const
{
    auto* ctx = PlatformContext::currentOrNull();
    if (!ctx)
        return 0;
    return std::chrono::duration<double>(ctx->runLoop().now().time_since_epoch()).count();
}

// ---- touches -------------------------------------------------------------------------

void UIWindow::injectTouchBegan(std::int64_t id, CGPoint point, std::optional<double> timestamp)
{
    touches_->began(id, point, timestamp.value_or(clockNow()));
}

void UIWindow::injectTouchMoved(std::int64_t id, CGPoint point, std::optional<double> timestamp)
{
    touches_->moved(id, point, timestamp.value_or(clockNow()));
}

void UIWindow::injectTouchEnded(std::int64_t id, CGPoint point, std::optional<double> timestamp)
{
    touches_->ended(id, point, timestamp.value_or(clockNow()));
}

void UIWindow::injectTouchCancelled(std::int64_t id, std::optional<double> timestamp)
{
    touches_->cancelled(id, timestamp.value_or(clockNow()));
}

void UIWindow::cancelAllTouches() { touches_->cancelAll(clockNow()); }
void UIWindow::liftTouch(std::int64_t id) { touches_->lift(id, clockNow()); }
void UIWindow::liftAllTouches() { touches_->liftAll(clockNow()); }
std::size_t UIWindow::activeTouchCount() const { return touches_->activeCount(); }

void UIWindow::sendEvent(UIEvent* event)
{
    // Each touch that changed goes to the view it was given at touch-down, grouped per view.
    for (UITouchPhase phase : {UITouchPhaseBegan, UITouchPhaseMoved, UITouchPhaseEnded, UITouchPhaseCancelled}) {
        // Strong references are gathered before any handler runs, so a handler that removes a view
        // cannot destroy one still waiting for its call.
        std::vector<std::shared_ptr<UIView>> views;
        for (const auto& t : event->allTouches())
            if (t->phase() == phase && t->view()) {
                auto v = std::static_pointer_cast<UIView>(t->view()->weak_from_this().lock());
                // One call per view and phase: with two moved fingers on one view and a third on
                // another, the first view gets a set of two and the second a set of one.
                if (v && std::find(views.begin(), views.end(), v) == views.end())
                    views.push_back(v);
            }
        for (const auto& view : views) {
            UITouchSet set;
            for (const auto& t : event->allTouches())
                if (t->phase() == phase && t->view() == view.get())
                    set.addObject(t);
            switch (phase) {
            case UITouchPhaseBegan:
                view->touchesBeganWithEvent(set, event);
                break;
            case UITouchPhaseMoved:
                view->touchesMovedWithEvent(set, event);
                break;
            case UITouchPhaseEnded:
                view->touchesEndedWithEvent(set, event);
                break;
            default:
                view->touchesCancelledWithEvent(set, event);
                break;
            }
        }
    }
}

UIView* UIWindow::hitTestWithEvent(CGPoint point, UIEvent* event) { return UIView::hitTestWithEvent(point, event); }

// ---- keyboard ------------------------------------------------------------------------

bool UIWindow::injectKey(UIKey key, std::uint32_t modifiers)
{
    if (!firstResponder_)
        return false;
    // The handler may release the last outside reference to the window, so it is held until the
    // call returns.
    auto protector = weak_from_this().lock();
    return firstResponder_->keyPressed(key, modifiers);
}

bool UIWindow::injectText(const std::string& utf8)
{
    if (!firstResponder_ || utf8.empty())
        return false;
    auto protector = weak_from_this().lock();
    return firstResponder_->insertText(utf8);
}

bool UIWindow::injectMarkedText(const std::string& utf8, std::size_t cursor)
{
    // Empty text is passed on here, unlike in injectText, so the responder hears that the pre-edit
    // has become empty.
    if (!firstResponder_)
        return false;
    auto protector = weak_from_this().lock();
    return firstResponder_->setMarkedText(utf8, cursor);
}

bool UIWindow::endEditing(bool force)
{
    if (!firstResponder_)
        return true;
    auto protector = weak_from_this().lock();
    UIResponder* responder = firstResponder_;
    // Holding the responder through its resignation keeps the pointer comparison below meaningful.
    auto keep = responder->weak_from_this().lock();
    const bool resigned = responder->resignFirstResponder();
    // Focus is taken away only if it has not moved; a responder that gained it during the
    // resignation keeps it.
    if (force && firstResponder_ == responder)
        setFirstResponder(nullptr);
    return resigned || force;
}

bool UIWindow::injectScroll(CGPoint point, float dx, float dy)
{
    if (!std::isfinite(dx) || !std::isfinite(dy))
        return false;
    auto protector = weak_from_this().lock();
    // A wheel turn has no event, so overrides of hitTestWithEvent must accept null.
    UIView* view = hitTestWithEvent(point, nullptr);
    for (UIResponder* r = view; r; r = r->nextResponder()) {
        // Held while it handles the wheel: scrolling may change what is on screen.
        auto keep = r->weak_from_this().lock();
        if (r->scrollWheelWithDelta(dx, dy))
            return true;
    }
    return false;
}

// Only records the focus and informs the presenter; the previous responder is not asked to resign,
// which is endEditing's job. The pointer does not own the responder.
void UIWindow::setFirstResponder(UIResponder* responder)
{
    if (responder == firstResponder_)
        return;
    firstResponder_ = responder;
    if (!presenter_)
        return;
    // A null or non-view responder fails the cast and turns text input off. Moving between two
    // text views sends true again with the new rectangle in window coordinates, with no false in
    // between.
    if (auto* view = dynamic_cast<UIView*>(responder); view && view->wantsTextInput())
        presenter_->setTextInputActive(true, view->convertRectToView(view->bounds(), nullptr));
    else
        presenter_->setTextInputActive(false, CGRectZero);
}

// ---- rendering -----------------------------------------------------------------------

void UIWindow::setStatusBarClock(std::function<std::string()> clock) { statusBar_->setClock(std::move(clock)); }

void UIWindow::runTransition(Overlay overlay) { compositor_->runOverlay(std::move(overlay)); }
bool UIWindow::isTransitionRunning() const { return compositor_->isOverlayRunning(); }

const CGBitmapContext& UIWindow::render() { return compositor_->render(); }

// Views may ask while the window is still being built.
void UIWindow::setNeedsRender()
{
    if (compositor_)
        compositor_->setNeedsRender();
}

void UIWindow::setNeedsDisplayInRect(CGRect rect, const UIView* view)
{
    if (compositor_)
        compositor_->setNeedsDisplayInRect(rect, view);
}
// The queries from here on have no null check, so they need a fully constructed window.
bool UIWindow::needsRender() const { return compositor_->needsRender(); }
std::uint64_t UIWindow::partialRenderCount() const { return compositor_->partialRenderCount(); }
std::uint64_t UIWindow::underlayReuseCount() const { return compositor_->underlayReuseCount(); }
std::uint64_t UIWindow::renderCount() const { return compositor_->renderCount(); }
