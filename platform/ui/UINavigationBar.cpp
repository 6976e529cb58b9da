/*
 * Draws a navigation bar and turns touches on it into button actions. Nothing is cached from the
 * items: titles, button rectangles and touch targets are worked out from the top two items
 * whenever the bar draws or is touched, so drawing and hit testing agree. A touch sets pressed_ to
 * the button it began on, moves only update pressedInside_ for the highlight, and the release acts
 * if it is still over that button. The left side is either the top item's own button or a back
 * button, which calls onBack.
 */
#include "platform/ui/UINavigationBar.h"

#include "platform/graphics/CGContext.h"
#include "platform/graphics/CGGradient.h"
#include "platform/graphics/TextRenderer.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIEvent.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UITouch.h"

#include <algorithm>

namespace {

constexpr CGColor kAccent{0.40, 0.74, 1.0, 1.0};
constexpr float kButtonFont = 16;
constexpr float kTitleFont = 17;
constexpr float kMargin = 6;
constexpr float kMaxButtonWidth = 120;

TextStyle buttonStyle(bool bold)
{
    TextStyle s;
    s.size = kButtonFont;
    s.bold = bold;
    s.color = kAccent;
    s.alignment = TextAlignment::Center;
    return s;
}

// 16 points of padding are added to the text, 15 more for the chevron, and the result is held
// between 44 and 120. A 60-point title with a chevron gives 91; a 20-point title without one gives
// 36, raised to 44; a 200-point title is cut to 120. No title and no chevron means no button,
// width 0.
float buttonWidth(const std::string& title, bool bold, bool chevron)
{
    if (title.empty() && !chevron)
        return 0;
    float w = TextRenderer::sizeOfText(title, buttonStyle(bold)).width + 16 + (chevron ? 15 : 0);
    return std::min(kMaxButtonWidth, std::max(44.0f, w));
}

} // namespace

UINavigationBar::UINavigationBar(CGRect frame) : UIView(frame) { setAutoresizingMask(UIViewAutoresizingFlexibleWidth); }

void UINavigationBar::setBarStyle(UIBarStyle style)
{
    barStyle_ = style;
    setNeedsDisplay();
}

void UINavigationBar::setItems(std::vector<UINavigationItem*> items)
{
    // The pointers are not owned: the items must stay alive until the next call replaces them.
    items_ = std::move(items);
    // A press begun on the old items is dropped, so that its release cannot set off a button of
    // the new ones.
    pressed_ = Part::None;
    setNeedsDisplay();
}

UINavigationItem* UINavigationBar::topItem() const { return items_.empty() ? nullptr : items_.back(); }

UINavigationItem* UINavigationBar::backItem() const { return items_.size() < 2 ? nullptr : items_[items_.size() - 2]; }

bool UINavigationBar::leftIsBack() const
{
    // A left button of the top item's own takes the place of the back button; without an item
    // below there is nothing to go back to.
    UINavigationItem* top = topItem();
    return top && !top->leftBarButtonItem() && backItem() && !top->hidesBackButton();
}

std::string UINavigationBar::leftTitle() const
{
    UINavigationItem* top = topItem();
    if (!top)
        return {};
    if (top->leftBarButtonItem())
        return top->leftBarButtonItem()->title();
    if (!leftIsBack())
        return {};
    // The back button's text belongs to the item below: its back button's title if it has one,
    // else its own title, else "Back".
    UINavigationItem* back = backItem();
    if (back->backBarButtonItem())
        return back->backBarButtonItem()->title();
    return back->title().empty() ? "Back" : back->title();
}

CGRect UINavigationBar::leftButtonRect() const
{
    UINavigationItem* top = topItem();
    if (!top || (!top->leftBarButtonItem() && !leftIsBack()))
        return CGRectZero;
    bool bold = top->leftBarButtonItem() && top->leftBarButtonItem()->style() == UIBarButtonItemStyleDone;
    float w = buttonWidth(leftTitle(), bold, leftIsBack());
    return CGRectMake(kMargin, 7, w, 30);
}

