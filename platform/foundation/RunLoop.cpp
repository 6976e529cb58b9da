/*
 * Each pass of the loop waits in ppoll() for a descriptor, a deadline or a wakeup, then runs the
 * ready watches, the due timers, the posted functions and the pass handlers, in that order.
 * Callbacks sit in shared pointers under ids from one counter, and are looked up again before they
 * run, so a callback may remove any registration, its own included, or run a nested pass. Handles
 * reach the loop through a weak pointer and may outlive it. Only the posted queue is locked; the
 * timers, watches and handlers are used without a lock and belong to the loop's thread.
 */
#include "platform/foundation/RunLoop.h"

#include "platform/foundation/PlatformContext.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <poll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

// steady_clock is CLOCK_MONOTONIC, the clock the timerfd is armed on.
static_assert(std::chrono::steady_clock::is_steady);

// self_ is the one strong reference to the loop's address. Handles lock a weak copy of it, so once
// it is gone they find no loop instead of a dangling pointer.
RunLoop::RunLoop() : self_(std::make_shared<RunLoop*>(this))
{
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ < 0)
        throw std::runtime_error("eventfd failed");
    // A single read returns the whole count and zeroes it, so many wakeups cost one pass. Left
    // unread, the descriptor would stay readable and no later pass could sleep. The last read ends
    // the loop only because the descriptor does not block.
    watch(wakeFd_, POLLIN, [this](short) {
        std::uint64_t n;
        while (::read(wakeFd_, &n, sizeof n) > 0) {
        }
    });
    // Without a timerfd the loop still works, on poll()'s millisecond timeouts.
    timerFd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (timerFd_ >= 0)
        watch(timerFd_, POLLIN, [this](short) {
            std::uint64_t expirations = 0;
            // armed_ must follow what the kernel will do next, or armTimer() would skip a call it
            // needs. Armed at 100 ms with a 10 ms interval and read at 125 ms, the timer has
            // expired 3 times, so armed_ becomes 130 ms. fireDueTimers() reaches the same
            // deadline, and no new system call is made.
            const auto r = ::read(timerFd_, &expirations, sizeof expirations);
            // Reloading, the timer's next expiry is as many intervals on as it has expired.
            if (r == sizeof expirations && armed_ && armedInterval_ > Duration::zero() && expirations > 0)
                armed_ = *armed_ + armedInterval_ * static_cast<std::int64_t>(expirations);
            else if (r == sizeof expirations)
                armed_.reset();
        });
}

RunLoop::~RunLoop()
{
    // Handles still held (and those that the registrations' own captures hold) go quiet.
    self_.reset();
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
    if (timerFd_ >= 0)
        ::close(timerFd_);
}

RunLoop& RunLoop::main() { return PlatformContext::current().runLoop(); }

RunLoop::TimePoint RunLoop::now() const { return manualClock_ ? *manualClock_ : Clock::now(); }

// The manual clock starts at the real reading, so deadlines registered earlier stay comparable
// with it.
void RunLoop::useManualClock() { manualClock_ = Clock::now(); }

// Does nothing on the real clock. With a 10 ms timer due at 10, advancing from 0 by 25 ms fires it
// at 10 and 20 and leaves the clock at 25. Watches, posted functions and pass handlers run only in
// the passes at the end.
void RunLoop::advanceClock(Duration d)
{
    if (!manualClock_)
        return;
    const TimePoint target = *manualClock_ + d;
    // Step from deadline to deadline so that each timer sees the clock at its own time.
    for (;;) {
        // The deadline is looked up afresh each time round, so a timer that a callback adds within
        // the span fires too.
        auto next = nextDeadline();
        if (!next || *next > target)
            break;
        // An overdue timer has a deadline behind the clock; the maximum keeps the clock from
        // running backwards.
        manualClock_ = std::max(*manualClock_, *next);
        fireDueTimers();
    }
    manualClock_ = target;
    // A pass that holds the display skips the display handlers, so passes are repeated until one
    // ends without holding it.
    do
        runOnce(Duration::zero());
    while (displayHeld_);
}

RunLoopRegistration RunLoop::registration(Kind kind, Id id) { return RunLoopRegistration(self_, kind, id); }

// An interval of zero makes a one-shot timer, which is erased when it fires.
RunLoop::Id RunLoop::timer(TimePoint first, Duration interval, std::function<void()> fn)
{
    Id id = nextId_++;
    timers_[id] = Timer{first, interval, std::make_shared<std::function<void()>>(std::move(fn))};
    return id;
}

RunLoop::Id RunLoop::watch(int fd, short events, std::function<void(short)> fn)
{
    Id id = nextId_++;
    watches_[id] = Watch{fd, events, std::make_shared<std::function<void(short)>>(std::move(fn))};
    return id;
}

