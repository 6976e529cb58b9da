#pragma once

#include "platform/foundation/BackgroundJob.h"
#include "platform/foundation/RunLoop.h"
#include "platform/web/NSError.h"
#include "platform/web/NSURLRequest.h"
#include "platform/web/UIWebView.h"
#include "platform/web/UIWebViewDelegate.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class CGImage;
class HTMLPage;
class URLLoader;
struct URLResponse;

// The web view's page engine: pages loaded over http/https (libcurl) or from the app's
// resources (file:), laid out by litehtml, scrolled by finger (with momentum), wheel and
// keys, with links that load in the same view.
//
// A page that came from the network never opens a file: URL (a link to one fails the load),
// and every load follows the loader's rules (http/https only, bounded redirects, a size
// cap, the request's idle timeout). A page that arrives is shown whatever its status code.
// Starting a load while another runs drops the older one without a word; stopLoading()
// reports it as cancelled.
//
// A page is parsed, laid out and its pictures decoded on the process's BackgroundWorker, never
// on the run loop: the page arrives whole and the view only draws and scrolls it. A new width
// or a picture that arrives lays the page out again the same way, while the page as it was
// stays on the screen. Work that takes longer than layoutTimeLimit() fails the load; a page
// still being worked on when the view goes or another load starts is abandoned.
class HTMLWebView : public UIWebView {
public:
    explicit HTMLWebView(CGRect frame = CGRectZero);
    ~HTMLWebView() override;

    std::weak_ptr<UIWebViewDelegate> delegate() const override { return delegate_; }
    void setDelegate(std::weak_ptr<UIWebViewDelegate> delegate) override { delegate_ = std::move(delegate); }

    void loadRequest(std::shared_ptr<NSURLRequest> request) override;
    void loadHTMLStringBaseURL(const std::string& html, std::shared_ptr<NSURL> baseURL) override;
    void stopLoading() override;
    bool isLoading() const override { return loading_; }
    const std::shared_ptr<NSURLRequest>& request() const override { return request_; }
    std::shared_ptr<NSURL> pageURL() const override;
    std::string pageTitle() const override;

    // Scrolling, in points from the top of the page.
    float contentOffsetY() const { return offsetY_; }
    void setContentOffsetY(float y);
    float contentHeight() const;
    float maxContentOffsetY() const;
    bool isScrollIndicatorVisible() const { return indicatorVisible_; }
    bool isDecelerating() const { return static_cast<bool>(momentumTimer_.active()); }

    // How long the worker may work on one page (parse, layout and pictures: its processor
    // time, which a busy machine does not stretch) before the load fails with
    // NSURLErrorTimedOut; a new layout of a page already shown that takes longer leaves the
    // page as it was. A page not done after kLayoutWaitFactor times the limit on the clock
    // (the worker starved, or busy with abandoned work) fails the same way.
    static constexpr double kDefaultLayoutTimeLimit = 2.0;
    static constexpr double kLayoutWaitFactor = 5.0;
    double layoutTimeLimit() const { return layoutTimeLimit_; }
    void setLayoutTimeLimit(double seconds) { layoutTimeLimit_ = seconds; }
    // The worker is laying the page out (the first time, or again).
    bool isLayingOut() const { return pageJob_.active(); }

    // Where `file:` URLs may come from; by default the main bundle's resources.
    void setFileRoot(std::filesystem::path root) { fileRoot_ = std::move(root); }
    // The page shown, as the worker laid it out (again for a new width or a picture): tests
    // and benchmarks read it.
    HTMLPage* page() const { return page_.get(); }

    // A page as the worker hands it back (its parts are the source's own).
    struct BuiltPage;

