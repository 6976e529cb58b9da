#pragma once

#include "platform/foundation/NSNotificationCenter.h"
#include "platform/ui/UITextField.h"
#include "platform/ui/UIViewController.h"
#include "screens/FlipsideViewControllerDelegate.h"
#include "screens/HostListViewControllerDelegate.h"

#include <memory>

class ServiceBrowser;
class TrackPadControl;
class UIBarButtonItem;
class UITextField;

// The setup screen: the host's address and port, the live tilt, and the ways to the
// calibration and help screens. It keeps no settings: the fields are read from the
// application object when the view loads and every finished edit is written straight back.
//
// While it shows (and while its list of hosts shows) it browses the local network for
// computers that announce a monitor; the list also offers the last hosts used. A host picked
// there fills the two fields exactly as typing them and pressing Return would.
class FlipsideViewController : public UIViewController,
                               public UITextFieldDelegate,
                               public HostListViewControllerDelegate {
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
    // Opens the list of hosts found on the network and used before.
    void showHosts();
    void hostListViewControllerDidPickHost(HostListViewController* controller, const RecentHost& host) override;
    // The address and port given to the fields and stored, as if typed and handed in.
    void pickHost(const RecentHost& host);
    // The browse running while the screen shows; null while it does not.
    const std::shared_ptr<ServiceBrowser>& serviceBrowser() const { return browser_; }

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
    std::shared_ptr<ServiceBrowser> browser_;
    // The list of hosts keeps the browse going while it covers this screen.
    std::weak_ptr<ServiceBrowser> sharedBrowser_;
};