RunLoop::Id RunLoop::passHandler(Phase phase, std::function<void()> fn)
{
    Id id = nextId_++;
    endOfPass_.push_back({id, phase, std::make_shared<std::function<void()>>(std::move(fn))});
    return id;
}

void RunLoop::remove(Kind kind, Id id)
{
    // The callback dies after the lists are consistent again: what it captured may remove
    // registrations of its own as it goes.
    std::shared_ptr<void> callback;
    switch (kind) {
    case Kind::Timer:
        if (auto it = timers_.find(id); it != timers_.end()) {
            callback = std::move(it->second.fn);
            timers_.erase(it);
        }
        break;
    case Kind::Watch:
        if (auto it = watches_.find(id); it != watches_.end()) {
            callback = std::move(it->second.fn);
            watches_.erase(it);
        }
        break;
    case Kind::PassHandler:
        if (auto it = std::find_if(endOfPass_.begin(), endOfPass_.end(), [id](const auto& p) { return p.id == id; });
            it != endOfPass_.end()) {
            callback = std::move(it->fn);
            endOfPass_.erase(it);
        }
        break;
    case Kind::None:
        break;
    }
}

bool RunLoop::contains(Kind kind, Id id) const
{
    switch (kind) {
    case Kind::Timer:
        return timers_.count(id) != 0;
    case Kind::Watch:
        return watches_.count(id) != 0;
    case Kind::PassHandler:
        return std::any_of(endOfPass_.begin(), endOfPass_.end(), [id](const auto& p) { return p.id == id; });
    case Kind::None:
        break;
    }
    return false;
}

RunLoopRegistration RunLoop::addTimer(TimePoint first, Duration interval, std::function<void()> fn)
{
    return registration(Kind::Timer, timer(first, interval, std::move(fn)));
}

// A zero or negative delay is due at once, but from inside a timer callback it waits for the next
// pass, since the due list is already made.
RunLoopRegistration RunLoop::performAfterDelay(double seconds, std::function<void()> fn)
{
    auto delay = std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds));
    return addTimer(now() + delay, Duration::zero(), std::move(fn));
}

RunLoopRegistration RunLoop::watchFd(int fd, short events, std::function<void(short)> fn)
{
    return registration(Kind::Watch, watch(fd, events, std::move(fn)));
}

// Ignores handles of another loop or kind. The new events count from the next pass, because each
// pass copies them before it polls.
void RunLoop::setWatchEvents(const RunLoopRegistration& handle, short events)
{
    if (handle.loop() != this || handle.kind_ != Kind::Watch)
        return;
    auto it = watches_.find(handle.id_);
    if (it != watches_.end())
        it->second.events = events;
}

RunLoopRegistration RunLoop::addOutputHandler(std::function<void()> fn)
{
    return registration(Kind::PassHandler, passHandler(Phase::Output, std::move(fn)));
}

RunLoopRegistration RunLoop::addEndOfPassHandler(std::function<void()> fn)
{
    return registration(Kind::PassHandler, passHandler(Phase::EndOfPass, std::move(fn)));
}

RunLoopRegistration RunLoop::addDisplayHandler(std::function<void()> fn)
{
    return registration(Kind::PassHandler, passHandler(Phase::Display, std::move(fn)));
}

// The function is queued before the wakeup. The other way round, the loop could wake, find nothing
// and go back to sleep.
void RunLoop::post(std::function<void()> fn)
{
    {
        std::lock_guard<std::mutex> lock(postedMutex_);
        posted_.push_back(std::move(fn));
    }
    wakeUp();
}

// The result can be ignored: the write fails for a full counter only when the descriptor is
// already readable, which wakes the loop just as well.
void RunLoop::wakeUp()
{
    std::uint64_t one = 1;
    [[maybe_unused]] auto r = ::write(wakeFd_, &one, sizeof one);
}

std::optional<RunLoop::TimePoint> RunLoop::nextDeadline() const
{
    std::optional<TimePoint> best;
    for (const auto& [id, t] : timers_)
        if (!best || t.deadline < *best)
            best = t.deadline;
    return best;
}

void RunLoop::fireDueTimers()
{
    // The time is read once, so a repeating timer moved past it is not run again in this pass,
    // however long the callbacks take.
    const TimePoint t = now();
    // A timer callback may run a nested pass: it works on its own list.
    std::vector<std::pair<TimePoint, Id>> due;
    due.swap(due_);
    due.clear();
    for (const auto& [id, timer] : timers_)
        if (timer.deadline <= t)
            due.emplace_back(timer.deadline, id);
    // Earliest deadline first; equal deadlines run in the order the timers were added, as ids
    // grow.
    std::sort(due.begin(), due.end());
    for (const auto& [deadline, id] : due) {
        auto it = timers_.find(id);
        if (it == timers_.end())
            continue; // cancelled by an earlier callback of this pass
        // This copy keeps the function alive if the callback removes its own timer.
        auto fn = it->second.fn;
        // The timer is moved on or erased before its callback runs, so the callback may cancel it,
        // and a nested pass does not find the same deadline still due.
        if (it->second.interval > Duration::zero()) {
            TimePoint next = it->second.deadline + it->second.interval;
            if (next <= t) {
                // Missed steps are dropped and the timer stays on its grid. For a deadline of 100,
                // an interval of 10 and a time of 125, next is 110, missed is 15 / 10 + 1 = 2, and
                // next becomes 130.
                auto missed = (t - next) / it->second.interval + 1;
                next += missed * it->second.interval;
            }
            it->second.deadline = next;
        } else {
            timers_.erase(it);
        }
        (*fn)();
    }
    due.swap(due_);
}