CGRect UINavigationBar::rightButtonRect() const
{
    UINavigationItem* top = topItem();
    if (!top || !top->rightBarButtonItem())
        return CGRectZero;
    const auto& item = top->rightBarButtonItem();
    float w = buttonWidth(item->title(), item->style() == UIBarButtonItemStyleDone, false);
    // Laid out from the right edge: in a 320-point bar a 44-point button starts at x = 270 and
    // leaves the 6-point margin.
    return CGRectMake(bounds().size.width - kMargin - w, 7, w, 30);
}

UINavigationBar::Part UINavigationBar::partAt(CGPoint p) const
{
    // Generous targets: the bar's full height and a few points around each button.
    auto hit = [&](CGRect r) {
        // An absent button has an empty rectangle and must be ruled out first, since the widening
        // would make a 12-point target of it. A 44-point left button at x = 6 is hit from x = 0 to
        // 56.
        return !CGRectIsEmpty(r) &&
               CGRectContainsPoint(CGRectMake(r.origin.x - 6, 0, r.size.width + 12, bounds().size.height), p);
    };
    // The left button is tested first, so it wins where the two targets overlap.
    if (hit(leftButtonRect()))
        return Part::Left;
    if (hit(rightButtonRect()))
        return Part::Right;
    return Part::None;
}

void UINavigationBar::drawRect(CGRect)
{
    CGContext* c = UIGraphicsGetCurrentContext();
    if (!c)
        return;
    CGRect b = bounds();
    double alpha = barStyle_ == UIBarStyleBlackTranslucent ? 0.85 : 1.0;
    // The default style is slate blue; the black styles are near black.
    const bool black = barStyle_ != UIBarStyleDefault;
    const CGGradient shade = black
                                 ? CGGradient(CGColor{0.110, 0.133, 0.165, alpha}, CGColor{0.071, 0.086, 0.110, alpha})
                                 : CGGradient(CGColor{0.286, 0.380, 0.498, alpha}, CGColor{0.180, 0.251, 0.341, alpha});
    CGContextSaveGState(c);
    CGContextClipToRect(c, CGRectMake(0, 0, b.size.width, b.size.height));
    CGContextDrawLinearGradient(c, shade, CGPointMake(0, 0), CGPointMake(0, b.size.height),
                                kCGGradientDrawsBeforeStartLocation | kCGGradientDrawsAfterEndLocation);
    CGContextRestoreGState(c);
    CGContextSetFillColorWithColor(c, CGColor{1, 1, 1, 0.08});
    // A faint half-point highlight along the bottom edge, drawn over the gradient.
    CGContextFillRect(c, CGRectMake(0, b.size.height - 0.5f, b.size.width, 0.5f));

    UINavigationItem* top = topItem();
    if (!top)
        return;
    CGRect left = leftButtonRect();
    CGRect right = rightButtonRect();

    auto drawButton = [&](CGRect r, const std::string& title, bool bold, bool chevron, bool pressed, bool enabled) {
        TextStyle s = buttonStyle(bold);
        // Pressed takes precedence over disabled. The chevron is stroked in the same colour, so it
        // fades with the title.
        if (pressed)
            s.color.a = 0.4;
        else if (!enabled)
            s.color.a = 0.35;
        CGRect textRect = r;
        if (chevron) {
            // For a button at x = 6, cx is 14: the chevron runs from x = 19 to its tip at 13 and
            // back, 14 points high, and the title starts at 23, left-aligned to sit beside it.
            const float cx = r.origin.x + 8, cy = CGRectGetMidY(r);
            CGContextBeginPath(c);
            CGContextMoveToPoint(c, cx + 5, cy - 7);
            CGContextAddLineToPoint(c, cx - 1, cy);
            CGContextAddLineToPoint(c, cx + 5, cy + 7);
            CGContextSetLineWidth(c, 2.2f);
            CGContextSetLineCap(c, kCGLineCapRound);
            CGContextSetLineJoin(c, kCGLineJoinRound);
            CGContextSetStrokeColorWithColor(c, s.color);
            CGContextStrokePath(c);
            textRect = CGRectMake(r.origin.x + 17, r.origin.y, r.size.width - 17, r.size.height);
            s.alignment = TextAlignment::Left;
        }
        TextRenderer::drawTextInRect(c, title, textRect, s);
    };

    if (!CGRectIsEmpty(left)) {
        // Null when the left button is the back button, which is therefore never bold and always
        // drawn as enabled.
        const auto& item = top->leftBarButtonItem();
        drawButton(left, leftTitle(), item && item->style() == UIBarButtonItemStyleDone, leftIsBack(),
                   pressed_ == Part::Left && pressedInside_, !item || item->isEnabled());
    }
    if (!CGRectIsEmpty(right)) {
        const auto& item = top->rightBarButtonItem();
        drawButton(right, item->title(), item->style() == UIBarButtonItemStyleDone, false,
                   pressed_ == Part::Right && pressedInside_, item->isEnabled());
    }

    // The title stays centred on the bar, so it keeps clear of the wider of the two sides.
    float leftExtent = CGRectIsEmpty(left) ? 0.0f : CGRectGetMaxX(left);
    float rightExtent = CGRectIsEmpty(right) ? 0.0f : b.size.width - CGRectGetMinX(right);
    // Both sides are inset by the same amount. In a 320-point bar with a left button ending at x =
    // 97 and none on the right, the inset is 101 and the title gets 118 points; with no buttons
    // the inset is 8. The width is held at 0 when wide buttons leave no room.
    float sideRoom = std::max({leftExtent, rightExtent, 4.0f});
    TextStyle title;
    title.size = kTitleFont;
    title.bold = true;
    title.color = CGColor{0.95, 0.96, 0.98, 1};
    title.alignment = TextAlignment::Center;
    float inset = sideRoom + 4;
    TextRenderer::drawTextInRect(c, top->title(),
                                 CGRectMake(inset, 0, std::max(0.0f, b.size.width - 2 * inset), b.size.height), title);
}

