/*
 * Builds a static help screen in code, a heading above a wrapped paragraph, and sets its localized
 * title once the view has loaded.
 */
#include "screens/HelpPlaceholderViewController.h"

#include "platform/foundation/NSBundle.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIScreen.h"

HelpPlaceholderViewController::HelpPlaceholderViewController() = default;

void HelpPlaceholderViewController::loadView()
{
    const CGRect frame = UIScreen::mainScreen().applicationFrame();
    // Only the size of the application frame is used; the root view starts at 0, 0 whatever the
    // frame's origin.
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, frame.size.width, frame.size.height));
    root->setBackgroundColor(UIColor::colorWithString("#0E1116"));

    // Taking 48 off the width leaves a margin of 24 on each side: 320 wide gives a label of 272.
    // The heading ends at 68, 12 above the body.
    auto heading = std::make_shared<UILabel>(CGRectMake(24, 40, frame.size.width - 48, 28));
    heading->setText("Help is on its way");
    heading->setFont(UIFont::boldSystemFontOfSize(20));
    heading->setTextAlignment(UITextAlignmentCenter);
    root->addSubview(heading);

    auto body = std::make_shared<UILabel>(CGRectMake(24, 80, frame.size.width - 48, 120));
    body->setText("The help page comes with a later version of the app. Until then: enter the address and "
                  "port of the computer that receives the controls on the setup screen, and calibrate "
                  "the tilt to the way you hold the device.");
    body->setFont(UIFont::systemFontOfSize(15));
    body->setTextColor(UIColor::colorWithString("#AEB6C0"));
    body->setTextAlignment(UITextAlignmentCenter);
    // Zero lifts the line limit, so the long text wraps instead of being cut to one line.
    body->setNumberOfLines(0);
    root->addSubview(body);
    setView(root);
}

void HelpPlaceholderViewController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    setTitle(NSBundle::mainBundle().localizedStringForKeyValueTable("Help", ""));
}
