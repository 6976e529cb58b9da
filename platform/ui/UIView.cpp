/*
 * Keeps a tree of views in which each parent owns its children through shared pointers, while the
 * links back to the superview and the window are plain pointers that the tree operations maintain.
 * attach and removeFromSuperview change the tree in a fixed order: will-hooks, end of editing,
 * relinking, spreading the window pointer, then did-hooks. Geometry changes resize the subviews by
 * their masks, set the layout and display flags and ask the window for a new render. Touches go
 * down the tree by hit test, and coordinates are converted by way of the root. Keyboard focus is
 * held by the window, so a view outside one cannot take it.
 */
#include "platform/ui/UIView.h"

#include "platform/ui/LayoutElement.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWindow.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace {

// A text field that leaves the window ends its editing there and then, so that its owner
// hears of the last text before the screen goes.
void endEditingOf(UIView* responder, UIWindow* window)
{
    // Resigning can run the owner's handlers, which may release the view; this reference keeps it
    // alive for the comparison afterwards.
    auto keep = responder->weak_from_this().lock();
    responder->resignFirstResponder();
    // A responder that refuses to resign still loses the focus, so the window does not go on
    // pointing at a view that is leaving.
    if (window->firstResponder() == responder)
        window->setFirstResponder(nullptr);
}

} // namespace

UIView::UIView(CGRect frame) : frame_(CGRectStandardize(frame)) {}

UIView::UIView(const LayoutElement& e)
{
    // A key that is absent leaves the member at its default. Members are set directly, so loading
    // a layout asks for no redraw or layout.
    if (auto r = e.rect("frame"))
        frame_ = CGRectStandardize(*r);
    if (auto v = e.integer("tag"))
        tag_ = *v;
    if (auto v = e.boolean("hidden"))
        hidden_ = *v;
    if (auto v = e.color("backgroundColor"))
        backgroundColor_ = *v;
    if (auto v = e.boolean("opaque"))
        opaque_ = *v;
    if (auto v = e.number("alpha")) {
        // A bad value in a layout is reported, whereas setAlpha quietly clamps one.
        if (*v < 0 || *v > 1)
            e.fail("alpha must lie in 0..1");
        alpha_ = float(*v);
    }
    if (auto v = e.boolean("userInteractionEnabled"))
        userInteractionEnabled_ = *v;
    if (auto v = e.boolean("multipleTouchEnabled"))
        multipleTouchEnabled_ = *v;
    if (auto v = e.boolean("clipsToBounds"))
        clipsToBounds_ = *v;
    if (auto v = e.enumeration("contentMode", {{"scaleToFill", UIViewContentModeScaleToFill},
                                               {"scaleAspectFit", UIViewContentModeScaleAspectFit},
                                               {"scaleAspectFill", UIViewContentModeScaleAspectFill},
                                               {"redraw", UIViewContentModeRedraw},
                                               {"center", UIViewContentModeCenter}}))
        contentMode_ = static_cast<UIViewContentMode>(*v);
    if (const nlohmann::json* mask = e.raw("autoresizingMask")) {
        static const std::map<std::string, std::uint32_t> bits = {
            {"flexibleLeftMargin", UIViewAutoresizingFlexibleLeftMargin},
            {"flexibleWidth", UIViewAutoresizingFlexibleWidth},
            {"flexibleRightMargin", UIViewAutoresizingFlexibleRightMargin},
            {"flexibleTopMargin", UIViewAutoresizingFlexibleTopMargin},
            {"flexibleHeight", UIViewAutoresizingFlexibleHeight},
            {"flexibleBottomMargin", UIViewAutoresizingFlexibleBottomMargin},
        };
        if (!mask->is_array())
            e.fail("autoresizingMask must be a list of words such as \"flexibleWidth\"");
        // The words are combined: ["flexibleWidth", "flexibleHeight"] sets both bits. This relies
        // on fail() not returning, since the line after it reads through the iterator.
        for (const auto& word : *mask) {
            // An entry that is not a string counts as an unknown word and gets the same message,
            // instead of a type error from the JSON library.
            auto it = word.is_string() ? bits.find(word.get<std::string>()) : bits.end();
            if (it == bits.end())
                e.fail("unknown autoresizingMask word " + word.dump());
            autoresizingMask_ |= it->second;
        }
    }
}

