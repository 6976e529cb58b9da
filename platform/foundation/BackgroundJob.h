#pragma once

#include "platform/foundation/RunLoop.h"

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <time.h>

class BackgroundWorker;

// One piece of work handed to a BackgroundWorker, and the handle that owns its outcome.
// The work runs on the worker's thread; what it returns (a call) is run on the run loop it
// was submitted from, once, when the loop next wakes. Resetting, reassigning or destroying
// the handle abandons the job: the work is told to stop at its next step (the flag it is
// given turns true) and whatever it produces is dropped, never delivered. Move-only.
class BackgroundJob {
public:
    // What the work hands back: called on the loop's thread.
    using Delivery = std::function<void()>;
    // Runs on the worker's thread. It may only use what it captured and owns (objects
    // handed over whole): nothing the loop's thread uses meanwhile. `abandoned` turns true
    // when nobody waits for the result any more; checking it between steps ends the work
    // early. An exception thrown here is thrown again on the loop's thread, by the delivery.
    using Work = std::function<Delivery(const std::atomic<bool>& abandoned)>;

    BackgroundJob() = default;
    ~BackgroundJob() { reset(); }
    BackgroundJob(BackgroundJob&& o) noexcept = default;
    BackgroundJob& operator=(BackgroundJob&& o) noexcept;
    BackgroundJob(const BackgroundJob&) = delete;
    BackgroundJob& operator=(const BackgroundJob&) = delete;

    // Abandons the job (when not yet delivered); the handle is empty afterwards.
    void reset();
    // Submitted, and neither delivered nor abandoned yet.
    bool active() const;
    // Processor time the work has taken so far, in seconds: 0 while it waits its turn, and
    // what it took in all once it is done. A busy machine slows the work, not this count.
    double workSeconds() const;

private:
    friend class BackgroundWorker;
    // Shared by the handle, the loop's watch and the worker; the worker's side is guarded
    // by the mutex, the descriptor wakes the loop.
    struct State {
        State();
        ~State();
        State(const State&) = delete;
        State& operator=(const State&) = delete;
        // On the worker's thread, as the work starts and ends.
        void start();
        void finish(Delivery delivery, std::exception_ptr error);
        double workSeconds() const;
        // On the loop's thread, when the descriptor is readable.
        void deliver();

        std::atomic<bool> abandoned{false};
        Work work;
        mutable std::mutex mutex;
        bool started = false;
        clockid_t clock{}; // the worker thread's processor clock
        double startedAt = 0, finishedAt = 0;
        bool finished = false;
        bool delivered = false;
        Delivery delivery;
        std::exception_ptr error;
        int fd = -1; // eventfd
    };
    BackgroundJob(std::shared_ptr<State> state, RunLoopRegistration watch)
        : state_(std::move(state)), watch_(std::move(watch))
    {
    }

    std::shared_ptr<State> state_;
    RunLoopRegistration watch_;
};
