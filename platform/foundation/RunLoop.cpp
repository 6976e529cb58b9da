#include "platform/foundation/RunLoop.h"

#include "platform/PlatformContext.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <unistd.h>

RunLoop::RunLoop()
{
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ < 0)
        throw std::runtime_error("eventfd failed");
    wakeWatch_ = watchFd(wakeFd_, POLLIN, [this](short) {
        std::uint64_t n;
        while (::read(wakeFd_, &n, sizeof n) > 0) {
        }
    });
}

RunLoop::~RunLoop()
{
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
}

RunLoop& RunLoop::main()
{
    return PlatformContext::current().runLoop();
}

RunLoop::TimePoint RunLoop::now() const
{
    return manualClock_ ? *manualClock_ : Clock::now();
}

void RunLoop::useManualClock()
{
    manualClock_ = Clock::now();
}

void RunLoop::advanceClock(Duration d)
{
    if (!manualClock_)
        return;
    const TimePoint target = *manualClock_ + d;
    // Step from deadline to deadline so that each timer sees the clock at its own time.
    for (;;) {
        auto next = nextDeadline();
        if (!next || *next > target)
            break;
        manualClock_ = std::max(*manualClock_, *next);
        fireDueTimers();
    }
    manualClock_ = target;
    runOnce(Duration::zero());
}

RunLoop::Id RunLoop::addTimer(TimePoint first, Duration interval, std::function<void()> fn)
{
    Id id = nextId_++;
    timers_[id] = Timer{first, interval, std::make_shared<std::function<void()>>(std::move(fn))};
    return id;
}

RunLoop::Id RunLoop::performAfterDelay(double seconds, std::function<void()> fn)
{
    auto delay = std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds));
    return addTimer(now() + delay, Duration::zero(), std::move(fn));
}

void RunLoop::cancelTimer(Id id)
{
    timers_.erase(id);
}

bool RunLoop::hasTimer(Id id) const
{
    return timers_.count(id) != 0;
}

RunLoop::Id RunLoop::watchFd(int fd, short events, std::function<void(short)> fn)
{
    Id id = nextId_++;
    watches_[id] = Watch{fd, events, std::make_shared<std::function<void(short)>>(std::move(fn))};
    return id;
}

void RunLoop::setWatchEvents(Id id, short events)
{
    auto it = watches_.find(id);
    if (it != watches_.end())
        it->second.events = events;
}

void RunLoop::unwatchFd(Id id)
{
    watches_.erase(id);
}

RunLoop::Id RunLoop::addEndOfPassHandler(std::function<void()> fn)
{
    Id id = nextId_++;
    endOfPass_.emplace_back(id, std::make_shared<std::function<void()>>(std::move(fn)));
    return id;
}

void RunLoop::removeEndOfPassHandler(Id id)
{
    std::erase_if(endOfPass_, [id](const auto& p) { return p.first == id; });
}

void RunLoop::post(std::function<void()> fn)
{
    {
        std::lock_guard<std::mutex> lock(postedMutex_);
        posted_.push_back(std::move(fn));
    }
    wakeUp();
}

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
    const TimePoint t = now();
    std::vector<std::pair<TimePoint, Id>> due;
    for (const auto& [id, timer] : timers_)
        if (timer.deadline <= t)
            due.emplace_back(timer.deadline, id);
    std::sort(due.begin(), due.end());
    for (const auto& [deadline, id] : due) {
        auto it = timers_.find(id);
        if (it == timers_.end())
            continue; // cancelled by an earlier callback of this pass
        auto fn = it->second.fn;
        if (it->second.interval > Duration::zero()) {
            TimePoint next = it->second.deadline + it->second.interval;
            if (next <= t) {
                auto missed = (t - next) / it->second.interval + 1;
                next += missed * it->second.interval;
            }
            it->second.deadline = next;
        } else {
            timers_.erase(it);
        }
        (*fn)();
    }
}

void RunLoop::drainPosted()
{
    std::vector<std::function<void()>> batch;
    {
        std::lock_guard<std::mutex> lock(postedMutex_);
        batch.swap(posted_);
    }
    for (auto& fn : batch)
        fn();
}

void RunLoop::runOnce(std::optional<Duration> maxWait)
{
    std::optional<Duration> wait = maxWait;
    if (maxWait_ && (!wait || *maxWait_ < *wait))
        wait = maxWait_;
    if (auto next = nextDeadline()) {
        Duration untilNext = std::max(Duration::zero(), *next - now());
        if (manualClock_)
            untilNext = *next <= now() ? Duration::zero() : Duration::max();
        if (untilNext != Duration::max() && (!wait || untilNext < *wait))
            wait = untilNext;
    }
    if (manualClock_ && !wait)
        wait = Duration::zero(); // a manual clock never waits on real time by itself
    {
        std::lock_guard<std::mutex> lock(postedMutex_);
        if (!posted_.empty())
            wait = Duration::zero();
    }

    int timeoutMs = -1;
    if (wait) {
        auto us = std::chrono::duration_cast<std::chrono::microseconds>(*wait).count();
        // Round up so that we never wake just before a deadline and spin.
        timeoutMs = static_cast<int>(std::min<long long>((us + 999) / 1000, 1000 * 60 * 60));
    }

    std::vector<pollfd> fds;
    std::vector<Id> ids;
    fds.reserve(watches_.size());
    for (const auto& [id, w] : watches_) {
        fds.push_back(pollfd{w.fd, w.events, 0});
        ids.push_back(id);
    }
    int n = ::poll(fds.data(), fds.size(), timeoutMs);
    if (n > 0) {
        for (size_t i = 0; i < fds.size(); ++i) {
            if (!fds[i].revents)
                continue;
            auto it = watches_.find(ids[i]);
            if (it == watches_.end())
                continue;
            auto fn = it->second.fn;
            (*fn)(fds[i].revents);
        }
    }
    fireDueTimers();
    drainPosted();
    auto handlers = endOfPass_;
    for (auto& [id, fn] : handlers)
        (*fn)();
}

int RunLoop::run()
{
    stopping_ = false;
    while (!stopping_)
        runOnce();
    stopping_ = false;
    return status_;
}

void RunLoop::stop(int status)
{
    status_ = status;
    stopping_ = true;
    wakeUp();
}

bool RunLoop::runUntil(const std::function<bool()>& pred, Duration timeout)
{
    const TimePoint deadline = now() + timeout;
    const auto realDeadline = Clock::now() + timeout;
    while (!pred()) {
        if (manualClock_) {
            if (Clock::now() >= realDeadline)
                return false;
            runOnce(std::chrono::milliseconds(5));
        } else {
            auto left = deadline - now();
            if (left <= Duration::zero())
                return false;
            runOnce(std::min<Duration>(left, std::chrono::milliseconds(50)));
        }
    }
    return true;
}

ScopedTimer& ScopedTimer::operator=(ScopedTimer&& o) noexcept
{
    if (this != &o) {
        reset();
        loop_ = o.loop_;
        id_ = o.id_;
        o.id_ = 0;
    }
    return *this;
}

void ScopedTimer::reset()
{
    if (loop_ && id_)
        loop_->cancelTimer(id_);
    id_ = 0;
}
