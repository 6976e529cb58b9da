/*
 * Turns touches and button taps into changes on the application object, and draws that object's
 * state back on the controls. Layout actions come in through the table built in
 * layoutOwnerTable(); tilt samples come in as a notification. Methods that change a mode write the
 * flags first and then derive the button's picture from them, so the picture can't drift from the
 * state. The controls are null before the layout loads and after it unloads, hence the checks
 * before each use. The setup screens are presented over this one as a navigation stack, which
 * goBack() walks back.
 */
#include "screens/MainViewController.h"

#include "controls/MultiStateButton.h"
#include "controls/TrackPadControl.h"
#include "core/TrevanAppDelegate.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UINavigationBar.h"
#include "platform/ui/UINavigationController.h"
#include "screens/CalibrationViewController.h"
#include "screens/FlipsideViewController.h"

namespace {
// The two toggle buttons' own bits of the state word (in UIControlStateApplication), one
// image registered per combination.
constexpr std::uint32_t kHoldStateAuto = 0x10000; // auto hold is on
constexpr std::uint32_t kHoldStateHeld = 0x20000; // the tilt is held
// The same two bits as the hold pair. They don't clash, because each button is given states from
// its own pair.
constexpr std::uint32_t kCenterStateX = 0x10000;  // tilt x springs back to the centre
constexpr std::uint32_t kCenterStateY = 0x20000;  // tilt y likewise
} // namespace

MainViewController::MainViewController(std::string nibName, NSBundle* bundle)
    : UIViewController(std::move(nibName), bundle)
{
}

MainViewController::~MainViewController() = default;

TrevanAppDelegate& MainViewController::app() { return *TrevanAppDelegate::shared(); }

LayoutOwnerTable MainViewController::layoutOwnerTable()
{
    LayoutOwnerTable table = UIViewController::layoutOwnerTable();
    table.outlets["trackpad"] = LayoutOwnerTable::outlet(trackpad_);
    table.outlets["tiltView"] = LayoutOwnerTable::outlet(tiltView_);
    table.outlets["holdButton"] = LayoutOwnerTable::outlet(holdButton_);
    table.outlets["autoCenterButton"] = LayoutOwnerTable::outlet(autoCenterButton_);
    // The actions capture a bare `this`, so the table must not be used after the controller is
    // gone.
    table.actions["holdAction"] = [this] { holdAction(); };
    table.actions["autoCenterAction"] = [this] { autoCenterAction(); };
    table.actions["trackpadTouchDown"] = [this] { trackpadTouchDown(); };
    table.actions["trackpadTouchUp"] = [this] { trackpadTouchUp(); };
    table.actions["trackpadUpdated"] = [this] { trackpadUpdated(); };
    table.actions["showInfo"] = [this] { showInfo(); };
    return table;
}

void MainViewController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    auto& a = app();

    if (trackpad_) {
        trackpad_->setInteractionMode(TrackPadInteractionModeRelative);
        // The pad starts from the stored ratios, so a view built again after an unload shows the
        // position the application still holds.
        trackpad_->setXValue(a.touch_x());
        trackpad_->setYValue(a.touch_y());
    }
    if (tiltView_) {
        // This pad is a display: it takes no touches and moves when tiltUpdated() sets it.
        tiltView_->setInteractionMode(TrackPadInteractionModeNone);
        tiltView_->setPointRadius(5.0f);
    }

    // Listens to this one sender. The callback holds a bare `this`, so the registration is kept in
    // a member that viewDidUnload() resets.
    tiltObserver_ = NSNotificationCenter::defaultCenter().addObserverSelectorNameObject(
        [this](const NSNotification&) { tiltUpdated(); }, TrevanTiltUpdatedNotification, &a);
    // Built after the first sample (as main has it), the tilt view shows it at once.
    if (a.hasSample())
        tiltUpdated();

    if (holdButton_) {
        // One picture per non-zero combination: 0x20000 held, 0x10000 auto, 0x30000 both. No
        // picture is registered here for state 0.
        holdButton_->setImageForState(UIImage::imageNamed("Toggle Button Tilt On.png"), kHoldStateHeld);
        holdButton_->setImageForState(UIImage::imageNamed("Toggle Button Tilt Auto.png"), kHoldStateAuto);
        holdButton_->setImageForState(UIImage::imageNamed("Toggle Button Tilt Auto On.png"),
                                      kHoldStateAuto | kHoldStateHeld);
        holdButton_->setCustomStates(holdButtonState());
    }
    if (autoCenterButton_) {
        autoCenterButton_->setImageForState(UIImage::imageNamed("Toggle Button Center X.png"), kCenterStateX);
        autoCenterButton_->setImageForState(UIImage::imageNamed("Toggle Button Center Y.png"), kCenterStateY);
        autoCenterButton_->setImageForState(UIImage::imageNamed("Toggle Button Center X Y.png"),
                                            kCenterStateX | kCenterStateY);
        autoCenterButton_->setCustomStates(autoCenterButtonState());
    }
}

