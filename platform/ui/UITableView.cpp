/*
 * Copies the data source's rows into sections with a content y each, then draws and hit-tests from
 * that copy. A reload or a new row height runs layoutContent() first and sets the offset again
 * after it, because the scroll limit comes from the content height. A touch starts as a possible
 * tap and becomes a drag once it moves far enough; a fast lift hands over to a run loop timer that
 * coasts to a stop. Finger, wheel and timer all scroll through setContentOffsetY(), which keeps
 * the offset within the content.
 */
#include "platform/ui/UITableView.h"

#include "platform/graphics/CGContext.h"
#include "platform/graphics/TextRenderer.h"
#include "platform/ui/LayoutElement.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UITouch.h"
#include "platform/ui/UITouchSet.h"

#include <algorithm>
#include <cmath>

namespace {

// The same feel as the web view: a finger must move this far before it scrolls rather than
// taps; thrown, the list slows by e every 1/kFriction seconds and stops below kMinSpeed.
constexpr float kTouchSlop = 6;
constexpr float kFriction = 2.5f;
constexpr float kMinSpeed = 15;
// Caps a throw: from this speed the list coasts about 6000 / 2.5 = 2400 points.
constexpr float kMaxSpeed = 6000;
constexpr float kWheelStep = 40;
// Sets only the pace of the steps; stepMomentum() measures the real time between them, so a late
// frame does not shorten a throw.
constexpr auto kFrame = std::chrono::microseconds(16667);
constexpr float kInset = 16;

// The app's dark palette.
constexpr CGColor kBackground{0x0E / 255.f, 0x11 / 255.f, 0x16 / 255.f, 1};
constexpr CGColor kRow{0x16 / 255.f, 0x1B / 255.f, 0x22 / 255.f, 1};
constexpr CGColor kRowHighlighted{0x1F / 255.f, 0x3A / 255.f, 0x5F / 255.f, 1};
constexpr CGColor kSeparator{0x21 / 255.f, 0x26 / 255.f, 0x2D / 255.f, 1};
constexpr CGColor kText{0xE6 / 255.f, 0xED / 255.f, 0xF3 / 255.f, 1};
constexpr CGColor kDetail{0x7D / 255.f, 0x87 / 255.f, 0x93 / 255.f, 1};
constexpr CGColor kDimText{0x5C / 255.f, 0x67 / 255.f, 0x73 / 255.f, 1};

} // namespace

UITableView::UITableView(CGRect frame) : UIView(frame)
{
    setClipsToBounds(true);
    setMultipleTouchEnabled(false);
}

UITableView::UITableView(const LayoutElement& e) : UIView(e)
{
    setClipsToBounds(true);
    if (auto h = e.number("rowHeight")) {
        // Negated so that NaN, which fails both comparisons, is refused too.
        if (!(*h >= 20 && *h <= 400))
            e.fail("rowHeight must be from 20 to 400 points");
        rowHeight_ = static_cast<float>(*h);
    }
}

UITableView::~UITableView() = default;

void UITableView::setRowHeight(float height)
{
    // At least one point, since indexPathForRowAtPoint() divides by the row height.
    rowHeight_ = std::max(1.f, height);
    layoutContent();
    setContentOffsetY(offsetY_);
    setNeedsDisplay();
}

void UITableView::reloadData()
{
    // Lets touchesEndedWithEvent() see that the rows a tap began on were replaced.
    ++generation_;
    sections_.clear();
    // If the source is gone, the table becomes empty instead of keeping its old rows.
    if (auto source = dataSource_.lock()) {
        const int count = std::max(0, source->numberOfSectionsInTableView(this));
        for (int s = 0; s < count; ++s) {
            Section section;
            section.title = source->tableViewTitleForHeaderInSection(this, s);
            const int rows = std::max(0, source->tableViewNumberOfRowsInSection(this, s));
            for (int r = 0; r < rows; ++r)
                section.rows.push_back(source->tableViewCellForRowAtIndexPath(this, NSIndexPath{s, r}));
            sections_.push_back(std::move(section));
        }
    }
    layoutContent();
    // The rows under a resting finger changed: it no longer points at what it touched.
    highlighted_.reset();
    setContentOffsetY(offsetY_);
    setNeedsDisplay();
}

