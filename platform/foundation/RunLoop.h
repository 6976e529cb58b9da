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
class RunLoopRegistration;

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
    void advanceClock(Duration d);

    // Every registration below is owned by the handle it returns: dropping or resetting
    // the handle removes it (see RunLoopRegistration).
    //
    // A timer fires at `first`, then (when interval > 0) at first + k·interval; a late
    // pass never shifts later deadlines, and ticks that were missed entirely are skipped.
    [[nodiscard]] RunLoopRegistration addTimer(TimePoint first, Duration interval, std::function<void()> fn);
    // Once, `seconds` from now.
    [[nodiscard]] RunLoopRegistration performAfterDelay(double seconds, std::function<void()> fn);

    // revents is what poll() reported (POLLIN, POLLOUT, POLLERR, ...).
    [[nodiscard]] RunLoopRegistration watchFd(int fd, short events, std::function<void(short revents)> fn);
    // What a watch from watchFd waits for now.
    void setWatchEvents(const RunLoopRegistration& watch, short events);

    // Runs at the end of every pass, first: where output queued in the pass (a datagram)
    // leaves, in the same pass, before anything else is done or drawn.
    [[nodiscard]] RunLoopRegistration addOutputHandler(std::function<void()> fn);
    // Runs after every pass, after the output handlers, in registration order.
    [[nodiscard]] RunLoopRegistration addEndOfPassHandler(std::function<void()> fn);
    // Runs after the end-of-pass handlers, to draw.
    [[nodiscard]] RunLoopRegistration addDisplayHandler(std::function<void()> fn);
    // Output is queued (a datagram): until the output handlers have sent it, the display
    // handlers wait, and when it is still queued after them (the socket could not take it),
    // the next pass follows without waiting, so that the output leaves before any drawing.
    // An output handler that still holds output after its turn says so again.
    void holdDisplayForOutput() { displayHeld_ = true; }
    // True while such output waits: work that can wait (a disk write) waits for it too.
    bool isOutputHeld() const { return displayHeld_; }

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
    friend class RunLoopRegistration;
    enum class Kind : std::uint8_t { None, Timer, Watch, PassHandler };

    RunLoopRegistration registration(Kind kind, Id id);
    Id timer(TimePoint first, Duration interval, std::function<void()> fn);
    Id watch(int fd, short events, std::function<void(short)> fn);
    enum class Phase : std::uint8_t { Output, EndOfPass, Display };
    Id passHandler(Phase phase, std::function<void()> fn);
    void remove(Kind kind, Id id);
    bool contains(Kind kind, Id id) const;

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
        Phase phase;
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
    int timerFd_ = -1;
    // The timerfd's next expiry (none: disarmed, or not known), and the interval it reloads
    // with: armed for a repeating timer it keeps that timer's grid by itself, so that a pass
    // whose next deadline is the next step of the grid needs no timerfd_settime.
    std::optional<TimePoint> armed_;
    Duration armedInterval_{};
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
    // Handles reach the loop through this while it lives; it dies first, so a handle that
    // is reset while (or after) the loop is destroyed does nothing.
    std::shared_ptr<RunLoop*> self_;
};

// Owns one registration on a run loop: a timer, a watched descriptor, an end-of-pass or
// display handler. Destroying or resetting the handle removes the registration, so an object
// that keeps its registrations in handles cannot be called after it is gone. Move-only.
//
// A handle may outlive its loop (a shared object torn down after the platform context): once
// the loop is gone, or while it is being destroyed, removing is a no-op.
class RunLoopRegistration {
public:
    RunLoopRegistration() = default;
    ~RunLoopRegistration() { reset(); }
    RunLoopRegistration(RunLoopRegistration&& o) noexcept;
    RunLoopRegistration& operator=(RunLoopRegistration&& o) noexcept;
    RunLoopRegistration(const RunLoopRegistration&) = delete;
    RunLoopRegistration& operator=(const RunLoopRegistration&) = delete;

    // Removes the registration now; the handle is empty afterwards.
    void reset();
    // Still registered: not reset, its loop alive, and not a one-shot timer that has fired.
    bool active() const;

private:
    friend class RunLoop;
    RunLoopRegistration(std::weak_ptr<RunLoop*> loop, RunLoop::Kind kind, RunLoop::Id id)
        : loop_(std::move(loop)), kind_(kind), id_(id)
    {
    }
    RunLoop* loop() const;

    std::weak_ptr<RunLoop*> loop_;
    RunLoop::Kind kind_ = RunLoop::Kind::None;
    RunLoop::Id id_ = 0;
};
