/*
 * Runs a scrolling web view whose pages are fetched on the main loop but parsed and laid out on a
 * background worker. A load goes from navigate() to begin() by a zero-delay timer, then through a
 * transfer to buildPage(), and returns in pageBuilt(), which swaps the new page in whole. Pictures
 * arrive later and send the shown source round the worker again. finishIfDone() reports the end
 * once no transfer, job or wanted layout is left. Touches, keys and the wheel all move one clamped
 * offset, which drawing and taps use to convert between view and page coordinates.
 */
#include "platform/web/engine/HTMLWebView.h"

#include "platform/foundation/BackgroundWorker.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NSBundle.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/TextRenderer.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UITouch.h"
#include "platform/ui/UIWindow.h"
#include "platform/web/engine/HTMLPage.h"
#include "platform/web/engine/URLLoader.h"

#include <algorithm>
#include <cmath>

namespace {

// A finger must move this far before a touch scrolls rather than taps.
constexpr float kTouchSlop = 6;
// The unit of an arrow key and of a wheel notch, and also the overlap kept when paging.
constexpr float kLineStep = 40;
// Momentum: the speed falls by e every 1/kFriction seconds; slower than kMinSpeed it stops.
constexpr float kFriction = 2.5f;
constexpr float kMinSpeed = 15;
// A fling at this speed fades to kMinSpeed in ln(6000 / 15) / 2.5, about 2.4 seconds, and covers
// roughly 2400 points if no edge stops it.
constexpr float kMaxSpeed = 6000;
constexpr auto kFrame = std::chrono::microseconds(16667);
constexpr double kIndicatorLinger = 0.8;
// Pictures a single page may ask for; more are left out rather than fetched.
constexpr std::size_t kMaxImages = 128;
// Decoded pixels of all a page's pictures together (each is also held to CGImage's own cap):
// pictures past it are left out rather than kept.
constexpr std::uint64_t kMaxPageImageBytes = 64u << 20;

// Builds a separate string, so the ampersands it adds are not escaped again: "R&D" becomes
// "R&amp;D". Double quotes are replaced too because mainLoaded() puts the result inside a
// double-quoted attribute.
std::string escapeHTML(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string lower(std::string s)
{
    // The cast matters: std::tolower is undefined for negative values, which a plain char can hold
    // for bytes above 127.
    for (auto& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// What the worker is given: everything it reads, owned by the job.
struct PageWork {
    std::string html;
    std::shared_ptr<NSURL> url;
    int width = 1, height = 1;
    std::map<std::string, std::shared_ptr<CGImage>> images;     // decoded before
    std::vector<std::pair<std::string, std::string>> undecoded; // to decode now
    std::uint64_t imageBytes = 0;
};

} // namespace

// What the worker hands back, whole: the loop's thread owns all of it from then on.
struct HTMLWebView::BuiltPage {
    std::unique_ptr<HTMLPage> page;
    std::vector<std::shared_ptr<NSURL>> wanted; // pictures the page names, in order
    // A null entry marks a picture that was left out or could not be decoded. The key must still
    // be there, since loadImage() takes its presence as a sign not to ask again.
    std::map<std::string, std::shared_ptr<CGImage>> images;
    std::uint64_t imageBytes = 0;
};

namespace {

// On the worker: the pictures decoded (each under CGImage's cap, all of them under the
// page's), the page parsed with them and laid out. Nothing here is shared with the loop.
void buildOnWorker(PageWork& work, HTMLWebView::BuiltPage& out, const std::atomic<bool>& abandoned)
{
    out.images = std::move(work.images);
    out.imageBytes = work.imageBytes;
    for (auto& [key, body] : work.undecoded) {
        // An abandoned job returns with no page in `out`; that is acceptable only because the
        // result of a dropped job is never delivered.
        if (abandoned)
            return;
        std::shared_ptr<CGImage> image = CGImage::imageWithData(body.data(), body.size());
        // Frees the encoded bytes at once; clear() could keep the capacity until the whole job
        // ends.
        std::string().swap(body);
        if (image) {
            // Four bytes a pixel, multiplied in 64 bits so large sides cannot overflow. A 1000 by
            // 1000 picture counts 4,000,000 bytes: sixteen fit under the page's limit of
            // 67,108,864 and a seventeenth is dropped. A dropped one adds nothing to the total, so
            // a smaller one after it may still fit.
            const std::uint64_t bytes = std::uint64_t(image->width()) * std::uint64_t(image->height()) * 4;
            if (out.imageBytes + bytes > kMaxPageImageBytes)
                image = nullptr;
            else
                out.imageBytes += bytes;
        }
        out.images[key] = std::move(image);
    }
    auto& wanted = out.wanted;
    out.page = std::make_unique<HTMLPage>(
        work.html, work.url, [&wanted](const std::shared_ptr<NSURL>& u) { wanted.push_back(u); }, &abandoned);
    // A page that is too complex is still handed back, without pictures or layout, so that
    // pageBuilt() can report it.
    if (!out.page->isTooComplex()) {
        for (const auto& [key, image] : out.images)
            out.page->container().setImage(key, image);
        out.page->layout(work.width, work.height, true);
    }
    // The callback refers to `out.wanted` and the page to the job's stop flag. Both ties are cut
    // here because the page outlives them; pageBuilt() installs the view's own callbacks.
    out.page->container().onImageNeeded = nullptr;
    out.page->finishBuilding();
}

} // namespace

HTMLWebView::HTMLWebView(CGRect frame) : UIWebView(frame)
{
    setClipsToBounds(true);
    setMultipleTouchEnabled(false);
}

HTMLWebView::~HTMLWebView()
{
    // The timers, loaders and job hold callbacks that capture `this`, so they are dropped before
    // the members go.
    cancelTransfers();
    BackgroundWorker::shared().discard(std::shared_ptr<HTMLPage>(std::move(page_)));
}

std::shared_ptr<NSURL> HTMLWebView::pageURL() const { return pageURL_; }

std::string HTMLWebView::pageTitle() const { return page_ ? page_->container().caption() : std::string(); }

void HTMLWebView::loadRequest(std::shared_ptr<NSURLRequest> request)
{
    Navigation nav;
    // A null request is replaced by one with a null URL, because begin() reads the request's URL
    // without checking the request itself.
    nav.request = request ? std::move(request) : NSURLRequest::requestWithURL(nullptr);
    navigate(std::move(nav));
}

void HTMLWebView::loadHTMLStringBaseURL(const std::string& html, std::shared_ptr<NSURL> baseURL)
{
    Navigation nav;
    // The URL is copied here and moved only two lines below; the other order would give the
    // request a null URL.
    nav.request = NSURLRequest::requestWithURL(baseURL);
    nav.html = html;
    nav.baseURL = std::move(baseURL);
    navigate(std::move(nav));
}

// Drops whatever could still call back for the current load. It leaves loading_, the shown page
// and its offset alone: callers decide what the load becomes, and the old page stays visible and
// scrollable meanwhile.
void HTMLWebView::cancelTransfers()
{
    startTimer_.reset();
    stopTimer_.reset();
    loader_.reset();
    imageLoaders_.clear();
    // Work on a page still under way is abandoned: its result is dropped when it comes.
    pageJob_.reset();
    pageDeadline_.reset();
    relayoutWanted_ = false;
    undecoded_.clear();
}

// Starts a load in place of any other. The new generation lets code that has just called the
// delegate notice that it was overtaken, and the zero-delay timer keeps the delegate from being
// called inside the caller's own loadRequest().
void HTMLWebView::navigate(Navigation nav)
{
    cancelTransfers();
    ++generation_;
    request_ = nav.request;
    pending_ = std::move(nav);
    loading_ = true;
    // Only a view without a page has something new to draw, the loading text; otherwise the old
    // page stays up.
    if (!page_)
        setNeedsDisplay();
    started_ = false;
    auto& loop = RunLoop::main();
    startTimer_ = loop.performAfterDelay(0, [this] { begin(); });
}

void HTMLWebView::begin()
{
    auto self = sharedAs<HTMLWebView>(); // the delegate may let go of this view
    const auto generation = generation_;
    // Set before the delegate is told, so a stopLoading() made from within that call does not
    // announce the start a second time.
    started_ = true;
    if (auto d = delegate_.lock())
        d->webViewDidStartLoad(this);
    if (generation != generation_)
        return; // the delegate started another load

    if (pending_.html) {
        PageSource source{std::move(*pending_.html), pending_.baseURL,
                          pending_.baseURL && pending_.baseURL->isWebURL()};
        pending_.html.reset();
        buildPage(std::move(source), true);
        return;
    }

    const auto& url = pending_.request->URL();
    // A link to another place on the page shown: no load, only a scroll.
    if (url && page_ && pageURL_ && !url->fragment().empty() &&
        url->absoluteStringWithoutFragment() == pageURL_->absoluteStringWithoutFragment() &&
        (!pending_.fromRemotePage || url->isWebURL())) {
        // The result is ignored: if the anchor does not exist the offset stays, and the load still
        // finishes normally.
        scrollToFragment(url->fragment());
        finishIfDone();
        return;
    }

    URLLoader::Options options;
    // A file root is given only to loads that do not come from a link on a remote page; for those
    // that do, the option stays unset.
    if (!pending_.fromRemotePage)
        options.fileRoot = fileRoot_ ? *fileRoot_ : NSBundle::mainBundle().resourcePath();
    loader_ = std::make_unique<URLLoader>(*pending_.request, options, [this](URLLoader::Result r) {
        mainLoaded(std::move(r.error), std::move(r.response));
    });
}

void HTMLWebView::mainLoaded(std::optional<NSError> error, URLResponse response)
{
    // Emptying loader_ also tells finishIfDone() that the main transfer is over, while the local
    // keeps the loader alive as its callback is still running.
    auto finished = std::move(loader_); // dropped when this returns
    if (error) {
        fail(*error);
        return;
    }
    const std::string type = lower(response.contentType);
    std::string html;
    // A prefix test, so parameters after the type do not matter: "Text/Plain; charset=utf-8" is
    // lowered and matches "text/plain". Any other type is parsed as HTML.
    if (type.rfind("image/", 0) == 0) {
        // The body received is not used for an image: the small page built here names the address,
        // and loadImage() requests it like any other picture.
        html = "<html><body style=\"margin:0\"><img src=\"" + escapeHTML(response.URL->absoluteString()) +
               "\"></body></html>";
    } else if (type.rfind("text/plain", 0) == 0) {
        html = "<html><body><pre>" + escapeHTML(response.body) + "</pre></body></html>";
    } else {
        html = std::move(response.body);
    }
    // The response's own fragment wins. After a redirect its URL may have none, and then the one
    // first asked for still decides where the page opens.
    std::string fragment;
    if (response.URL && !response.URL->fragment().empty())
        fragment = response.URL->fragment();
    else if (auto& requested = request_->URL(); requested && !requested->fragment().empty())
        fragment = requested->fragment();
    const bool remote = response.URL && response.URL->isWebURL();
    buildPage(PageSource{std::move(html), response.URL, remote}, true, std::move(fragment));
}

// At least 1, so a view with no width yet still gives the layout a positive one. Comparing this
// with laidOutWidth() tells whether a new layout is due.
int HTMLWebView::layoutWidth() const { return std::max(1, int(bounds().size.width)); }

// Sends a page to the worker, either a new one or, with `newPage` false, the shown source again
// with the pictures gathered since. The job gets its own copies, so the view may go on changing
// meanwhile.
void HTMLWebView::buildPage(PageSource source, bool newPage, std::string fragment)
{
    auto work = std::make_shared<PageWork>();
    work->html = source.html;
    work->url = source.url;
    work->width = layoutWidth();
    work->height = int(bounds().size.height);
    if (!newPage) {
        // The pictures decoded so far come along; those that arrived since are decoded now.
        work->images = images_;
        work->imageBytes = imageBytes_;
        work->undecoded = std::move(undecoded_);
        // A moved-from vector has no guaranteed content, so it is emptied explicitly. Pictures
        // that arrive during this build collect here for the next one.
        undecoded_.clear();
    }
    // Earlier wishes for a layout are met by this build, which has just read the current width and
    // pictures. Only changes from here on set the flag again.
    relayoutWanted_ = false;
    auto& loop = RunLoop::main();
    // The worker merely passes `this` along to the delivery and must not use it, as the view
    // belongs to the loop's thread.
    pageJob_ = BackgroundWorker::shared().submit(
        loop,
        [this, work, source = std::move(source), newPage,
         fragment = std::move(fragment)](const std::atomic<bool>& abandoned) -> BackgroundJob::Delivery {
            auto built = std::make_shared<BuiltPage>();
            buildOnWorker(*work, *built, abandoned);
            // Runs on the loop only while pageJob_ holds this job, so while this view lives.
            return [this, built, source, newPage, fragment] { pageBuilt(built, source, newPage, fragment); };
        });
    pageSubmitted_ = loop.now();
    pageDeadline_ = loop.performAfterDelay(layoutTimeLimit_, [this, newPage] { checkPageTime(newPage); });
    setNeedsDisplay();
}

// Enforces two limits: the time the job has really worked, and a longer one, by kLayoutWaitFactor,
// on the time since it was submitted, which covers waiting behind other jobs. With a limit of 5 s
// and a factor of 4, a job that worked 2 s after 3 s of waiting is checked again in min(3, 17) = 3
// s. The floor of 0.01 s keeps the timer from spinning near a limit.
void HTMLWebView::checkPageTime(bool newPage)
{
    auto& loop = RunLoop::main();
    const double worked = pageJob_.workSeconds();
    const double waited = std::chrono::duration<double>(loop.now() - pageSubmitted_).count();
    const double waitLimit = kLayoutWaitFactor * layoutTimeLimit_;
    if (worked < layoutTimeLimit_ && waited < waitLimit) {
        // Not yet: the earliest the work could have taken its limit, or the wait its own.
        const double next = std::max(0.01, std::min(layoutTimeLimit_ - worked, waitLimit - waited));
        pageDeadline_ = loop.performAfterDelay(next, [this, newPage] { checkPageTime(newPage); });
        return;
    }
    pageJob_.reset();
    relayoutWanted_ = false;
    undecoded_.clear();
    if (!newPage) {
        // Stops further layouts of this page, which would probably run out of time as well. The
        // flag is cleared when a new page takes over.
        relayoutGivenUp_ = true;
        NSLog("Web view: %s took longer than %g s to lay out again; it stays as it was",
              pageURL_ ? pageURL_->absoluteStringWithoutFragment().c_str() : "the page", layoutTimeLimit_);
    }
    setNeedsDisplay();
    if (loading_)
        fail(NSError(NSURLErrorDomain, NSURLErrorTimedOut, "The page took too long to lay out."));
}

// Swaps in what the worker built. For a new page the per-page state is reset first; for a new
// layout of the same page the offset and the pictures already requested are kept.
void HTMLWebView::pageBuilt(const std::shared_ptr<BuiltPage>& built, PageSource source, bool newPage,
                            const std::string& fragment)
{
    pageDeadline_.reset();
    if (built->page->isTooComplex()) {
        // The page shown so far stays.
        setNeedsDisplay();
        fail(NSError(NSURLErrorDomain, NSURLErrorCannotDecodeContentData, "The page is too complex to show."));
        return;
    }
    if (newPage) {
        // While the new page was loading, the old one may have been laid out again and have asked
        // for pictures; those loaders and keys must not carry over.
        imageLoaders_.clear();
        requestedImages_.clear();
        undecoded_.clear();
        relayoutGivenUp_ = false;
        offsetY_ = 0;
        // Read from `source` before it is moved into shown_, which keeps the HTML for later
        // layouts.
        pageURL_ = source.url;
        pageRemote_ = source.remote;
        shown_ = std::move(source);
    }
    images_ = std::move(built->images);
    imageBytes_ = built->imageBytes;
    // The page it replaces is freed on the worker: a large one has many boxes to free.
    BackgroundWorker::shared().discard(std::shared_ptr<HTMLPage>(std::move(page_)));
    page_ = std::move(built->page);
    page_->container().onLinkClicked = [this](const std::string& href) { linkActivated(href); };
    page_->container().onImageNeeded = [this](const std::shared_ptr<NSURL>& u) { loadImage(u); };
    // Replayed only now, because loadImage() may set a null picture on page_ straight away and
    // checks images_ for those already placed.
    for (const auto& u : built->wanted)
        loadImage(u);
    // Clamps the kept offset again, since the new layout may be shorter than the old.
    setContentOffsetY(offsetY_);
    if (!fragment.empty())
        scrollToFragment(fragment);
    setNeedsDisplay();
    // Catches what changed during the build: a resize, or pictures that arrived. finishIfDone()
    // then sees the new job and holds back its report.
    if (relayoutWanted_ || !undecoded_.empty() || page_->laidOutWidth() != layoutWidth())
        relayout();
    finishIfDone();
}

void HTMLWebView::relayout()
{
    if (!page_ || relayoutGivenUp_)
        return;
    if (pageJob_.active()) {
        relayoutWanted_ = true; // once the worker hands this one back
        return;
    }
    buildPage(shown_, false);
}

// Requests each address at most once per page, ignoring fragments. Past the count limit, or for an
// address that is not a web URL on a remote page, it records a null picture instead of loading.
void HTMLWebView::loadImage(const std::shared_ptr<NSURL>& url)
{
    const std::string key = url->absoluteStringWithoutFragment();
    if (requestedImages_.count(key) || images_.count(key))
        return; // on its way, or already placed by the worker
    if (requestedImages_.size() >= kMaxImages || (pageRemote_ && !url->isWebURL())) {
        images_[key] = nullptr;
        page_->container().setImage(key, nullptr);
        return;
    }
    requestedImages_.insert(key);
    URLLoader::Options options;
    if (!pageRemote_)
        options.fileRoot = fileRoot_ ? *fileRoot_ : NSBundle::mainBundle().resourcePath();
    // Pictures follow the cache policy and timeout of the page's own request.
    auto request = NSURLRequest::requestWithURLCachePolicyTimeoutInterval(
        url, request_ ? request_->cachePolicy() : NSURLRequestUseProtocolCachePolicy,
        request_ ? request_->timeoutInterval() : NSURLRequest::kDefaultTimeoutInterval);
    imageLoaders_[key] = std::make_unique<URLLoader>(
        *request, options, [this, key](URLLoader::Result r) { imageLoaded(key, r.response.body, !r.error); });
}

void HTMLWebView::imageLoaded(const std::string& key, const std::string& body, bool ok)
{
    // The loader is moved out before the erase because its callback is running and owns `key`;
    // destroying it here would leave the reference dangling.
    auto finished = std::move(imageLoaders_[key]);
    imageLoaders_.erase(key);
    if (!page_)
        return;
    if (ok && !relayoutGivenUp_) {
        // Decoded on the worker, with the page laid out again around it.
        undecoded_.emplace_back(key, body);
        // If a build is under way this only notes the wish. When ten pictures arrive and the first
        // starts a build, the nine that come during it share the next one, making two layouts
        // instead of ten.
        relayout();
    } else {
        images_[key] = nullptr;
        page_->container().setImage(key, nullptr);
    }
    finishIfDone();
}

// Called wherever a piece of the load may have been the last. loading_ is cleared before the
// delegate is told, so the finish is reported once and the delegate may start another load from
// the call.
void HTMLWebView::finishIfDone()
{
    if (!loading_ || loader_ || !imageLoaders_.empty() || startTimer_.active() || pageJob_.active() ||
        relayoutWanted_ || !undecoded_.empty())
        return;
    loading_ = false;
    auto self = sharedAs<HTMLWebView>();
    if (auto d = delegate_.lock())
        d->webViewDidFinishLoad(this);
}

void HTMLWebView::fail(NSError error)
{
    loading_ = false;
    if (!page_)
        setNeedsDisplay();
    auto self = sharedAs<HTMLWebView>();
    if (auto d = delegate_.lock())
        d->webViewDidFailLoadWithError(this, error);
}

// Work stops at once, but the delegate hears of it on a later turn of the loop, and loading_ stays
// true until then. If begin() had not run yet, the start is announced first so that the failure
// has a start to match; a load begun from that call changes the generation and suppresses the
// failure.
void HTMLWebView::stopLoading()
{
    if (!loading_)
        return;
    const bool announce = !started_;
    cancelTransfers();
    ++generation_;
    auto& loop = RunLoop::main();
    stopTimer_ = loop.performAfterDelay(0, [this, announce] {
        auto self = sharedAs<HTMLWebView>();
        const auto generation = generation_;
        if (announce)
            if (auto d = delegate_.lock())
                d->webViewDidStartLoad(this);
        if (generation == generation_)
            fail(NSError(NSURLErrorDomain, NSURLErrorCancelled, "The load was cancelled."));
    });
}

// Resolves the href against the page's address. A link that differs from the page only by a
// fragment scrolls without any load or delegate call; one without a fragment navigates, even to
// the same address.
void HTMLWebView::linkActivated(const std::string& href)
{
    std::shared_ptr<NSURL> url =
        pageURL_ ? NSURL::URLWithStringRelativeToURL(href, *pageURL_) : NSURL::URLWithString(href);
    if (!url) {
        // A page without an address can still point at its own anchors.
        if (!href.empty() && href[0] == '#')
            scrollToFragment(href.substr(1));
        return;
    }
    if (pageURL_ && !url->fragment().empty() &&
        url->absoluteStringWithoutFragment() == pageURL_->absoluteStringWithoutFragment()) {
        scrollToFragment(url->fragment());
        return;
    }
    Navigation nav;
    nav.request = NSURLRequest::requestWithURL(url);
    nav.fromRemotePage = pageRemote_;
    navigate(std::move(nav));
}

bool HTMLWebView::scrollToFragment(const std::string& fragment)
{
    if (!page_)
        return false;
    if (auto frame = page_->frameOfAnchor(fragment)) {
        setContentOffsetY(frame->origin.y);
        return true;
    }
    return false;
}

void HTMLWebView::setFrame(CGRect frame)
{
    UIView::setFrame(frame);
    if (page_) {
        // The base class has set the new bounds by now, so this clamps to the new height. Only a
        // changed width calls for a new layout.
        setContentOffsetY(offsetY_);
        if (page_->laidOutWidth() != layoutWidth())
            relayout();
    }
}

float HTMLWebView::contentHeight() const { return page_ ? float(page_->contentHeight()) : 0; }

float HTMLWebView::maxContentOffsetY() const { return std::max(0.f, contentHeight() - bounds().size.height); }

// All scrolling ends here. The offset is held to 0 through maxContentOffsetY(): content of 900 in
// a view of 480 stops at 420, and a page shorter than the view stays at 0. NaN is replaced first,
// because clamping would let it through.
void HTMLWebView::setContentOffsetY(float y)
{
    if (!std::isfinite(y))
        y = 0;
    y = std::clamp(y, 0.f, maxContentOffsetY());
    // An unchanged offset leaves the indicator dark, and stepMomentum() takes it as having reached
    // an edge.
    if (y == offsetY_)
        return;
    offsetY_ = y;
    flashIndicator();
    setNeedsDisplay();
}

void HTMLWebView::scrollBy(float dy)
{
    momentumTimer_.reset();
    setContentOffsetY(offsetY_ + dy);
}

void HTMLWebView::flashIndicator()
{
    indicatorVisible_ = true;
    auto& loop = RunLoop::main();
    // Replaces the previous timer, so the delay counts from the last movement. If a finger is down
    // or momentum still runs when it fires, the wait starts over.
    indicatorTimer_ = loop.performAfterDelay(kIndicatorLinger, [this] {
        if (tracking_ || momentumTimer_.active()) {
            flashIndicator();
            return;
        }
        indicatorVisible_ = false;
        setNeedsDisplay();
    });
}

void HTMLWebView::drawRect(CGRect)
{
    CGContext* c = UIGraphicsGetCurrentContext();
    if (!c)
        return;
    const CGRect b = bounds();
    // A page is drawn on a white canvas, as pages expect; before there is one, the view shows
    // its own background (its owner's colour, so the screen does not flash white).
    if (!page_ && backgroundColor())
        CGContextSetFillColorWithColor(c, backgroundColor()->CGColor());
    else
        CGContextSetRGBFillColor(c, 1, 1, 1, 1);
    CGContextFillRect(c, b);
    if (page_) {
        CGContextSaveGState(c);
        CGContextClipToRect(c, b);
        // Moves the page up by the offset: at offset 300, page row 300 lands on the view's top
        // edge. The rectangle passed to draw() is the same area in page coordinates.
        CGContextTranslateCTM(c, 0, -offsetY_);
        page_->draw(c, CGRectMake(0, offsetY_, b.size.width, b.size.height));
        CGContextRestoreGState(c);
    } else if (loading_) {
        // The first page of this view is on its way.
        TextStyle style;
        style.size = 15;
        style.color = CGColor{0.45, 0.45, 0.47, 1};
        style.alignment = TextAlignment::Center;
        TextRenderer::drawTextInRect(c, NSLocalizedString("Loading…"), CGRectMake(16, 0, b.size.width - 32, 80), style);
    }
    const float content = contentHeight();
    if (indicatorVisible_ && content > b.size.height && b.size.height > 8) {
        const float h = b.size.height;
        // The bar's share of the height equals the view's share of the content, but at least 24
        // points. For a view of 400 and content of 1600 it is 100 long; at offset 600 of 1200, y
        // is 2 + 0.5 * 296 = 150, and at the end 298, leaving 2 points below.
        const float barH = std::max(24.f, h * h / content);
        const float maxOffset = maxContentOffsetY();
        const float y = 2 + (maxOffset > 0 ? offsetY_ / maxOffset : 0) * (h - barH - 4);
        CGContextSetRGBFillColor(c, 0, 0, 0, 0.45f);
        CGContextAddRoundedRect(c, CGRectMake(b.size.width - 5, y, 3, barH), 1.5f);
        CGContextFillPath(c);
    }
}

void HTMLWebView::touchesBeganWithEvent(const UITouchSet& touches, UIEvent*)
{
    UITouch* t = touches.anyObject();
    if (!t || tracking_)
        return;
    becomeFirstResponder();
    // A finger on a moving page stops it; that touch is not a tap.
    const bool wasMoving = momentumTimer_.active();
    momentumTimer_.reset();
    tracking_ = true;
    dragging_ = wasMoving;
    touchStart_ = t->locationInView(this);
    offsetAtStart_ = offsetY_;
    lastY_ = touchStart_.y;
    lastTime_ = t->timestamp();
    velocity_ = 0;
}

void HTMLWebView::touchesMovedWithEvent(const UITouchSet& touches, UIEvent*)
{
    UITouch* t = touches.anyObject();
    if (!t || !tracking_)
        return;
    const CGPoint p = t->locationInView(this);
    // Sideways movement counts too: a finger that slides 6 points across is no longer a tap,
    // though only its vertical movement scrolls.
    if (!dragging_ && std::fabs(p.y - touchStart_.y) < kTouchSlop && std::fabs(p.x - touchStart_.x) < kTouchSlop)
        return;
    dragging_ = true;
    const double dt = t->timestamp() - lastTime_;
    if (dt > 0) {
        // Positive when the finger moves up, which raises the offset. A steady 10 points per 0.02
        // s is 500 points a second, and the smoothed value goes 300, 420 and on towards 500.
        const float v = float((lastY_ - p.y) / dt);
        // Smoothed, so one uneven sample does not decide the fling.
        velocity_ = 0.6f * v + 0.4f * velocity_;
    }
    lastY_ = p.y;
    lastTime_ = t->timestamp();
    // Measured from the start of the touch, not added up move by move, so rounding and clamping at
    // an edge do not accumulate.
    setContentOffsetY(offsetAtStart_ - (p.y - touchStart_.y));
}

void HTMLWebView::touchesEndedWithEvent(const UITouchSet& touches, UIEvent*)
{
    UITouch* t = touches.anyObject();
    if (!t || !tracking_)
        return;
    tracking_ = false;
    if (!dragging_) {
        const CGPoint p = t->locationInView(this);
        auto self = sharedAs<HTMLWebView>();
        // The touch is in view coordinates, so the offset is added to get the point on the page.
        if (page_)
            page_->tapAt(CGPointMake(p.x, p.y + offsetY_));
        return;
    }
    // A finger that rested before lifting throws nothing.
    if (t->timestamp() - lastTime_ > 0.1)
        velocity_ = 0;
    velocity_ = std::clamp(velocity_, -kMaxSpeed, kMaxSpeed);
    if (std::fabs(velocity_) < kMinSpeed)
        return;
    auto& loop = RunLoop::main();
    lastStep_ = loop.now();
    momentumTimer_ = loop.addTimer(loop.now() + kFrame, kFrame, [this] { stepMomentum(); });
}

// Moves by the time that really passed, not by a fixed frame, so a late timer call makes a longer
// step and the fling keeps its speed. It ends when too slow or when the offset no longer changes.
void HTMLWebView::stepMomentum()
{
    auto& loop = RunLoop::main();
    const auto now = loop.now();
    const float dt = std::chrono::duration<float>(now - lastStep_).count();
    lastStep_ = now;
    const float before = offsetY_;
    setContentOffsetY(offsetY_ + velocity_ * dt);
    velocity_ *= std::exp(-kFriction * dt);
    if (std::fabs(velocity_) < kMinSpeed || offsetY_ == before)
        momentumTimer_.reset();
}

// A cancelled touch ends with neither a tap nor a fling; the page stays where the finger left it.
void HTMLWebView::touchesCancelledWithEvent(const UITouchSet&, UIEvent*)
{
    tracking_ = false;
    dragging_ = false;
}

bool HTMLWebView::keyPressed(UIKey key, std::uint32_t)
{
    // A page step leaves 40 points of the old view visible: 440 in a view of 480. In a view under
    // 80 high it is still one line step, never zero or negative.
    const float page = std::max(kLineStep, bounds().size.height - kLineStep);
    switch (key) {
    case UIKey::Up:
        scrollBy(-kLineStep);
        return true;
    case UIKey::Down:
        scrollBy(kLineStep);
        return true;
    case UIKey::PageUp:
        scrollBy(-page);
        return true;
    case UIKey::PageDown:
        scrollBy(page);
        return true;
    case UIKey::Home:
        // Home and End also go through scrollBy(), so that a running fling is stopped and cannot
        // carry the page away again.
        scrollBy(-offsetY_);
        return true;
    case UIKey::End:
        scrollBy(maxContentOffsetY() - offsetY_);
        return true;
    default:
        return false;
    }
}

bool HTMLWebView::scrollWheelWithDelta(float, float dy)
{
    // One notch of a wheel is a few lines; the sign follows the wheel (up shows what is above).
    scrollBy(-dy * kLineStep);
    return true;
}

void HTMLWebView::didMoveToWindow()
{
    UIView::didMoveToWindow();
    // Keys scroll the page while nothing else holds the keyboard.
    if (window() && !window()->firstResponder())
        becomeFirstResponder();
}