// Stacks the sections from y = 0. With 52-point rows, a titled section of three rows has its first
// row at 30 and ends at 30 + 3 × 52 = 186, where the next section starts. It must run after a
// change to sections_ or rowHeight_, before the offset is clamped.
void UITableView::layoutContent()
{
    float y = 0;
    for (auto& s : sections_) {
        s.top = y;
        y = s.firstRowTop() + rowHeight_ * static_cast<float>(s.rows.size());
    }
    contentHeight_ = y;
}

int UITableView::numberOfRowsInSection(int section) const
{
    if (section < 0 || section >= numberOfSections())
        return 0;
    return static_cast<int>(sections_[static_cast<std::size_t>(section)].rows.size());
}

// Null for a path outside the table. The pointer leads into sections_, so it must not be kept
// across reloadData().
const UITableViewCell* UITableView::cellForRowAtIndexPath(NSIndexPath p) const
{
    if (p.row < 0 || p.row >= numberOfRowsInSection(p.section))
        return nullptr;
    return &sections_[static_cast<std::size_t>(p.section)].rows[static_cast<std::size_t>(p.row)];
}

CGRect UITableView::rectForRowAtIndexPath(NSIndexPath p) const
{
    if (!cellForRowAtIndexPath(p))
        return CGRectZero;
    const Section& s = sections_[static_cast<std::size_t>(p.section)];
    return CGRectMake(0, s.firstRowTop() + rowHeight_ * static_cast<float>(p.row), bounds().size.width, rowHeight_);
}

std::optional<NSIndexPath> UITableView::indexPathForRowAtPoint(CGPoint point) const
{
    // Only y decides. If a titled section starts at 104, its rows begin at 134, and content y 200
    // gives (200 - 134) / 52 = 1.27, so row 1. A row owns its top edge but not its bottom one, so
    // no border belongs to two rows.
    const float y = point.y + offsetY_;
    for (std::size_t i = 0; i < sections_.size(); ++i) {
        const Section& s = sections_[i];
        const float first = s.firstRowTop();
        const float end = first + rowHeight_ * static_cast<float>(s.rows.size());
        if (y >= first && y < end)
            return NSIndexPath{static_cast<int>(i), static_cast<int>((y - first) / rowHeight_)};
    }
    return std::nullopt;
}

float UITableView::maxContentOffsetY() const { return std::max(0.f, contentHeight_ - bounds().size.height); }

void UITableView::setContentOffsetY(float y)
{
    // std::clamp would let NaN through, and it would then stay in the offset.
    if (!std::isfinite(y))
        y = 0;
    y = std::clamp(y, 0.f, maxContentOffsetY());
    if (y == offsetY_)
        return;
    offsetY_ = y;
    setNeedsDisplay();
}

void UITableView::setFrame(CGRect frame)
{
    UIView::setFrame(frame);
    // A taller view lowers the limit: 800 points of content scrolled to 340 in a view of 460 must
    // go back to 200 when the view grows to 600.
    setContentOffsetY(offsetY_);
}

