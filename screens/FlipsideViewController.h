#pragma once

#include "platform/foundation/NSNotificationCenter.h"
#include "platform/ui/UITextField.h"
#include "platform/ui/UIViewController.h"
#include "screens/FlipsideViewControllerDelegate.h"

#include <memory>

class TrackPadControl;
class UIBarButtonItem;
class UITextField;

// The setup screen: the host's address and port, the live tilt, and the ways to the
// calibration and help screens. It keeps no settings: the fields are read from the
// application object when the view loads and every finished edit is written straight back.
class FlipsideViewController : public UIViewController, public UITextFieldDelegate {
public:
    FlipsideViewController(std::string nibName, NSBundle* bundle);
    ~FlipsideViewController() override;

    // Not owned; told when the user is done.
    std::shared_ptr<FlipsideViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<FlipsideViewControllerDelegate> delegate) { delegate_ = std::move(delegate); }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewDidUnload() override;
    LayoutOwnerTable layoutOwnerTable() override;

    void ipFieldChanged();
    void portFieldChanged();
    bool textFieldShouldReturn(UITextField* textField) override;
    void calibrate();
    void showHelp();
    void done();
    void tiltUpdated();

    const std::shared_ptr<UITextField>& ipField() const { return ipField_; }
    void setIpField(std::shared_ptr<UITextField> v) { ipField_ = std::move(v); }
    const std::shared_ptr<UITextField>& portField() const { return portField_; }
    void setPortField(std::shared_ptr<UITextField> v) { portField_ = std::move(v); }
    const std::shared_ptr<TrackPadControl>& tiltView() const { return tiltView_; }
    void setTiltView(std::shared_ptr<TrackPadControl> v) { tiltView_ = std::move(v); }
    const std::shared_ptr<UIBarButtonItem>& doneButton() const { return doneButton_; }
    void setDoneButton(std::shared_ptr<UIBarButtonItem> v) { doneButton_ = std::move(v); }
    const std::shared_ptr<UIBarButtonItem>& helpButton() const { return helpButton_; }
    void setHelpButton(std::shared_ptr<UIBarButtonItem> v) { helpButton_ = std::move(v); }

private:
    std::weak_ptr<FlipsideViewControllerDelegate> delegate_;
    std::shared_ptr<UITextField> ipField_;
    std::shared_ptr<UITextField> portField_;
    std::shared_ptr<TrackPadControl> tiltView_;
    std::shared_ptr<UIBarButtonItem> doneButton_;
    std::shared_ptr<UIBarButtonItem> helpButton_;
    // The tilt-updated notification, while the screen observes it.
    NSNotificationObserver tiltObserver_;
};
