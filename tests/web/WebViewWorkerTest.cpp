/*
 * Tests a web view whose pages are laid out on the process's shared background worker: time
 * limits, replaced loads, a destroyed view and a change of width. A hold parks the worker on a job
 * that waits for a promise, so a page loaded meanwhile queues until the test releases it. The
 * tests of abandoned work then drain the worker and turn the loop once more, so that a late result
 * would show before the last checks.
 */
#include "platform/foundation/BackgroundWorker.h"
#include "platform/web/engine/HTMLPage.h"
#include "tests/web/WebTestSupport.h"

#include <atomic>
#include <future>
#include <thread>

using namespace webtest;
using namespace std::chrono_literals;

namespace {

// Keeps the process's worker busy until released, so that the pages a web view hands it
// wait for the test, not for chance.
class WorkerHold {
public:
    // Returns once the job is running, so that work submitted afterwards has to wait behind it;
    // after 10 s without a start it records a failure instead of hanging.
    explicit WorkerHold(RunLoop& loop)
    {
        // The job waits on its own copy of the shared future, so it never touches the promise
        // itself.
        auto released = release_.get_future().share();
        job_ = BackgroundWorker::shared().submit(loop, [this, released](const std::atomic<bool>&) {
            started_ = true;
            released.wait();
            return BackgroundJob::Delivery([] {});
        });
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (!started_ && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(1ms);
        EXPECT_TRUE(started_) << "the worker did not take the hold";
    }
    // A failed ASSERT leaves the test early; releasing here keeps the shared worker from staying
    // blocked for the tests that follow.
    ~WorkerHold() { release(); }
    WorkerHold(const WorkerHold&) = delete;
    WorkerHold& operator=(const WorkerHold&) = delete;
    void release()
    {
        // A second set_value() would throw std::future_error, and the destructor calls this again
        // after a test's own release.
        if (!released_)
            release_.set_value();
        released_ = true;
    }

private:
    std::promise<void> release_;
    bool released_ = false;
    // Atomic because the worker sets it while the test's thread polls it.
    std::atomic<bool> started_{false};
    BackgroundJob job_;
};

} // namespace

class WebWorkerTest : public WebTest {
protected:
    // Runs the loop until the worker has nothing left, abandoned work included.
    bool workerIdle()
    {
        // An idle worker may still have a result waiting on the loop, hence the runOnce() after
        // this in the tests.
        return loop().runUntil([] { return BackgroundWorker::shared().pendingCount() == 0; }, 15s);
    }
};

TEST_F(WebWorkerTest, APageWhoseWorkTakesLongerThanTheLimitFailsItsLoad)
{
    // A megabyte of rows: a few hundred milliseconds of the worker's processor time, against
    // a limit of 20 ms.
    std::string html = "<title>Long</title><body>";
    // A row is 444 bytes, so 2362 rows take the 25-byte opening past 1,048,576.
    while (html.size() < (1u << 20))
        html += "<p data-filler=\"" + std::string(400, 'x') + "\">A row of the long page</p>";
    webView->setLayoutTimeLimit(0.02);
    webView->loadHTMLStringBaseURL(html + "</body>", nullptr);
    ASSERT_TRUE(settle());
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"start", "fail -1001"}));
    ASSERT_TRUE(workerIdle());
    loop().runOnce(10ms);
    EXPECT_EQ(webView->page(), nullptr);

    // The same page within the default limit.
    webView->setLayoutTimeLimit(HTMLWebView::kDefaultLayoutTimeLimit);
    webView->loadHTMLStringBaseURL(html + "</body>", nullptr);
    ASSERT_TRUE(settle(2));
    // The list still holds the failed load's events, so just the last one is checked.
    EXPECT_EQ(delegate->events.back(), "finish");
    EXPECT_EQ(webView->pageTitle(), "Long");
}

