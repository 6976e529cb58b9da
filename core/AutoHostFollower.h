#pragma once

#include "platform/discovery/ServiceBrowser.h"

#include <memory>
#include <string>

class RunLoop;

// `--host auto`: the datagrams go to the first monitor announced on the local network, and
// follow it when it moves to another address or port. Another monitor is taken only once the
// one followed is gone. Each change is logged, and the host is set through the application
// object as if typed, so the next sample goes there.
class AutoHostFollower {
public:
    explicit AutoHostFollower(RunLoop& loop);
    ~AutoHostFollower();

    // The announced name followed now; empty before one is found.
    const std::string& followedName() const { return name_; }

private:
    void update();

    std::unique_ptr<ServiceBrowser> browser_;
    std::string name_;
    bool toldGone_ = false;
    ServiceBrowser::State toldState_ = ServiceBrowser::State::Waiting;
};
