/*
 * Checks the contract between a worker thread and the run loop that receives its results.
 * Submitted work runs on the worker and returns a delivery, which the loop's thread runs during
 * one of its passes. The job handle tells whether the work is still active, how much processor
 * time it took, and can abandon it. The tests use promises, flags and waitFor to hold the work at
 * a known point, so the outcome does not depend on timing.
 */
#include "platform/foundation/BackgroundWorker.h"
#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>
#include <time.h>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Waits (polling, with a deadline) until `pred` holds; work on the worker uses it to wait for
// the test, never to pace itself.
bool waitFor(const std::function<bool()>& pred, std::chrono::milliseconds limit = 10s)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        // Looked at only after the condition has failed, so a condition that already holds
        // succeeds even with no time left.
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Something made on one thread whose end is noted with the thread it ended on.
struct Piece {
    explicit Piece(std::atomic<std::thread::id>* endedOn) : endedOn(endedOn) {}
    ~Piece() { *endedOn = std::this_thread::get_id(); }
    // Copies would each note an end of their own, and the thread recorded could be that of a
    // temporary.
    Piece(const Piece&) = delete;
    Piece& operator=(const Piece&) = delete;
    std::atomic<std::thread::id>* endedOn;
    std::thread::id madeOn = std::this_thread::get_id();
};

} // namespace

TEST(BackgroundWorker, WorkRunsBesideTheLoopAndItsResultIsHandedOverWholeOnTheLoop)
{
    RunLoop loop;
    BackgroundWorker worker;
    std::atomic<std::thread::id> endedOn{};
    std::unique_ptr<Piece> received;
    std::thread::id deliveredOn;
    int deliveries = 0;
    std::promise<void> go;
    // Shared, because the work captures it by copy, which a plain future does not allow.
    auto started = go.get_future().share();
    auto job = worker.submit(loop, [&, started](const std::atomic<bool>&) -> BackgroundJob::Delivery {
        started.wait();
        // The outer shared_ptr lets the delivery be copied although the piece has a single owner;
        // the delivery then moves that owner out.
        auto piece = std::make_shared<std::unique_ptr<Piece>>(std::make_unique<Piece>(&endedOn));
        return [&, piece] {
            deliveredOn = std::this_thread::get_id();
            ++deliveries;
            received = std::move(*piece);
        };
    });
    EXPECT_TRUE(job.active());
    // The loop is not held: passes go on while the work waits.
    loop.runOnce(10ms);
    EXPECT_EQ(deliveries, 0);
    EXPECT_TRUE(job.active());
    go.set_value();
    ASSERT_TRUE(loop.runUntil([&] { return deliveries > 0; }, 10s));
    EXPECT_EQ(deliveredOn, std::this_thread::get_id());
    ASSERT_TRUE(received);
    EXPECT_NE(received->madeOn, std::this_thread::get_id()) << "the piece was made on the loop's thread";
    EXPECT_FALSE(job.active());
    // Delivered once only, however often the loop passes.
    loop.runOnce(10ms);
    EXPECT_EQ(deliveries, 1);
    received.reset();
    // The delivery moved the piece out whole, so nothing on the worker still held it and it ends
    // here.
    EXPECT_EQ(endedOn.load(), std::this_thread::get_id());
}

TEST(BackgroundWorker, AJobCountsTheProcessorTimeOfItsWorkNotItsWaiting)
{
    RunLoop loop;
    BackgroundWorker worker;
    std::promise<void> go;
    auto released = go.get_future().share();
    bool waitedDone = false, busyDone = false;
    auto waiting = worker.submit(loop, [&, released](const std::atomic<bool>&) -> BackgroundJob::Delivery {
        released.wait();
        return [&] { waitedDone = true; };
    });
    auto busy = worker.submit(loop, [&](const std::atomic<bool>&) -> BackgroundJob::Delivery {
        const auto spent = [] {
            // This clock advances only while the calling thread is running, so a blocked wait adds
            // nothing to it.
            timespec t{};
            ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
            return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
        };
        const double from = spent();
        // Volatile, so that the compiler cannot drop the additions.
        volatile double sink = 0;
        while (spent() - from < 0.05)
            sink = sink + 1;
        return [&] { busyDone = true; };
    });
    // The first job still blocks the worker, so this one is queued and has not begun to count.
    EXPECT_EQ(busy.workSeconds(), 0) << "counted while it waited its turn";
    // The condition is never true, so the loop runs for the full 100 ms while the first job sits
    // blocked.
    loop.runUntil([] { return false; }, 100ms);
    EXPECT_LT(waiting.workSeconds(), 0.05) << "waiting counted as work";
    go.set_value();
    ASSERT_TRUE(loop.runUntil([&] { return waitedDone && busyDone; }, 10s));
    EXPECT_LT(waiting.workSeconds(), 0.05);
    EXPECT_GE(busy.workSeconds(), 0.05);
    EXPECT_LT(busy.workSeconds(), 5.0);
}

