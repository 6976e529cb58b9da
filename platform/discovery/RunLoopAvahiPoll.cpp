#include "platform/discovery/RunLoopAvahiPoll.h"

#include <avahi-common/timeval.h>

// Avahi declares these two types and leaves them to the poll implementation.
struct AvahiWatch {
    RunLoop* loop;
    int fd;
    AvahiWatchCallback callback;
    void* userdata;
    AvahiWatchEvent happened = static_cast<AvahiWatchEvent>(0);
    RunLoopRegistration registration;
};

struct AvahiTimeout {
    RunLoop* loop;
    AvahiTimeoutCallback callback;
    void* userdata;
    RunLoopRegistration registration;
};

namespace {

void arm(AvahiTimeout* t, const struct timeval* tv)
{
    t->registration.reset();
    if (!tv)
        return;
    // Avahi's deadlines are wall-clock times; the loop's timers follow its own clock, so the
    // time left is carried over rather than the instant.
    const AvahiUsec left = -avahi_age(tv);
    const auto first = t->loop->now() + std::chrono::microseconds(left > 0 ? left : 0);
    t->registration = t->loop->addTimer(first, RunLoop::Duration::zero(), [t] {
        // One-shot: disabled until Avahi updates it, which it may do from the callback.
        t->callback(t, t->userdata);
    });
}

} // namespace

RunLoopAvahiPoll::RunLoopAvahiPoll(RunLoop& loop) : loop_(loop)
{
    api_.userdata = this;
    api_.watch_new = &watchNew;
    api_.watch_update = &watchUpdate;
    api_.watch_get_events = &watchGetEvents;
    api_.watch_free = &watchFree;
    api_.timeout_new = &timeoutNew;
    api_.timeout_update = &timeoutUpdate;
    api_.timeout_free = &timeoutFree;
}

RunLoopAvahiPoll::~RunLoopAvahiPoll() = default;

AvahiWatch* RunLoopAvahiPoll::watchNew(const AvahiPoll* api, int fd, AvahiWatchEvent events,
                                       AvahiWatchCallback callback, void* userdata)
{
    auto* self = static_cast<RunLoopAvahiPoll*>(api->userdata);
    auto* w = new AvahiWatch{&self->loop_, fd, callback, userdata, static_cast<AvahiWatchEvent>(0), {}};
    w->registration = self->loop_.watchFd(fd, static_cast<short>(events), [w](short revents) {
        w->happened = static_cast<AvahiWatchEvent>(revents);
        // The callback may free the watch; nothing of it is touched afterwards.
        w->callback(w, w->fd, static_cast<AvahiWatchEvent>(revents), w->userdata);
    });
    return w;
}

void RunLoopAvahiPoll::watchUpdate(AvahiWatch* w, AvahiWatchEvent events)
{
    w->loop->setWatchEvents(w->registration, static_cast<short>(events));
}

AvahiWatchEvent RunLoopAvahiPoll::watchGetEvents(AvahiWatch* w) { return w->happened; }

void RunLoopAvahiPoll::watchFree(AvahiWatch* w) { delete w; }

AvahiTimeout* RunLoopAvahiPoll::timeoutNew(const AvahiPoll* api, const struct timeval* tv,
                                           AvahiTimeoutCallback callback, void* userdata)
{
    auto* self = static_cast<RunLoopAvahiPoll*>(api->userdata);
    auto* t = new AvahiTimeout{&self->loop_, callback, userdata, {}};
    arm(t, tv);
    return t;
}

void RunLoopAvahiPoll::timeoutUpdate(AvahiTimeout* t, const struct timeval* tv) { arm(t, tv); }

void RunLoopAvahiPoll::timeoutFree(AvahiTimeout* t) { delete t; }
