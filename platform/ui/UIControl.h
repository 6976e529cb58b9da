#pragma once

#include "platform/ui/UIView.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class UITouch;

enum UIControlState : std::uint32_t {
    UIControlStateNormal = 0,
    UIControlStateHighlighted = 1 << 0,
    UIControlStateDisabled = 1 << 1,
    UIControlStateSelected = 1 << 2,
    UIControlStateApplication = 0x00FF0000,
    UIControlStateReserved = 0xFF000000,
};

enum UIControlEvents : std::uint32_t {
    UIControlEventTouchDown = 1 << 0,
    UIControlEventTouchDownRepeat = 1 << 1,
    UIControlEventTouchDragInside = 1 << 2,
    UIControlEventTouchDragOutside = 1 << 3,
    UIControlEventTouchDragEnter = 1 << 4,
    UIControlEventTouchDragExit = 1 << 5,
    UIControlEventTouchUpInside = 1 << 6,
    UIControlEventTouchUpOutside = 1 << 7,
    UIControlEventTouchCancel = 1 << 8,
    UIControlEventValueChanged = 1 << 12,
    UIControlEventEditingDidBegin = 1 << 16,
    UIControlEventEditingChanged = 1 << 17,
    UIControlEventEditingDidEnd = 1 << 18,
    UIControlEventEditingDidEndOnExit = 1 << 19,
    UIControlEventAllTouchEvents = 0x00000FFF,
    UIControlEventAllEditingEvents = 0x000F0000,
    UIControlEventApplicationReserved = 0x0F000000,
    UIControlEventSystemReserved = 0xF0000000,
    UIControlEventAllEvents = 0xFFFFFFFF,
};

// A view that reports to its owner through target/action events.
//
// Its default touch handling tracks the first finger that touches it: touch-down
// highlights it and sends TouchDown; moves send TouchDragInside/Outside (Enter/Exit on the
// crossing), the highlight following the finger within a slop margin; lifting sends
// TouchUpInside or TouchUpOutside; a cancel sends TouchCancel. A subclass that overrides
// the touchesXWithEvent handlers without calling these replaces all of it.
class UIControl : public UIView {
public:
    using Action = std::function<void()>;
    using SenderAction = std::function<void(UIControl* sender)>;

    explicit UIControl(CGRect frame = CGRectZero);
    // Reads "enabled", "selected", "highlighted" besides the view's properties.
    explicit UIControl(const LayoutElement& coder);
    ~UIControl() override;

    // State word: highlighted | disabled | selected, plus whatever a subclass ORs in.
    virtual std::uint32_t state() const;
    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool enabled);
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted);
    bool isTracking() const { return tracking_; }

    // Attaches an action for every event bit in `events`. The target only tells liveness:
    // once it has died the action is skipped (an empty weak_ptr means "no target": the action
    // always runs). Actions run in the order they were attached.
    void addTargetActionForControlEvents(std::weak_ptr<void> target, Action action, std::uint32_t events);
    void addTargetActionForControlEvents(std::weak_ptr<void> target, SenderAction action, std::uint32_t events);
    // Removes the given event bits from every action of that target (all targets when the
    // weak_ptr is empty); actions left with no bits are dropped.
    void removeTargetForControlEvents(const std::weak_ptr<void>& target, std::uint32_t events);
    // How many live actions would run for any bit of `events`.
    std::size_t actionCountForControlEvents(std::uint32_t events) const;

    // Runs every matching action now, before returning. The control stays alive through the
    // calls even when an action removes it from its screen; an action detached or a target
    // that died during the calls is not run.
    void sendActionsForControlEvents(std::uint32_t events);

    // The tracking hooks of the default touch handling. begin returning false means moves
    // of that touch are not passed to continue; continue returning false ends tracking.
    virtual bool beginTrackingWithTouchWithEvent(UITouch* touch, UIEvent* event) { return true; }
    virtual bool continueTrackingWithTouchWithEvent(UITouch* touch, UIEvent* event) { return true; }
    virtual void endTrackingWithTouchWithEvent(UITouch* touch, UIEvent* event) {}
    virtual void cancelTrackingWithEvent(UIEvent* event) {}

    void touchesBeganWithEvent(const UITouchSet& touches, UIEvent* event) override;
    void touchesMovedWithEvent(const UITouchSet& touches, UIEvent* event) override;
    void touchesEndedWithEvent(const UITouchSet& touches, UIEvent* event) override;
    void touchesCancelledWithEvent(const UITouchSet& touches, UIEvent* event) override;

    // How far outside the bounds a tracked finger still counts as inside.
    static constexpr float kTrackingSlop = 70.0f;

protected:
    // Called after enabled/selected/highlighted changed, so subclasses can refresh.
    virtual void stateDidChange() { setNeedsDisplay(); }

private:
    struct Entry {
        std::weak_ptr<void> target;
        bool hasTarget;
        SenderAction action;
        std::uint32_t events;
        std::shared_ptr<bool> attached;
    };
    bool trackedTouchInside(UITouch* touch) const;
    UITouch* trackedIn(const UITouchSet& touches) const;

    std::vector<Entry> actions_;
    std::weak_ptr<UITouch> trackedTouch_; // the one finger this control follows
    bool enabled_ = true;
    bool selected_ = false;
    bool highlighted_ = false;
    bool tracking_ = false;
    bool touchInside_ = false;
};
