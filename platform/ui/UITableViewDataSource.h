#pragma once

#include "platform/ui/NSIndexPath.h"
#include "platform/ui/UITableViewCell.h"

#include <string>

class UITableView;

// Where a UITableView gets its rows from. Asked again at every reloadData().
class UITableViewDataSource {
public:
    virtual ~UITableViewDataSource() = default;
    virtual int numberOfSectionsInTableView(UITableView* tableView) { return 1; }
    virtual int tableViewNumberOfRowsInSection(UITableView* tableView, int section) = 0;
    virtual UITableViewCell tableViewCellForRowAtIndexPath(UITableView* tableView, NSIndexPath indexPath) = 0;
    // Empty: the section has no header.
    virtual std::string tableViewTitleForHeaderInSection(UITableView* tableView, int section) { return {}; }
};
