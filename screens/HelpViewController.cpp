/*
 * Shows the online help page in a web view and steps down as things fail: to the copy in the app's
 * resources, then to a built-in message page. loadView starts the online request, and
 * webViewDidFailLoadWithError picks the next page from the address that just failed. When no web
 * view can be created, a plain view with two labels takes its place and no load starts. The
 * activity indicator belongs to the whole application, so the destructor clears it if a load is
 * still running.
 */
#include "screens/HelpViewController.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/NSBundle.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UILabel.h"
#include "platform/web/NSError.h"
#include "platform/web/NSURL.h"
#include "platform/web/NSURLRequest.h"
#include "platform/web/UIWebView.h"

#include <cstdlib>

#ifndef TREVAN_HELP_HOST
// The host alone, as a string literal: onlineHelpURL puts the scheme before it and the path after
// it.
#define TREVAN_HELP_HOST "help.trevan.invalid"
#endif

namespace {

// In seconds, for the online request only; the request for the local copy names no timeout.
constexpr double kOnlineTimeout = 5.0;

std::shared_ptr<NSURL> fallbackURL()
{
    auto path = NSBundle::mainBundle().pathForResourceOfTypeInDirectory("index", "html", "local-help");
    return path ? NSURL::fileURLWithPath(*path) : nullptr;
}

} // namespace

const char* const HelpViewController::kUnavailablePage =
    "<html><head><title>Help</title></head><body style=\"margin:24px; font-size:17px\"><h2>Help is not available</h2>"
    "<p>Neither the online help nor the copy that comes with Trevan could be loaded.</p></body></html>";

HelpViewController::HelpViewController(std::string nibName, NSBundle* bundle)
    : UIViewController(std::move(nibName), bundle)
{
    setTitle(NSLocalizedString("Help"));
}

HelpViewController::~HelpViewController()
{
    // In UIKit, view() builds a missing view, which here would start a load in the middle of
    // destruction.
    if (!isViewLoaded())
        return;
    // The cast gives null for the view made by unavailableView, which has no load to end.
    if (auto webView = std::dynamic_pointer_cast<UIWebView>(view())) {
        // Detached before stopLoading, so that no callback reaches a screen being destroyed.
        // webViewDidFinishLoad can then no longer clear the indicator, so that is done by hand.
        webView->setDelegate({});
        if (webView->isLoading()) {
            webView->stopLoading();
            UIApplication::sharedApplication().setNetworkActivityIndicatorVisible(false);
        }
    }
}

std::string HelpViewController::onlineHelpURL()
{
    // A variable that is set but empty counts as unset.
    if (const char* env = std::getenv("TREVAN_HELP_URL"); env && *env)
        return env;
    return std::string("http://") + TREVAN_HELP_HOST + "/ostrel/iphone-help";
}

void HelpViewController::loadView()
{
    std::shared_ptr<UIWebView> webView;
    try {
        webView = UIWebView::create(CGRectZero);
    } catch (const std::exception& e) {
        // No page engine (its module missing or broken): the screen says so, in place of a page.
        NSLog("Help: no page can be shown (%s)", e.what());
        setView(unavailableView(e.what()));
        return;
    }
    // Set before loadRequest, so that the callbacks of the first load are not missed.
    webView->setDelegate(sharedAs<HelpViewController>());
    webView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    // The help page's own dark ground while it loads.
    webView->setBackgroundColor(UIColor::colorWithRedGreenBlueAlpha(0x14 / 255.0f, 0x16 / 255.0f, 0x1a / 255.0f, 1));
    auto request = NSURLRequest::requestWithURLCachePolicyTimeoutInterval(
        NSURL::URLWithString(onlineHelpURL()), NSURLRequestReloadIgnoringLocalCacheData, kOnlineTimeout);
    webView->loadRequest(request);
    setView(webView);
}

std::shared_ptr<UIView> HelpViewController::unavailableView(const std::string& reason)
{
    auto ground = UIColor::colorWithRedGreenBlueAlpha(0x14 / 255.0f, 0x16 / 255.0f, 0x1a / 255.0f, 1);
    // The labels are laid out against this width of 320: 24 + 272 leaves 24 on the right, and
    // their flexible widths keep both margins as the view grows.
    auto view = std::make_shared<UIView>(CGRectMake(0, 0, 320, 416));
    view->setBackgroundColor(ground);
    view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    auto title = std::make_shared<UILabel>(CGRectMake(24, 24, 272, 30));
    title->setText(NSLocalizedString("Help is not available"));
    title->setFont(UIFont::boldSystemFontOfSize(20));
    title->setTextColor(UIColor::whiteColor());
    title->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    view->addSubview(title);
    auto detail = std::make_shared<UILabel>(CGRectMake(24, 62, 272, 100));
    detail->setNumberOfLines(0);
    detail->setText(NSLocalizedString("The part of Trevan that shows pages could not be loaded:") + " " + reason);
    detail->setFont(UIFont::systemFontOfSize(15));
    detail->setTextColor(UIColor::lightGrayColor());
    detail->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    view->addSubview(detail);
    return view;
}

void HelpViewController::webViewDidStartLoad(UIWebView*)
{
    UIApplication::sharedApplication().setNetworkActivityIndicatorVisible(true);
}

void HelpViewController::webViewDidFinishLoad(UIWebView*)
{
    UIApplication::sharedApplication().setNetworkActivityIndicatorVisible(false);
}

void HelpViewController::webViewDidFailLoadWithError(UIWebView* webView, const NSError& error)
{
    // Whatever went wrong, the copy in the resources; if that is what failed (or it is
    // missing), a plain message, so that a failing fallback can never start itself again.
    auto local = fallbackURL();
    // Null when the web view has no request; the local copy is then tried if there is one.
    const auto& failed = webView->request() ? webView->request()->URL() : nullptr;
    // Fragments are left out, so the local copy opened at an anchor still counts as the local
    // copy.
    const bool fallbackFailed =
        failed && local && failed->absoluteStringWithoutFragment() == local->absoluteStringWithoutFragment();
    const std::string url = failed ? failed->absoluteStringWithoutFragment() : std::string("the help page");
    if (!local || fallbackFailed) {
        NSLog("Help: %s could not be loaded (%s); no help to show", url.c_str(), error.localizedDescription().c_str());
        webView->loadHTMLStringBaseURL(kUnavailablePage, nullptr);
        return;
    }
    NSLog("Help: %s could not be loaded (%s); showing the copy that comes with the app", url.c_str(),
          error.localizedDescription().c_str());
    // If this fails too, the method runs again with the local address as the failed one and ends
    // at kUnavailablePage.
    webView->loadRequest(NSURLRequest::requestWithURL(local));
}
