/*
 * Shows the app object's host address and port in two text fields, and writes each edit or picked
 * host back to that object, which holds the settings. A tilt notification drives the tilt view
 * between appearing and disappearing. The same two events take and release a network browser,
 * which is shared with the host list through a weak pointer so that one browse can carry on across
 * both screens. Picking a host or finishing also records the host among the recent ones.
 */
#include "screens/FlipsideViewController.h"

#include "controls/TrackPadControl.h"
#include "core/TrevanAppDelegate.h"
#include "platform/discovery/ServiceBrowser.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UITextField.h"
#include "screens/CalibrationViewController.h"
#include "screens/HelpViewController.h"
#include "screens/HostListViewController.h"

#include <string>

FlipsideViewController::FlipsideViewController(std::string nibName, NSBundle* bundle)
    : UIViewController(std::move(nibName), bundle)
{
}

FlipsideViewController::~FlipsideViewController() = default;

LayoutOwnerTable FlipsideViewController::layoutOwnerTable()
{
    LayoutOwnerTable table = UIViewController::layoutOwnerTable();
    table.outlets["ipField"] = LayoutOwnerTable::outlet(ipField_);
    table.outlets["portField"] = LayoutOwnerTable::outlet(portField_);
    table.outlets["tiltView"] = LayoutOwnerTable::outlet(tiltView_);
    table.itemOutlets["doneButton"] = LayoutOwnerTable::itemOutlet(doneButton_);
    table.itemOutlets["helpButton"] = LayoutOwnerTable::itemOutlet(helpButton_);
    table.actions["ipFieldChanged"] = [this] { ipFieldChanged(); };
    table.actions["portFieldChanged"] = [this] { portFieldChanged(); };
    table.actions["calibrate"] = [this] { calibrate(); };
    table.actions["showHelp"] = [this] { showHelp(); };
    table.actions["done"] = [this] { done(); };
    table.actions["showHosts"] = [this] { showHosts(); };
    // Offered a view, this takes on text fields only and reports whether it did. The field gets a
    // weak pointer because the controller owns the field, and a strong one back would keep both
    // alive. sharedAs needs the controller itself to be held by a shared_ptr.
    table.becomeDelegateOf = [this](UIView& view) {
        auto* field = dynamic_cast<UITextField*>(&view);
        if (!field)
            return false;
        field->setDelegate(std::weak_ptr<UITextFieldDelegate>(sharedAs<FlipsideViewController>()));
        return true;
    };
    return table;
}

void FlipsideViewController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    auto& app = *TrevanAppDelegate::shared();

    navigationItem()->setRightBarButtonItem(doneButton_);
    navigationItem()->setLeftBarButtonItem(helpButton_);
    setTitle(NSBundle::mainBundle().localizedStringForKeyValueTable("Setup", ""));

    // An address that was never set shows as an empty field.
    if (ipField_)
        ipField_->setText(app.hostAddress() ? *app.hostAddress() : std::string());
    if (portField_)
        portField_->setText(app.hostPort() == 0 ? std::string()
                                                : std::to_string(static_cast<std::int32_t>(app.hostPort())));
    // The tilt view only displays here; its values come from tiltUpdated.
    if (tiltView_)
        tiltView_->setInteractionMode(TrackPadInteractionModeNone);
}

void FlipsideViewController::viewWillAppear(bool animated)
{
    UIViewController::viewWillAppear(animated);
    tiltObserver_ = NSNotificationCenter::defaultCenter().addObserverSelectorNameObject(
        [this](const NSNotification&) { tiltUpdated(); }, TrevanTiltUpdatedNotification, TrevanAppDelegate::shared());
    // On the way back from the host list, lock() returns the browser if the list still holds it,
    // and the browse carries on. Once the last holder has let go, lock() gives null and a new
    // browser is made. The weak pointer is then set to it so that the next appearance can find it.
    browser_ = sharedBrowser_.lock();
    if (!browser_) {
        browser_ = std::make_shared<ServiceBrowser>("_trevan._udp", RunLoop::main());
        sharedBrowser_ = browser_;
    }
}

void FlipsideViewController::viewDidDisappear(bool animated)
{
    UIViewController::viewDidDisappear(animated);
    tiltObserver_.reset();
    // Browsing goes on only if the list of hosts holds it.
    browser_.reset();
}

