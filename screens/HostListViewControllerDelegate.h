#pragma once

#include "screens/RecentHosts.h"

class HostListViewController;

// Told which host the user picked from the list.
class HostListViewControllerDelegate {
public:
    virtual ~HostListViewControllerDelegate() = default;
    virtual void hostListViewControllerDidPickHost(HostListViewController* controller, const RecentHost& host) = 0;
};
