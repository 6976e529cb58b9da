/*
 * Moves a step counter from 100 towards 104 as touches begin and end, and takes the app object's
 * acceleration vector when a touch lifts at step 101 or 103. Every step change ends in
 * updateInstructions, which recolours the labels. The layout reaches the outlets and the done and
 * cancel handlers through the layout owner table. Between appearing and disappearing, a tilt
 * notification feeds the tilt view. The step restarts at each appearance, while the vectors keep
 * their values until a touch overwrites them.
 */
#include "screens/CalibrationViewController.h"

#include "controls/TrackPadControl.h"
#include "core/TrevanAppDelegate.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UINavigationItem.h"

namespace {
constexpr std::int32_t kFirstStep = 100;
constexpr std::int32_t kLastStep = 104;
} // namespace

CalibrationViewController::CalibrationViewController(std::string nibName, NSBundle* bundle)
    : UIViewController(std::move(nibName), bundle)
{
}

CalibrationViewController::~CalibrationViewController() = default;

LayoutOwnerTable CalibrationViewController::layoutOwnerTable()
{
    // The base class entries stay and this screen's are added. The actions capture this, so they
    // must not run after the controller is gone.
    LayoutOwnerTable table = UIViewController::layoutOwnerTable();
    table.outlets["tiltView"] = LayoutOwnerTable::outlet(tiltView_);
    table.itemOutlets["doneButton"] = LayoutOwnerTable::itemOutlet(doneButton_);
    table.itemOutlets["cancelButton"] = LayoutOwnerTable::itemOutlet(cancelButton_);
    table.actions["done"] = [this] { done(); };
    table.actions["cancel"] = [this] { cancel(); };
    return table;
}

void CalibrationViewController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    setTitle(NSBundle::mainBundle().localizedStringForKeyValueTable("Calibration", ""));
    navigationItem()->setRightBarButtonItem(doneButton_);
    navigationItem()->setLeftBarButtonItem(cancelButton_);
}

void CalibrationViewController::viewWillAppear(bool animated)
{
    UIViewController::viewWillAppear(animated);
    auto* app = TrevanAppDelegate::shared();
    app->setTilt_hold(NO);
    tiltObserver_ = NSNotificationCenter::defaultCenter().addObserverSelectorNameObject(
        [this](const NSNotification&) { tiltUpdated(); }, TrevanTiltUpdatedNotification, app);
    currentStep_ = kFirstStep;
    updateInstructions();
}

void CalibrationViewController::viewDidDisappear(bool animated)
{
    UIViewController::viewDidDisappear(animated);
    // The handler captures this, so the observation ends with the screen; viewWillAppear makes a
    // new one.
    tiltObserver_.reset();
}

void CalibrationViewController::viewDidUnload()
{
    UIViewController::viewDidUnload();
    setTiltView(nullptr);
    setDoneButton(nullptr);
    setCancelButton(nullptr);
}

void CalibrationViewController::touchesBeganWithEvent(const UITouchSet&, UIEvent*)
{
    if (currentStep_ != kLastStep)
        ++currentStep_;
    updateInstructions();
}

void CalibrationViewController::touchesEndedWithEvent(const UITouchSet&, UIEvent*)
{
    auto* app = TrevanAppDelegate::shared();
    // The step picks the destination, so the sample comes before the increment. Two full touches
    // run 100, 101 (down), 102 (up, centre stored), 103 (down), 104 (up, forward stored).
    if (currentStep_ == 101)
        app->getAccelerationVector(centerVector_);
    else if (currentStep_ == 103)
        app->getAccelerationVector(forwardVector_);
    if (currentStep_ != kLastStep)
        ++currentStep_;
    updateInstructions();
}

void CalibrationViewController::touchesCancelledWithEvent(const UITouchSet&, UIEvent*)
{
    --currentStep_;
    updateInstructions();
}

void CalibrationViewController::updateInstructions()
{
    if (!isViewLoaded())
        return;
    auto root = view();
    for (std::int32_t tag = kFirstStep; tag <= kLastStep; ++tag) {
        std::shared_ptr<UIColor> color;
        // At step 102, labels 100 and 101 are green, 102 is white, and 103 and 104 are grey.
        if (tag < currentStep_)
            color = UIColor::colorWithRedGreenBlueAlpha(0.0f, 0.75f, 0.0f, 1.0f);
        else if (tag == currentStep_)
            color = UIColor::whiteColor();
        else
            color = UIColor::grayColor();
        // A tag whose view is missing or not a label gives null and is passed over.
        if (auto* label = dynamic_cast<UILabel*>(root->viewWithTag(tag)))
            label->setTextColor(color);
    }
}

void CalibrationViewController::tiltUpdated()
{
    auto* app = TrevanAppDelegate::shared();
    if (!tiltView_)
        return;
    tiltView_->setXValue(app->tilt_x());
    // The vertical value is mirrored for the view: 0.25 is passed as 0.75.
    tiltView_->setYValue(1.0f - app->tilt_y());
}

void CalibrationViewController::done()
{
    TrevanAppDelegate::shared()->setCalibrationWithCenterVectorForwardVector(centerVector_, forwardVector_);
    if (UINavigationController* nav = navigationController())
        nav->popViewControllerAnimated(true);
}

void CalibrationViewController::cancel()
{
    if (UINavigationController* nav = navigationController())
        nav->popViewControllerAnimated(true);
}
