/*
 * Builds requests through two factories, the short one filling in the default policy and timeout
 * before calling the full one. The URL is not checked here, so a null one still gives a request.
 */
#include "platform/web/NSURLRequest.h"

#include <cmath>

std::shared_ptr<NSURLRequest> NSURLRequest::requestWithURL(std::shared_ptr<NSURL> url)
{
    return requestWithURLCachePolicyTimeoutInterval(std::move(url), NSURLRequestUseProtocolCachePolicy,
                                                    kDefaultTimeoutInterval);
}

// An infinite timeout also falls back to 60 seconds.
std::shared_ptr<NSURLRequest> NSURLRequest::requestWithURLCachePolicyTimeoutInterval(std::shared_ptr<NSURL> url,
                                                                                     NSURLRequestCachePolicy policy,
                                                                                     double timeoutInterval)
{
    // A timeout that is not a positive number means the default, as it does for the platform.
    if (!std::isfinite(timeoutInterval) || timeoutInterval <= 0)
        timeoutInterval = kDefaultTimeoutInterval;
    // std::make_shared could not reach the private constructor, hence the plain new.
    return std::shared_ptr<NSURLRequest>(new NSURLRequest(std::move(url), policy, timeoutInterval));
}