TEST(BackgroundWorker, JobsRunOneAtATimeInTheOrderSubmitted)
{
    RunLoop loop;
    BackgroundWorker worker;
    std::vector<int> ran, delivered;
    std::atomic<int> running{0}, most{0};
    std::vector<BackgroundJob> jobs;
    for (int i = 0; i < 5; ++i)
        jobs.push_back(worker.submit(loop, [&, i](const std::atomic<bool>&) -> BackgroundJob::Delivery {
            // Records the highest number of jobs inside at once: two that overlapped would leave 2
            // here.
            most = std::max(most.load(), ++running);
            ran.push_back(i); // one job at a time: no lock needed, as the count below shows
            // Gives a second job, if one could run, the chance to overlap and be counted.
            std::this_thread::yield();
            --running;
            return [&, i] { delivered.push_back(i); };
        }));
    ASSERT_TRUE(loop.runUntil([&] { return delivered.size() == 5; }, 10s));
    EXPECT_EQ(most.load(), 1);
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(delivered, ran);
}

TEST(BackgroundWorker, AnAbandonedJobIsToldSoAndItsResultIsDroppedOnTheWorker)
{
    RunLoop loop;
    BackgroundWorker worker;
    std::atomic<bool> started{false}, sawAbandoned{false};
    std::atomic<std::thread::id> endedOn{};
    bool delivered = false, laterDelivered = false, queuedRan = false;
    auto job = worker.submit(loop, [&](const std::atomic<bool>& abandoned) -> BackgroundJob::Delivery {
        auto piece = std::make_shared<Piece>(&endedOn);
        started = true;
        // Stays in the work until the flag is seen, so the job is certain to be running when it is
        // abandoned.
        sawAbandoned = waitFor([&] { return abandoned.load(); });
        return [&, piece] { delivered = true; };
    });
    // Queued behind it and abandoned before it starts: never run at all.
    auto queued = worker.submit(loop, [&](const std::atomic<bool>&) -> BackgroundJob::Delivery {
        queuedRan = true;
        return [] {};
    });
    ASSERT_TRUE(waitFor([&] { return started.load(); }));
    // The queued job goes first, while the running one still holds the worker. In the other order
    // the worker could be free to start it before it was abandoned.
    queued.reset();
    job.reset();
    EXPECT_FALSE(job.active());
    // A job after them shows the worker went on; by then the abandoned ones are dropped.
    auto later = worker.submit(loop, [](const std::atomic<bool>&) -> BackgroundJob::Delivery { return [] {}; });
    auto laterDone = worker.submit(
        loop, [&](const std::atomic<bool>&) -> BackgroundJob::Delivery { return [&] { laterDelivered = true; }; });
    ASSERT_TRUE(loop.runUntil([&] { return laterDelivered; }, 10s));
    EXPECT_TRUE(sawAbandoned.load());
    EXPECT_FALSE(delivered);
    EXPECT_FALSE(queuedRan);
    // A default id means no thread, so this shows that the piece was destroyed at all; the next
    // check shows where.
    EXPECT_NE(endedOn.load(), std::thread::id{});
    EXPECT_NE(endedOn.load(), std::this_thread::get_id()) << "the abandoned result was dropped on the loop";
}

TEST(BackgroundWorker, AResultReadyButNotYetDeliveredIsDroppedWhenAbandoned)
{
    RunLoop loop;
    BackgroundWorker worker;
    bool delivered = false;
    auto job = worker.submit(
        loop, [&](const std::atomic<bool>&) -> BackgroundJob::Delivery { return [&] { delivered = true; }; });
    // Waits without passing the loop, so the result is ready while its delivery cannot yet have
    // run.
    ASSERT_TRUE(waitFor([&] { return worker.pendingCount() == 0; }));
    job.reset();
    loop.runOnce(10ms);
    EXPECT_FALSE(delivered);
}

TEST(BackgroundWorker, AnExceptionOfTheWorkIsThrownOnTheLoop)
{
    RunLoop loop;
    BackgroundWorker worker;
    auto job = worker.submit(loop, [](const std::atomic<bool>&) -> BackgroundJob::Delivery {
        throw std::runtime_error("page.html: no memory for the layout");
    });
    try {
        // The condition never holds, so the exception is the only way out before the limit; a
        // normal return reaches FAIL.
        loop.runUntil([] { return false; }, 10s);
        FAIL() << "the work's exception was lost";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "page.html: no memory for the layout");
    }
    EXPECT_FALSE(job.active());
}

TEST(BackgroundWorker, DestroyingTheWorkerStopsTheRunningJobAtItsNextCheckAndDropsTheRest)
{
    RunLoop loop;
    std::atomic<bool> started{false}, sawAbandoned{false}, queuedRan{false};
    // Declared outside the block so that the handles outlive the worker and can still be asked
    // afterwards.
    BackgroundJob running, queued;
    {
        BackgroundWorker worker;
        running = worker.submit(loop, [&](const std::atomic<bool>& abandoned) -> BackgroundJob::Delivery {
            started = true;
            sawAbandoned = waitFor([&] { return abandoned.load(); });
            return [] {};
        });
        queued = worker.submit(loop, [&](const std::atomic<bool>&) -> BackgroundJob::Delivery {
            queuedRan = true;
            return [] {};
        });
        ASSERT_TRUE(waitFor([&] { return started.load(); }));
    }
    // Read straight after the block, so the worker's destructor must both raise the flag and wait
    // for the running job to end.
    EXPECT_TRUE(sawAbandoned.load());
    EXPECT_FALSE(queuedRan.load());
    EXPECT_FALSE(running.active());
    EXPECT_FALSE(queued.active());
}
