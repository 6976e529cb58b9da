#include "platform/web/UIWebView.h"

#include "platform/foundation/NSBundle.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/CGImage.h"
#include "platform/ui/UITouch.h"
#include "platform/ui/UIWindow.h"
#include "platform/web/HTMLPage.h"
#include "platform/web/URLLoader.h"

#include <algorithm>
#include <cmath>

namespace {

// A finger must move this far before a touch scrolls rather than taps.
constexpr float kTouchSlop = 6;
constexpr float kLineStep = 40;
// Momentum: the speed falls by e every 1/kFriction seconds; slower than kMinSpeed it stops.
constexpr float kFriction = 2.5f;
constexpr float kMinSpeed = 15;
constexpr float kMaxSpeed = 6000;
constexpr auto kFrame = std::chrono::microseconds(16667);
constexpr double kIndicatorLinger = 0.8;
// Pictures a single page may ask for; more are left out rather than fetched.
constexpr std::size_t kMaxImages = 128;
// Decoded pixels of all a page's pictures together (each is also held to CGImage's own cap):
// pictures past it are left out rather than kept.
constexpr std::uint64_t kMaxPageImageBytes = 64u << 20;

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
    for (auto& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

UIWebView::UIWebView(CGRect frame) : UIView(frame)
{
    setClipsToBounds(true);
    setMultipleTouchEnabled(false);
}

UIWebView::~UIWebView() { cancelTransfers(); }

std::shared_ptr<NSURL> UIWebView::pageURL() const { return pageURL_; }

std::string UIWebView::pageTitle() const { return page_ ? page_->container().caption() : std::string(); }

void UIWebView::loadRequest(std::shared_ptr<NSURLRequest> request)
{
    Navigation nav;
    nav.request = request ? std::move(request) : NSURLRequest::requestWithURL(nullptr);
    navigate(std::move(nav));
}

void UIWebView::loadHTMLStringBaseURL(const std::string& html, std::shared_ptr<NSURL> baseURL)
{
    Navigation nav;
    nav.request = NSURLRequest::requestWithURL(baseURL);
    nav.html = html;
    nav.baseURL = std::move(baseURL);
    navigate(std::move(nav));
}

void UIWebView::cancelTransfers()
{
    startTimer_.reset();
    stopTimer_.reset();
    loader_.reset();
    imageLoaders_.clear();
}

void UIWebView::navigate(Navigation nav)
{
    cancelTransfers();
    ++generation_;
    request_ = nav.request;
    pending_ = std::move(nav);
    loading_ = true;
    started_ = false;
    auto& loop = RunLoop::main();
    startTimer_ = loop.performAfterDelay(0, [this] { begin(); });
}

void UIWebView::begin()
{
    auto self = sharedAs<UIWebView>(); // the delegate may let go of this view
    const auto generation = generation_;
    started_ = true;
    if (auto d = delegate_.lock())
        d->webViewDidStartLoad(this);
    if (generation != generation_)
        return; // the delegate started another load

    if (pending_.html) {
        const std::string html = std::move(*pending_.html);
        pending_.html.reset();
        if (!showPage(html, pending_.baseURL, pending_.baseURL && pending_.baseURL->isWebURL()))
            fail(NSError(NSURLErrorDomain, NSURLErrorCannotDecodeContentData, "The page is too complex to show."));
        else
            finishIfDone();
        return;
    }

    const auto& url = pending_.request->URL();
    // A link to another place on the page shown: no load, only a scroll.
    if (url && page_ && pageURL_ && !url->fragment().empty() &&
        url->absoluteStringWithoutFragment() == pageURL_->absoluteStringWithoutFragment() &&
        (!pending_.fromRemotePage || url->isWebURL())) {
        scrollToFragment(url->fragment());
        finishIfDone();
        return;
    }

    URLLoader::Options options;
    if (!pending_.fromRemotePage)
        options.fileRoot = fileRoot_ ? *fileRoot_ : NSBundle::mainBundle().resourcePath();
    loader_ = std::make_unique<URLLoader>(*pending_.request, options, [this](URLLoader::Result r) {
        mainLoaded(std::move(r.error), std::move(r.response));
    });
}

void UIWebView::mainLoaded(std::optional<NSError> error, URLResponse response)
{
    auto finished = std::move(loader_); // dropped when this returns
    if (error) {
        fail(*error);
        return;
    }
    const std::string type = lower(response.contentType);
    std::string html;
    if (type.rfind("image/", 0) == 0) {
        html = "<html><body style=\"margin:0\"><img src=\"" + escapeHTML(response.URL->absoluteString()) +
               "\"></body></html>";
    } else if (type.rfind("text/plain", 0) == 0) {
        html = "<html><body><pre>" + escapeHTML(response.body) + "</pre></body></html>";
    } else {
        html = std::move(response.body);
    }
    if (!showPage(html, response.URL, response.URL && response.URL->isWebURL())) {
        fail(NSError(NSURLErrorDomain, NSURLErrorCannotDecodeContentData, "The page is too complex to show."));
        return;
    }
    if (response.URL && !response.URL->fragment().empty())
        scrollToFragment(response.URL->fragment());
    else if (auto& requested = request_->URL(); requested && !requested->fragment().empty())
        scrollToFragment(requested->fragment());
    finishIfDone();
}

bool UIWebView::showPage(const std::string& html, std::shared_ptr<NSURL> url, bool remote)
{
    // Images named while parsing are loaded once this page is the one shown.
    std::vector<std::shared_ptr<NSURL>> wanted;
    auto page =
        std::make_unique<HTMLPage>(html, url, [&wanted](const std::shared_ptr<NSURL>& u) { wanted.push_back(u); });
    if (page->isTooComplex())
        return false; // the page shown so far stays
    imageLoaders_.clear();
    imagesRequested_ = 0;
    imageBytes_ = 0;
    pageURL_ = url;
    pageRemote_ = remote;
    page->container().onLinkClicked = [this](const std::string& href) { linkActivated(href); };
    page_ = std::move(page);
    page_->container().onImageNeeded = [this](const std::shared_ptr<NSURL>& u) { loadImage(u); };
    for (const auto& u : wanted)
        loadImage(u);
    offsetY_ = 0;
    layoutPage();
    setNeedsDisplay();
    return true;
}

void UIWebView::loadImage(const std::shared_ptr<NSURL>& url)
{
    const std::string key = url->absoluteStringWithoutFragment();
    if (imagesRequested_ >= kMaxImages || (pageRemote_ && !url->isWebURL())) {
        page_->container().setImage(key, nullptr);
        return;
    }
    ++imagesRequested_;
    URLLoader::Options options;
    if (!pageRemote_)
        options.fileRoot = fileRoot_ ? *fileRoot_ : NSBundle::mainBundle().resourcePath();
    auto request = NSURLRequest::requestWithURLCachePolicyTimeoutInterval(
        url, request_ ? request_->cachePolicy() : NSURLRequestUseProtocolCachePolicy,
        request_ ? request_->timeoutInterval() : NSURLRequest::kDefaultTimeoutInterval);
    imageLoaders_[key] = std::make_unique<URLLoader>(
        *request, options, [this, key](URLLoader::Result r) { imageLoaded(key, r.response.body, !r.error); });
}

void UIWebView::imageLoaded(const std::string& key, const std::string& body, bool ok)
{
    auto finished = std::move(imageLoaders_[key]);
    imageLoaders_.erase(key);
    std::shared_ptr<CGImage> image = ok ? CGImage::imageWithData(body.data(), body.size()) : nullptr;
    if (!page_)
        return;
    if (image) {
        const std::uint64_t bytes = std::uint64_t(image->width()) * std::uint64_t(image->height()) * 4;
        if (imageBytes_ + bytes > kMaxPageImageBytes)
            image = nullptr;
        else
            imageBytes_ += bytes;
    }
    page_->container().setImage(key, image);
    if (image) {
        // Its size is known now: the page flows around it.
        page_->layout(std::max(1, int(bounds().size.width)), int(bounds().size.height), true);
        setContentOffsetY(offsetY_);
        setNeedsDisplay();
    }
    finishIfDone();
}

void UIWebView::finishIfDone()
{
    if (!loading_ || loader_ || !imageLoaders_.empty() || startTimer_.active())
        return;
    loading_ = false;
    auto self = sharedAs<UIWebView>();
    if (auto d = delegate_.lock())
        d->webViewDidFinishLoad(this);
}

void UIWebView::fail(NSError error)
{
    loading_ = false;
    auto self = sharedAs<UIWebView>();
    if (auto d = delegate_.lock())
        d->webViewDidFailLoadWithError(this, error);
}

void UIWebView::stopLoading()
{
    if (!loading_)
        return;
    const bool announce = !started_;
    cancelTransfers();
    ++generation_;
    auto& loop = RunLoop::main();
    stopTimer_ = loop.performAfterDelay(0, [this, announce] {
        auto self = sharedAs<UIWebView>();
        const auto generation = generation_;
        if (announce)
            if (auto d = delegate_.lock())
                d->webViewDidStartLoad(this);
        if (generation == generation_)
            fail(NSError(NSURLErrorDomain, NSURLErrorCancelled, "The load was cancelled."));
    });
}

void UIWebView::linkActivated(const std::string& href)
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

bool UIWebView::scrollToFragment(const std::string& fragment)
{
    if (!page_)
        return false;
    layoutPage();
    if (auto frame = page_->frameOfAnchor(fragment)) {
        setContentOffsetY(frame->origin.y);
        return true;
    }
    return false;
}

void UIWebView::layoutPage()
{
    if (!page_)
        return;
    page_->layout(std::max(1, int(bounds().size.width)), int(bounds().size.height));
    setContentOffsetY(offsetY_);
}

void UIWebView::setFrame(CGRect frame)
{
    UIView::setFrame(frame);
    layoutPage();
}

float UIWebView::contentHeight() const { return page_ ? float(page_->contentHeight()) : 0; }

float UIWebView::maxContentOffsetY() const { return std::max(0.f, contentHeight() - bounds().size.height); }

void UIWebView::setContentOffsetY(float y)
{
    if (!std::isfinite(y))
        y = 0;
    y = std::clamp(y, 0.f, maxContentOffsetY());
    if (y == offsetY_)
        return;
    offsetY_ = y;
    flashIndicator();
    setNeedsDisplay();
}

void UIWebView::scrollBy(float dy)
{
    momentumTimer_.reset();
    setContentOffsetY(offsetY_ + dy);
}

void UIWebView::flashIndicator()
{
    indicatorVisible_ = true;
    auto& loop = RunLoop::main();
    indicatorTimer_ = loop.performAfterDelay(kIndicatorLinger, [this] {
        if (tracking_ || momentumTimer_.active()) {
            flashIndicator();
            return;
        }
        indicatorVisible_ = false;
        setNeedsDisplay();
    });
}

void UIWebView::drawRect(CGRect)
{
    CGContext* c = UIGraphicsGetCurrentContext();
    if (!c)
        return;
    const CGRect b = bounds();
    CGContextSetRGBFillColor(c, 1, 1, 1, 1);
    CGContextFillRect(c, b);
    if (page_) {
        layoutPage();
        CGContextSaveGState(c);
        CGContextClipToRect(c, b);
        CGContextTranslateCTM(c, 0, -offsetY_);
        page_->draw(c, CGRectMake(0, offsetY_, b.size.width, b.size.height));
        CGContextRestoreGState(c);
    }
    const float content = contentHeight();
    if (indicatorVisible_ && content > b.size.height && b.size.height > 8) {
        const float h = b.size.height;
        const float barH = std::max(24.f, h * h / content);
        const float maxOffset = maxContentOffsetY();
        const float y = 2 + (maxOffset > 0 ? offsetY_ / maxOffset : 0) * (h - barH - 4);
        CGContextSetRGBFillColor(c, 0, 0, 0, 0.45f);
        CGContextAddRoundedRect(c, CGRectMake(b.size.width - 5, y, 3, barH), 1.5f);
        CGContextFillPath(c);
    }
}

void UIWebView::touchesBeganWithEvent(const UITouchSet& touches, UIEvent*)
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

void UIWebView::touchesMovedWithEvent(const UITouchSet& touches, UIEvent*)
{
    UITouch* t = touches.anyObject();
    if (!t || !tracking_)
        return;
    const CGPoint p = t->locationInView(this);
    if (!dragging_ && std::fabs(p.y - touchStart_.y) < kTouchSlop && std::fabs(p.x - touchStart_.x) < kTouchSlop)
        return;
    dragging_ = true;
    const double dt = t->timestamp() - lastTime_;
    if (dt > 0) {
        const float v = float((lastY_ - p.y) / dt);
        // Smoothed, so one uneven sample does not decide the fling.
        velocity_ = 0.6f * v + 0.4f * velocity_;
    }
    lastY_ = p.y;
    lastTime_ = t->timestamp();
    setContentOffsetY(offsetAtStart_ - (p.y - touchStart_.y));
}

void UIWebView::touchesEndedWithEvent(const UITouchSet& touches, UIEvent*)
{
    UITouch* t = touches.anyObject();
    if (!t || !tracking_)
        return;
    tracking_ = false;
    if (!dragging_) {
        const CGPoint p = t->locationInView(this);
        auto self = sharedAs<UIWebView>();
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

void UIWebView::stepMomentum()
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

void UIWebView::touchesCancelledWithEvent(const UITouchSet&, UIEvent*)
{
    tracking_ = false;
    dragging_ = false;
}

bool UIWebView::keyPressed(UIKey key, std::uint32_t)
{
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
        scrollBy(-offsetY_);
        return true;
    case UIKey::End:
        scrollBy(maxContentOffsetY() - offsetY_);
        return true;
    default:
        return false;
    }
}

bool UIWebView::scrollWheelWithDelta(float, float dy)
{
    // One notch of a wheel is a few lines; the sign follows the wheel (up shows what is above).
    scrollBy(-dy * kLineStep);
    return true;
}

void UIWebView::didMoveToWindow()
{
    UIView::didMoveToWindow();
    // Keys scroll the page while nothing else holds the keyboard.
    if (window() && !window()->firstResponder())
        becomeFirstResponder();
}
