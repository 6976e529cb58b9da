/*
 * Stands in for a display: it stores the frames a window presents and forwards touches to that
 * window. attach() ties the two together, after which presentFrame() replaces the stored copy each
 * time. The methods that read pixels or write a PNG first call ensureFresh(), which may make the
 * window render and so come back through presentFrame().
 */
#include "platform/backends/headless/HeadlessBackend.h"

#include "platform/graphics/CGImage.h"
#include "platform/ui/UIScreen.h"
#include "platform/ui/UIWindow.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

HeadlessBackend::HeadlessBackend(float scale) : scale_(scale)
{
    UIScreen::mainScreen().setScale(scale);
    // Read back so that scale_ is the value the screen really uses, which pixelAtPoint() needs.
    scale_ = UIScreen::mainScreen().scale();
}

HeadlessBackend::~HeadlessBackend() = default;

std::shared_ptr<HeadlessBackend> HeadlessBackend::attach(const std::shared_ptr<UIWindow>& window, float scale)
{
    auto backend = std::make_shared<HeadlessBackend>(scale);
    // The window owns the backend as its presenter; the reference back is weak so that the two do
    // not keep each other alive.
    backend->window_ = window;
    window->setPresenter(backend);
    return backend;
}

// The pointer carries no ownership, so it is good only while someone else holds the window. It is
// null once the window is gone, and touches are then dropped.
UIWindow* HeadlessBackend::window() const
{
    auto w = window_.lock();
    return w.get();
}

void HeadlessBackend::presentFrame(const PresentedFrame& frame)
{
    width_ = frame.width;
    height_ = frame.height;
    stride_ = frame.stride;
    // Copies whole rows, padding included, so stride_ must be used to step between them. The
    // damage is only recorded.
    pixels_.assign(frame.pixels, frame.pixels + std::size_t(frame.stride) * std::size_t(frame.height));
    damage_ = frame.damage;
    ++frames_;
}

void HeadlessBackend::setTextInputActive(bool active, CGRect caret)
{
    textInput_ = active;
    caret_ = caret;
}

void HeadlessBackend::touchDown(std::int64_t finger, CGPoint p)
{
    if (UIWindow* w = window())
        w->injectTouchBegan(finger, p);
}

void HeadlessBackend::touchMove(std::int64_t finger, CGPoint p)
{
    if (UIWindow* w = window())
        w->injectTouchMoved(finger, p);
}

void HeadlessBackend::touchUp(std::int64_t finger, CGPoint p)
{
    if (UIWindow* w = window())
        w->injectTouchEnded(finger, p);
}

void HeadlessBackend::touchCancel(std::int64_t finger)
{
    if (UIWindow* w = window())
        w->injectTouchCancelled(finger);
}

void HeadlessBackend::tap(CGPoint p, std::int64_t finger)
{
    touchDown(finger, p);
    touchUp(finger, p);
}

void HeadlessBackend::drag(CGPoint from, CGPoint to, int steps, std::int64_t finger)
{
    touchDown(finger, from);
    // Zero or negative steps become one move. With 4 steps from x = 0 to 100 the moves go to 25,
    // 50, 75 and 100.
    steps = std::max(1, steps);
    for (int i = 1; i <= steps; ++i) {
        float k = float(i) / float(steps);
        touchMove(finger, CGPointMake(from.x + (to.x - from.x) * k, from.y + (to.y - from.y) * k));
    }
    touchUp(finger, to);
}

void HeadlessBackend::ensureFresh()
{
    UIWindow* w = window();
    // The frame count covers a window that wants no rendering but has not presented anything here
    // yet.
    if (w && (w->needsRender() || frames_ == 0))
        w->render();
}

void HeadlessBackend::writePNG(const std::filesystem::path& path)
{
    ensureFresh();
    if (pixels_.empty())
        throw std::runtime_error("no frame has been presented yet; nothing to write to " + path.string());
    auto image = CGImage::imageWithPixels(pixels_.data(), width_, height_, stride_);
    if (!image)
        throw std::runtime_error("the last frame cannot be copied; nothing to write to " + path.string());
    image->writePNG(path);
}

std::uint32_t HeadlessBackend::pixelAt(int x, int y)
{
    ensureFresh();
    if (pixels_.empty() || x < 0 || y < 0 || x >= width_ || y >= height_)
        return 0;
    std::uint32_t premultiplied;
    std::memcpy(&premultiplied, pixels_.data() + std::size_t(y) * std::size_t(stride_) + std::size_t(x) * 4, 4);
    std::uint32_t a = premultiplied >> 24;
    if (a == 0)
        return 0;
    // Undoes the premultiplication, rounding to nearest: colour 64 at alpha 128 gives (64 * 255 +
    // 64) / 128 = 128. The cap holds a colour larger than its alpha to 255.
    auto channel = [&](int shift) {
        std::uint32_t c = (premultiplied >> shift) & 0xFF;
        return std::min<std::uint32_t>(255, (c * 255 + a / 2) / a);
    };
    return (a << 24) | (channel(16) << 16) | (channel(8) << 8) | channel(0);
}

std::vector<std::uint32_t> HeadlessBackend::framePixels()
{
    // Has to come before the size is read, since rendering may change width_ and height_.
    ensureFresh();
    std::vector<std::uint32_t> pixels;
    pixels.reserve(std::size_t(width_) * std::size_t(height_));
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x)
            pixels.push_back(pixelAt(x, y));
    return pixels;
}

std::uint32_t HeadlessBackend::pixelAtPoint(CGPoint p)
{
    // floor keeps points just outside the screen outside: -0.5 becomes -1 and yields 0, where
    // plain truncation would pick pixel 0.
    return pixelAt(int(std::floor(p.x * scale_)), int(std::floor(p.y * scale_)));
}
