#include "platform/ui/UIWindow.h"

#include "platform/PlatformContext.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/TextRenderer.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIEvent.h"
#include "platform/ui/UIScreen.h"
#include "platform/ui/UITouch.h"
#include "platform/ui/WindowPresenter.h"

#include <cairo.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <numbers>

namespace {

// Two taps count as one sequence when the second begins this soon after the first ended,
// this close to it.
constexpr double kMultiTapInterval = 0.35;
constexpr float kMultiTapDistance = 25.0f;

constexpr CGColor kStatusBarColor{0.035, 0.043, 0.055, 1.0};
constexpr CGColor kStatusBarText{0.86, 0.89, 0.93, 1.0};

std::string wallClockText()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[16];
    std::strftime(buf, sizeof buf, "%H:%M", &local);
    return buf;
}

struct GraphicsContextScope {
    explicit GraphicsContextScope(CGContext* c) { UIGraphicsPushContext(c); }
    ~GraphicsContextScope() { UIGraphicsPopContext(); }
};

} // namespace

UIWindow::UIWindow(CGRect frame) : UIView(frame)
{
    window_ = this;
    platformContext_ = PlatformContext::currentOrNull();
    clock_ = wallClockText;
}

UIWindow::UIWindow() : UIWindow(UIScreen::mainScreen().bounds()) {}

UIWindow::~UIWindow()
{
    auto* ctx = static_cast<PlatformContext*>(platformContext_);
    if (ctx && PlatformContext::currentOrNull() == ctx) {
        RunLoop& loop = ctx->runLoop();
        if (endOfPassId_)
            loop.removeEndOfPassHandler(endOfPassId_);
        for (auto id : {overlayTimer_, statusTimer_, activityTimer_})
            if (id)
                loop.cancelTimer(id);
        if (auto app = ctx->slot<UIApplication>(); app && app->keyWindow() == this) {
            app->setKeyWindow(nullptr);
            app->onIdleTimerChanged = nullptr;
            app->onNetworkActivityChanged = nullptr;
        }
    }
    for (auto& [id, touch] : touches_)
        touch->detachWindow();
    touches_.clear();
    firstResponder_ = nullptr;
    if (frameSurface_)
        cairo_surface_destroy(frameSurface_);
}

void UIWindow::makeKeyAndVisible()
{
    auto& app = UIApplication::sharedApplication();
    app.setKeyWindow(this);
    visible_ = true;
    RunLoop& loop = RunLoop::main();
    if (!endOfPassId_)
        endOfPassId_ = loop.addDisplayHandler([this] {
            // A presenter that shows nothing until asked (headless) is not drawn for.
            if (visible_ && needsRender_ && (!presenter_ || presenter_->wantsFrames()))
                render();
        });
    app.onIdleTimerChanged = [this](bool disabled) {
        if (presenter_)
            presenter_->setIdleTimerInhibited(disabled);
    };
    app.onNetworkActivityChanged = [this](bool) { updateActivityAnimation(); };
    if (presenter_)
        presenter_->setIdleTimerInhibited(app.isIdleTimerDisabled());
    updateActivityAnimation();
    scheduleStatusBarTick();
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

void UIWindow::setPresenter(std::shared_ptr<WindowPresenter> presenter)
{
    presenter_ = std::move(presenter);
    presentedPixels_.clear();
    if (presenter_ && isKeyWindow())
        presenter_->setIdleTimerInhibited(UIApplication::sharedApplication().isIdleTimerDisabled());
    setNeedsRender();
}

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
    inject(id, UITouchPhaseBegan, point, timestamp);
}

void UIWindow::injectTouchMoved(std::int64_t id, CGPoint point, std::optional<double> timestamp)
{
    inject(id, UITouchPhaseMoved, point, timestamp);
}

void UIWindow::injectTouchEnded(std::int64_t id, CGPoint point, std::optional<double> timestamp)
{
    inject(id, UITouchPhaseEnded, point, timestamp);
}

void UIWindow::injectTouchCancelled(std::int64_t id, std::optional<double> timestamp)
{
    inject(id, UITouchPhaseCancelled, CGPointZero, timestamp);
}

