#pragma once

#include "platform/graphics/CGGeometry.h"
#include "platform/ui/UIResponder.h"

#include <cstdint>
#include <memory>
#include <vector>

class UIColor;
class UIViewController;
class UIWindow;
class LayoutElement;

enum UIViewContentMode {
    UIViewContentModeScaleToFill = 0,
    UIViewContentModeScaleAspectFit = 1,
    UIViewContentModeScaleAspectFill = 2,
    UIViewContentModeRedraw = 3,
    UIViewContentModeCenter = 4,
};

enum UIViewAutoresizing : std::uint32_t {
    UIViewAutoresizingNone = 0,
    UIViewAutoresizingFlexibleLeftMargin = 1 << 0,
    UIViewAutoresizingFlexibleWidth = 1 << 1,
    UIViewAutoresizingFlexibleRightMargin = 1 << 2,
    UIViewAutoresizingFlexibleTopMargin = 1 << 3,
    UIViewAutoresizingFlexibleHeight = 1 << 4,
    UIViewAutoresizingFlexibleBottomMargin = 1 << 5,
};

// A rectangle of the screen with its subviews. Always owned by std::shared_ptr: create it
// with std::make_shared. The superview owns its subviews; the link up is a plain pointer
// that the superview clears.
class UIView : public UIResponder {
public:
    explicit UIView(CGRect frame = CGRectZero);
    // Decoding from a screen layout: frame, tag, hidden, backgroundColor, opaque, alpha,
    // userInteractionEnabled, multipleTouchEnabled, clipsToBounds, contentMode,
    // autoresizingMask. Subclasses read their own properties after this.
    explicit UIView(const LayoutElement& coder);
    ~UIView() override;

    // Geometry. frame is in the superview's coordinates; bounds in the view's own.
    CGRect frame() const { return frame_; }
    virtual void setFrame(CGRect frame);
    CGRect bounds() const { return CGRect{boundsOrigin_, frame_.size}; }
    // A new size keeps the centre.
    void setBounds(CGRect bounds);
    CGPoint center() const;

    // Hierarchy.
    UIView* superview() const { return superview_; }
    const std::vector<std::shared_ptr<UIView>>& subviews() const { return subviews_; }
    // Moves the view here from wherever it was; on top of its new siblings.
    void addSubview(std::shared_ptr<UIView> view);
    void insertSubviewBelowSubview(std::shared_ptr<UIView> view, const UIView* sibling);
    // Safe to call from the view's own action: the view lives until its caller returns.
    void removeFromSuperview();
    bool isDescendantOfView(const UIView* view) const;
    // The window the view is in, or null.
    UIWindow* window() const;

    int tag() const { return tag_; }
    // This view or the first descendant, depth first, with that tag.
    UIView* viewWithTag(int tag);

    // Appearance.
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    const std::shared_ptr<UIColor>& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::shared_ptr<UIColor> color); // null: clear
    void setOpaque(bool opaque) { opaque_ = opaque; }
    float alpha() const { return alpha_; }
    void setAlpha(float alpha);
    bool clipsToBounds() const { return clipsToBounds_; }
    void setClipsToBounds(bool clips);
    UIViewContentMode contentMode() const { return contentMode_; }
    std::uint32_t autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(std::uint32_t mask) { autoresizingMask_ = mask; }

    // Interaction.
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
    bool isMultipleTouchEnabled() const { return multipleTouchEnabled_; }
    void setMultipleTouchEnabled(bool enabled) { multipleTouchEnabled_ = enabled; }

    // Drawing. setNeedsDisplay only marks the view: the window draws at the end of the
    // run-loop pass, calling drawRect once however many requests came in.
    void setNeedsDisplay();
    bool needsDisplay() const { return needsDisplay_; }
    // Draws the view's own content into UIGraphicsGetCurrentContext(), in its bounds'
    // coordinates, over the background colour that the window has already painted.
    virtual void drawRect(CGRect rect) {}

    // Layout: the window calls layoutSubviews before drawing any view that asked for it.
    void setNeedsLayout();
    void layoutIfNeeded();
    virtual void layoutSubviews() {}

    // Hit-testing: the deepest visible, interactive descendant containing the point (in
    // this view's coordinates), front to back; null when none.
    virtual UIView* hitTestWithEvent(CGPoint point, UIEvent* event);
    virtual bool pointInsideWithEvent(CGPoint point, UIEvent* event) const;

    // Coordinates between views of one hierarchy; a null view means the window (the root).
    CGPoint convertPointToView(CGPoint point, const UIView* view) const;
    CGPoint convertPointFromView(CGPoint point, const UIView* view) const;
    CGRect convertRectToView(CGRect rect, const UIView* view) const;

    // Responder chain: the controller whose view this is, else the superview.
    UIResponder* nextResponder() const override;
    // Set by the controller that owns this view as its root view; it clears it.
    UIViewController* viewController() const { return viewController_; }
    void setViewController(UIViewController* controller) { viewController_ = controller; }

    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool isFirstResponder() const override;

protected:
    // Hooks after the view moved. The window pointer is already current.
    virtual void willMoveToSuperview(UIView* newSuperview) {}
    virtual void didMoveToSuperview() {}
    virtual void willMoveToWindow(UIWindow* newWindow) {}
    virtual void didMoveToWindow() {}
    virtual void didAddSubview(UIView* subview) {}
    virtual void willRemoveSubview(UIView* subview) {}

    // Tells the window that something visible changed (without marking this view's content).
    void setNeedsRender() const;

private:
    friend class UIWindow;
    friend class WindowCompositor;
    void attach(std::shared_ptr<UIView> view, std::size_t index);
    void propagateWindow(UIWindow* oldWindow, UIWindow* newWindow);
    void resizeSubviews(CGSize oldSize);
    CGPoint originInRoot() const;
    static void notifyWillMoveToWindow(UIView* view, UIWindow* window);
    static void notifyDidMoveToWindow(UIView* view);

    CGRect frame_{};
    CGPoint boundsOrigin_{};
    UIView* superview_ = nullptr;
    UIWindow* window_ = nullptr;
    std::vector<std::shared_ptr<UIView>> subviews_;
    UIViewController* viewController_ = nullptr;
    std::shared_ptr<UIColor> backgroundColor_;
    int tag_ = 0;
    float alpha_ = 1;
    UIViewContentMode contentMode_ = UIViewContentModeScaleToFill;
    std::uint32_t autoresizingMask_ = UIViewAutoresizingNone;
    bool hidden_ = false;
    bool opaque_ = true;
    bool clipsToBounds_ = false;
    bool userInteractionEnabled_ = true;
    bool multipleTouchEnabled_ = false;
    bool needsDisplay_ = true;
    bool needsLayout_ = true;
};
