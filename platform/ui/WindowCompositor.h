#pragma once

#include "platform/foundation/RunLoop.h"
#include "platform/graphics/CGGeometry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CGBitmapContext;
class CGContext;
class UIView;
class UIWindow;

// Draws a window's view tree, its status bar and any transition overlay into one frame at
// the screen's scale, and hands the frame to the window's presenter. When only a part of
// the screen was damaged, only that part is drawn again over the previous frame; a frame
// identical to the one on display is not handed over again.
class WindowCompositor {
public:
    // Paints over the tree in place of a live frame, in screen points; returns false once
    // it is done.
    using Overlay = std::function<bool(CGContext* context, double now)>;

    explicit WindowCompositor(UIWindow& window);
    ~WindowCompositor();
    WindowCompositor(const WindowCompositor&) = delete;
    WindowCompositor& operator=(const WindowCompositor&) = delete;

    // Draws now and returns the frame (valid until the next render).
    const CGBitmapContext& render();

    // The whole screen is drawn anew at the next render...
    void setNeedsRender()
    {
        needsRender_ = true;
        fullRender_ = true;
    }
    // ...or only this part of it (window points), when nothing else changed.
    void setNeedsDisplayInRect(CGRect rect);
    bool needsRender() const { return needsRender_; }
    // Presented frames compare against the new presenter's first frame afresh.
    void presenterChanged() { presentedPixels_.clear(); }

    void runOverlay(Overlay overlay);
    bool isOverlayRunning() const { return static_cast<bool>(overlay_); }

    std::uint64_t renderCount() const { return renderCount_; }
    std::uint64_t partialRenderCount() const { return partialRenderCount_; }
    // Frames handed to the presenter (those identical to the one shown are not).
    std::uint64_t presentCount() const { return presentCount_; }

private:
    void renderView(UIView* view, CGContext* c);
    void endOverlay();

    UIWindow& window_;
    std::unique_ptr<CGBitmapContext> frame_;
    float frameScale_ = 0;                      // the scale frame_ was drawn at
    std::vector<std::uint8_t> presentedPixels_; // the last frame handed to the presenter
    bool needsRender_ = true;
    bool fullRender_ = true;
    std::optional<CGRect> damage_; // window points still to draw when fullRender_ is off
    Overlay overlay_;
    RunLoopRegistration overlayTimer_;
    std::uint64_t renderCount_ = 0;
    std::uint64_t partialRenderCount_ = 0;
    std::uint64_t presentCount_ = 0;
};
