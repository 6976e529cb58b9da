#pragma once

#include "platform/ui/UIViewController.h"

// Stands where the help screen goes until the help page is part of the app: a plain screen
// under the "Help" title that says so, left through the back button.
class HelpPlaceholderViewController : public UIViewController {
public:
    HelpPlaceholderViewController();

    void loadView() override;
    void viewDidLoad() override;
};