    void setFrame(CGRect frame) override;
    void drawRect(CGRect rect) override;
    void touchesBeganWithEvent(const UITouchSet& touches, UIEvent* event) override;
    void touchesMovedWithEvent(const UITouchSet& touches, UIEvent* event) override;
    void touchesEndedWithEvent(const UITouchSet& touches, UIEvent* event) override;
    void touchesCancelledWithEvent(const UITouchSet& touches, UIEvent* event) override;
    bool canBecomeFirstResponder() const override { return true; }
    bool wantsTextInput() const override { return false; }
    bool keyPressed(UIKey key, std::uint32_t modifiers) override;
    bool scrollWheelWithDelta(float dx, float dy) override;

protected:
    void didMoveToWindow() override;

private:
    struct Navigation {
        std::shared_ptr<NSURLRequest> request;
        bool fromRemotePage = false;
        std::optional<std::string> html; // loadHTMLString
        std::shared_ptr<NSURL> baseURL;
    };
    void navigate(Navigation nav);
    void begin();
    void mainLoaded(std::optional<NSError> error, URLResponse response);
    // The page the view shows, or is about to: what a new layout starts from.
    struct PageSource {
        std::string html;
        std::shared_ptr<NSURL> url;
        bool remote = false;
    };
    // Hands a page to the worker: a new one (a load, scrolled to `fragment` when it arrives)
    // or the one shown, again.
    void buildPage(PageSource source, bool newPage, std::string fragment = {});
    void pageBuilt(const std::shared_ptr<BuiltPage>& built, PageSource source, bool newPage,
                   const std::string& fragment);
    // The limit's check: fails the work when it has taken too long, else looks again later.
    void checkPageTime(bool newPage);
    // The page shown, laid out again (a new width, pictures to place) once the worker is free.
    void relayout();
    void loadImage(const std::shared_ptr<NSURL>& url);
    void imageLoaded(const std::string& key, const std::string& body, bool ok);
    void finishIfDone();
    void fail(NSError error);
    void cancelTransfers();
    void linkActivated(const std::string& href);
    bool scrollToFragment(const std::string& fragment);
    int layoutWidth() const;
    void scrollBy(float dy);
    void flashIndicator();
    void stepMomentum();

    std::weak_ptr<UIWebViewDelegate> delegate_;
    std::shared_ptr<NSURLRequest> request_;
    Navigation pending_;
    bool loading_ = false;
    bool started_ = false; // the delegate has heard of the current load's start
    std::uint64_t generation_ = 0;
    std::unique_ptr<URLLoader> loader_;
    std::map<std::string, std::unique_ptr<URLLoader>> imageLoaders_;
    std::set<std::string> requestedImages_;
    // Decoded pictures of the page shown (null: failed or left out), and those that arrived
    // and wait for the worker to decode them, in order of arrival.
    std::map<std::string, std::shared_ptr<CGImage>> images_;
    std::vector<std::pair<std::string, std::string>> undecoded_;
    std::uint64_t imageBytes_ = 0; // decoded pixels of the page's pictures
    std::unique_ptr<HTMLPage> page_;
    PageSource shown_;
    std::shared_ptr<NSURL> pageURL_;
    bool pageRemote_ = false;
    BackgroundJob pageJob_;
    RunLoopRegistration pageDeadline_;
    RunLoop::TimePoint pageSubmitted_{};
    bool relayoutWanted_ = false;
    bool relayoutGivenUp_ = false; // the page shown took too long to lay out again
    double layoutTimeLimit_ = kDefaultLayoutTimeLimit;
    std::optional<std::filesystem::path> fileRoot_;
    RunLoopRegistration startTimer_, stopTimer_;

    float offsetY_ = 0;
    // Finger scrolling.
    bool tracking_ = false, dragging_ = false;
    CGPoint touchStart_{};
    float offsetAtStart_ = 0;
    float lastY_ = 0;
    double lastTime_ = 0;
    float velocity_ = 0; // points per second, positive scrolls down the page
    RunLoopRegistration momentumTimer_;
    RunLoop::TimePoint lastStep_{};
    bool indicatorVisible_ = false;
    RunLoopRegistration indicatorTimer_;
};
