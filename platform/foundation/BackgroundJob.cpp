#include "platform/foundation/BackgroundJob.h"

#include <cstdint>
#include <stdexcept>
#include <sys/eventfd.h>
#include <unistd.h>

BackgroundJob::State::State() : fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    if (fd < 0)
        throw std::runtime_error("BackgroundJob: eventfd failed");
}

BackgroundJob::State::~State() { ::close(fd); }

void BackgroundJob::State::finish(Delivery result, std::exception_ptr failure)
{
    {
        std::lock_guard lock(mutex);
        finished = true;
        delivery = std::move(result);
        error = std::move(failure);
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(fd, &one, sizeof one);
}

void BackgroundJob::State::deliver()
{
    std::uint64_t count = 0;
    [[maybe_unused]] const auto n = ::read(fd, &count, sizeof count);
    Delivery call;
    std::exception_ptr failure;
    {
        std::lock_guard lock(mutex);
        if (!finished || delivered || abandoned)
            return;
        delivered = true;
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

bool BackgroundJob::active() const
{
    if (!state_ || state_->abandoned)
        return false;
    std::lock_guard lock(state_->mutex);
    return !state_->delivered;
}
