#include "platform/ui/WindowCompositor.h"

#include "platform/foundation/PlatformContext.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/CGBitmapContext.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/CGImage.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIScreen.h"
#include "platform/ui/UIWindow.h"
#include "platform/ui/WindowPresenter.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace {

struct GraphicsContextScope {
    explicit GraphicsContextScope(CGContext* c) { UIGraphicsPushContext(c); }
    ~GraphicsContextScope() { UIGraphicsPopContext(); }
};

double loopNow()
{
    auto* ctx = PlatformContext::currentOrNull();
    return ctx ? std::chrono::duration<double>(ctx->runLoop().now().time_since_epoch()).count() : 0;
}

} // namespace

WindowCompositor::WindowCompositor(UIWindow& window) : window_(window) {}

WindowCompositor::~WindowCompositor() = default;

void WindowCompositor::runOverlay(Overlay overlay)
{
    overlay_ = std::move(overlay);
    auto* ctx = PlatformContext::currentOrNull();
    if (ctx && overlay_ && !overlayTimer_.active()) {
        RunLoop& loop = ctx->runLoop();
        overlayTimer_ = loop.addTimer(loop.now(), std::chrono::microseconds(16667), [this] { setNeedsRender(); });
    }
    setNeedsRender();
}

void WindowCompositor::endOverlay()
{
    overlay_ = nullptr;
    overlayTimer_.reset();
    needsRender_ = true; // the first plain frame after the overlay
}

void WindowCompositor::setNeedsDisplayInRect(CGRect rect, const UIView* view)
{
    needsRender_ = true;
    if (fullRender_)
        return;
    rect = CGRectIntersection(rect, window_.bounds());
    if (CGRectIsEmpty(rect))
        return;
    if (!damage_) {
        damageView_ = view ? const_cast<UIView*>(view)->weak_from_this() : std::weak_ptr<UIResponder>();
        damageFromOneView_ = view != nullptr;
    } else if (damageFromOneView_ && damageView_.lock().get() != view) {
        damageFromOneView_ = false;
    }
    damage_ = damage_ ? CGRectUnion(*damage_, rect) : rect;
}

UIView* WindowCompositor::soleDamagedView() const
{
    if (!damageFromOneView_)
        return nullptr;
    auto responder = damageView_.lock();
    auto* view = dynamic_cast<UIView*>(responder.get());
    if (!view || view == &window_ || view->window() != &window_ || view->isHidden() || view->alpha() <= 0.0f)
        return nullptr;
    // A translucent view above it groups what lies under it with what it draws: no part of
    // that can be kept apart.
    for (const UIView* v = view->superview(); v; v = v->superview())
        if (v->isHidden() || v->alpha() < 1.0f)
            return nullptr;
    return view;
}

CGRect WindowCompositor::enterView(const UIView* view, CGContext* c) const
{
    const CGRect frame = view->frame();
    const CGRect b = view->bounds();
    CGContextSaveGState(c);
    if (view != &window_)
        CGContextTranslateCTM(c, frame.origin.x, frame.origin.y);
    if (view->clipsToBounds())
        CGContextClipToRect(c, CGRectMake(0, 0, b.size.width, b.size.height));
    return b;
}

void WindowCompositor::renderView(UIView* view, CGContext* c)
{
    if (view->isHidden() || view->alpha() <= 0.0f)
        return;
    if (view == split_) {
        if (part_ == Part::Under) {
            drawing_ = false; // nothing from here on
            return;
        }
        drawing_ = true;
    }
    if (!drawing_) {
        // Before the split view, only the views around it matter, for where it goes and what
        // clips it; after it (under Part::Under), nothing does.
        if (part_ != Part::From)
            return;
        bool around = false;
        for (const UIView* v = split_; v && !around; v = v->superview())
            around = v == view;
        if (!around)
            return;
        const CGRect b = enterView(view, c);
        CGContextTranslateCTM(c, -b.origin.x, -b.origin.y);
        for (auto& sub : std::vector<std::shared_ptr<UIView>>(view->subviews()))
            renderView(sub.get(), c);
        CGContextRestoreGState(c);
        return;
    }
    const CGRect b = enterView(view, c);
    const bool group = view->alpha() < 1.0f;
    if (group) {
        CGContextSetAlpha(c, view->alpha());
        CGContextBeginTransparencyLayer(c);
    }
    // A view whose bounds lie outside the area being drawn has nothing to add to it (its
    // subviews may still reach into it).
    const CGRect area = CGContextGetClipBoundingBox(c);
    const bool visible = CGRectGetMinX(area) < b.size.width && CGRectGetMinY(area) < b.size.height &&
                         CGRectGetMaxX(area) > 0 && CGRectGetMaxY(area) > 0;
    if (const auto& bg = view->backgroundColor(); visible && bg && bg->alpha() > 0) {
        CGContextSetFillColorWithColor(c, bg->CGColor());
        CGContextFillRect(c, CGRectMake(0, 0, b.size.width, b.size.height));
    }
    CGContextTranslateCTM(c, -b.origin.x, -b.origin.y);
    if (visible && b.size.width > 0 && b.size.height > 0) {
        // What a view draws is confined to its bounds, like a backing store of that size.
        CGContextSaveGState(c);
        CGContextClipToRect(c, b);
        {
            CGContext context(*c);
            GraphicsContextScope scope(&context);
            view->drawRect(b);
        }
        CGContextRestoreGState(c);
    }
    view->needsDisplay_ = false;
    for (auto& sub : std::vector<std::shared_ptr<UIView>>(view->subviews()))
        renderView(sub.get(), c);
    if (group)
        CGContextEndTransparencyLayer(c);
    CGContextRestoreGState(c);
}