UIView::~UIView()
{
    // When the view is itself the window, its UIWindow part has already been destroyed here and
    // must not be called.
    if (window_ && window_ != this && window_->firstResponder() == this)
        window_->setFirstResponder(nullptr);
    for (auto& sub : subviews_) {
        sub->superview_ = nullptr;
        // The subtree may outlive us (a controller's outlet): it is no longer in any window.
        std::vector<UIView*> stack{sub.get()};
        // Walks the whole subtree and clears the pointers without calling any move hooks.
        while (!stack.empty()) {
            UIView* v = stack.back();
            stack.pop_back();
            v->window_ = nullptr;
            for (auto& s : v->subviews_)
                stack.push_back(s.get());
        }
    }
}

void UIView::setFrame(CGRect frame)
{
    frame = CGRectStandardize(frame);
    if (frame == frame_)
        return;
    CGSize oldSize = frame_.size;
    // The new frame must be stored first, because resizeSubviews takes the difference between
    // frame_ and the old size. A pure move skips the resizing and asks just for a render.
    frame_ = frame;
    if (!(oldSize == frame.size)) {
        resizeSubviews(oldSize);
        setNeedsLayout();
        setNeedsDisplay();
    }
    setNeedsRender();
}

void UIView::setBounds(CGRect bounds)
{
    bounds = CGRectStandardize(bounds);
    // Changing the origin shifts the subviews inside the view, as scrolling does, without moving
    // its frame.
    boundsOrigin_ = bounds.origin;
    if (!(bounds.size == frame_.size)) {
        // A new size is applied around the centre: frame (0, 0, 100, 100) with bounds of 50 × 50
        // becomes (25, 25, 50, 50).
        CGPoint c = center();
        setFrame(CGRectMake(c.x - bounds.size.width / 2.0f, c.y - bounds.size.height / 2.0f, bounds.size.width,
                            bounds.size.height));
    }
    setNeedsRender();
}

CGPoint UIView::center() const { return CGPointMake(CGRectGetMidX(frame_), CGRectGetMidY(frame_)); }

void UIView::resizeSubviews(CGSize oldSize)
{
    float dw = frame_.size.width - oldSize.width;
    float dh = frame_.size.height - oldSize.height;
    // The change is shared among the flexible parts in proportion to their present sizes
    // (equally when they are all zero).
    auto distribute = [](float delta, float* parts, const bool* flexible) {
        int count = 0;
        float sum = 0;
        for (int i = 0; i < 3; ++i)
            if (flexible[i]) {
                ++count;
                sum += parts[i];
            }
        if (count == 0)
            return;
        // With parts 10, 60, 30, the last two flexible and a delta of 90, the sum is 90 and the
        // result is 10, 120, 60. A subview that sticks out has a negative margin, which can bring
        // the sum to zero or below; the split is then equal too.
        for (int i = 0; i < 3; ++i)
            if (flexible[i])
                parts[i] += sum > 0 ? delta * parts[i] / sum : delta / float(count);
    };
    // Iterates over a copy, since an overridden setFrame may change the list of subviews.
    for (auto& sub : std::vector<std::shared_ptr<UIView>>(subviews_)) {
        std::uint32_t m = sub->autoresizingMask_;
        if (m == UIViewAutoresizingNone)
            continue;
        CGRect f = sub->frame_;
        // Leading margin, size and trailing margin add up to the old extent, so after sharing out
        // the change they add up to the new one. The trailing margin is not stored; it follows
        // from the other two.
        float h[3] = {f.origin.x, f.size.width, oldSize.width - f.origin.x - f.size.width};
        float v[3] = {f.origin.y, f.size.height, oldSize.height - f.origin.y - f.size.height};
        const bool fh[3] = {bool(m & UIViewAutoresizingFlexibleLeftMargin), bool(m & UIViewAutoresizingFlexibleWidth),
                            bool(m & UIViewAutoresizingFlexibleRightMargin)};
        const bool fv[3] = {bool(m & UIViewAutoresizingFlexibleTopMargin), bool(m & UIViewAutoresizingFlexibleHeight),
                            bool(m & UIViewAutoresizingFlexibleBottomMargin)};
        distribute(dw, h, fh);
        distribute(dh, v, fv);
        // Goes through setFrame so that a resized subview resizes its own subviews in turn. The
        // size stops at zero when the superview shrinks by more than it can give.
        sub->setFrame(CGRectMake(h[0], v[0], std::max(0.0f, h[1]), std::max(0.0f, v[1])));
    }
}

