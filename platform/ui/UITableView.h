#pragma once

#include "platform/foundation/RunLoop.h"
#include "platform/ui/NSIndexPath.h"
#include "platform/ui/UITableViewCell.h"
#include "platform/ui/UITableViewDataSource.h"
#include "platform/ui/UITableViewDelegate.h"
#include "platform/ui/UIView.h"

#include <memory>
#include <optional>
#include <vector>

// A scrolling list of rows in sections with optional headers. Scrolled by finger (with
// momentum once the finger is thrown) and by the wheel; a touch that does not move is a tap
// on its row. The rows come from the data source and are read again at reloadData(), which
// may come at any time, a finger on the list included: a tap that began before the rows
// changed selects nothing, since the row under it may no longer be the one the user saw.
class UITableView : public UIView {
public:
    explicit UITableView(CGRect frame = CGRectZero);
    // From a screen layout: the view's own keys and "rowHeight".
    explicit UITableView(const LayoutElement& coder);
    ~UITableView() override;

    // Neither is owned.
    void setDataSource(std::weak_ptr<UITableViewDataSource> dataSource) { dataSource_ = std::move(dataSource); }
    void setDelegate(std::weak_ptr<UITableViewDelegate> delegate) { delegate_ = std::move(delegate); }

    float rowHeight() const { return rowHeight_; }
    void setRowHeight(float height);
    static constexpr float kSectionHeaderHeight = 30;

    // Reads every row again and redraws; the scroll position stays where it can.
    void reloadData();
    int numberOfSections() const { return static_cast<int>(sections_.size()); }
    int numberOfRowsInSection(int section) const;
    // The row as read at the last reloadData().
    const UITableViewCell* cellForRowAtIndexPath(NSIndexPath indexPath) const;
    // The row at a point of the view, scroll included; nothing over a header or below the rows.
    std::optional<NSIndexPath> indexPathForRowAtPoint(CGPoint point) const;
    // The row's rectangle in content coordinates (y from the top of the first section).
    CGRect rectForRowAtIndexPath(NSIndexPath indexPath) const;
    // The row under a finger that has not moved yet, shown highlighted.
    std::optional<NSIndexPath> highlightedIndexPath() const { return highlighted_; }

    // Scrolling, in points from the top of the content.
    float contentOffsetY() const { return offsetY_; }
    void setContentOffsetY(float y);
    float contentHeight() const { return contentHeight_; }
    float maxContentOffsetY() const;
    bool isDecelerating() const { return momentumTimer_.active(); }

    void setFrame(CGRect frame) override;
    void drawRect(CGRect rect) override;
    void touchesBeganWithEvent(const UITouchSet& touches, UIEvent* event) override;
    void touchesMovedWithEvent(const UITouchSet& touches, UIEvent* event) override;
    void touchesEndedWithEvent(const UITouchSet& touches, UIEvent* event) override;
    void touchesCancelledWithEvent(const UITouchSet& touches, UIEvent* event) override;
    bool scrollWheelWithDelta(float dx, float dy) override;

private:
    struct Section {
        std::string title;
        float top = 0; // content y of the header (or of the first row without one)
        std::vector<UITableViewCell> rows;
        float firstRowTop() const { return top + (title.empty() ? 0 : kSectionHeaderHeight); }
    };
    void layoutContent();
    void stepMomentum();
    void endTracking();

    std::weak_ptr<UITableViewDataSource> dataSource_;
    std::weak_ptr<UITableViewDelegate> delegate_;
    float rowHeight_ = 52;
    std::vector<Section> sections_;
    float contentHeight_ = 0;
    float offsetY_ = 0;
    std::uint64_t generation_ = 0; // counts reloadData()

    // The finger.
    bool tracking_ = false, dragging_ = false;
    std::optional<NSIndexPath> highlighted_;
    std::uint64_t generationAtTouch_ = 0;
    CGPoint touchStart_{};
    float offsetAtStart_ = 0;
    float lastY_ = 0;
    double lastTime_ = 0;
    float velocity_ = 0; // points per second, positive scrolls towards the end
    RunLoopRegistration momentumTimer_;
    RunLoop::TimePoint lastStep_{};
};
