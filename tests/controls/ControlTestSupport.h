#pragma once

#include "platform/foundation/PlatformContext.h"
#include "platform/graphics/CGBitmapContext.h"
#include "platform/graphics/CGCairoAccess.h"
#include "platform/graphics/CGImage.h"
#include "platform/ui/UIControl.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UITouch.h"
#include "platform/ui/UIWindow.h"
#include "tests/support/TestSupport.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace controltest {

// Control events in the order a control sent them.
class EventRecorder {
public:
    void attach(UIControl& control)
    {
        for (int bit = 0; bit < 32; ++bit) {
            std::uint32_t event = std::uint32_t(1) << bit;
            control.addTargetActionForControlEvents(
                std::weak_ptr<void>{}, [this, event] { events.push_back(event); }, event);
        }
    }
    std::size_t count(std::uint32_t event) const
    {
        std::size_t n = 0;
        for (auto e : events)
            n += e == event;
        return n;
    }
    void clear() { events.clear(); }

    std::vector<std::uint32_t> events;
};

// A fresh platform context with a manual clock and a window without a presenter, into
// which the tests inject touches. Separate touches are a second apart, so that none counts
// as a repeated tap unless a test means it to.
class WindowTest : public ::testing::Test {
protected:
    WindowTest() : ctx(PlatformContext::Options{dir / "defaults.json", {}, true}), window(std::make_shared<UIWindow>())
    {
    }

    void down(std::int64_t finger, CGPoint p) { window->injectTouchBegan(finger, p, tick()); }
    void move(std::int64_t finger, CGPoint p) { window->injectTouchMoved(finger, p, tick()); }
    void up(std::int64_t finger, CGPoint p) { window->injectTouchEnded(finger, p, tick()); }
    // A step small enough for the next touch-down to count as a repeated tap.
    double tick(double seconds = 1.0) { return now += seconds; }

    testsupport::TempDir dir;
    PlatformContext ctx;
    std::shared_ptr<UIWindow> window;
    double now = 100.0;
};

// An ARGB32 image surface with a drawing context pushed as the current one, as the window
// does for each view it draws.
class Canvas {
public:
    // `offset` shifts the user space, e.g. by half a pixel so that a one-point line on a
    // whole coordinate covers exactly one row of pixels.
    Canvas(int width, int height, double offset = 0.0)
        : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)), cr_(cairo_create(surface_))
    {
        cairo_set_source_rgb(cr_, 0, 0, 0);
        cairo_paint(cr_);
        cairo_translate(cr_, offset, offset);
        context_ = CGCairoAccess::borrow(cr_);
        UIGraphicsPushContext(context_.get());
    }
    ~Canvas()
    {
        UIGraphicsPopContext();
        context_.reset();
        cairo_destroy(cr_);
        cairo_surface_destroy(surface_);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    CGContext* context() const { return context_.get(); }

    struct Pixel {
        int r, g, b;
    };
    // Over the opaque black background, so premultiplied and straight values agree.
    Pixel at(int x, int y)
    {
        cairo_surface_flush(surface_);
        const unsigned char* data = cairo_image_surface_get_data(surface_);
        int stride = cairo_image_surface_get_stride(surface_);
        auto word = *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
        return {int((word >> 16) & 0xFF), int((word >> 8) & 0xFF), int(word & 0xFF)};
    }

private:
    cairo_surface_t* surface_;
    cairo_t* cr_;
    std::unique_ptr<CGContext> context_;
};

// A solid-colour image of the given size in points, at scale 1.
inline std::shared_ptr<UIImage> solidImage(int width, int height, double r, double g, double b)
{
    CGBitmapContext bitmap(width, height);
    CGContextSetFillColorWithColor(&bitmap, CGColor{r, g, b, 1});
    CGContextFillRect(&bitmap, CGRectMake(0, 0, float(width), float(height)));
    return std::make_shared<UIImage>(bitmap.createImage(), 1.0f);
}

} // namespace controltest