void UIWindow::inject(std::int64_t id, int phaseValue, CGPoint point, std::optional<double> timestamp)
{
    auto phase = static_cast<UITouchPhase>(phaseValue);
    double t = timestamp.value_or(clockNow());
    if (!std::isfinite(point.x) || !std::isfinite(point.y))
        return;
    auto protector = weak_from_this().lock();
    auto found = std::find_if(touches_.begin(), touches_.end(), [&](auto& e) { return e.first == id; });

    if (phase == UITouchPhaseBegan) {
        if (found != touches_.end()) // a backend that lost an end: close the old one first
            inject(id, UITouchPhaseCancelled, point, t);
        unsigned taps = 1;
        if (lastTap_.time >= 0 && t - lastTap_.time <= kMultiTapInterval &&
            std::hypot(point.x - lastTap_.point.x, point.y - lastTap_.point.y) <= kMultiTapDistance)
            taps = lastTap_.count + 1;
        auto touch = std::make_shared<UITouch>(id, this, point, t, taps);
        CGPoint local = CGPointMake(point.x + bounds().origin.x, point.y + bounds().origin.y);
        UIEvent probe(UITouchSet(), t);
        UIView* hit = hitTestWithEvent(local, &probe);
        // A touch anywhere but on a text field ends the editing in progress before the touch
        // is heard (the field's owner stores the text before a button acts).
        if (auto* editing = dynamic_cast<UIView*>(firstResponder_);
            editing && hit != editing && !(hit && hit->canBecomeFirstResponder())) {
            endEditing(true);
            hit = hitTestWithEvent(local, &probe);
        }
        bool taken = hit != nullptr;
        // A view that takes one finger at a time does not hear of the others.
        if (hit && !hit->isMultipleTouchEnabled())
            for (auto& [otherId, other] : touches_)
                if (other->view() == hit)
                    taken = false;
        if (taken)
            touch->setView(std::static_pointer_cast<UIView>(hit->weak_from_this().lock()));
        touches_.emplace_back(id, touch);
        deliver(touch.get(), t);
        return;
    }

    if (found == touches_.end())
        return;
    std::shared_ptr<UITouch> touch = found->second;
    if (phase == UITouchPhaseMoved)
        touch->update(UITouchPhaseMoved, point, t);
    else if (phase == UITouchPhaseEnded)
        touch->update(UITouchPhaseEnded, point, t);
    else
        touch->setPhase(UITouchPhaseCancelled);
    if (phase == UITouchPhaseEnded) {
        lastTap_.point = point;
        lastTap_.time = t;
        lastTap_.count = touch->tapCount();
    }
    deliver(touch.get(), t);
    if (phase == UITouchPhaseEnded || phase == UITouchPhaseCancelled) {
        std::erase_if(touches_, [&](auto& e) { return e.second == touch; });
        touch->setView(nullptr);
    }
}

void UIWindow::deliver(UITouch* changed, double timestamp)
{
    UITouchSet all;
    for (auto& [id, t] : touches_) {
        if (t.get() != changed && t->phase() != UITouchPhaseEnded && t->phase() != UITouchPhaseCancelled)
            t->setPhase(UITouchPhaseStationary);
        all.addObject(t);
    }
    UIEvent event(all, timestamp);
    sendEvent(&event);
}

void UIWindow::sendEvent(UIEvent* event)
{
    // Each touch that changed goes to the view it was given at touch-down, grouped per view.
    for (UITouchPhase phase :
         {UITouchPhaseBegan, UITouchPhaseMoved, UITouchPhaseEnded, UITouchPhaseCancelled}) {
        std::vector<std::shared_ptr<UIView>> views;
        for (const auto& t : event->allTouches())
            if (t->phase() == phase && t->view()) {
                auto v = std::static_pointer_cast<UIView>(t->view()->weak_from_this().lock());
                if (v && std::find(views.begin(), views.end(), v) == views.end())
                    views.push_back(v);
            }
        for (const auto& view : views) {
            UITouchSet set;
            for (const auto& t : event->allTouches())
                if (t->phase() == phase && t->view() == view.get())
                    set.addObject(t);
            switch (phase) {
            case UITouchPhaseBegan: view->touchesBeganWithEvent(set, event); break;
            case UITouchPhaseMoved: view->touchesMovedWithEvent(set, event); break;
            case UITouchPhaseEnded: view->touchesEndedWithEvent(set, event); break;
            default: view->touchesCancelledWithEvent(set, event); break;
            }
        }
    }
}

void UIWindow::liftTouch(std::int64_t id)
{
    for (const auto& [touchId, touch] : touches_)
        if (touchId == id) {
            const CGPoint where = touch->locationInView(this);
            injectTouchEnded(id, where);
            return;
        }
}

