/*
 * Carries one load from its request to a single completion call. The constructor picks a path by
 * the URL's kind: a web URL becomes a curl easy handle run by the shared CurlMulti, a file is read
 * on the spot, and other kinds are refused. File results and early refusals are queued on the run
 * loop, while a transfer's end arrives in onCurlDone; these paths meet in finish. Meanwhile the
 * curl callbacks gather the body and stamp lastActivity_, which checkIdle measures against the
 * request's timeout.
 */
#include "platform/web/engine/URLLoader.h"

#include "platform/web/engine/CurlMulti.h"

#include <curl/curl.h>

#include <fstream>
#include <system_error>

namespace {

bool endsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string lower(std::string s)
{
    // The cast is needed because std::tolower is undefined for negative values other than EOF, and
    // bytes above 127 are negative where char is signed.
    for (auto& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Reserved for names that never resolve; no resolver needs to be asked.
bool neverResolves(const std::string& host)
{
    // "Example.INVALID." becomes "example.invalid" and matches. "notinvalid" does not, because the
    // tail compared includes the dot.
    std::string h = lower(host);
    if (!h.empty() && h.back() == '.')
        h.pop_back();
    return h == "invalid" || endsWith(h, ".invalid");
}

// Folds curl's results into the NSURLError codes callers see; one without a case here, such as
// CURLE_WRITE_ERROR, becomes NSURLErrorUnknown.
int errorCodeFor(CURLcode c)
{
    switch (c) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return NSURLErrorCannotFindHost;
    case CURLE_COULDNT_CONNECT:
        return NSURLErrorCannotConnectToHost;
    case CURLE_OPERATION_TIMEDOUT:
        return NSURLErrorTimedOut;
    case CURLE_UNSUPPORTED_PROTOCOL:
        return NSURLErrorUnsupportedURL;
    case CURLE_URL_MALFORMAT:
        return NSURLErrorBadURL;
    case CURLE_TOO_MANY_REDIRECTS:
        return NSURLErrorHTTPTooManyRedirects;
    case CURLE_FILESIZE_EXCEEDED:
        return NSURLErrorDataLengthExceedsMaximum;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
        return NSURLErrorSecureConnectionFailed;
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
        return NSURLErrorNetworkConnectionLost;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
        return NSURLErrorBadServerResponse;
    default:
        return NSURLErrorUnknown;
    }
}

// Compares whole path components after links and dots are resolved: a root of /app/res accepts
// /app/res/a.html, but neither /app/res2/a.html nor /app/res/../b.html, which resolves to
// /app/b.html. A path that cannot be resolved counts as outside.
bool isInside(const std::filesystem::path& file, const std::filesystem::path& root)
{
    std::error_code ec;
    const auto f = std::filesystem::weakly_canonical(file, ec);
    if (ec)
        return false;
    const auto r = std::filesystem::weakly_canonical(root, ec);
    if (ec)
        return false;
    auto fi = f.begin();
    for (auto ri = r.begin(); ri != r.end(); ++ri, ++fi) {
        if (ri->empty())
            continue; // a trailing separator
        if (fi == f.end() || *fi != *ri)
            return false;
    }
    return true;
}

} // namespace

URLLoader::URLLoader(const NSURLRequest& request, Options options, Completion completion)
    : loop_(RunLoop::main()), options_(std::move(options)), completion_(std::move(completion)), url_(request.URL())
{
    if (!url_)
        failSoon(NSURLErrorBadURL, "The address is not a valid URL.");
    else if (url_->isWebURL())
        startWeb(request);
    else if (url_->isFileURL())
        startFile(*url_);
    else
        failSoon(NSURLErrorUnsupportedURL, "Addresses of the kind \"" + url_->scheme() + ":\" cannot be opened here.");
}

URLLoader::~URLLoader() { cancel(); }

void URLLoader::cancel()
{
    // The timer and the queued result both capture this, so they must go before the loader does;
    // the destructor relies on it.
    completion_ = nullptr;
    idleTimer_.reset();
    soon_.reset();
    releaseCurl();
}

// curl wants an easy handle out of its multi handle before cleanup, and the header list must
// outlast the transfer that uses it, hence the order. Nulling both pointers makes a second call do
// nothing.
void URLLoader::releaseCurl()
{
    if (easy_) {
        CurlMulti::shared().remove(easy_);
        curl_easy_cleanup(easy_);
        easy_ = nullptr;
    }
    if (headers_) {
        curl_slist_free_all(headers_);
        headers_ = nullptr;
    }
}

// Queues the error with a zero delay, so a refusal found while the constructor runs still reaches
// the caller after it has returned.
void URLLoader::failSoon(int code, std::string description)
{
    Result r;
    r.error = NSError(NSURLErrorDomain, code, std::move(description));
    r.response.URL = url_;
    soon_ = loop_.performAfterDelay(0, [this, r = std::move(r)]() mutable { finish(std::move(r)); });
}

void URLLoader::finish(Result result)
{
    idleTimer_.reset();
    soon_.reset();
    // Moving the completion out first makes isRunning() false during the call and lets the
    // callback destroy this loader, since no member is touched afterwards. Callers of finish must
    // likewise return without using the loader.
    auto completion = std::move(completion_);
    completion_ = nullptr;
    if (completion)
        completion(std::move(result));
}

void URLLoader::startFile(const NSURL& url)
{
    const std::filesystem::path path = url.path();
    if (!options_.fileRoot || !isInside(path, *options_.fileRoot)) {
        failSoon(NSURLErrorNoPermissionsToReadFile, "This page may not open files.");
        return;
    }
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        failSoon(NSURLErrorFileDoesNotExist, "The file " + path.string() + " does not exist.");
        return;
    }
    const auto size = std::filesystem::file_size(path, ec);
    // The size is checked before the buffer is allocated, so a file over the cap costs no memory.
    // A file of exactly maxBytes passes.
    if (ec || size > options_.maxBytes) {
        failSoon(NSURLErrorDataLengthExceedsMaximum, "The file " + path.string() + " is too large.");
        return;
    }
    std::ifstream in(path, std::ios::binary);
    std::string body(size, '\0');
    if (!in.read(body.data(), static_cast<std::streamsize>(size))) {
        failSoon(NSURLErrorNoPermissionsToReadFile, "The file " + path.string() + " cannot be read.");
        return;
    }
    Result r;
    r.response.URL = url_;
    r.response.body = std::move(body);
    // The type comes from the extension alone, in either case: "A.JPG" gives image/jpeg, and an
    // unlisted or absent extension gives text/html.
    const auto ext = lower(path.extension().string());
    r.response.contentType = ext == ".png"                       ? "image/png"
                             : (ext == ".jpg" || ext == ".jpeg") ? "image/jpeg"
                             : (ext == ".txt")                   ? "text/plain"
                                                                 : "text/html";
    soon_ = loop_.performAfterDelay(0, [this, r = std::move(r)]() mutable { finish(std::move(r)); });
}

