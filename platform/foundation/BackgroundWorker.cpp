/*
 * Runs queued jobs one after another on a single thread, which the first submit() or discard()
 * creates under the mutex. run() takes the front job, records it in running_ so that the
 * destructor can flag it, executes it with the mutex released and passes the outcome to the job's
 * finish(). The mutex guards the queue, running_ and the stop flag.
 */
#include "platform/foundation/BackgroundWorker.h"

#include "platform/foundation/RunLoop.h"

BackgroundWorker::~BackgroundWorker()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (auto& job : queue_)
            job->abandoned = true;
        if (running_)
            running_->abandoned = true;
    }
    wake_.notify_all();
    // The thread returns only once the queue is empty, so the join also waits while the flagged
    // jobs are popped and dropped.
    if (thread_.joinable())
        thread_.join();
}

BackgroundWorker& BackgroundWorker::shared()
{
    static BackgroundWorker worker;
    return worker;
}

BackgroundJob BackgroundWorker::submit(RunLoop& loop, BackgroundJob::Work work)
{
    auto state = std::make_shared<BackgroundJob::State>();
    state->work = std::move(work);
    // The callback holds its own reference to the state, so the descriptor stays open for as long
    // as the callback exists.
    auto watch = loop.watchFd(state->fd, POLLIN, [state](short) { state->deliver(); });
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(state);
        if (!thread_.joinable())
            thread_ = std::thread([this] { run(); });
    }
    wake_.notify_one();
    return BackgroundJob(std::move(state), std::move(watch));
}

void BackgroundWorker::discard(std::shared_ptr<void> object)
{
    if (!object)
        return;
    auto state = std::make_shared<BackgroundJob::State>();
    state->work = [object = std::move(object)](const std::atomic<bool>&) { return BackgroundJob::Delivery(); };
    state->abandoned = true; // never run: dropped, with what it holds, by the thread
    {
        std::lock_guard lock(mutex_);
        // Moved rather than copied, so that this thread keeps no reference to the state. The
        // object itself is freed on the worker only if nobody else still shares it.
        queue_.push_back(std::move(state));
        if (!thread_.joinable())
            thread_ = std::thread([this] { run(); });
    }
    wake_.notify_one();
}

std::size_t BackgroundWorker::pendingCount() const
{
    std::lock_guard lock(mutex_);
    return queue_.size() + (running_ ? 1 : 0);
}

void BackgroundWorker::run()
{
    for (;;) {
        // Declared outside the locked block: an abandoned job popped below releases its captures
        // after the mutex is unlocked, so a slow destructor does not hold up submit().
        std::shared_ptr<BackgroundJob::State> job;
        {
            std::unique_lock lock(mutex_);
            running_.reset();
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            // The wait ends with an empty queue only when stopping. With three jobs left at
            // shutdown the loop passes three more times before it returns here.
            if (queue_.empty())
                return;
            job = std::move(queue_.front());
            queue_.pop_front();
            if (job->abandoned)
                continue; // dropped here, on this thread, with what it captured
            running_ = job;
        }
        BackgroundJob::Delivery delivery;
        std::exception_ptr error;
        job->start();
        try {
            delivery = job->work(job->abandoned);
        } catch (...) {
            error = std::current_exception();
        }
        // The work's captures are released here, on the thread that used them.
        job->work = nullptr;
        if (job->abandoned) {
            job->finish(nullptr, nullptr); // its count stops; nobody reads the rest
            continue;
        }
        job->finish(std::move(delivery), std::move(error));
    }
}
