#pragma once

#include "platform/foundation/BackgroundJob.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

class RunLoop;

// One thread beside the run loop for work that would hold the loop for longer than a frame
// (a web page parsed, laid out and its pictures decoded). Jobs run one at a time, in the
// order submitted; each hands its result back through a descriptor the submitting loop
// watches (see BackgroundJob), so the loop never waits for a job and a job never touches the
// loop. A job abandoned before it starts is skipped; one abandoned while it runs is told so.
//
// Destroying the worker abandons every job and waits for the one under way to reach its next
// check (the worker's owner decides how long a step may be).
class BackgroundWorker {
public:
    BackgroundWorker() = default;
    ~BackgroundWorker();
    BackgroundWorker(const BackgroundWorker&) = delete;
    BackgroundWorker& operator=(const BackgroundWorker&) = delete;

    // The process's worker: its thread starts with the first job and ends when the program
    // does (after main returns).
    static BackgroundWorker& shared();

    // Queues `work`; its delivery runs on `loop` (which must outlive the returned handle, or
    // be destroyed with the handle's registration turned off, as for any registration).
    [[nodiscard]] BackgroundJob submit(RunLoop& loop, BackgroundJob::Work work);

    // Lets go of `object` on the worker's thread, after the jobs before it: what would take
    // long to free (a page laid out, with all its boxes) is not freed on the loop.
    void discard(std::shared_ptr<void> object);

    // Jobs queued or running, abandoned ones included until the thread has dropped them.
    std::size_t pendingCount() const;

private:
    void run();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<BackgroundJob::State>> queue_;
    std::shared_ptr<BackgroundJob::State> running_;
    bool stopping_ = false;
    std::thread thread_;
};