void URLLoader::startWeb(const NSURLRequest& request)
{
    if (neverResolves(url_->host())) {
        failSoon(NSURLErrorCannotFindHost, "The server " + url_->host() + " cannot be found.");
        return;
    }
    easy_ = curl_easy_init();
    if (!easy_) {
        failSoon(NSURLErrorUnknown, "The network library could not start a transfer.");
        return;
    }
    curl_easy_setopt(easy_, CURLOPT_URL, url_->absoluteStringWithoutFragment().c_str());
    curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy_, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(easy_, CURLOPT_ACCEPT_ENCODING, "");
    // This limit works on the size curl knows of; onWrite also counts the bytes actually
    // delivered, which covers bodies of unannounced length and those that grow when decompressed.
    curl_easy_setopt(easy_, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options_.maxBytes));
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy_, CURLOPT_USERAGENT, "Mozilla/5.0 (X11; Linux) WebView litehtml");
    curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, errorBuffer_);
    // Seconds to milliseconds: 2.5 becomes 2500. This bounds connecting only; the silence that
    // follows is measured by checkIdle, so a slow but steady download may run longer than the
    // interval.
    const long timeoutMs = static_cast<long>(request.timeoutInterval() * 1000.0);
    curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &URLLoader::onWrite);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &URLLoader::onHeader);
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy_, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy_, CURLOPT_XFERINFOFUNCTION, &URLLoader::onProgress);
    curl_easy_setopt(easy_, CURLOPT_XFERINFODATA, this);
    // curl_slist_append copies the text, but the handle only refers to the list, so headers_ must
    // keep it until the transfer is over.
    headers_ = curl_slist_append(headers_, "Accept: text/html, image/png, image/jpeg, */*;q=0.5");
    if (request.cachePolicy() == NSURLRequestReloadIgnoringLocalCacheData) {
        headers_ = curl_slist_append(headers_, "Cache-Control: no-cache");
        headers_ = curl_slist_append(headers_, "Pragma: no-cache");
    }
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);

    if (!CurlMulti::shared().add(easy_, [this](int result) { onCurlDone(result); })) {
        releaseCurl();
        failSoon(NSURLErrorUnknown, "The network library could not start a transfer.");
        return;
    }
    idleLimit_ =
        std::chrono::duration_cast<RunLoop::Duration>(std::chrono::duration<double>(request.timeoutInterval()));
    lastActivity_ = loop_.now();
    checkIdle();
}

