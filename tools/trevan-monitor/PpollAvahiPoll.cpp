/*
 * Lets Avahi register descriptors and timers with a ppoll() loop that somebody else runs. Avahi
 * calls the static functions through the table filled in by the constructor, and these only add,
 * change or mark entries. The loop then collects descriptors and the nearest deadline, waits, and
 * calls dispatch(), where Avahi's callbacks run. Entries are erased only at the end of dispatch(),
 * so the order seen by addPollFds() still holds when the results come back.
 */
#include "tools/trevan-monitor/PpollAvahiPoll.h"

#include <avahi-common/timeval.h>

#include <algorithm>

struct AvahiWatch {
    PpollAvahiPoll* owner;
    int fd;
    AvahiWatchEvent events;
    AvahiWatchCallback callback;
    void* userdata;
    // What ppoll() reported when the callback last ran, as opposed to `events`, which is what
    // Avahi asked for.
    AvahiWatchEvent happened = static_cast<AvahiWatchEvent>(0);
    bool dead = false;
};

struct AvahiTimeout {
    PpollAvahiPoll* owner;
    // Empty while the timeout is disabled: Avahi passed no time, or it has already fired.
    std::optional<PpollAvahiPoll::Clock::time_point> due;
    AvahiTimeoutCallback callback;
    void* userdata;
    bool dead = false;
};

namespace {

// Avahi gives wall-clock instants; the loop waits on the steady clock, so the time left is
// carried over.
std::optional<PpollAvahiPoll::Clock::time_point> steadyDeadline(const struct timeval* tv)
{
    if (!tv)
        return std::nullopt;
    // avahi_age() is positive for instants in the past, hence the sign change: two seconds ahead
    // gives an age of -2000000 and 2000000 microseconds left. A past instant becomes due at once.
    const AvahiUsec left = -avahi_age(tv);
    return PpollAvahiPoll::Clock::now() + std::chrono::microseconds(left > 0 ? left : 0);
}

} // namespace

PpollAvahiPoll::PpollAvahiPoll()
{
    // The static callbacks that create entries get back to this object through this pointer.
    api_.userdata = this;
    api_.watch_new = &watchNew;
    api_.watch_update = &watchUpdate;
    api_.watch_get_events = &watchGetEvents;
    api_.watch_free = &watchFree;
    api_.timeout_new = &timeoutNew;
    api_.timeout_update = &timeoutUpdate;
    api_.timeout_free = &timeoutFree;
}

// Defined here because destroying the unique_ptr members needs the complete AvahiWatch and
// AvahiTimeout types.
PpollAvahiPoll::~PpollAvahiPoll() = default;

std::size_t PpollAvahiPoll::addPollFds(std::vector<pollfd>& fds) const
{
    std::size_t n = 0;
    for (const auto& w : watches_) {
        // A dead watch still takes its place, so that dispatch() can match entries by order.
        fds.push_back(pollfd{w->dead ? -1 : w->fd, static_cast<short>(w->events), 0});
        ++n;
    }
    return n;
}

void PpollAvahiPoll::dispatch(const pollfd* fds, std::size_t count)
{
    // Watches created by a callback below are not in `fds`; they are polled from the next pass.
    const std::size_t n = std::min(count, watches_.size());
    for (std::size_t i = 0; i < n; ++i) {
        // A callback may add a watch and make the vector reallocate; the pointed-to object stays
        // where it is, a reference into the vector would not.
        AvahiWatch* w = watches_[i].get();
        if (w->dead || !fds[i].revents)
            continue;
        // Avahi's watch events have the same values as the poll() flags, so a cast is enough in
        // both directions.
        w->happened = static_cast<AvahiWatchEvent>(fds[i].revents);
        w->callback(w, w->fd, w->happened, w->userdata);
    }
    // Read once, before the loop: a timeout that a callback sets again for "now" normally falls
    // after this instant and waits for the next pass, instead of keeping this loop busy.
    const auto now = Clock::now();
    for (std::size_t i = 0; i < timeouts_.size(); ++i) {
        AvahiTimeout* t = timeouts_[i].get();
        if (t->dead || !t->due || *t->due > now)
            continue;
        // Cleared before the callback, since clearing it afterwards would wipe out a new time set
        // from inside it.
        t->due.reset(); // one-shot until Avahi sets it again
        t->callback(t, t->userdata);
    }
    sweep();
}

std::optional<PpollAvahiPoll::Clock::time_point> PpollAvahiPoll::deadline() const
{
    std::optional<Clock::time_point> nearest;
    for (const auto& t : timeouts_)
        if (!t->dead && t->due && (!nearest || *t->due < *nearest))
            nearest = t->due;
    return nearest;
}

void PpollAvahiPoll::sweep()
{
    std::erase_if(watches_, [](const auto& w) { return w->dead; });
    std::erase_if(timeouts_, [](const auto& t) { return t->dead; });
}

AvahiWatch* PpollAvahiPoll::watchNew(const AvahiPoll* api, int fd, AvahiWatchEvent events, AvahiWatchCallback callback,
                                     void* userdata)
{
    auto* self = static_cast<PpollAvahiPoll*>(api->userdata);
    self->watches_.push_back(std::make_unique<AvahiWatch>(
        AvahiWatch{self, fd, events, callback, userdata, static_cast<AvahiWatchEvent>(0), false}));
    return self->watches_.back().get();
}

void PpollAvahiPoll::watchUpdate(AvahiWatch* w, AvahiWatchEvent events) { w->events = events; }

AvahiWatchEvent PpollAvahiPoll::watchGetEvents(AvahiWatch* w) { return w->happened; }

// The entry stays allocated until sweep(), so a callback can free its own watch while dispatch()
// still holds the pointer.
void PpollAvahiPoll::watchFree(AvahiWatch* w) { w->dead = true; }

AvahiTimeout* PpollAvahiPoll::timeoutNew(const AvahiPoll* api, const struct timeval* tv, AvahiTimeoutCallback callback,
                                         void* userdata)
{
    auto* self = static_cast<PpollAvahiPoll*>(api->userdata);
    self->timeouts_.push_back(
        std::make_unique<AvahiTimeout>(AvahiTimeout{self, steadyDeadline(tv), callback, userdata, false}));
    return self->timeouts_.back().get();
}

void PpollAvahiPoll::timeoutUpdate(AvahiTimeout* t, const struct timeval* tv) { t->due = steadyDeadline(tv); }

void PpollAvahiPoll::timeoutFree(AvahiTimeout* t) { t->dead = true; }
