/*
 * Carries one job's outcome from a worker thread back to a run loop, through state both sides
 * share and an eventfd. The worker brackets the work with start() and finish(); finish() stores
 * the result under the mutex and then writes to the descriptor. That wakes the loop, where
 * deliver() takes the result out and either calls it or rethrows the stored exception.
 */
#include "platform/foundation/BackgroundJob.h"

#include <cstdint>
#include <pthread.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <unistd.h>

BackgroundJob::State::State() : fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    if (fd < 0)
        throw std::runtime_error("BackgroundJob: eventfd failed");
}

BackgroundJob::State::~State() { ::close(fd); }

namespace {

double secondsOn(clockid_t clock)
{
    timespec t{};
    ::clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

} // namespace

void BackgroundJob::State::start()
{
    clockid_t own{};
    const bool ok = ::pthread_getcpuclockid(::pthread_self(), &own) == 0;
    std::lock_guard lock(mutex);
    clock = ok ? own : CLOCK_THREAD_CPUTIME_ID;
    started = ok;
    // The thread's clock also counts earlier jobs, so its reading is kept as a base: 5.0 here and
    // 7.5 in finish() make 2.5 seconds of work.
    startedAt = ok ? secondsOn(own) : 0;
}

double BackgroundJob::State::workSeconds() const
{
    std::lock_guard lock(mutex);
    if (!started)
        return 0;
    // The worker's clock is read only while the job runs (the thread is alive then);
    // afterwards the count is what finish() kept.
    return (finished ? finishedAt : secondsOn(clock)) - startedAt;
}

void BackgroundJob::State::finish(Delivery result, std::exception_ptr failure)
{
    const double now = secondsOn(CLOCK_THREAD_CPUTIME_ID);
    {
        std::lock_guard lock(mutex);
        finished = true;
        finishedAt = started ? now : 0;
        delivery = std::move(result);
        error = std::move(failure);
    }
    // Written after the result is stored and the lock released, so a loop woken by it finds
    // finished set.
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(fd, &one, sizeof one);
}

void BackgroundJob::State::deliver()
{
    std::uint64_t count = 0;
    // Reading sets the eventfd's count back to zero; otherwise the descriptor would stay readable
    // and keep waking the loop.
    [[maybe_unused]] const auto n = ::read(fd, &count, sizeof count);
    Delivery call;
    std::exception_ptr failure;
    {
        std::lock_guard lock(mutex);
        if (!finished || delivered || abandoned)
            return;
        delivered = true;
        // Moved out under the lock but called after it, so a delivery may ask for active() or
        // workSeconds() without deadlocking on this mutex.
        call = std::move(delivery);
        failure = std::move(error);
    }
    if (failure)
        std::rethrow_exception(failure);
    if (call)
        call();
}

BackgroundJob& BackgroundJob::operator=(BackgroundJob&& o) noexcept
{
    if (this != &o) {
        // A plain member-wise move would drop the old state without setting its abandoned flag,
        // and its work would run on unaware.
        reset();
        state_ = std::move(o.state_);
        watch_ = std::move(o.watch_);
    }
    return *this;
}

void BackgroundJob::reset()
{
    if (state_)
        state_->abandoned = true;
    // The watch goes before the state it reads: the descriptor outlives it.
    watch_.reset();
    state_.reset();
}

double BackgroundJob::workSeconds() const { return state_ ? state_->workSeconds() : 0; }

bool BackgroundJob::active() const
{
    if (!state_ || state_->abandoned)
        return false;
    std::lock_guard lock(state_->mutex);
    return !state_->delivered;
}