void RunLoop::drainPosted()
{
    std::vector<std::function<void()>> batch;
    {
        std::lock_guard<std::mutex> lock(postedMutex_);
        if (posted_.empty())
            return;
        // The batch runs without the lock, so a function may itself call post(); what it posts
        // waits for the next pass.
        batch.swap(posted_);
    }
    for (auto& fn : batch)
        fn();
}

// Sets the kernel timer to an absolute time, or disarms it when there is no deadline, as the
// all-zero spec does. An unchanged deadline costs no system call.
void RunLoop::armTimer(std::optional<TimePoint> deadline)
{
    if (timerFd_ < 0 || deadline == armed_)
        return;
    itimerspec spec{};
    Duration interval{};
    if (deadline) {
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline->time_since_epoch()).count();
        // Zero would disarm: a deadline at the clock's origin is long past anyway.
        spec.it_value.tv_sec = ns > 0 ? time_t(ns / 1000000000) : 0;
        spec.it_value.tv_nsec = ns > 0 ? long(ns % 1000000000) : 1;
        // The deadline's own timer, when it repeats, lends its interval: its later steps then
        // come from the kernel on the same grid (a late loop skips steps, as the timer does).
        for (const auto& [id, t] : timers_)
            if (t.deadline == *deadline && t.interval > Duration::zero()) {
                interval = t.interval;
                break;
            }
        const auto step = std::chrono::duration_cast<std::chrono::nanoseconds>(interval).count();
        spec.it_interval.tv_sec = time_t(step / 1000000000);
        spec.it_interval.tv_nsec = long(step % 1000000000);
    }
    if (::timerfd_settime(timerFd_, TFD_TIMER_ABSTIME, &spec, nullptr) == 0) {
        armed_ = deadline;
        armedInterval_ = interval;
    } else {
        // Forgetting the deadline makes the next pass that has one try again.
        armed_.reset();
    }
}

// Without a limit the pass may sleep until something happens; zero only polls. maxWait_, when set,
// caps both the unlimited and the longer waits.
void RunLoop::runOnce(std::optional<Duration> maxWait)
{
    std::optional<Duration> wait = maxWait;
    if (maxWait_ && (!wait || *maxWait_ < *wait))
        wait = maxWait_;
    const auto next = nextDeadline();
    if (manualClock_) {
        // A manual clock never waits on real time by itself.
        if (!wait || (next && *next <= now()))
            wait = Duration::zero();
    } else if (next) {
        const Duration untilNext = *next - now();
        // A future deadline is left to the timerfd, which makes ppoll() return at the right
        // nanosecond, so the timeout stays as it was. Only an overdue deadline, or a missing
        // timerfd, shortens the timeout.
        if (untilNext <= Duration::zero() || timerFd_ < 0) {
            if (!wait || std::max(Duration::zero(), untilNext) < *wait)
                wait = std::max(Duration::zero(), untilNext);
        } else {
            armTimer(next);
        }
    } else {
        armTimer(std::nullopt);
    }
    // The last pass skipped its display handlers, which still have to run, so this one must not
    // sleep.
    if (displayHeld_)
        wait = Duration::zero();
    {
        std::lock_guard<std::mutex> lock(postedMutex_);
        if (!posted_.empty())
            wait = Duration::zero();
    }

    timespec timeout{};
    if (wait) {
        auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(*wait).count();
        // A finite wait is cut to one hour, so a pass may end with nothing done and callers must
        // loop.
        ns = std::clamp<long long>(ns, 0, 3600LL * 1000000000LL);
        // Rounds up to whole milliseconds: 1200000 ns becomes 2000000.
        if (timerFd_ < 0 && ns > 0)
            ns = (ns + 999999) / 1000000 * 1000000; // millisecond poll(): never wake just before
        timeout.tv_sec = time_t(ns / 1000000000);
        timeout.tv_nsec = long(ns % 1000000000);
    }

    // A handler may run a nested pass (a modal wait): the lists are taken, not shared.
    std::vector<pollfd> fds;
    std::vector<Id> ids;
    fds.swap(pollFds_);
    ids.swap(pollIds_);
    fds.clear();
    ids.clear();
    for (const auto& [id, w] : watches_) {
        fds.push_back(pollfd{w.fd, w.events, 0});
        ids.push_back(id);
    }
    // On an error, such as an interrupting signal, no watch runs but the rest of the pass still
    // does.
    const int n = ::ppoll(fds.data(), fds.size(), wait ? &timeout : nullptr, nullptr);
    displayHeld_ = false;
    if (n > 0) {
        for (size_t i = 0; i < fds.size(); ++i) {
            if (!fds[i].revents)
                continue;
            // Found by id, since an earlier callback may have removed this watch.
            auto it = watches_.find(ids[i]);
            if (it == watches_.end())
                continue;
            auto fn = it->second.fn;
            (*fn)(fds[i].revents);
        }
    }
    fds.swap(pollFds_);
    ids.swap(pollIds_);
    fireDueTimers();
    drainPosted();

    std::vector<PassHandler> handlers;
    handlers.swap(running_);
    // A snapshot: a handler added during the pass first runs in the next one, and one removed
    // while it runs keeps its function until it returns.
    handlers.assign(endOfPass_.begin(), endOfPass_.end());
    // The output handlers send what is queued; one that cannot send it all holds again.
    if (std::any_of(handlers.begin(), handlers.end(), [](const PassHandler& h) { return h.phase == Phase::Output; }))
        displayHeld_ = false;
    for (const Phase phase : {Phase::Output, Phase::EndOfPass, Phase::Display}) {
        for (auto& h : handlers) {
            // The hold is tested before every display handler, so output and end-of-pass handlers
            // of this same pass can still keep the display back.
            if (h.phase != phase || (phase == Phase::Display && displayHeld_))
                continue;
            // An earlier handler of this pass may have removed it (and its owner gone).
            if (std::none_of(endOfPass_.begin(), endOfPass_.end(), [&](const PassHandler& p) { return p.id == h.id; }))
                continue;
            (*h.fn)();
        }
    }
    handlers.clear();
    handlers.swap(running_);
}