void UINavigationBar::touchesBeganWithEvent(const UITouchSet& touches, UIEvent*)
{
    // While one button is held, a further touch cannot take over the press.
    if (pressed_ != Part::None || touches.empty())
        return;
    pressed_ = partAt(touches.anyObject()->locationInView(this));
    pressedInside_ = pressed_ != Part::None;
    setNeedsDisplay();
}

void UINavigationBar::touchesMovedWithEvent(const UITouchSet& touches, UIEvent*)
{
    if (pressed_ == Part::None || touches.empty())
        return;
    // Sliding off the button removes the highlight and sliding back restores it; pressed_ keeps
    // the button throughout. A redraw is asked for only when this changes.
    bool inside = partAt(touches.anyObject()->locationInView(this)) == pressed_;
    if (inside != pressedInside_) {
        pressedInside_ = inside;
        setNeedsDisplay();
    }
}

void UINavigationBar::touchesEndedWithEvent(const UITouchSet& touches, UIEvent*)
{
    // The press is read, then cleared before any action runs, so an action that changes the items
    // or starts another screen finds the bar at rest. The release position decides, not the last
    // move.
    Part part = pressed_;
    bool inside = part != Part::None && !touches.empty() && partAt(touches.anyObject()->locationInView(this)) == part;
    pressed_ = Part::None;
    pressedInside_ = false;
    setNeedsDisplay();
    if (!inside)
        return;
    // The action may drop the last other reference to the bar, for instance by closing the screen;
    // this one keeps it alive until the method returns.
    auto protector = weak_from_this().lock();
    UINavigationItem* top = topItem();
    if (!top)
        return;
    if (part == Part::Left) {
        // The item is held by a shared_ptr copy, so it survives an action that replaces the bar
        // button.
        if (auto item = top->leftBarButtonItem())
            item->performAction();
        else if (leftIsBack() && onBack) {
            // A copy is called, so that assigning onBack during the call does not destroy the
            // function being run.
            auto back = onBack;
            back();
        }
    } else if (auto item = top->rightBarButtonItem()) {
        item->performAction();
    }
}

void UINavigationBar::touchesCancelledWithEvent(const UITouchSet&, UIEvent*)
{
    // A cancelled touch clears the press without performing anything.
    pressed_ = Part::None;
    pressedInside_ = false;
    setNeedsDisplay();
}