void UITableView::drawRect(CGRect)
{
    CGContext* c = UIGraphicsGetCurrentContext();
    if (!c)
        return;
    const CGRect b = bounds();
    CGContextSetFillColorWithColor(c, kBackground);
    CGContextFillRect(c, b);
    CGContextSaveGState(c);
    CGContextClipToRect(c, b);
    // From here to the restore, y is a content coordinate, as layoutContent() assigned it. The
    // indicator comes after the restore because it must not scroll with the rows.
    CGContextTranslateCTM(c, 0, -offsetY_);
    const float visibleTop = offsetY_, visibleBottom = offsetY_ + b.size.height;
    for (std::size_t si = 0; si < sections_.size(); ++si) {
        const Section& s = sections_[si];
        if (!s.title.empty() && s.top < visibleBottom && s.top + kSectionHeaderHeight > visibleTop) {
            TextStyle header;
            header.size = 11;
            header.bold = true;
            header.color = kDetail;
            header.verticalAlignment = TextVerticalAlignment::Bottom;
            TextRenderer::drawTextInRect(c, s.title, CGRectMake(kInset, s.top, b.size.width - 2 * kInset, 24), header);
        }
        for (std::size_t ri = 0; ri < s.rows.size(); ++ri) {
            const float top = s.firstRowTop() + rowHeight_ * static_cast<float>(ri);
            if (top >= visibleBottom || top + rowHeight_ <= visibleTop)
                continue;
            const UITableViewCell& cell = s.rows[ri];
            const bool lit = highlighted_ && *highlighted_ == NSIndexPath{int(si), int(ri)};
            CGContextSetFillColorWithColor(c, lit ? kRowHighlighted : kRow);
            CGContextFillRect(c, CGRectMake(0, top, b.size.width, rowHeight_));
            // The line lies on the row's own top edge, so a section's first row has none.
            if (ri > 0) {
                CGContextSetFillColorWithColor(c, kSeparator);
                CGContextFillRect(c, CGRectMake(kInset, top, b.size.width - kInset, 1));
            }
            TextStyle text;
            text.size = 16;
            text.color = cell.selectable ? kText : kDimText;
            const float w = b.size.width - 2 * kInset;
            if (cell.detailText.empty()) {
                TextRenderer::drawTextInRect(c, cell.text, CGRectMake(kInset, top, w, rowHeight_), text);
            } else {
                // The two lines meet at one edge: in a 52-point row the text sits at the bottom of
                // 4 to 30 and the detail at the top of 30 to 50.
                text.verticalAlignment = TextVerticalAlignment::Bottom;
                TextRenderer::drawTextInRect(c, cell.text, CGRectMake(kInset, top + 4, w, rowHeight_ / 2), text);
                TextStyle detail;
                detail.size = 12;
                detail.color = kDetail;
                detail.verticalAlignment = TextVerticalAlignment::Top;
                TextRenderer::drawTextInRect(
                    c, cell.detailText, CGRectMake(kInset, top + rowHeight_ / 2 + 4, w, rowHeight_ / 2 - 6), detail);
            }
        }
    }
    CGContextRestoreGState(c);
    // The scroll indicator, while the list moves.
    if ((dragging_ || isDecelerating()) && contentHeight_ > b.size.height && b.size.height > 8) {
        const float h = b.size.height;
        // The bar takes the visible share of the content, but at least 24 points. A 460-point view
        // on 1840 points gives 115; at offset 690 of 1380 the bar's top is 2 + 0.5 × 341 = 172.5.
        const float barH = std::max(24.f, h * h / contentHeight_);
        const float maxOffset = maxContentOffsetY();
        const float y = 2 + (maxOffset > 0 ? offsetY_ / maxOffset : 0) * (h - barH - 4);
        CGContextSetRGBFillColor(c, 1, 1, 1, 0.35f);
        CGContextAddRoundedRect(c, CGRectMake(b.size.width - 5, y, 3, barH), 1.5f);
        CGContextFillPath(c);
    }
}

void UITableView::touchesBeganWithEvent(const UITouchSet& touches, UIEvent*)
{
    UITouch* t = touches.anyObject();
    if (!t || tracking_)
        return;
    // A finger on a moving list stops it; that touch is not a tap.
    const bool wasMoving = momentumTimer_.active();
    momentumTimer_.reset();
    tracking_ = true;
    // Starting as a drag skips both the slop and the tap when the finger lifts.
    dragging_ = wasMoving;
    touchStart_ = t->locationInView(this);
    offsetAtStart_ = offsetY_;
    lastY_ = touchStart_.y;
    lastTime_ = t->timestamp();
    velocity_ = 0;
    generationAtTouch_ = generation_;
    highlighted_.reset();
    if (!wasMoving)
        if (auto p = indexPathForRowAtPoint(touchStart_); p && cellForRowAtIndexPath(*p)->selectable)
            highlighted_ = p;
    setNeedsDisplay();
}

