/*
 * Keeps the application's host set to one monitor from the service browser's list. The constructor
 * installs update() as the change handler and runs it once for the current state; later changes
 * drive it. The choice rests on name_: the service of that name is kept, otherwise the first
 * listed is taken.
 */
#include "core/AutoHostFollower.h"

#include "core/TrevanAppDelegate.h"
#include "platform/foundation/Log.h"

AutoHostFollower::AutoHostFollower(RunLoop& loop) : browser_(std::make_unique<ServiceBrowser>("_trevan._udp", loop))
{
    browser_->setChangeHandler([this] { update(); });
    NSLog("Host: auto, looking for a trevan-monitor on the local network");
    update();
}

// name_ is destroyed before browser_, so the handler must be gone before either.
AutoHostFollower::~AutoHostFollower() { browser_->setChangeHandler(nullptr); }

void AutoHostFollower::update()
{
    if (browser_->state() != toldState_ && browser_->state() != ServiceBrowser::State::Browsing)
        NSLog("Host: %s", browser_->stateText().c_str());
    toldState_ = browser_->state();

    const auto& services = browser_->services();
    const DiscoveredService* chosen = nullptr;
    for (const auto& s : services)
        if (s.name == name_)
            chosen = &s;
    if (!chosen) {
        if (services.empty()) {
            if (!name_.empty() && !toldGone_)
                NSLog("Host: '%s' is no longer announced; still sending to its last address", name_.c_str());
            toldGone_ = true;
            return;
        }
        chosen = &services.front();
    }
    toldGone_ = false;
    auto& app = *TrevanAppDelegate::shared();
    const bool same = app.hostAddress() && *app.hostAddress() == chosen->address() && app.hostPort() == chosen->port;
    // An unchanged address under a new name goes on, since name_ must match for the next update to
    // keep this service.
    if (same && chosen->name == name_)
        return;
    NSLog("Host: %s '%s' at %s port %u", chosen->name == name_ ? "following" : "sending to", chosen->name.c_str(),
          chosen->address().c_str(), unsigned(chosen->port));
    name_ = chosen->name;
    app.setHostAddress(std::optional<std::string>(chosen->address()));
    app.setHostPort(chosen->port);
}
