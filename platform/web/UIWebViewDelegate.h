#pragma once

class UIWebView;
class NSError;

// What a web view tells its delegate, always on the main thread from the run loop, never
// from inside the call that started the load: every load that starts is announced, then
// either finishes or fails.
class UIWebViewDelegate {
public:
    virtual ~UIWebViewDelegate() = default;
    virtual void webViewDidStartLoad(UIWebView* webView) {}
    virtual void webViewDidFinishLoad(UIWebView* webView) {}
    virtual void webViewDidFailLoadWithError(UIWebView* webView, const NSError& error) {}
};
