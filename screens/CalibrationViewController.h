#pragma once

#include "platform/foundation/NSNotificationCenter.h"
#include "platform/ui/UIViewController.h"

#include <cstdint>
#include <memory>

class TrackPadControl;
class UIBarButtonItem;

// The calibration screen: two touches anywhere on it (outside the tilt view) take the
// centre and the forward acceleration vectors; Done hands them to the calibration solver,
// Cancel leaves the calibration as it was. Five labels, tagged 100 to 104, show the step.
class CalibrationViewController : public UIViewController {
public:
    CalibrationViewController(std::string nibName, NSBundle* bundle);
    ~CalibrationViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewDidUnload() override;
    LayoutOwnerTable layoutOwnerTable() override;

    void touchesBeganWithEvent(const UITouchSet& touches, UIEvent* event) override;
    void touchesEndedWithEvent(const UITouchSet& touches, UIEvent* event) override;
    void touchesCancelledWithEvent(const UITouchSet& touches, UIEvent* event) override;

    void updateInstructions();
    void tiltUpdated();
    void done();
    void cancel();

    const std::shared_ptr<TrackPadControl>& tiltView() const { return tiltView_; }
    void setTiltView(std::shared_ptr<TrackPadControl> v) { tiltView_ = std::move(v); }
    const std::shared_ptr<UIBarButtonItem>& doneButton() const { return doneButton_; }
    void setDoneButton(std::shared_ptr<UIBarButtonItem> v) { doneButton_ = std::move(v); }
    const std::shared_ptr<UIBarButtonItem>& cancelButton() const { return cancelButton_; }
    void setCancelButton(std::shared_ptr<UIBarButtonItem> v) { cancelButton_ = std::move(v); }

    // The step and the vectors, for the tests that read the screen's state.
    std::int32_t currentStep() const { return currentStep_; }
    const float* centerVector() const { return centerVector_; }
    const float* forwardVector() const { return forwardVector_; }

private:
    std::shared_ptr<TrackPadControl> tiltView_;
    std::shared_ptr<UIBarButtonItem> doneButton_;
    std::shared_ptr<UIBarButtonItem> cancelButton_;
    std::int32_t currentStep_ = 100;
    float centerVector_[3] = {0, 0, 0};
    float forwardVector_[3] = {0, 0, 0};
    // The tilt-updated notification, while the screen observes it.
    NSNotificationObserver tiltObserver_;
};
