#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <poll.h>
#include <vector>

// The one main-thread loop: a single poll() over our descriptors, timers at absolute
// deadlines, delayed calls, a thread-safe post queue woken through an eventfd, and
// handlers that run at the end of every pass (settings flush, input pumps), the display's
// last.
//
// The nearest timer's deadline is armed on a timerfd, which the kernel fires on time to the
// nanosecond; a poll() timeout would round it up to the next millisecond.
//
// Everything registered here is called on the thread that runs the loop. Only post()
// and wakeUp() may be called from other threads.
class RunLoop {
public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;
    using Duration = Clock::duration;
    using Id = std::uint64_t;

    RunLoop();
    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    // The loop of the installed platform context.
    static RunLoop& main();

    TimePoint now() const;

    // Tests drive time by hand: now() stops following the steady clock and moves only
    // through advanceClock(), which fires every timer that falls due on the way.
    void useManualClock();
    bool hasManualClock() const { return manualClock_.has_value(); }
    void advanceClock(Duration d);

    // A timer fires at `first`, then (when interval > 0) at first + k·interval; a late
    // pass never shifts later deadlines, and ticks that were missed entirely are skipped.
    Id addTimer(TimePoint first, Duration interval, std::function<void()> fn);
    Id performAfterDelay(double seconds, std::function<void()> fn);
    void cancelTimer(Id id);
    bool hasTimer(Id id) const;

    // revents is what poll() reported (POLLIN, POLLOUT, POLLERR, ...).
    Id watchFd(int fd, short events, std::function<void(short revents)> fn);
    void setWatchEvents(Id id, short events);
    void unwatchFd(Id id);

    // Runs after every pass, in registration order.
    Id addEndOfPassHandler(std::function<void()> fn);
    // Runs after the end-of-pass handlers, to draw; removed with removeEndOfPassHandler.
    Id addDisplayHandler(std::function<void()> fn);
    void removeEndOfPassHandler(Id id);
    // Output was queued in this pass (a datagram): the display handlers wait for the next
    // pass, which follows without waiting, so that the output leaves before any drawing.
    void holdDisplayForOutput() { displayHeld_ = true; }

    // Thread-safe: queue fn for the loop thread and wake the loop.
    void post(std::function<void()> fn);
    void wakeUp();

    // Upper bound on one poll() wait, for event sources that cannot wake the loop
    // through a descriptor of their own.
    void setMaxWait(std::optional<Duration> cap) { maxWait_ = cap; }

    // One pass: wait (at most `maxWait`, and never past the next timer), then dispatch
    // ready descriptors, due timers, posted calls and the end-of-pass handlers.
    void runOnce(std::optional<Duration> maxWait = std::nullopt);
    // Passes until stop(); returns the status given to stop().
    int run();
    void stop(int status = 0);
    bool isStopping() const { return stopping_; }
    // Passes until pred() holds or the loop's clock passes the deadline; true if pred held.
    bool runUntil(const std::function<bool()>& pred, Duration timeout);

private:
    struct Timer {
        TimePoint deadline;
        Duration interval;
        std::shared_ptr<std::function<void()>> fn;
    };
    struct Watch {
        int fd;
        short events;
        std::shared_ptr<std::function<void(short)>> fn;
    };
    struct PassHandler {
        Id id;
        bool display;
        std::shared_ptr<std::function<void()>> fn;
    };

    void fireDueTimers();
    void drainPosted();
    std::optional<TimePoint> nextDeadline() const;
    void armTimer(std::optional<TimePoint> deadline);

    Id nextId_ = 1;
    std::map<Id, Timer> timers_;
    std::map<Id, Watch> watches_;
    std::vector<PassHandler> endOfPass_;
    std::optional<TimePoint> manualClock_;
    std::optional<Duration> maxWait_;
    int wakeFd_ = -1;
    Id wakeWatch_ = 0;
    int timerFd_ = -1;
    std::optional<TimePoint> armed_;
    bool displayHeld_ = false;
    // Reused from pass to pass, so that a pass allocates nothing.
    std::vector<pollfd> pollFds_;
    std::vector<Id> pollIds_;
    std::vector<std::pair<TimePoint, Id>> due_;
    std::vector<PassHandler> running_;
    std::mutex postedMutex_;
    std::vector<std::function<void()>> posted_;
    bool stopping_ = false;
    int status_ = 0;
};

// A timer that unregisters itself when it goes out of scope.
class ScopedTimer {
public:
    ScopedTimer() = default;
    ScopedTimer(RunLoop& loop, RunLoop::Id id) : loop_(&loop), id_(id) {}
    ~ScopedTimer() { reset(); }
    ScopedTimer(ScopedTimer&& o) noexcept : loop_(o.loop_), id_(o.id_) { o.id_ = 0; }
    ScopedTimer& operator=(ScopedTimer&& o) noexcept;
    void reset();
    bool active() const { return id_ != 0 && loop_->hasTimer(id_); }

private:
    RunLoop* loop_ = nullptr;
    RunLoop::Id id_ = 0;
};
