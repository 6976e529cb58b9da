#pragma once

#include "platform/foundation/NSNotificationCenter.h"
#include "platform/ui/UIViewController.h"
#include "screens/FlipsideViewControllerDelegate.h"

#include <cstdint>
#include <memory>

class TrackPadControl;
class MultiStateButton;
class TrevanAppDelegate;

// The root screen: the trackpad, the tilt view, and the hold and auto-centre buttons. It
// keeps no control state of its own but the finger count; every ratio and flag lives in
// the application object, reached afresh at each access.
class MainViewController : public UIViewController, public FlipsideViewControllerDelegate {
public:
    MainViewController(std::string nibName, NSBundle* bundle);
    ~MainViewController() override;

    void viewDidLoad() override;
    void viewDidUnload() override;
    void viewWillAppear(bool animated) override;
    LayoutOwnerTable layoutOwnerTable() override;

    void holdAction();
    void autoCenterAction();
    void trackpadTouchDown();
    void trackpadTouchUp();
    void trackpadUpdated();
    void tiltUpdated();
    void showInfo();
    void flipsideViewControllerDidFinish(FlipsideViewController* controller) override;

    std::uint32_t holdButtonState() const;
    std::uint32_t autoCenterButtonState() const;
    // Escape: the screen over this one goes back a step as its own buttons would take it
    // (Cancel, the back button, Done). False when nothing covers the main screen.
    bool goBack();

    const std::shared_ptr<TrackPadControl>& trackpad() const { return trackpad_; }
    void setTrackpad(std::shared_ptr<TrackPadControl> v) { trackpad_ = std::move(v); }
    const std::shared_ptr<TrackPadControl>& tiltView() const { return tiltView_; }
    void setTiltView(std::shared_ptr<TrackPadControl> v) { tiltView_ = std::move(v); }
    const std::shared_ptr<MultiStateButton>& holdButton() const { return holdButton_; }
    void setHoldButton(std::shared_ptr<MultiStateButton> v) { holdButton_ = std::move(v); }
    const std::shared_ptr<MultiStateButton>& autoCenterButton() const { return autoCenterButton_; }
    void setAutoCenterButton(std::shared_ptr<MultiStateButton> v) { autoCenterButton_ = std::move(v); }

    std::int32_t trackpadTouchCount() const { return trackpadTouchCount_; }

private:
    static TrevanAppDelegate& app();
    void showModeButtons();

    std::shared_ptr<TrackPadControl> trackpad_;
    std::shared_ptr<TrackPadControl> tiltView_;
    std::shared_ptr<MultiStateButton> holdButton_;
    std::shared_ptr<MultiStateButton> autoCenterButton_;
    std::int32_t trackpadTouchCount_ = 0;
    // The tilt-updated notification, while the screen observes it.
    NSNotificationObserver tiltObserver_;
};