void URLLoader::noteActivity() { lastActivity_ = loop_.now(); }

// Activity does not move the timer; it is set for the earliest possible deadline and looks again
// when it fires. With a 60 second limit and the last byte at second 50, the check at 60 finds the
// deadline is now 110 and waits until then.
void URLLoader::checkIdle()
{
    if (!easy_)
        return;
    const auto deadline = lastActivity_ + idleLimit_;
    if (loop_.now() >= deadline) {
        // The transfer is released before finish, so curl cannot call back into a loader that the
        // completion may have destroyed.
        releaseCurl();
        Result r;
        r.error = NSError(NSURLErrorDomain, NSURLErrorTimedOut, "The server did not answer in time.");
        r.response.URL = url_;
        finish(std::move(r));
        return;
    }
    idleTimer_ = loop_.addTimer(deadline, RunLoop::Duration::zero(), [this] { checkIdle(); });
}

std::size_t URLLoader::onWrite(char* data, std::size_t size, std::size_t count, void* self)
{
    auto* l = static_cast<URLLoader*>(self);
    const std::size_t n = size * count;
    l->noteActivity();
    // With the default cap of 4194304 bytes, a body of 4194000 takes 304 more but not 305. The
    // flag tells onCurlDone why the write failed, which curl's result alone would not.
    if (l->body_.size() + n > l->options_.maxBytes) {
        l->oversized_ = true;
        return 0; // ends the transfer with a write error
    }
    l->body_.append(data, n);
    return n;
}

std::size_t URLLoader::onHeader(char*, std::size_t size, std::size_t count, void* self)
{
    static_cast<URLLoader*>(self)->noteActivity();
    return size * count;
}

int URLLoader::onProgress(void* self, long long, long long dlNow, long long, long long ulNow)
{
    auto* l = static_cast<URLLoader*>(self);
    // curl calls this regularly even when nothing moves, so only a changed counter counts as
    // activity. The counters start at -1, which makes the first call count too.
    if (dlNow != l->lastDown_ || ulNow != l->lastUp_) {
        l->lastDown_ = dlNow;
        l->lastUp_ = ulNow;
        l->noteActivity();
    }
    return 0;
}

void URLLoader::onCurlDone(int code)
{
    Result r;
    const auto result = static_cast<CURLcode>(code);
    char* effective = nullptr;
    // The strings curl returns here belong to the handle, so they are read before
    // curl_easy_cleanup frees them.
    curl_easy_getinfo(easy_, CURLINFO_EFFECTIVE_URL, &effective);
    r.response.URL = effective ? NSURL::URLWithString(effective) : nullptr;
    if (!r.response.URL)
        r.response.URL = url_;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &r.response.statusCode);
    char* type = nullptr;
    curl_easy_getinfo(easy_, CURLINFO_CONTENT_TYPE, &type);
    if (type)
        r.response.contentType = type;
    // curl has already taken the handle out of the transfer set.
    curl_easy_cleanup(easy_);
    easy_ = nullptr;
    if (headers_) {
        curl_slist_free_all(headers_);
        headers_ = nullptr;
    }

    // Tested before the curl result, which for an oversized body is only a write error and would
    // be reported as unknown.
    if (oversized_)
        r.error = NSError(NSURLErrorDomain, NSURLErrorDataLengthExceedsMaximum,
                          "The page is larger than the web view accepts.");
    else if (result != CURLE_OK) {
        std::string why = errorBuffer_[0] ? errorBuffer_ : curl_easy_strerror(result);
        r.error = NSError(NSURLErrorDomain, errorCodeFor(result), why);
    } else
        r.response.body = std::move(body_);
    // A failed load reports the address asked for, not the redirect it stopped at, and its body
    // stays empty.
    if (r.error)
        r.response.URL = url_;
    body_.clear();
    finish(std::move(r));
}