void UIView::addSubview(std::shared_ptr<UIView> view) { attach(std::move(view), subviews_.size()); }

void UIView::insertSubviewBelowSubview(std::shared_ptr<UIView> view, const UIView* sibling)
{
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& s) { return s.get() == sibling; });
    // An unknown sibling puts the view on top.
    std::size_t index = it == subviews_.end() ? subviews_.size() : std::size_t(it - subviews_.begin());
    if (view && view->superview_ == this) {
        // attach takes the view out before inserting it, which moves later siblings down by one.
        // In [A, B, C], putting A below C turns index 2 into 1 and gives [B, A, C].
        auto own = std::find(subviews_.begin(), subviews_.end(), view);
        if (own != subviews_.end() && own < it)
            --index;
    }
    attach(std::move(view), index);
}

bool UIView::isDescendantOfView(const UIView* view) const
{
    // Starts at the view itself, so a view counts as its own descendant; attach and the focus
    // checks depend on that.
    for (const UIView* v = this; v; v = v->superview_)
        if (v == view)
            return true;
    return false;
}

void UIView::attach(std::shared_ptr<UIView> view, std::size_t index)
{
    // A view cannot hold itself or one of its ancestors.
    if (!view || isDescendantOfView(view.get()))
        return;
    // A view already here is just reordered, with no hooks and no loss of focus. The index is
    // clamped because the removal shortens the list; addSubview thus brings the view to the front.
    if (view->superview_ == this) {
        auto it = std::find(subviews_.begin(), subviews_.end(), view);
        subviews_.erase(it);
        subviews_.insert(subviews_.begin() + std::ptrdiff_t(std::min(index, subviews_.size())), view);
        setNeedsRender();
        return;
    }
    UIWindow* newWindow = window_;
    UIWindow* oldWindow = view->window_;
    view->willMoveToSuperview(this);
    if (oldWindow != newWindow)
        notifyWillMoveToWindow(view.get(), newWindow);
    // Unlinks directly instead of calling removeFromSuperview, so a move between two parents in
    // one window sends no window hooks and keeps the focus.
    if (UIView* old = view->superview_) {
        old->willRemoveSubview(view.get());
        std::erase(old->subviews_, view);
        old->setNeedsRender();
    }
    // Must come before propagateWindow: the responder's window_ still names the old window, which
    // resignFirstResponder needs to give up the focus.
    if (oldWindow && oldWindow != newWindow)
        if (auto* fr = dynamic_cast<UIView*>(oldWindow->firstResponder()); fr && fr->isDescendantOfView(view.get()))
            endEditingOf(fr, oldWindow);
    view->superview_ = this;
    subviews_.insert(subviews_.begin() + std::ptrdiff_t(std::min(index, subviews_.size())), view);
    if (oldWindow != newWindow) {
        // The whole subtree gets its new window before the first did-hook runs, so a hook sees a
        // consistent window() in all of it.
        view->propagateWindow(oldWindow, newWindow);
        notifyDidMoveToWindow(view.get());
    }
    view->didMoveToSuperview();
    didAddSubview(view.get());
    view->setNeedsDisplay();
    setNeedsRender();
}

