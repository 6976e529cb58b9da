/*
 * Keeps two lists of hosts and shows them as two table sections. refresh() rebuilds both, one from
 * the shared browser and one from the settings, then reloads the table. It runs on load, on
 * appearance and on the browser's change calls while the screen is showing. The table callbacks
 * read the same two lists, so a change to either has to be followed by a reload.
 */
#include "screens/HostListViewController.h"

#include "platform/discovery/ServiceBrowser.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSUserDefaults.h"

namespace {

// A stored 4294967295, for example, reads "port -1".
std::string where(const RecentHost& h)
{
    // The port as the setup screen shows it: the stored 32 bits read as a signed number.
    return h.address + "  ·  port " + std::to_string(static_cast<std::int32_t>(h.port));
}

} // namespace

HostListViewController::HostListViewController(std::string nibName, NSBundle* bundle,
                                               std::shared_ptr<ServiceBrowser> browser)
    : UIViewController(std::move(nibName), bundle), browser_(std::move(browser))
{
}

HostListViewController::~HostListViewController()
{
    // The handler holds a bare `this`, and the browser is shared and can outlive this controller;
    // a later change would then call into a destroyed object.
    if (browser_)
        browser_->setChangeHandler(nullptr);
}

LayoutOwnerTable HostListViewController::layoutOwnerTable()
{
    LayoutOwnerTable table = UIViewController::layoutOwnerTable();
    table.outlets["tableView"] = LayoutOwnerTable::outlet(tableView_);
    return table;
}

void HostListViewController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    setTitle(NSBundle::mainBundle().localizedStringForKeyValueTable("Computers", ""));
    if (tableView_) {
        // The table gets weak references: the controller owns the table, so strong ones back would
        // keep both alive for good.
        auto self = sharedAs<HostListViewController>();
        tableView_->setDataSource(std::weak_ptr<UITableViewDataSource>(self));
        tableView_->setDelegate(std::weak_ptr<UITableViewDelegate>(self));
    }
    refresh();
}

void HostListViewController::viewWillAppear(bool animated)
{
    UIViewController::viewWillAppear(animated);
    // viewDidDisappear() removes the handler, so it is put back at each appearance. The refresh()
    // after it picks up what changed while nobody was listening.
    if (browser_)
        browser_->setChangeHandler([this] { refresh(); });
    refresh();
}

void HostListViewController::viewDidDisappear(bool animated)
{
    UIViewController::viewDidDisappear(animated);
    if (browser_)
        browser_->setChangeHandler(nullptr);
}

void HostListViewController::viewDidUnload()
{
    UIViewController::viewDidUnload();
    tableView_.reset();
}

void HostListViewController::refresh()
{
    nearby_.clear();
    if (browser_)
        for (const auto& s : browser_->services())
            nearby_.push_back(RecentHost{s.address(), s.port, s.name});
    recent_ = RecentHosts::load(NSUserDefaults::standardUserDefaults());
    if (tableView_)
        tableView_->reloadData();
}

int HostListViewController::tableViewNumberOfRowsInSection(UITableView*, int section)
{
    const auto& hosts = section == kNearbySection ? nearby_ : recent_;
    // An empty section shows one line that says why.
    return hosts.empty() ? 1 : static_cast<int>(hosts.size());
}

UITableViewCell HostListViewController::tableViewCellForRowAtIndexPath(UITableView*, NSIndexPath p)
{
    const auto& hosts = p.section == kNearbySection ? nearby_ : recent_;
    if (hosts.empty()) {
        if (p.section == kRecentSection)
            return UITableViewCell{"None yet", "", false};
        return UITableViewCell{browser_ ? browser_->stateText() : "Network discovery is off.", "", false};
    }
    // The row is not checked here. It fits because the row count comes from the same list and
    // refresh() reloads the table as soon as the lists change.
    const RecentHost& h = hosts[static_cast<std::size_t>(p.row)];
    return UITableViewCell{h.name.empty() ? h.address : h.name, where(h), true};
}

std::string HostListViewController::tableViewTitleForHeaderInSection(UITableView*, int section)
{
    return section == kNearbySection ? "ON THIS NETWORK" : "RECENTLY USED";
}

void HostListViewController::tableViewDidSelectRowAtIndexPath(UITableView*, NSIndexPath p)
{
    const auto& hosts = p.section == kNearbySection ? nearby_ : recent_;
    // Also catches a tap on the explanatory line of an empty section: that is row 0 of a list of
    // size 0, and 0 >= 0 returns.
    if (p.row < 0 || static_cast<std::size_t>(p.row) >= hosts.size())
        return;
    // A copy, so the host stays valid if the delegate's work leads back to refresh(), which
    // replaces the contents of both lists.
    const RecentHost host = hosts[static_cast<std::size_t>(p.row)];
    if (auto d = delegate_.lock())
        d->hostListViewControllerDidPickHost(this, host);
}
