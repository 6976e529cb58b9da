#pragma once

#include "platform/graphics/CGGeometry.h"
#include "platform/ui/UIView.h"
#include "platform/web/NSURLRequest.h"
#include "platform/web/UIWebViewDelegate.h"

#include <memory>
#include <string>

// A view that shows one web page: loaded over http/https or from the app's resources (file:),
// with links that load in the same view. What the screens see of it: the view itself is the
// page engine's (HTMLWebView, platform/web/engine), made through WebPageEngine.
//
// Starting a load while another runs drops the older one without a word; stopLoading()
// reports it as cancelled. Every load that starts is announced to the delegate, then either
// finishes or fails.
class UIWebView : public UIView {
public:
    // A new web view from the page engine (WebPageEngine); throws std::runtime_error, saying
    // why, when there is none to be had (the engine's module missing or broken).
    static std::shared_ptr<UIWebView> create(CGRect frame = CGRectZero);

    virtual std::weak_ptr<UIWebViewDelegate> delegate() const = 0;
    // Not owned: a delegate that is gone hears nothing.
    virtual void setDelegate(std::weak_ptr<UIWebViewDelegate> delegate) = 0;

    virtual void loadRequest(std::shared_ptr<NSURLRequest> request) = 0;
    // Shows `html` as a page whose relative addresses resolve against `baseURL` (may be null).
    virtual void loadHTMLStringBaseURL(const std::string& html, std::shared_ptr<NSURL> baseURL) = 0;
    virtual void stopLoading() = 0;
    virtual bool isLoading() const = 0;
    // The request of the load in progress, or of the page shown (null before any).
    virtual const std::shared_ptr<NSURLRequest>& request() const = 0;
    // The address the shown page came from, after redirects (null before any page).
    virtual std::shared_ptr<NSURL> pageURL() const = 0;
    virtual std::string pageTitle() const = 0;

protected:
    explicit UIWebView(CGRect frame) : UIView(frame) {}
};