void MainViewController::viewWillAppear(bool animated)
{
    UIViewController::viewWillAppear(animated);
    // The screens over this one change the modes too (calibration turns hold off): the
    // buttons show what the next datagram carries, not what they showed when covered.
    showModeButtons();
}

void MainViewController::showModeButtons()
{
    if (holdButton_)
        holdButton_->setCustomStates(holdButtonState());
    if (autoCenterButton_)
        autoCenterButton_->setCustomStates(autoCenterButtonState());
}

void MainViewController::viewDidUnload()
{
    // The controls are let go along with the view. The ratios and flags stay in the application
    // object, from which viewDidLoad() sets up the next set.
    UIViewController::viewDidUnload();
    setTrackpad(nullptr);
    setTiltView(nullptr);
    setHoldButton(nullptr);
    setAutoCenterButton(nullptr);
    tiltObserver_.reset();
}

std::uint32_t MainViewController::holdButtonState() const
{
    auto& a = app();
    // With auto hold on and the tilt held this gives 0x10000 | 0x20000 = 0x30000, the key of the
    // "Auto On" picture.
    return (a.auto_hold() ? kHoldStateAuto : 0) | (a.tilt_hold() ? kHoldStateHeld : 0);
}

std::uint32_t MainViewController::autoCenterButtonState() const
{
    auto& a = app();
    return (a.auto_center_x() ? kCenterStateX : 0) | (a.auto_center_y() ? kCenterStateY : 0);
}

void MainViewController::holdAction()
{
    auto& a = app();
    BOOL autoHold, tiltHold;
    // Each tap moves one step round a cycle: off, auto hold, plain hold, off. Auto is tested first
    // because the tilt may be held or free while auto is on; both cases lead to plain hold.
    // Entering auto also holds the tilt at once, since in that mode it is free only while a finger
    // is on the trackpad.
    if (a.auto_hold()) {
        autoHold = NO;
        tiltHold = YES;
    } else if (a.tilt_hold()) {
        autoHold = NO;
        tiltHold = NO;
    } else {
        autoHold = YES;
        tiltHold = YES;
    }
    a.setAuto_hold(autoHold);
    a.setTilt_hold(tiltHold);
    if (holdButton_)
        holdButton_->setCustomStates(holdButtonState());
}

void MainViewController::autoCenterAction()
{
    auto& a = app();
    // The taps count through four states: neither axis, x, y, both, and back to neither. From y
    // alone the second branch adds x and leaves y on, which is how both is reached.
    if (a.auto_center_x() && a.auto_center_y()) {
        a.setAuto_center_x(NO);
        a.setAuto_center_y(NO);
    } else if (!a.auto_center_x()) {
        a.setAuto_center_x(YES);
        // An axis that starts springing back goes to the middle now, without waiting for a touch
        // to end. The stored ratio and the pad are set together so that they agree.
        a.setTouch_x(0.5f);
        if (trackpad_)
            trackpad_->setXValue(0.5f);
    } else {
        a.setAuto_center_x(NO);
        a.setAuto_center_y(YES);
        a.setTouch_y(0.5f);
        if (trackpad_)
            trackpad_->setYValue(0.5f);
    }
    if (autoCenterButton_)
        autoCenterButton_->setCustomStates(autoCenterButtonState());
}

