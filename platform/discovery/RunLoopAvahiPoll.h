#pragma once

#include "platform/foundation/RunLoop.h"

#include <avahi-common/watch.h>

// Avahi's poll interface over our run loop: its descriptor watches become watchFd()
// registrations and its timeouts run-loop timers, so that the Avahi client works on the main
// thread like everything else, with no thread of its own. Must outlive every Avahi object
// created with poll().
class RunLoopAvahiPoll {
public:
    explicit RunLoopAvahiPoll(RunLoop& loop);
    ~RunLoopAvahiPoll();
    RunLoopAvahiPoll(const RunLoopAvahiPoll&) = delete;
    RunLoopAvahiPoll& operator=(const RunLoopAvahiPoll&) = delete;

    const AvahiPoll* poll() const { return &api_; }

private:
    static AvahiWatch* watchNew(const AvahiPoll* api, int fd, AvahiWatchEvent events, AvahiWatchCallback callback,
                                void* userdata);
    static void watchUpdate(AvahiWatch* w, AvahiWatchEvent events);
    static AvahiWatchEvent watchGetEvents(AvahiWatch* w);
    static void watchFree(AvahiWatch* w);
    static AvahiTimeout* timeoutNew(const AvahiPoll* api, const struct timeval* tv, AvahiTimeoutCallback callback,
                                    void* userdata);
    static void timeoutUpdate(AvahiTimeout* t, const struct timeval* tv);
    static void timeoutFree(AvahiTimeout* t);

    RunLoop& loop_;
    AvahiPoll api_{};
};
