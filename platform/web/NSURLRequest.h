#pragma once

#include "platform/web/NSURL.h"

#include <memory>

enum NSURLRequestCachePolicy {
    NSURLRequestUseProtocolCachePolicy = 0,
    // Sends the request with no-cache headers and uses no stored copy.
    NSURLRequestReloadIgnoringLocalCacheData = 1,
};

// What to load and how: the URL, the cache policy and the timeout interval, which is an idle
// rule (the load fails once no byte has moved for that long, connecting included).
class NSURLRequest {
public:
    static constexpr double kDefaultTimeoutInterval = 60.0;

    static std::shared_ptr<NSURLRequest> requestWithURL(std::shared_ptr<NSURL> url);
    static std::shared_ptr<NSURLRequest> requestWithURLCachePolicyTimeoutInterval(std::shared_ptr<NSURL> url,
                                                                                  NSURLRequestCachePolicy policy,
                                                                                  double timeoutInterval);

    // Null for a request made from a null URL (it fails when loaded).
    const std::shared_ptr<NSURL>& URL() const { return url_; }
    NSURLRequestCachePolicy cachePolicy() const { return policy_; }
    double timeoutInterval() const { return timeout_; }

private:
    NSURLRequest(std::shared_ptr<NSURL> url, NSURLRequestCachePolicy policy, double timeout)
        : url_(std::move(url)), policy_(policy), timeout_(timeout)
    {
    }
    std::shared_ptr<NSURL> url_;
    NSURLRequestCachePolicy policy_;
    double timeout_;
};
