#pragma once

#include "platform/foundation/RunLoop.h"

#include <functional>
#include <map>
#include <memory>

typedef void CURL;
typedef void CURLM;

// libcurl's multi interface driven by the run loop: curl tells us which sockets to watch and
// when it next needs a call, and the loop's own poll() does the waiting. No thread of ours,
// no polling at intervals. One per platform context.
class CurlMulti {
public:
    explicit CurlMulti(RunLoop& loop);
    ~CurlMulti();
    CurlMulti(const CurlMulti&) = delete;
    CurlMulti& operator=(const CurlMulti&) = delete;

    // The one of the installed platform context, made on first use.
    static CurlMulti& shared();

    // Takes a configured easy handle (still owned by the caller) into the transfer set;
    // `done` runs on a later pass with curl's result code (a CURLcode). Returns false when
    // curl refuses the handle.
    bool add(CURL* easy, std::function<void(int result)> done);
    // Takes the handle out again; its `done` will not be called. Safe from within callbacks.
    void remove(CURL* easy);

    std::size_t transferCount() const { return done_.size(); }

private:
    static int onSocket(CURL* easy, int fd, int what, void* self, void* socketData);
    static int onTimer(CURLM* multi, long timeoutMs, void* self);
    void action(int fd, int events);
    void finishDone();

    RunLoop& loop_;
    CURLM* multi_;
    std::map<int, RunLoopRegistration> watches_;
    RunLoopRegistration timer_;
    std::map<CURL*, std::function<void(int)>> done_;
};
