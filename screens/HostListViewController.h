#pragma once

#include "platform/ui/UITableView.h"
#include "platform/ui/UITableViewDataSource.h"
#include "platform/ui/UITableViewDelegate.h"
#include "platform/ui/UIViewController.h"
#include "screens/HostListViewControllerDelegate.h"
#include "screens/RecentHosts.h"

#include <memory>
#include <vector>

class ServiceBrowser;

// The setup screen's list of hosts to pick from: the computers that announce themselves on
// the local network now (updated as they come and go), then the last hosts used. A pick is
// handed to the delegate, which fills the setup screen's fields with it.
class HostListViewController : public UIViewController, public UITableViewDataSource, public UITableViewDelegate {
public:
    // `browser` is shared with the setup screen, so that it keeps browsing while the list shows.
    HostListViewController(std::string nibName, NSBundle* bundle, std::shared_ptr<ServiceBrowser> browser);
    ~HostListViewController() override;

    void setDelegate(std::weak_ptr<HostListViewControllerDelegate> d) { delegate_ = std::move(d); }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewDidUnload() override;
    LayoutOwnerTable layoutOwnerTable() override;

    const std::shared_ptr<UITableView>& tableView() const { return tableView_; }
    // What the two sections list now.
    const std::vector<RecentHost>& nearbyHosts() const { return nearby_; }
    const std::vector<RecentHost>& recentHosts() const { return recent_; }

    static constexpr int kNearbySection = 0;
    static constexpr int kRecentSection = 1;

    int numberOfSectionsInTableView(UITableView*) override { return 2; }
    int tableViewNumberOfRowsInSection(UITableView*, int section) override;
    UITableViewCell tableViewCellForRowAtIndexPath(UITableView*, NSIndexPath indexPath) override;
    std::string tableViewTitleForHeaderInSection(UITableView*, int section) override;
    void tableViewDidSelectRowAtIndexPath(UITableView*, NSIndexPath indexPath) override;

private:
    void refresh();

    std::shared_ptr<ServiceBrowser> browser_;
    std::weak_ptr<HostListViewControllerDelegate> delegate_;
    std::shared_ptr<UITableView> tableView_;
    std::vector<RecentHost> nearby_;
    std::vector<RecentHost> recent_;
};