void UIView::removeFromSuperview()
{
    UIView* parent = superview_;
    if (!parent)
        return;
    // The superview may hold the last reference; we still have work to do on ourselves.
    auto protector = weak_from_this().lock();
    UIWindow* oldWindow = window_;
    parent->willRemoveSubview(this);
    willMoveToSuperview(nullptr);
    if (oldWindow)
        notifyWillMoveToWindow(this, nullptr);
    if (oldWindow) {
        if (auto* fr = dynamic_cast<UIView*>(oldWindow->firstResponder()); fr && fr->isDescendantOfView(this))
            endEditingOf(fr, oldWindow);
        // Asked of the saved window, because window_ is null once propagateWindow has run and
        // setNeedsRender would then do nothing.
        oldWindow->setNeedsRender();
    }
    std::erase_if(parent->subviews_, [&](auto& s) { return s.get() == this; });
    superview_ = nullptr;
    if (oldWindow) {
        propagateWindow(oldWindow, nullptr);
        notifyDidMoveToWindow(this);
    }
    didMoveToSuperview();
}

void UIView::propagateWindow(UIWindow* oldWindow, UIWindow* newWindow)
{
    window_ = newWindow;
    if (newWindow) {
        // Entering a window marks the whole subtree for drawing and layout, whatever was marked
        // before.
        needsDisplay_ = true;
        needsLayout_ = true;
    }
    for (auto& sub : subviews_)
        sub->propagateWindow(oldWindow, newWindow);
}

UIWindow* UIView::window() const { return window_; }

UIView* UIView::viewWithTag(int tag)
{
    // Depth first, the view itself before its subviews; with duplicate tags the first one met
    // wins.
    if (tag_ == tag)
        return this;
    for (auto& sub : subviews_)
        if (UIView* found = sub->viewWithTag(tag))
            return found;
    return nullptr;
}

void UIView::setHidden(bool hidden)
{
    if (hidden == hidden_)
        return;
    hidden_ = hidden;
    setNeedsRender();
}

void UIView::setBackgroundColor(std::shared_ptr<UIColor> color)
{
    backgroundColor_ = std::move(color);
    setNeedsDisplay();
}

void UIView::setAlpha(float alpha)
{
    // NaN would pass through std::clamp unchanged, so it is turned into fully opaque.
    alpha_ = std::isnan(alpha) ? 1.0f : std::clamp(alpha, 0.0f, 1.0f);
    setNeedsRender();
}

void UIView::setClipsToBounds(bool clips)
{
    clipsToBounds_ = clips;
    setNeedsRender();
}

void UIView::setNeedsDisplay()
{
    // The flag is set even without a window, where there is nobody to tell.
    needsDisplay_ = true;
    // What a view draws stays inside its bounds, so only that part of the screen changes.
    if (window_)
        window_->setNeedsDisplayInRect(convertRectToView(bounds(), window_), this);
}

void UIView::setNeedsRender() const
{
    if (window_)
        window_->setNeedsRender();
}

void UIView::setNeedsLayout()
{
    needsLayout_ = true;
    setNeedsRender();
}

void UIView::layoutIfNeeded()
{
    if (needsLayout_) {
        // Cleared before the call, so that a setNeedsLayout made during layoutSubviews is kept for
        // the next pass.
        needsLayout_ = false;
        layoutSubviews();
    }
    // Subviews are visited even when this view needed nothing, since setNeedsLayout marks one view
    // and not its ancestors. They come after their parent, which may just have resized them.
    for (auto& sub : std::vector<std::shared_ptr<UIView>>(subviews_))
        sub->layoutIfNeeded();
}

