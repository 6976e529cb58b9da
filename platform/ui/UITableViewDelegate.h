#pragma once

#include "platform/ui/NSIndexPath.h"

class UITableView;

// Told when the user taps a selectable row. The table may be gone from the screen by the
// time the call returns (the delegate may close it): it keeps itself alive while it calls.
class UITableViewDelegate {
public:
    virtual ~UITableViewDelegate() = default;
    virtual void tableViewDidSelectRowAtIndexPath(UITableView* tableView, NSIndexPath indexPath) = 0;
};