void UIWindow::liftAllTouches()
{
    std::vector<std::int64_t> ids;
    for (const auto& [id, touch] : touches_)
        ids.push_back(id);
    for (auto id : ids)
        liftTouch(id);
}

void UIWindow::cancelAllTouches()
{
    if (touches_.empty())
        return;
    auto protector = weak_from_this().lock();
    double t = clockNow();
    for (auto& [id, touch] : touches_)
        touch->setPhase(UITouchPhaseCancelled);
    UITouchSet all;
    for (auto& [id, touch] : touches_)
        all.addObject(touch);
    auto held = std::move(touches_);
    touches_.clear();
    UIEvent event(all, t);
    sendEvent(&event);
    for (auto& [id, touch] : held)
        touch->setView(nullptr);
}

UIView* UIWindow::hitTestWithEvent(CGPoint point, UIEvent* event) { return UIView::hitTestWithEvent(point, event); }

// ---- keyboard ------------------------------------------------------------------------

bool UIWindow::injectKey(UIKey key, std::uint32_t modifiers)
{
    if (!firstResponder_)
        return false;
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

bool UIWindow::endEditing(bool force)
{
    if (!firstResponder_)
        return true;
    auto protector = weak_from_this().lock();
    UIResponder* responder = firstResponder_;
    auto keep = responder->weak_from_this().lock();
    const bool resigned = responder->resignFirstResponder();
    if (force && firstResponder_ == responder)
        setFirstResponder(nullptr);
    return resigned || force;
}

bool UIWindow::injectScroll(CGPoint point, float dx, float dy)
{
    if (!std::isfinite(dx) || !std::isfinite(dy))
        return false;
    auto protector = weak_from_this().lock();
    UIView* view = hitTestWithEvent(point, nullptr);
    for (UIResponder* r = view; r; r = r->nextResponder()) {
        // Held while it handles the wheel: scrolling may change what is on screen.
        auto keep = r->weak_from_this().lock();
        if (r->scrollWheelWithDelta(dx, dy))
            return true;
    }
    return false;
}

void UIWindow::setFirstResponder(UIResponder* responder)
{
    if (responder == firstResponder_)
        return;
    firstResponder_ = responder;
    if (!presenter_)
        return;
    if (auto* view = dynamic_cast<UIView*>(responder); view && view->wantsTextInput())
        presenter_->setTextInputActive(true, view->convertRectToView(view->bounds(), nullptr));
    else
        presenter_->setTextInputActive(false, CGRectZero);
}

// ---- rendering -----------------------------------------------------------------------

void UIWindow::setStatusBarClock(std::function<std::string()> clock)
{
    clock_ = clock ? std::move(clock) : std::function<std::string()>(wallClockText);
    setNeedsRender();
}

void UIWindow::setStatusBarHidden(bool hidden)
{
    statusBarHidden_ = hidden;
    setNeedsRender();
}

void UIWindow::scheduleStatusBarTick()
{
    auto* ctx = PlatformContext::currentOrNull();
    if (!ctx || statusTimer_)
        return;
    // The clock text changes on the minute; redraw just after it does.
    std::time_t now = std::time(nullptr);
    double wait = 60.0 - double(now % 60) + 0.05;
    statusTimer_ = ctx->runLoop().performAfterDelay(wait, [this] {
        statusTimer_ = 0;
        setNeedsDisplayInRect(CGRectMake(0, 0, bounds().size.width, UIScreen::kStatusBarHeight));
        scheduleStatusBarTick();
    });
}

void UIWindow::updateActivityAnimation()
{
    auto* ctx = PlatformContext::currentOrNull();
    if (!ctx)
        return;
    RunLoop& loop = ctx->runLoop();
    bool active = UIApplication::sharedApplication().isNetworkActivityIndicatorVisible();
    if (active && !activityTimer_)
        activityTimer_ = loop.addTimer(loop.now(), std::chrono::milliseconds(83), [this] {
            setNeedsDisplayInRect(CGRectMake(0, 0, bounds().size.width, UIScreen::kStatusBarHeight));
        });
    else if (!active && activityTimer_) {
        loop.cancelTimer(activityTimer_);
        activityTimer_ = 0;
    }
    setNeedsRender();
}

void UIWindow::runTransition(Overlay overlay)
{
    overlay_ = std::move(overlay);
    auto* ctx = PlatformContext::currentOrNull();
    if (ctx && overlay_ && !overlayTimer_) {
        RunLoop& loop = ctx->runLoop();
        overlayTimer_ = loop.addTimer(loop.now(), std::chrono::microseconds(16667), [this] { setNeedsRender(); });
    }
    setNeedsRender();
}

void UIWindow::drawStatusBar(void* crp)
{
    auto* cr = static_cast<cairo_t*>(crp);
    const float h = UIScreen::kStatusBarHeight;
    const float w = bounds().size.width;
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_set_source_rgba(cr, kStatusBarColor.r, kStatusBarColor.g, kStatusBarColor.b, kStatusBarColor.a);
    cairo_fill(cr);
    cairo_rectangle(cr, 0, h - 0.5, w, 0.5);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.06);
    cairo_fill(cr);

    CGContext c(cr);
    TextStyle style;
    style.size = 12;
    style.bold = true;
    style.color = kStatusBarText;
    style.alignment = TextAlignment::Center;
    TextRenderer::drawTextInRect(&c, clock_ ? clock_() : std::string(), CGRectMake(0, 0, w, h), style);

    TextStyle name = style;
    name.bold = false;
    name.alignment = TextAlignment::Left;
    name.color.a = 0.55;
    TextRenderer::drawTextInRect(&c, "Trevan", CGRectMake(8, 0, 80, h), name);

    if (UIApplication::sharedApplication().isNetworkActivityIndicatorVisible()) {
        // Twelve spokes whose brightness turns once a second.
        double cx = 8 + TextRenderer::sizeOfText("Trevan", name).width + 12, cy = h / 2.0;
        double phase = std::fmod(clockNow(), 1.0);
        int lead = int(phase * 12);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_width(cr, 1.4);
        for (int i = 0; i < 12; ++i) {
            double a = i * std::numbers::pi / 6.0;
            int age = (lead - i + 12) % 12;
            cairo_set_source_rgba(cr, kStatusBarText.r, kStatusBarText.g, kStatusBarText.b, 1.0 - age / 13.0);
            cairo_move_to(cr, cx + std::cos(a) * 2.6, cy + std::sin(a) * 2.6);
            cairo_line_to(cr, cx + std::cos(a) * 5.2, cy + std::sin(a) * 5.2);
            cairo_stroke(cr);
        }
    }
    cairo_restore(cr);
}

