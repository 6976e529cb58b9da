#include "platform/ui/WindowCompositor.h"

#include "platform/foundation/PlatformContext.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/CGBitmapContext.h"
#include "platform/graphics/CGContext.h"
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

void WindowCompositor::setNeedsDisplayInRect(CGRect rect)
{
    needsRender_ = true;
    if (fullRender_)
        return;
    rect = CGRectIntersection(rect, window_.bounds());
    if (CGRectIsEmpty(rect))
        return;
    damage_ = damage_ ? CGRectUnion(*damage_, rect) : rect;
}

void WindowCompositor::renderView(UIView* view, CGContext* c)
{
    if (view->isHidden() || view->alpha() <= 0.0f)
        return;
    CGRect frame = view->frame();
    CGRect b = view->bounds();
    CGContextSaveGState(c);
    if (view != &window_)
        CGContextTranslateCTM(c, frame.origin.x, frame.origin.y);
    if (view->clipsToBounds())
        CGContextClipToRect(c, CGRectMake(0, 0, b.size.width, b.size.height));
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
    {
        CGContext pass(*frame_);
        if (partial) {
            // Whole device pixels around the damage, so that no edge pixel is left half drawn.
            float x1 = std::floor(damage_->origin.x * scale), y1 = std::floor(damage_->origin.y * scale);
            float x2 = std::ceil((damage_->origin.x + damage_->size.width) * scale);
            float y2 = std::ceil((damage_->origin.y + damage_->size.height) * scale);
            CGContextClipToRect(&pass, CGRectMake(x1, y1, x2 - x1, y2 - y1));
            damageRows = {std::max(0, int(y1)), std::min(height, int(y2))};
            ++partialRenderCount_;
        }
        fullRender_ = false;
        damage_.reset();
        frameScale_ = scale;
        CGContextScaleCTM(&pass, scale, scale);
        CGContextSetFillColorWithColor(&pass, CGColor{0, 0, 0, 1});
        CGContextFillRect(&pass, CGRectMake(0, 0, float(width), float(height)));
        renderView(&window_, &pass);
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
    WindowPresenter* presenter = window_.presenter();
    const std::uint8_t* pixels = frame_->data();
    const size_t stride = size_t(frame_->bytesPerRow());
    const size_t frameBytes = stride * size_t(height);
    if (presenter) {
        const bool sameSize = presentedPixels_.size() == frameBytes;
        PresentedFrame::Rect area{0, 0, width, height};
        if (partial && sameSize) {
            const int x1 = std::max(0, int(std::floor(damage.origin.x * scale)));
            const int x2 = std::min(width, int(std::ceil((damage.origin.x + damage.size.width) * scale)));
            area = {x1, damageRows.first, std::max(0, x2 - x1), std::max(0, damageRows.second - damageRows.first)};
        }
        if (sameSize) {
            const size_t from = size_t(area.x) * 4, bytes = size_t(area.width) * 4;
            bool same = true;
            for (int y = area.y; same && y < area.y + area.height; ++y)
                same = std::memcmp(presentedPixels_.data() + size_t(y) * stride + from,
                                   pixels + size_t(y) * stride + from, bytes) == 0;
            if (same)
                return *frame_;
            for (int y = area.y; y < area.y + area.height; ++y)
                std::memcpy(presentedPixels_.data() + size_t(y) * stride + from, pixels + size_t(y) * stride + from,
                            bytes);
        } else {
            presentedPixels_.assign(pixels, pixels + frameBytes);
        }
        PresentedFrame f;
        f.pixels = pixels;
        f.width = width;
        f.height = height;
        f.stride = int(stride);
        f.scale = scale;
        f.damage = area;
        ++presentCount_;
        presenter->presentFrame(f);
    }
    return *frame_;
}