void MainViewController::trackpadTouchDown()
{
    auto& a = app();
    // Tested before the count goes up, so 0 means this is the first finger. Further fingers leave
    // the hold as it is.
    if (trackpadTouchCount_ == 0 && a.auto_hold()) {
        a.setTilt_hold(NO);
        if (holdButton_)
            holdButton_->setCustomStates(holdButtonState());
    }
    ++trackpadTouchCount_;
}

void MainViewController::trackpadTouchUp()
{
    --trackpadTouchCount_;
    // Only the last finger to lift ends the touch: with two down, the first lift leaves 1 and
    // returns, the second leaves 0 and goes on. This relies on every touch down being matched by
    // one touch up.
    if (trackpadTouchCount_ != 0)
        return;
    auto& a = app();
    // The reverse of trackpadTouchDown(): auto hold freezes the tilt again once the pad is free.
    if (a.auto_hold()) {
        a.setTilt_hold(YES);
        if (holdButton_)
            holdButton_->setCustomStates(holdButtonState());
    }
    // The axes are handled apart, so with x alone springing back, y stays where the finger left
    // it.
    if (a.auto_center_x()) {
        a.setTouch_x(0.5f);
        if (trackpad_)
            trackpad_->setXValue(0.5f);
    }
    if (a.auto_center_y()) {
        a.setTouch_y(0.5f);
        if (trackpad_)
            trackpad_->setYValue(0.5f);
    }
}

void MainViewController::trackpadUpdated()
{
    if (!trackpad_)
        return;
    auto& a = app();
    a.setTouch_x(trackpad_->xValue());
    a.setTouch_y(trackpad_->yValue());
}

void MainViewController::tiltUpdated()
{
    auto& a = app();
    const float holdX = a.tilt_hold_x();
    const float holdY = a.tilt_hold_y();
    const float liveX = a.tilt_x();
    const float liveY = a.tilt_y();
    // The point shows the held tilt and the crosshair the live one. Y is flipped for drawing
    // alone: a stored 0.75 is drawn at 0.25, while the application's value is untouched.
    if (tiltView_)
        tiltView_->setXValueYValueXCrosshairYCrosshair(holdX, 1.0f - holdY, liveX, 1.0f - liveY);
}

void MainViewController::showInfo()
{
    auto flipside = std::make_shared<FlipsideViewController>("FlipsideView", &NSBundle::mainBundle());
    // As its delegate, this controller is told when setup is finished and dismisses the whole
    // stack, whatever is on it.
    flipside->setDelegate(sharedAs<MainViewController>());
    auto navigation = std::make_shared<UINavigationController>(flipside);
    navigation->setModalTransitionStyle(UIModalTransitionStyleFlipHorizontal);
    navigation->view(); // the bar exists once the stack has its view
    if (UINavigationBar* bar = navigation->navigationBar())
        bar->setBarStyle(UIBarStyleBlack);
    presentModalViewControllerAnimated(std::move(navigation), true);
}

bool MainViewController::goBack()
{
    // The cast gives null both when nothing is presented and when what is presented is not a
    // navigation stack; either way there is nothing to step back through.
    auto* stack = dynamic_cast<UINavigationController*>(modalViewController());
    if (!stack || stack->viewControllers().empty())
        return false;
    UIViewController* top = stack->topViewController();
    // Calibration is tested before the stack's depth, since a plain pop would take it off the
    // screen without running its cancel().
    if (auto* calibration = dynamic_cast<CalibrationViewController*>(top))
        calibration->cancel();
    else if (stack->viewControllers().size() > 1)
        stack->popViewControllerAnimated(true);
    else if (auto* setup = dynamic_cast<FlipsideViewController*>(top))
        setup->done();
    else
        return false;
    return true;
}

void MainViewController::flipsideViewControllerDidFinish(FlipsideViewController*)
{
    dismissModalViewControllerAnimated(true);
}
