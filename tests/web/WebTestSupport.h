#pragma once

#include "platform/foundation/PlatformContext.h"
#include "platform/foundation/RunLoop.h"
#include "platform/web/NSError.h"
#include "platform/web/engine/HTMLWebView.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace webtest {

// Writes down what a web view tells its delegate, in order.
class RecordingDelegate : public UIWebViewDelegate {
public:
    void webViewDidStartLoad(UIWebView*) override { events.push_back("start"); }
    void webViewDidFinishLoad(UIWebView*) override { events.push_back("finish"); }
    void webViewDidFailLoadWithError(UIWebView*, const NSError& error) override
    {
        events.push_back("fail " + std::to_string(error.code()));
        errors.push_back(error);
    }
    std::vector<std::string> events;
    std::vector<NSError> errors;
};

// A platform context on the real clock (the transfers are real) over a scratch resource
// folder, a web view of 320 × 416 points and a loopback HTTP server.
class WebTest : public ::testing::Test {
protected:
    WebTest() : ctx_({dir_ / "defaults.json", dir_.path() / "resources", false})
    {
        std::filesystem::create_directories(dir_.path() / "resources" / "local-help");
        webView = std::make_shared<HTMLWebView>(CGRectMake(0, 0, 320, 416));
        delegate = std::make_shared<RecordingDelegate>();
        webView->setDelegate(delegate);
    }

    RunLoop& loop() { return ctx_.runLoop(); }
    std::filesystem::path resources() const { return dir_.path() / "resources"; }

    // Runs the loop until the view has finished or failed `loads` loads (false on timeout).
    bool settle(std::size_t loads = 1, std::chrono::milliseconds timeout = std::chrono::seconds(15))
    {
        auto ended = [&] {
            std::size_t n = 0;
            for (auto& e : delegate->events)
                n += e == "finish" || e.rfind("fail", 0) == 0;
            return n >= loads;
        };
        return loop().runUntil(ended, timeout);
    }
    // Runs the loop for a while, whatever happens.
    void spin(std::chrono::milliseconds d)
    {
        loop().runUntil([] { return false; }, d);
    }

    void load(const std::string& url, double timeout = 5.0,
              NSURLRequestCachePolicy policy = NSURLRequestReloadIgnoringLocalCacheData)
    {
        webView->loadRequest(
            NSURLRequest::requestWithURLCachePolicyTimeoutInterval(NSURL::URLWithString(url), policy, timeout));
    }

    testsupport::TempDir dir_;
    PlatformContext ctx_;
    testsupport::LoopbackHttpServer server;
    std::shared_ptr<HTMLWebView> webView;
    std::shared_ptr<RecordingDelegate> delegate;
};

} // namespace webtest
