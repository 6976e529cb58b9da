/*
 * Runs curl transfers on the run loop without blocking it. curl reports through onSocket and
 * onTimer what it waits for; these set watches and a timer on the loop, whose callbacks feed
 * events back through action(). action() then has finishDone() hand results to the callbacks
 * stored by add(). done_ records the handles in the set, and add(), remove() and finishDone() keep
 * it in step with curl.
 */
#include "platform/web/engine/CurlMulti.h"

#include "platform/foundation/PlatformContext.h"

#include <curl/curl.h>
#include <poll.h>

#include <mutex>
#include <vector>

namespace {

void globalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

CurlMulti::CurlMulti(RunLoop& loop) : loop_(loop)
{
    globalInit();
    multi_ = curl_multi_init();
    curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &CurlMulti::onSocket);
    curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &CurlMulti::onTimer);
    curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
}

CurlMulti::~CurlMulti()
{
    // The easy handles belong to the callers, so they are detached before the multi goes; their
    // callbacks are dropped uncalled.
    for (auto& [easy, fn] : done_)
        curl_multi_remove_handle(multi_, easy);
    done_.clear();
    // curl can still call onSocket from here, so this has to run while watches_ is alive, before
    // the members are destroyed.
    curl_multi_cleanup(multi_);
}

CurlMulti& CurlMulti::shared()
{
    auto& ctx = PlatformContext::current();
    return ctx.sharedObject<CurlMulti>([&] { return std::make_shared<CurlMulti>(ctx.runLoop()); });
}

bool CurlMulti::add(CURL* easy, std::function<void(int)> done)
{
    if (curl_multi_add_handle(multi_, easy) != CURLM_OK)
        return false;
    done_[easy] = std::move(done);
    return true;
}

void CurlMulti::remove(CURL* easy)
{
    // A second removal, or one after completion, finds no entry and does nothing.
    if (done_.erase(easy))
        curl_multi_remove_handle(multi_, easy);
}

int CurlMulti::onSocket(CURL*, int fd, int what, void* self, void*)
{
    auto* m = static_cast<CurlMulti*>(self);
    const auto found = m->watches_.find(fd);
    if (what == CURL_POLL_REMOVE) {
        if (found != m->watches_.end())
            m->watches_.erase(found);
        return 0;
    }
    short events = 0;
    if (what == CURL_POLL_IN || what == CURL_POLL_INOUT)
        events |= POLLIN;
    if (what == CURL_POLL_OUT || what == CURL_POLL_INOUT)
        events |= POLLOUT;
    if (found != m->watches_.end())
        m->loop_.setWatchEvents(found->second, events);
    else
        m->watches_[fd] = m->loop_.watchFd(fd, events, [m, fd](short revents) {
            int flags = 0;
            // A hang-up counts as readable, so that curl reads on and meets the end of the stream
            // itself.
            if (revents & (POLLIN | POLLHUP))
                flags |= CURL_CSELECT_IN;
            if (revents & POLLOUT)
                flags |= CURL_CSELECT_OUT;
            if (revents & (POLLERR | POLLNVAL))
                flags |= CURL_CSELECT_ERR;
            m->action(fd, flags);
        });
    return 0;
}

int CurlMulti::onTimer(CURLM*, long timeoutMs, void* self)
{
    auto* m = static_cast<CurlMulti*>(self);
    // curl keeps one timeout per multi: a new one replaces the old, and a negative one only
    // cancels it.
    m->timer_.reset();
    if (timeoutMs < 0)
        return 0;
    // curl asks not to be called from inside its own callback: the loop calls it next pass
    // at the earliest.
    const auto when = m->loop_.now() + std::chrono::milliseconds(timeoutMs);
    m->timer_ = m->loop_.addTimer(when, RunLoop::Duration::zero(), [m] { m->action(CURL_SOCKET_TIMEOUT, 0); });
    return 0;
}

void CurlMulti::action(int fd, int events)
{
    int running = 0;
    curl_multi_socket_action(multi_, fd, events, &running);
    finishDone();
}

void CurlMulti::finishDone()
{
    // Collect first: a completion may add or remove transfers.
    std::vector<std::pair<CURL*, int>> finished;
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_, &queued))
        if (msg->msg == CURLMSG_DONE)
            finished.emplace_back(msg->easy_handle, static_cast<int>(msg->data.result));
    for (auto [easy, result] : finished) {
        // A callback run earlier in this loop may have removed this handle, so it is looked up
        // again.
        auto found = done_.find(easy);
        if (found == done_.end())
            continue;
        // The entry and the handle are out of the set before fn runs, so fn may free the handle or
        // add it again.
        auto fn = std::move(found->second);
        done_.erase(found);
        curl_multi_remove_handle(multi_, easy);
        fn(result);
    }
}