UIView* UIView::hitTestWithEvent(CGPoint point, UIEvent* event)
{
    if (hidden_ || !userInteractionEnabled_ || alpha_ <= 0.01f)
        return nullptr;
    // A point outside ends the search here, so parts of subviews that stick out get no touches
    // even when clipping is off.
    if (!pointInsideWithEvent(point, event))
        return nullptr;
    // Later subviews lie in front, so the search runs from the back of the list.
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        UIView* sub = it->get();
        // Into the subview's coordinates: point (30, 40), frame origin (10, 10) and bounds origin
        // (0, 5) give (20, 35).
        CGPoint p = CGPointMake(point.x - sub->frame_.origin.x + sub->boundsOrigin_.x,
                                point.y - sub->frame_.origin.y + sub->boundsOrigin_.y);
        if (UIView* hit = sub->hitTestWithEvent(p, event))
            return hit;
    }
    return this;
}

bool UIView::pointInsideWithEvent(CGPoint point, UIEvent*) const { return CGRectContainsPoint(bounds(), point); }

CGPoint UIView::originInRoot() const
{
    CGPoint p{0, 0};
    // Stops at the root without adding the root's own frame, so the result is in the root's
    // coordinates.
    for (const UIView* v = this; v->superview_; v = v->superview_) {
        p.x += v->frame_.origin.x - v->boundsOrigin_.x;
        p.y += v->frame_.origin.y - v->boundsOrigin_.y;
    }
    return p;
}

// Goes up to the root and down again, so both views must share a root for the result to mean
// anything. A null view gives root coordinates.
CGPoint UIView::convertPointToView(CGPoint point, const UIView* view) const
{
    CGPoint mine = originInRoot();
    CGPoint root = CGPointMake(point.x + mine.x, point.y + mine.y);
    if (!view)
        return root;
    CGPoint theirs = view->originInRoot();
    return CGPointMake(root.x - theirs.x, root.y - theirs.y);
}

CGPoint UIView::convertPointFromView(CGPoint point, const UIView* view) const
{
    CGPoint root = view ? view->convertPointToView(point, nullptr) : point;
    CGPoint mine = originInRoot();
    return CGPointMake(root.x - mine.x, root.y - mine.y);
}

CGRect UIView::convertRectToView(CGRect rect, const UIView* view) const
{
    // Converting the origin is enough: views are offset from each other, not scaled or rotated.
    return CGRect{convertPointToView(rect.origin, view), rect.size};
}

UIResponder* UIView::nextResponder() const
{
    if (viewController_)
        return viewController_;
    return superview_;
}

bool UIView::becomeFirstResponder()
{
    if (!canBecomeFirstResponder() || !window_)
        return false;
    UIResponder* current = window_->firstResponder();
    if (current == this)
        return true;
    // The present holder is asked first, and its refusal leaves the focus where it is.
    if (current && !current->resignFirstResponder())
        return false;
    window_->setFirstResponder(this);
    return true;
}

bool UIView::resignFirstResponder()
{
    if (window_ && window_->firstResponder() == this)
        window_->setFirstResponder(nullptr);
    return true;
}

bool UIView::isFirstResponder() const { return window_ && window_->firstResponder() == this; }

void UIView::notifyWillMoveToWindow(UIView* v, UIWindow* w)
{
    v->willMoveToWindow(w);
    // The copy lets a hook add or remove subviews during the walk and keeps each one alive until
    // it has been told.
    for (auto& sub : std::vector<std::shared_ptr<UIView>>(v->subviews_))
        notifyWillMoveToWindow(sub.get(), w);
}

void UIView::notifyDidMoveToWindow(UIView* v)
{
    v->didMoveToWindow();
    for (auto& sub : std::vector<std::shared_ptr<UIView>>(v->subviews_))
        notifyDidMoveToWindow(sub.get());
}