void UIWindow::renderView(UIView* view, void* crp)
{
    auto* cr = static_cast<cairo_t*>(crp);
    if (view->isHidden() || view->alpha() <= 0.0f)
        return;
    CGRect frame = view->frame();
    CGRect b = view->bounds();
    cairo_save(cr);
    if (view != this)
        cairo_translate(cr, frame.origin.x, frame.origin.y);
    if (view->clipsToBounds()) {
        cairo_new_path(cr);
        cairo_rectangle(cr, 0, 0, b.size.width, b.size.height);
        cairo_clip(cr);
    }
    bool group = view->alpha() < 1.0f;
    if (group)
        cairo_push_group(cr);
    // A view whose bounds lie outside the area being drawn has nothing to add to it (its
    // subviews may still reach into it).
    double cx1, cy1, cx2, cy2;
    cairo_clip_extents(cr, &cx1, &cy1, &cx2, &cy2);
    const bool visible = cx1 < b.size.width && cy1 < b.size.height && cx2 > 0 && cy2 > 0;
    if (const auto& bg = view->backgroundColor(); visible && bg && bg->alpha() > 0) {
        CGColor c = bg->CGColor();
        cairo_new_path(cr);
        cairo_rectangle(cr, 0, 0, b.size.width, b.size.height);
        cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
        cairo_fill(cr);
    }
    cairo_translate(cr, -b.origin.x, -b.origin.y);
    if (visible && b.size.width > 0 && b.size.height > 0) {
        // What a view draws is confined to its bounds, like a backing store of that size.
        cairo_save(cr);
        cairo_new_path(cr);
        cairo_rectangle(cr, b.origin.x, b.origin.y, b.size.width, b.size.height);
        cairo_clip(cr);
        CGContext context(cr);
        GraphicsContextScope scope(&context);
        view->drawRect(b);
        cairo_restore(cr);
    }
    view->needsDisplay_ = false;
    for (auto& sub : std::vector<std::shared_ptr<UIView>>(view->subviews()))
        renderView(sub.get(), cr);
    if (group) {
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, view->alpha());
    }
    cairo_restore(cr);
}

