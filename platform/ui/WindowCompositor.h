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
class CGImage;
class UIResponder;
class UIView;
class UIWindow;

// Draws a window's view tree, its status bar and any transition overlay into one frame at
// the screen's scale, and hands the frame to the window's presenter. When only a part of
// the screen was damaged, only that part is drawn again over the previous frame; a frame
// identical to the one on display is not handed over again.
//
// A view that alone asks to be drawn again, frame after frame (a tilt view that follows the
// device), has what lies under it in its rectangle kept: the views before it in drawing
// order are drawn once, their pixels kept, and later frames start from those pixels and draw
// only the view and what comes after it. Any other change to the screen drops what was kept.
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
    // ...or only this part of it (window points), when nothing else changed; `view` is the
    // view whose own rectangle this is (null: anything else, the status bar say).
    void setNeedsDisplayInRect(CGRect rect, const UIView* view = nullptr);
    bool needsRender() const { return needsRender_; }
    // Presented frames compare against the new presenter's first frame afresh.
    void presenterChanged()
    {
        presentedPixels_.clear();
        keptInSync_ = false;
    }

    void runOverlay(Overlay overlay);
    bool isOverlayRunning() const { return static_cast<bool>(overlay_); }

    std::uint64_t renderCount() const { return renderCount_; }
    std::uint64_t partialRenderCount() const { return partialRenderCount_; }
    // Partial renders that started from the kept pixels under the one view that changed.
    std::uint64_t underlayReuseCount() const { return underlayReuseCount_; }
    // Frames handed to the presenter (those identical to the one shown are not).
    std::uint64_t presentCount() const { return presentCount_; }

private:
    // Which part of the tree, in drawing order, a pass draws: all of it, what comes before
    // `split_` (not the view itself), or the view and all that follows it.
    enum class Part { All, Under, From };
    void renderView(UIView* view, CGContext* c);
    // Saves the context's state and moves it to the view's place in its superview, clipped to
    // it when it clips; returns its bounds (whose origin the caller applies when it is time).
    CGRect enterView(const UIView* view, CGContext* c) const;
    // The view whose own damage alone is to be drawn, when what lies under it may be kept.
    UIView* soleDamagedView() const;
    void endOverlay();

    UIWindow& window_;
    std::unique_ptr<CGBitmapContext> frame_;
    float frameScale_ = 0;                      // the scale frame_ was drawn at
    std::vector<std::uint8_t> presentedPixels_; // the last frame handed to the presenter
    // The presenter's kept frame (WindowPresenter::keptFrame) holds the last frame handed over.
    bool keptInSync_ = false;
    bool needsRender_ = true;
    bool fullRender_ = true;
    std::optional<CGRect> damage_; // window points still to draw when fullRender_ is off
    // The view that asked for all of damage_, while no other change did.
    std::weak_ptr<UIResponder> damageView_;
    bool damageFromOneView_ = false;
    // What the tree draws under `view`, in these device pixels of the frame.
    struct Underlay {
        std::weak_ptr<UIResponder> view;
        int x = 0, y = 0, width = 0, height = 0;
        std::shared_ptr<CGImage> pixels;
    } underlay_;
    Part part_ = Part::All;
    const UIView* split_ = nullptr;
    bool drawing_ = true; // within the part being drawn
    Overlay overlay_;
    RunLoopRegistration overlayTimer_;
    std::uint64_t renderCount_ = 0;
    std::uint64_t partialRenderCount_ = 0;
    std::uint64_t underlayReuseCount_ = 0;
    std::uint64_t presentCount_ = 0;
};
