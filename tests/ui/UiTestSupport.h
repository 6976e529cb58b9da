#pragma once

#include "platform/foundation/PlatformContext.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/CGContext.h"
#include "platform/ui/UIEvent.h"
#include "platform/ui/UITouch.h"
#include "platform/ui/UIView.h"
#include "tests/support/TestPaths.h"
#include "tests/support/TestSupport.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace uitest {

// A platform context of its own (settings file in a temporary folder, manual clock) over a
// resource folder: the repository's own, or a scratch one that a test fills.
class UiTest : public ::testing::Test {
protected:
    explicit UiTest(bool scratchResources = false)
        : ctx_({dir_ / "defaults.json",
                scratchResources ? dir_.path() / "resources" : testsupport::sourceDir() / "resources", true})
    {
        if (scratchResources) {
            std::filesystem::create_directories(dir_.path() / "resources" / "images");
            std::filesystem::create_directories(dir_.path() / "resources" / "layouts");
        }
    }

    RunLoop& loop() { return ctx_.runLoop(); }
    std::filesystem::path resources() const { return ctx_.options().resourceRoot; }
    // One run-loop pass without waiting: timers due, posted calls, then drawing.
    void pass() { loop().runOnce(std::chrono::milliseconds(0)); }

    testsupport::TempDir dir_;
    PlatformContext ctx_;
};

// A PNG of one colour per column band: `bands` is (width in pixels, 0xRRGGBB) left to right.
inline void writeBandsPng(const std::filesystem::path& path, int height,
                          const std::vector<std::pair<int, std::uint32_t>>& bands)
{
    int width = 0;
    for (auto& [w, c] : bands)
        width += w;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(s);
    int x = 0;
    for (auto& [w, c] : bands) {
        cairo_set_source_rgb(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0);
        cairo_rectangle(cr, x, 0, w, height);
        cairo_fill(cr);
        x += w;
    }
    cairo_destroy(cr);
    cairo_surface_write_to_png(s, path.c_str());
    cairo_surface_destroy(s);
}

inline void writeSolidPng(const std::filesystem::path& path, int width, int height, std::uint32_t rgb)
{
    writeBandsPng(path, height, {{width, rgb}});
}

// Pixel (x, y) of an ARGB32 surface as 0xRRGGBB (alpha dropped; tests draw opaque colours).
inline std::uint32_t rgbAt(cairo_surface_t* s, int x, int y)
{
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    std::uint32_t px;
    std::memcpy(&px, data + y * stride + x * 4, 4);
    return px & 0xFFFFFF;
}

// A view that records what reaches it.
class RecordingView : public UIView {
public:
    using UIView::UIView;

    struct Delivery {
        std::string phase;
        std::size_t count;
        std::vector<CGPoint> locations;         // in this view
        std::vector<CGPoint> previousLocations; // in this view
        std::size_t onThisView;                 // event->touchesForView(this).count()
        std::vector<unsigned> tapCounts;
    };
    std::vector<Delivery> deliveries;
    int drawCount = 0;
    bool forward = false; // pass touches on up the chain as well
    std::function<void()> onDraw;

    void drawRect(CGRect) override
    {
        ++drawCount;
        if (onDraw)
            onDraw();
    }
    void touchesBeganWithEvent(const UITouchSet& t, UIEvent* e) override
    {
        record("began", t, e);
        if (forward)
            UIView::touchesBeganWithEvent(t, e);
    }
    void touchesMovedWithEvent(const UITouchSet& t, UIEvent* e) override
    {
        record("moved", t, e);
        if (forward)
            UIView::touchesMovedWithEvent(t, e);
    }
    void touchesEndedWithEvent(const UITouchSet& t, UIEvent* e) override
    {
        record("ended", t, e);
        if (forward)
            UIView::touchesEndedWithEvent(t, e);
    }
    void touchesCancelledWithEvent(const UITouchSet& t, UIEvent* e) override
    {
        record("cancelled", t, e);
        if (forward)
            UIView::touchesCancelledWithEvent(t, e);
    }

    std::vector<std::string> phases() const
    {
        std::vector<std::string> p;
        for (auto& d : deliveries)
            p.push_back(d.phase);
        return p;
    }

private:
    void record(const char* phase, const UITouchSet& touches, UIEvent* e)
    {
        Delivery d{phase, touches.count(), {}, {}, e->touchesForView(this).count(), {}};
        for (auto& t : touches) {
            d.locations.push_back(t->locationInView(this));
            d.previousLocations.push_back(t->previousLocationInView(this));
            d.tapCounts.push_back(t->tapCount());
        }
        deliveries.push_back(std::move(d));
    }
};

} // namespace uitest
