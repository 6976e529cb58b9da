#pragma once

#include <avahi-common/watch.h>

#include <chrono>
#include <memory>
#include <optional>
#include <poll.h>
#include <vector>

// Avahi's poll interface for a loop of the monitor's own kind: one ppoll() over a pollfd
// array. Each pass the loop appends this poll's descriptors to its array (addPollFds), waits
// no longer than deadline(), then hands back what ppoll() said about them (dispatch), which
// also runs the timeouts that fell due. Avahi runs on the loop's thread, with no thread of
// its own. Must outlive every Avahi object created with poll().
class PpollAvahiPoll {
public:
    using Clock = std::chrono::steady_clock;

    PpollAvahiPoll();
    ~PpollAvahiPoll();
    PpollAvahiPoll(const PpollAvahiPoll&) = delete;
    PpollAvahiPoll& operator=(const PpollAvahiPoll&) = delete;

    const AvahiPoll* poll() const { return &api_; }

    // Appends one pollfd per live watch; returns how many.
    std::size_t addPollFds(std::vector<pollfd>& fds) const;
    // `fds` are the `count` entries addPollFds appended, after ppoll() filled them in.
    void dispatch(const pollfd* fds, std::size_t count);
    // The nearest timeout, if any is set.
    std::optional<Clock::time_point> deadline() const;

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
    void sweep();

    AvahiPoll api_{};
    // Freed entries are marked dead and swept between dispatches, as Avahi may free a watch
    // or timeout from inside any callback.
    std::vector<std::unique_ptr<AvahiWatch>> watches_;
    std::vector<std::unique_ptr<AvahiTimeout>> timeouts_;
};