void FlipsideViewController::viewDidUnload()
{
    UIViewController::viewDidUnload();
    // With the outlets null, the field handlers and tiltUpdated do nothing, and pickHost writes
    // straight to the app object.
    setIpField(nullptr);
    setPortField(nullptr);
    setTiltView(nullptr);
    setDoneButton(nullptr);
    setHelpButton(nullptr);
}

void FlipsideViewController::ipFieldChanged()
{
    if (!ipField_)
        return;
    // Stored exactly as typed: spaces, an empty text and unreachable names included.
    TrevanAppDelegate::shared()->setHostAddress(std::optional<std::string>(ipField_->text()));
}

void FlipsideViewController::portFieldChanged()
{
    if (!portField_)
        return;
    // The signed value's 32 bits as they are: "-1" is stored as 4294967295.
    TrevanAppDelegate::shared()->setHostPort(static_cast<std::uint32_t>(NSStringIntValue(portField_->text())));
}

bool FlipsideViewController::textFieldShouldReturn(UITextField* textField)
{
    // Giving up first responder ends the editing, which puts the keyboard away.
    textField->resignFirstResponder();
    return true;
}

void FlipsideViewController::calibrate()
{
    auto calibration = std::make_shared<CalibrationViewController>("CalibrationView", &NSBundle::mainBundle());
    if (UINavigationController* nav = navigationController())
        nav->pushViewControllerAnimated(std::move(calibration), true);
}

void FlipsideViewController::showHelp()
{
    auto help = std::make_shared<HelpViewController>();
    if (UINavigationController* nav = navigationController())
        nav->pushViewControllerAnimated(std::move(help), true);
}

void FlipsideViewController::showHosts()
{
    // The list is handed the browser before the push, since this screen drops its own reference in
    // viewDidDisappear once it is covered.
    auto list = std::make_shared<HostListViewController>("HostListView", &NSBundle::mainBundle(), browser_);
    list->setDelegate(std::weak_ptr<HostListViewControllerDelegate>(sharedAs<FlipsideViewController>()));
    if (UINavigationController* nav = navigationController())
        nav->pushViewControllerAnimated(std::move(list), true);
}

void FlipsideViewController::hostListViewControllerDidPickHost(HostListViewController*, const RecentHost& host)
{
    // The host is stored before the list is popped, so the fields are already filled when this
    // screen shows again.
    pickHost(host);
    if (UINavigationController* nav = navigationController())
        nav->popViewControllerAnimated(true);
}

void FlipsideViewController::pickHost(const RecentHost& host)
{
    // The port as the field shows a stored one: its 32 bits as a signed number.
    const std::string portText = std::to_string(static_cast<std::int32_t>(host.port));
    auto& app = *TrevanAppDelegate::shared();
    if (ipField_) {
        ipField_->setText(host.address);
        // The change handler is called directly after the text is set, so a picked host is stored
        // by the same path as a typed one. Without the field, the value goes to the app object as
        // it is.
        ipFieldChanged();
    } else {
        app.setHostAddress(std::optional<std::string>(host.address));
    }
    if (portField_) {
        portField_->setText(portText);
        portFieldChanged();
    } else {
        app.setHostPort(host.port);
    }
    // Recorded at the moment of picking, so the host is remembered even if the user never presses
    // Done.
    RecentHosts::remember(NSUserDefaults::standardUserDefaults(), host);
}

void FlipsideViewController::done()
{
    // The host the user leaves with is one used: offered again next time.
    auto& app = *TrevanAppDelegate::shared();
    // The optional is tested before its text is read; a missing or empty address is not recorded.
    if (app.hostAddress() && !app.hostAddress()->empty())
        RecentHosts::remember(NSUserDefaults::standardUserDefaults(),
                              RecentHost{*app.hostAddress(), app.hostPort(), {}});
    // The delegate is held weakly. If it is gone, nobody is told and this method does not close
    // the screen itself.
    if (auto delegate = delegate_.lock())
        delegate->flipsideViewControllerDidFinish(this);
}

void FlipsideViewController::tiltUpdated()
{
    auto& app = *TrevanAppDelegate::shared();
    const float holdX = app.tilt_hold_x();
    const float holdY = app.tilt_hold_y();
    const float liveX = app.tilt_x();
    const float liveY = app.tilt_y();
    // The held tilt sets the view's main value and the live tilt its crosshair. Both vertical
    // values are mirrored, so 0.25 is passed as 0.75.
    if (tiltView_)
        tiltView_->setXValueYValueXCrosshairYCrosshair(holdX, 1.0f - holdY, liveX, 1.0f - liveY);
}