void UITableView::touchesMovedWithEvent(const UITouchSet& touches, UIEvent*)
{
    UITouch* t = touches.anyObject();
    if (!t || !tracking_)
        return;
    const CGPoint p = t->locationInView(this);
    // Returning here leaves lastY_ and lastTime_ at the start of the touch, so the first speed
    // sample covers the whole move out of the slop.
    if (!dragging_ && std::fabs(p.y - touchStart_.y) < kTouchSlop && std::fabs(p.x - touchStart_.x) < kTouchSlop)
        return;
    if (!dragging_) {
        dragging_ = true;
        highlighted_.reset();
        setNeedsDisplay();
    }
    const double dt = t->timestamp() - lastTime_;
    // Equal timestamps give no speed. A finger going up 10 points in 0.02 seconds gives 500 points
    // per second, of which 0.6 × 500 = 300 counts after a standstill.
    if (dt > 0) {
        const float v = float((lastY_ - p.y) / dt);
        // Smoothed, so one uneven sample does not decide the throw.
        velocity_ = 0.6f * v + 0.4f * velocity_;
    }
    lastY_ = p.y;
    lastTime_ = t->timestamp();
    // Measured from where the touch began, not added up, so a finger that went past an end must
    // come back as far before the list moves again.
    setContentOffsetY(offsetAtStart_ - (p.y - touchStart_.y));
}

void UITableView::touchesEndedWithEvent(const UITouchSet& touches, UIEvent*)
{
    UITouch* t = touches.anyObject();
    if (!t || !tracking_)
        return;
    // Copied first, because endTracking() clears both.
    const bool dragged = dragging_;
    const auto tapped = highlighted_;
    endTracking();
    if (!dragged) {
        // A tap selects the row it went down on, if the rows are still the ones it saw.
        if (!tapped || generationAtTouch_ != generation_)
            return;
        // The finger can cross a row border within the slop, or the wheel can scroll the rows
        // under it, so the row is looked up again.
        const auto p = indexPathForRowAtPoint(t->locationInView(this));
        if (!p || !(*p == *tapped))
            return;
        auto self = sharedAs<UITableView>(); // the delegate may close the screen
        if (auto d = delegate_.lock())
            d->tableViewDidSelectRowAtIndexPath(this, *tapped);
        return;
    }
    // A finger that rested before lifting throws nothing.
    if (t->timestamp() - lastTime_ > 0.1)
        velocity_ = 0;
    velocity_ = std::clamp(velocity_, -kMaxSpeed, kMaxSpeed);
    if (std::fabs(velocity_) < kMinSpeed)
        return;
    auto& loop = RunLoop::main();
    lastStep_ = loop.now();
    momentumTimer_ = loop.addTimer(loop.now() + kFrame, kFrame, [this] { stepMomentum(); });
}

void UITableView::touchesCancelledWithEvent(const UITouchSet&, UIEvent*) { endTracking(); }

void UITableView::endTracking()
{
    tracking_ = false;
    dragging_ = false;
    highlighted_.reset();
    setNeedsDisplay();
}

void UITableView::stepMomentum()
{
    const auto now = RunLoop::main().now();
    const float dt = std::chrono::duration<float>(now - lastStep_).count();
    lastStep_ = now;
    const float before = offsetY_;
    setContentOffsetY(offsetY_ + velocity_ * dt);
    // Decay by real time keeps the slowing independent of the frame rate. A throw at 1000 points
    // per second drops below 15 after ln(1000 / 15) / 2.5, about 1.7 seconds.
    velocity_ *= std::exp(-kFriction * dt);
    // At either end the clamp holds the offset still, so the timer stops there even if speed is
    // left.
    if (std::fabs(velocity_) < kMinSpeed || offsetY_ == before) {
        momentumTimer_.reset();
        setNeedsDisplay(); // the indicator goes
    }
}

bool UITableView::scrollWheelWithDelta(float, float dy)
{
    // False when the content fits, as there is nothing to scroll.
    if (maxContentOffsetY() <= 0)
        return false;
    momentumTimer_.reset();
    // A positive dy moves towards the top of the list, 40 points for each unit.
    setContentOffsetY(offsetY_ - dy * kWheelStep);
    return true;
}