const CGBitmapContext& WindowCompositor::render()
{
    auto protector = window_.weak_from_this().lock();
    needsRender_ = false;
    window_.layoutIfNeeded();

    float scale = UIScreen::mainScreen().scale();
    CGRect b = window_.bounds();
    int width = std::max(1, int(std::ceil(b.size.width * scale)));
    int height = std::max(1, int(std::ceil(b.size.height * scale)));
    // Only a frame that already shows this screen at this scale can take a partial redraw.
    const bool reusable = frame_ && frame_->width() == width && frame_->height() == height && frameScale_ == scale;
    if (!frame_ || frame_->width() != width || frame_->height() != height)
        frame_ = std::make_unique<CGBitmapContext>(width, height);
    const bool partial = !fullRender_ && damage_ && !overlay_ && reusable;
    const CGRect damage = partial ? *damage_ : b;
    std::pair<int, int> damageRows{0, height};
    // Whole device pixels around the damage, so that no edge pixel is left half drawn.
    int x1 = 0, y1 = 0, x2 = width, y2 = height;
    if (partial) {
        x1 = int(std::floor(damage.origin.x * scale));
        y1 = int(std::floor(damage.origin.y * scale));
        x2 = int(std::ceil((damage.origin.x + damage.size.width) * scale));
        y2 = int(std::ceil((damage.origin.y + damage.size.height) * scale));
        damageRows = {std::max(0, y1), std::min(height, y2)};
        ++partialRenderCount_;
    }
    const CGRect clip = CGRectMake(float(x1), float(y1), float(x2 - x1), float(y2 - y1));
    // The one view that changed, alone, keeps what lies under it in the damaged pixels: they
    // are drawn once, in a pass of their own that stops before it, and kept; later frames of
    // that view alone start from them. The clip is whole pixels and no group spans the two
    // passes, so the pixels are those a single pass gives.
    UIView* split = partial ? soleDamagedView() : nullptr;
    const int cx1 = std::max(0, x1), cy1 = std::max(0, y1);
    const int cx2 = std::min(width, x2), cy2 = std::min(height, y2);
    if (split && (cx2 <= cx1 || cy2 <= cy1))
        split = nullptr;
    const bool reuse = split && underlay_.pixels && underlay_.view.lock().get() == split && underlay_.x == cx1 &&
                       underlay_.y == cy1 && underlay_.width == cx2 - cx1 && underlay_.height == cy2 - cy1;
    if (!split || !reuse)
        underlay_ = {};
    fullRender_ = false;
    damage_.reset();
    damageFromOneView_ = false;
    damageView_.reset();
    frameScale_ = scale;
    if (split && !reuse) {
        {
            CGContext under(*frame_);
            CGContextClipToRect(&under, clip);
            CGContextScaleCTM(&under, scale, scale);
            CGContextSetFillColorWithColor(&under, CGColor{0, 0, 0, 1});
            CGContextFillRect(&under, CGRectMake(0, 0, float(width), float(height)));
            part_ = Part::Under;
            split_ = split;
            drawing_ = true;
            renderView(&window_, &under);
        }
        underlay_.pixels =
            CGImage::imageWithPixels(frame_->data() + size_t(cy1) * size_t(frame_->bytesPerRow()) + size_t(cx1) * 4,
                                     cx2 - cx1, cy2 - cy1, frame_->bytesPerRow());
        underlay_.view = split->weak_from_this();
        underlay_.x = cx1;
        underlay_.y = cy1;
        underlay_.width = cx2 - cx1;
        underlay_.height = cy2 - cy1;
    }
    {
        CGContext pass(*frame_);
        if (partial)
            CGContextClipToRect(&pass, clip);
        if (split) {
            if (reuse) {
                CGContextSaveGState(&pass);
                CGContextSetBlendMode(&pass, kCGBlendModeCopy);
                CGContextDrawImage(&pass, CGRectMake(float(cx1), float(cy1), float(cx2 - cx1), float(cy2 - cy1)),
                                   *underlay_.pixels);
                CGContextRestoreGState(&pass);
                ++underlayReuseCount_;
            }
            part_ = Part::From;
            split_ = split;
            drawing_ = false;
        } else {
            part_ = Part::All;
            split_ = nullptr;
            drawing_ = true;
        }
        CGContextScaleCTM(&pass, scale, scale);
        if (!split) {
            CGContextSetFillColorWithColor(&pass, CGColor{0, 0, 0, 1});
            CGContextFillRect(&pass, CGRectMake(0, 0, float(width), float(height)));
        }
        renderView(&window_, &pass);
        part_ = Part::All;
        split_ = nullptr;
        drawing_ = true;
        // The status bar is drawn like a view: only when the area being drawn reaches it.
        const StatusBar& statusBar = window_.statusBar();
        if (!statusBar.isHidden() &&
            CGRectIntersectsRect(damage, CGRectMake(0, 0, b.size.width, UIScreen::kStatusBarHeight)))
            statusBar.draw(&pass, b.size.width, loopNow());
        if (overlay_) {
            bool more;
            {
                CGContext overlayPass(pass);
                more = overlay_(&overlayPass, loopNow());
            }
            if (!more)
                endOverlay();
        }
    }
    ++renderCount_;

    // A frame that shows exactly what the display already shows is not sent again: a view
    // may redraw without changing a pixel (a tilt view whose points moved and came back),
    // and handing the same picture to the display would cost far more than this comparison.
    // After a partial render only the damaged rectangle can differ from what was presented:
    // only it is compared, kept and handed over.
    // The copy compared with is the presenter's own when it keeps one (it needs the frame
    // shown for itself), so that the changed pixels are written once, there.
    WindowPresenter* presenter = window_.presenter();
    const std::uint8_t* pixels = frame_->data();
    const size_t stride = size_t(frame_->bytesPerRow());
    const size_t frameBytes = stride * size_t(height);
    if (presenter) {
        const WindowPresenter::KeptFrame kept = presenter->keptFrame(width, height);
        std::uint8_t* shown = kept.pixels;
        size_t shownStride = size_t(kept.stride);
        bool sameSize;
        if (shown) {
            presentedPixels_.clear();
            sameSize = !kept.fresh && keptInSync_;
        } else {
            sameSize = presentedPixels_.size() == frameBytes;
            if (!sameSize)
                presentedPixels_.resize(frameBytes);
            shown = presentedPixels_.data();
            shownStride = stride;
        }
        keptInSync_ = false;
        PresentedFrame::Rect area{0, 0, width, height};
        if (partial && sameSize) {
            const int x1 = std::max(0, int(std::floor(damage.origin.x * scale)));
            const int x2 = std::min(width, int(std::ceil((damage.origin.x + damage.size.width) * scale)));
            area = {x1, damageRows.first, std::max(0, x2 - x1), std::max(0, damageRows.second - damageRows.first)};
        }
        const size_t from = size_t(area.x) * 4, bytes = size_t(area.width) * 4;
        int y = area.y;
        if (sameSize) {
            // Rows that already show what was drawn need no copy; the first that differs
            // starts the copy.
            while (y < area.y + area.height &&
                   std::memcmp(shown + size_t(y) * shownStride + from, pixels + size_t(y) * stride + from, bytes) == 0)
                ++y;
            if (y == area.y + area.height) {
                keptInSync_ = kept.pixels != nullptr;
                return *frame_;
            }
        }
        copyPixelRect(shown, int(shownStride), area.x, y, pixels, int(stride), area.x, y, area.width,
                      area.y + area.height - y);
        keptInSync_ = kept.pixels != nullptr;
        PresentedFrame f;
        f.pixels = kept.pixels ? kept.pixels : pixels;
        f.width = width;
        f.height = height;
        f.stride = kept.pixels ? kept.stride : int(stride);
        f.scale = scale;
        f.damage = area;
        ++presentCount_;
        presenter->presentFrame(f);
    }
    return *frame_;
}