TEST_F(WebWorkerTest, APageKeptWaitingForTheWorkerFailsItsLoadTheShownPageStaysAndTheLateResultIsDropped)
{
    webView->loadHTMLStringBaseURL("<title>First</title><p>fine</p>", nullptr);
    ASSERT_TRUE(settle());
    HTMLPage* first = webView->page();
    ASSERT_NE(first, nullptr);

    // Taken after the first page has settled, which needs a free worker.
    WorkerHold hold(loop());
    webView->setLayoutTimeLimit(0.2);
    webView->loadHTMLStringBaseURL("<title>Slow</title><p>held up</p>", nullptr);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(settle(2));
    // Five times the 0.2 s layout limit: time spent queued is not held to that limit.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 1000ms) << "a page that waited failed before its wait limit";
    ASSERT_EQ(delegate->events, (std::vector<std::string>{"start", "finish", "start", "fail -1001"}));
    EXPECT_EQ(delegate->errors[0].localizedDescription(), "The page took too long to lay out.");
    EXPECT_FALSE(webView->isLoading());
    EXPECT_FALSE(webView->isLayingOut());

    hold.release();
    ASSERT_TRUE(workerIdle());
    loop().runOnce(10ms);
    EXPECT_EQ(webView->page(), first) << "the abandoned page arrived after all";
    EXPECT_EQ(webView->pageTitle(), "First");
    EXPECT_EQ(delegate->events.size(), 4u);
}

TEST_F(WebWorkerTest, ANewLoadAbandonsThePageBeingWorkedOn)
{
    WorkerHold hold(loop());
    webView->loadHTMLStringBaseURL("<title>Older</title><p>one</p>", nullptr);
    // The older page must have reached layout, or the second load would have no work to abandon.
    ASSERT_TRUE(loop().runUntil([&] { return webView->isLayingOut(); }, 10s));
    EXPECT_EQ(webView->page(), nullptr);
    webView->loadHTMLStringBaseURL("<title>Newer</title><p>two</p>", nullptr);
    hold.release();
    ASSERT_TRUE(settle());
    // The replaced load ends without a finish or a fail.
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"start", "start", "finish"}));
    EXPECT_EQ(webView->pageTitle(), "Newer");
    ASSERT_TRUE(workerIdle());
    loop().runOnce(10ms);
    EXPECT_EQ(webView->pageTitle(), "Newer");
}

TEST_F(WebWorkerTest, AViewGoneWhileItsPageIsWorkedOnHearsNothingMore)
{
    WorkerHold hold(loop());
    webView->loadHTMLStringBaseURL("<title>Gone</title><p>never shown</p>", nullptr);
    ASSERT_TRUE(loop().runUntil([&] { return webView->isLayingOut(); }, 10s));
    // The page's work is still queued behind the hold when its view is destroyed.
    webView.reset();
    hold.release();
    ASSERT_TRUE(workerIdle());
    loop().runOnce(10ms);
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"start"}));
}

TEST_F(WebWorkerTest, ANewWidthIsLaidOutOnTheWorkerWhileThePageAsItWasStaysShown)
{
    std::string html = "<title>Wide</title><body>";
    for (int i = 0; i < 40; ++i)
        html += "<p>A line of words that wraps sooner in a narrower view than in a wide one.</p>";
    webView->loadHTMLStringBaseURL(html + "</body>", nullptr);
    ASSERT_TRUE(settle());
    HTMLPage* before = webView->page();
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(before->laidOutWidth(), 320);
    const float tall = webView->contentHeight();

    WorkerHold hold(loop());
    webView->setFrame(CGRectMake(0, 0, 160, 416));
    EXPECT_EQ(webView->page(), before);
    EXPECT_EQ(before->laidOutWidth(), 320) << "laid out on the loop's thread";
    EXPECT_TRUE(webView->isLayingOut());
    hold.release();
    // The new width arrives as a new page object, so from here the old pointer is compared but not
    // dereferenced.
    ASSERT_TRUE(loop().runUntil([&] { return webView->page() != before; }, 10s));
    EXPECT_EQ(webView->page()->laidOutWidth(), 160);
    // Half the width, 160 against 320, wraps the lines sooner and makes the page taller.
    EXPECT_GT(webView->contentHeight(), tall);
    EXPECT_EQ(webView->pageTitle(), "Wide");
}