// The flag is cleared on entry, so an earlier stop() does not count, and again on exit, so that in
// nested calls a stop() ends only the innermost.
int RunLoop::run()
{
    stopping_ = false;
    while (!stopping_)
        runOnce();
    stopping_ = false;
    return status_;
}

// The wakeup ends a sleeping ppoll(); the pass under way is still completed before run() returns.
void RunLoop::stop(int status)
{
    status_ = status;
    stopping_ = true;
    wakeUp();
}

// The condition is tested before the time, so one that already holds gives true even with a zero
// timeout.
bool RunLoop::runUntil(const std::function<bool()>& pred, Duration timeout)
{
    const TimePoint deadline = now() + timeout;
    const auto realDeadline = Clock::now() + timeout;
    while (!pred()) {
        if (manualClock_) {
            // A manual clock does not move by itself, so real time has to limit the wait.
            if (Clock::now() >= realDeadline)
                return false;
            runOnce(std::chrono::milliseconds(5));
        } else {
            auto left = deadline - now();
            if (left <= Duration::zero())
                return false;
            // Slices of at most 50 ms let the condition be tested again even when its change does
            // not wake the loop.
            runOnce(std::min<Duration>(left, std::chrono::milliseconds(50)));
        }
    }
    return true;
}

// The source is emptied, so one handle answers for the registration and resetting the old one
// removes nothing.
RunLoopRegistration::RunLoopRegistration(RunLoopRegistration&& o) noexcept
    : loop_(std::move(o.loop_)), kind_(o.kind_), id_(o.id_)
{
    o.kind_ = RunLoop::Kind::None;
    o.id_ = 0;
}

RunLoopRegistration& RunLoopRegistration::operator=(RunLoopRegistration&& o) noexcept
{
    if (this != &o) {
        // The registration held so far is removed from its loop before the new one is taken over.
        reset();
        loop_ = std::move(o.loop_);
        kind_ = o.kind_;
        id_ = o.id_;
        o.kind_ = RunLoop::Kind::None;
        o.id_ = 0;
    }
    return *this;
}

RunLoop* RunLoopRegistration::loop() const
{
    auto self = loop_.lock();
    return self ? *self : nullptr;
}

// Harmless to repeat, on an empty handle, or after the loop is gone.
void RunLoopRegistration::reset()
{
    if (id_ != 0)
        if (RunLoop* l = loop())
            l->remove(kind_, id_);
    loop_.reset();
    kind_ = RunLoop::Kind::None;
    id_ = 0;
}

// A one-shot timer already reads as inactive inside its own callback.
bool RunLoopRegistration::active() const
{
    RunLoop* l = id_ != 0 ? loop() : nullptr;
    return l && l->contains(kind_, id_);
}