cairo_surface_t* UIWindow::render()
{
    auto protector = weak_from_this().lock();
    needsRender_ = false;
    layoutIfNeeded();

    float scale = UIScreen::mainScreen().scale();
    CGRect b = bounds();
    int width = std::max(1, int(std::ceil(b.size.width * scale)));
    int height = std::max(1, int(std::ceil(b.size.height * scale)));
    if (!frameSurface_ || cairo_image_surface_get_width(frameSurface_) != width ||
        cairo_image_surface_get_height(frameSurface_) != height) {
        if (frameSurface_)
            cairo_surface_destroy(frameSurface_);
        frameSurface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    }
    const bool partial = !fullRender_ && damage_ && !overlay_ && frameSurface_ && frameScale_ == scale &&
                         cairo_image_surface_get_width(frameSurface_) == width &&
                         cairo_image_surface_get_height(frameSurface_) == height;
    const CGRect damage = partial ? *damage_ : b;
    cairo_t* cr = cairo_create(frameSurface_);
    std::pair<int, int> damageRows{0, height};
    if (partial) {
        // Whole device pixels around the damage, so that no edge pixel is left half drawn.
        double x1 = std::floor(damage_->origin.x * scale), y1 = std::floor(damage_->origin.y * scale);
        double x2 = std::ceil((damage_->origin.x + damage_->size.width) * scale);
        double y2 = std::ceil((damage_->origin.y + damage_->size.height) * scale);
        cairo_rectangle(cr, x1, y1, x2 - x1, y2 - y1);
        cairo_clip(cr);
        damageRows = {std::max(0, int(y1)), std::min(height, int(y2))};
        ++partialRenderCount_;
    }
    fullRender_ = false;
    damage_.reset();
    frameScale_ = scale;
    cairo_scale(cr, scale, scale);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    renderView(this, cr);
    if (!statusBarHidden_)
        drawStatusBar(cr);
    if (overlay_) {
        cairo_save(cr);
        bool more = overlay_(cr, clockNow());
        cairo_restore(cr);
        if (!more) {
            overlay_ = nullptr;
            if (overlayTimer_) {
                RunLoop::main().cancelTimer(overlayTimer_);
                overlayTimer_ = 0;
            }
            needsRender_ = true; // the first plain frame after the transition
        }
    }
    cairo_destroy(cr);
    cairo_surface_flush(frameSurface_);
    ++renderCount_;

    // A frame that shows exactly what the display already shows is not sent again: a
    // device at rest still redraws its tilt view at every sample, and handing the same
    // picture to the display each time would cost far more than this comparison. After a
    // partial render only the damaged rows can differ from what was presented.
    auto* pixels = cairo_image_surface_get_data(frameSurface_);
    const size_t stride = size_t(cairo_image_surface_get_stride(frameSurface_));
    const size_t frameBytes = stride * size_t(height);
    if (presenter_) {
        const bool sameSize = presentedPixels_.size() == frameBytes;
        const size_t from = (partial && sameSize) ? stride * size_t(damageRows.first) : 0;
        const size_t to = (partial && sameSize) ? stride * size_t(damageRows.second) : frameBytes;
        if (sameSize && std::memcmp(presentedPixels_.data() + from, pixels + from, to - from) == 0)
            return frameSurface_;
        if (sameSize)
            std::memcpy(presentedPixels_.data() + from, pixels + from, to - from);
        else
            presentedPixels_.assign(pixels, pixels + frameBytes);
        PresentedFrame f;
        f.surface = frameSurface_;
        f.pixels = cairo_image_surface_get_data(frameSurface_);
        f.width = width;
        f.height = height;
        f.stride = cairo_image_surface_get_stride(frameSurface_);
        f.scale = scale;
        if (partial && sameSize) {
            // Only these rows (and, within them, the damaged columns) may have changed.
            const int x1 = std::max(0, int(std::floor(damage.origin.x * scale)));
            const int x2 = std::min(width, int(std::ceil((damage.origin.x + damage.size.width) * scale)));
            f.damage = {x1, damageRows.first, std::max(0, x2 - x1), damageRows.second - damageRows.first};
        } else {
            f.damage = {0, 0, width, height};
        }
        presenter_->presentFrame(f);
    }
    return frameSurface_;
}

void UIWindow::setNeedsDisplayInRect(CGRect rect)
{
    needsRender_ = true;
    if (fullRender_)
        return;
    const CGRect screen = bounds();
    rect = CGRectIntersection(rect, screen);
    if (CGRectIsEmpty(rect))
        return;
    damage_ = damage_ ? CGRectUnion(*damage_, rect) : rect;
}

bool UIWindow::renderIfNeeded()
{
    if (!needsRender_)
        return false;
    render();
    return true;
}
