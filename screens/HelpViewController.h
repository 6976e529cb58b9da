#pragma once

#include "platform/ui/UIViewController.h"
#include "platform/web/UIWebViewDelegate.h"

#include <memory>
#include <string>

class NSBundle;
class NSURL;
class UIView;
class UIWebView;

// The help screen: the maker's online help page, or the copy in the app's resources
// whenever that fails to load. Built without a layout; its view is the web view.
class HelpViewController : public UIViewController, public UIWebViewDelegate {
public:
    HelpViewController() : HelpViewController({}, nullptr) {}
    HelpViewController(std::string nibName, NSBundle* bundle);
    // Leaving the screen ends its load: nothing reaches it afterwards, and the activity
    // indicator it showed goes off.
    ~HelpViewController() override;

    void loadView() override;
    void webViewDidStartLoad(UIWebView* webView) override;
    void webViewDidFinishLoad(UIWebView* webView) override;
    void webViewDidFailLoadWithError(UIWebView* webView, const NSError& error) override;

    // The online page: $TREVAN_HELP_URL exactly as given when set, else the help host the
    // build names.
    static std::string onlineHelpURL();
    // What shows when even the app's own copy cannot be loaded.
    static const char* const kUnavailablePage;

private:
    // What shows in place of the web view when there is no page engine to make one.
    static std::shared_ptr<UIView> unavailableView(const std::string& reason);
};
