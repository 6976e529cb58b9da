#pragma once

#include "platform/foundation/RunLoop.h"
#include "platform/web/NSError.h"
#include "platform/web/NSURLRequest.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

typedef void CURL;

// What arrived for a load: the URL it finally came from (after redirects), the HTTP status
// (0 for files), the content type and the body.
struct URLResponse {
    std::shared_ptr<NSURL> URL;
    long statusCode = 0;
    std::string contentType;
    std::string body;
};

// One load on the run loop: http and https through libcurl, file: from one folder only.
//
// The rules every load keeps: only http and https travel, and redirects stay on them (at
// most kMaxRedirects); the request's timeout interval is an idle rule (the load fails
// once no byte has moved for that long, from the name lookup on); a body larger than the
// cap fails the load, compressed or not; names under .invalid fail at once, since they
// never resolve.
//
// The completion runs exactly once, on a later pass of the run loop, never from inside
// the constructor, and never after cancel() or the loader's destruction.
class URLLoader {
public:
    static constexpr std::size_t kDefaultMaxBytes = 4 * 1024 * 1024;
    static constexpr long kMaxRedirects = 5;

    struct Options {
        // file: URLs load only when this is set, and only from below it.
        std::optional<std::filesystem::path> fileRoot;
        std::size_t maxBytes = kDefaultMaxBytes;
    };
    struct Result {
        std::optional<NSError> error; // set when the load failed
        URLResponse response;
    };
    using Completion = std::function<void(Result)>;

    URLLoader(const NSURLRequest& request, Options options, Completion completion);
    ~URLLoader();
    URLLoader(const URLLoader&) = delete;
    URLLoader& operator=(const URLLoader&) = delete;

    // Ends the load without calling the completion.
    void cancel();
    bool isRunning() const { return static_cast<bool>(completion_); }

private:
    void startWeb(const NSURLRequest& request);
    void startFile(const NSURL& url);
    void failSoon(int code, std::string description);
    void finish(Result result);
    void onCurlDone(int result);
    void noteActivity();
    void checkIdle();
    void releaseCurl();

    static std::size_t onWrite(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* self);
    static int onProgress(void* self, long long dlTotal, long long dlNow, long long ulTotal, long long ulNow);

    RunLoop& loop_;
    Options options_;
    Completion completion_;
    std::shared_ptr<NSURL> url_;
    CURL* easy_ = nullptr;
    struct curl_slist* headers_ = nullptr;
    char errorBuffer_[256] = {};
    std::string body_;
    bool oversized_ = false;
    RunLoop::Duration idleLimit_{};
    RunLoop::TimePoint lastActivity_{};
    long long lastDown_ = -1, lastUp_ = -1;
    RunLoopRegistration idleTimer_;
    RunLoopRegistration soon_;
};
