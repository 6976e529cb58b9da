/*
 * Loads pages into a web view from a loopback HTTP server, from strings and from files, and checks
 * what the delegate is told and which page is left showing. A test registers handlers by path,
 * starts a load and runs the loop with settle, which counts the "finish" and "fail" entries in the
 * recorded events. Entries from an earlier load count too, so a test clears the events before the
 * next load or asks settle for a higher total. The clock is the real one, so waits in handlers
 * take real time.
 */
#include "platform/web/engine/HTMLPage.h"
#include "platform/web/engine/URLLoader.h"
#include "tests/support/PictureFixtures.h"
#include "tests/web/WebTestSupport.h"

#include <cairo.h>
#include <fstream>
#include <iterator>
#include <thread>

using namespace webtest;
using testsupport::LoopbackHttpServer;
using Clock = std::chrono::steady_clock;

namespace {

// The title and heading are what tests read back through pageTitle and contentHeight. The file
// link is never followed in these tests.
const std::string kPage = "<html><head><title>Online help</title></head><body><h1>Hello</h1>"
                          "<p><a id=\"local\" href=\"file:///etc/passwd\">secret</a></p></body></html>";

} // namespace

TEST_F(WebTest, PageArrivesIsShownAndTheRequestAsksForNoCachedCopy)
{
    server.on("/ostrel/iphone-help", [](LoopbackHttpServer::Connection& c) { c.respond(200, kPage); });
    load(server.url("/ostrel/iphone-help"));
    EXPECT_TRUE(webView->isLoading());
    // Delegate calls come from the run loop, so after loadRequest returns the view is already
    // loading but no event has been recorded.
    EXPECT_TRUE(delegate->events.empty()) << "nothing is reported from inside loadRequest";
    ASSERT_TRUE(settle());
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"start", "finish"}));
    EXPECT_FALSE(webView->isLoading());
    EXPECT_EQ(webView->pageTitle(), "Online help");
    EXPECT_GT(webView->contentHeight(), 40);
    ASSERT_EQ(server.requestCount(), 1u);
    const auto head = server.requestHeads()[0];
    EXPECT_NE(head.find("GET /ostrel/iphone-help HTTP/1.1"), std::string::npos);
    // The fixture's load() asks for the policy that ignores local cache data unless told
    // otherwise, and that policy is what puts both no-cache headers in the request.
    EXPECT_NE(head.find("Cache-Control: no-cache"), std::string::npos);
    EXPECT_NE(head.find("Pragma: no-cache"), std::string::npos);
}

TEST_F(WebTest, ACompressedPageIsAskedForAndShownDecoded)
{
    server.on("/gz", [](LoopbackHttpServer::Connection& c) {
        c.respond(200, testsupport::gzipped(kPage), "text/html", "Content-Encoding: gzip\r\n");
    });
    load(server.url("/gz"));
    ASSERT_TRUE(settle());
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"start", "finish"}));
    EXPECT_EQ(webView->pageTitle(), "Online help");
    EXPECT_GT(webView->contentHeight(), 40);
    ASSERT_EQ(server.requestCount(), 1u);
    const auto head = server.requestHeads()[0];
    const auto accept = head.find("Accept-Encoding: ");
    ASSERT_NE(accept, std::string::npos) << head;
    // Only the value of the Accept-Encoding line is searched, up to its line end, so the word gzip
    // elsewhere in the head would not satisfy the check.
    EXPECT_NE(head.substr(accept, head.find("\r\n", accept) - accept).find("gzip"), std::string::npos) << head;
}

TEST_F(WebTest, DefaultPolicySendsNoNoCacheHeaders)
{
    // No handler is set for this path. settle accepts a finish or a failure, and only the request
    // head matters here.
    load(server.url("/page"), 5.0, NSURLRequestUseProtocolCachePolicy);
    ASSERT_TRUE(settle());
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.requestHeads()[0].find("no-cache"), std::string::npos);
}

TEST_F(WebTest, AnErrorPageThatArrivesIsShown)
{
    load(server.url("/missing"));
    ASSERT_TRUE(settle());
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"start", "finish"}));
    // The title comes from the server's own reply to a path without a handler. The load counts as
    // finished, because an error page is still a page that arrived.
    EXPECT_EQ(webView->pageTitle(), "Not here");
}

TEST_F(WebTest, NetworkFaultsFailTheLoad)
{
    // A port nobody listens on, held for the whole test.
    testsupport::RefusingPort refusing;
    const int closedPort = refusing.port();
    // 1000 bytes over the cap, so both handlers that send it must run into the limit. They refer
    // to this string, which has to outlive their loads.
    std::string big(URLLoader::kDefaultMaxBytes + 1000, 'x');
    server.on("/big-declared", [&](LoopbackHttpServer::Connection& c) { c.respond(200, big); });
    // Despite the path there is no chunked coding: the head gives no length and the body ends when
    // the connection closes. The loader can find it too large only by counting bytes as they
    // arrive. A failed send means the other end has gone, and the handler stops.
    server.on("/big-chunked", [&](LoopbackHttpServer::Connection& c) {
        if (!c.send("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n"))
            return;
        for (std::size_t sent = 0; sent < big.size(); sent += 65536)
            if (!c.send(big.substr(sent, 65536)))
                return;
    });
    // About 64 kB on the wire that inflate to 64 MB: the cap counts what the page decodes to.
    const std::string bomb = testsupport::gzipped("<html><body><p>", 64u << 20);
    // Keeps the compressed size far below the cap, so that the failure expected later can come
    // only from the inflated size.
    ASSERT_LT(bomb.size(), URLLoader::kDefaultMaxBytes / 16);
    server.on("/gzip-bomb", [&](LoopbackHttpServer::Connection& c) {
        c.respond(200, bomb, "text/html", "Content-Encoding: gzip\r\n");
    });
    server.on("/gzip-broken", [](LoopbackHttpServer::Connection& c) {
        c.respond(200, "<html>plain, not gzip</html>", "text/html", "Content-Encoding: gzip\r\n");
    });
    server.on("/to-file", [](LoopbackHttpServer::Connection& c) { c.redirect("file:///etc/passwd"); });
    server.on("/to-gopher", [](LoopbackHttpServer::Connection& c) { c.redirect("gopher://127.0.0.1/"); });
    // Paths 0 to 9 each redirect to the next, ten redirects in a row. The loader has to give up
    // within them: /loop10 has no handler and would get an ordinary page, which finishes.
    for (int i = 0; i < 10; ++i)
        server.on("/loop" + std::to_string(i), [this, i](LoopbackHttpServer::Connection& c) {
            c.redirect(server.url("/loop" + std::to_string(i + 1)));
        });

    struct Case {
        std::string url;
        int code;
    };
    const std::vector<Case> cases = {
        {"http://127.0.0.1:" + std::to_string(closedPort) + "/", NSURLErrorCannotConnectToHost},
        {server.url("/big-declared"), NSURLErrorDataLengthExceedsMaximum},
        {server.url("/big-chunked"), NSURLErrorDataLengthExceedsMaximum},
        {server.url("/gzip-bomb"), NSURLErrorDataLengthExceedsMaximum},
        {server.url("/gzip-broken"), NSURLErrorBadServerResponse},
        {server.url("/to-file"), NSURLErrorUnsupportedURL},
        {server.url("/to-gopher"), NSURLErrorUnsupportedURL},
        {server.url("/loop0"), NSURLErrorHTTPTooManyRedirects},
        {"ftp://127.0.0.1/", NSURLErrorUnsupportedURL},
        {"file:///etc/passwd", NSURLErrorNoPermissionsToReadFile},
        {"http://help.trevan.invalid/ostrel/iphone-help", NSURLErrorCannotFindHost},
    };
    // The same view runs all the cases in turn, so each also shows that it can start afresh after
    // the failure before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // Both lists go: settle would return at once on the previous case's "fail", and the error
        // count below must be exactly one.
        delegate->events.clear();
        delegate->errors.clear();
        load(c.url);
        ASSERT_TRUE(settle());
        ASSERT_EQ(delegate->errors.size(), 1u);
        EXPECT_EQ(delegate->errors[0].code(), c.code) << delegate->errors[0].localizedDescription();
        EXPECT_EQ(delegate->events.front(), "start");
        EXPECT_FALSE(webView->isLoading());
    }
}

TEST_F(WebTest, ARedirectToHttpIsFollowed)
{
    server.on("/old", [this](LoopbackHttpServer::Connection& c) { c.redirect(server.url("/new")); });
    server.on("/new", [](LoopbackHttpServer::Connection& c) { c.respond(200, kPage); });
    load(server.url("/old"));
    ASSERT_TRUE(settle());
    EXPECT_EQ(delegate->events.back(), "finish");
    // The page's address is where the redirect led, not the one that was asked for.
    EXPECT_EQ(webView->pageURL()->absoluteString(), server.url("/new"));
}

TEST_F(WebTest, ASilentServerTimesOutAfterTheIdleIntervalAndATrickleDoesNot)
{
    server.on("/silent", [](LoopbackHttpServer::Connection& c) { c.wait(std::chrono::seconds(20)); });
    server.on("/trickle", [](LoopbackHttpServer::Connection& c) {
        if (!c.send("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n<p>"))
            return;
        // Six gaps of 400 ms add up to more than the 1 s limit, though none reaches it alone. The
        // load survives only if arriving bytes restart the interval.
        for (int i = 0; i < 6; ++i)
            if (!c.wait(std::chrono::milliseconds(400)) || !c.send("x"))
                return;
    });

    const auto t0 = Clock::now();
    load(server.url("/silent"), 1.0);
    ASSERT_TRUE(settle());
    const double waited = std::chrono::duration<double>(Clock::now() - t0).count();
    ASSERT_EQ(delegate->errors.size(), 1u);
    EXPECT_EQ(delegate->errors[0].code(), NSURLErrorTimedOut);
    // The lower bound leaves a little room for timer rounding. The upper one lies well below the
    // handler's 20 s, so the view ended the wait and not the server.
    EXPECT_GE(waited, 0.9);
    EXPECT_LT(waited, 4.0);

    delegate->events.clear();
    load(server.url("/trickle"), 1.0);
    ASSERT_TRUE(settle());
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"start", "finish"})) << "2.4 s in all, never 1 s idle";
}

TEST_F(WebTest, ANameUnderInvalidFailsAtOnce)
{
    load("http://help.trevan.invalid/ostrel/iphone-help");
    // No resolver is asked: the failure is there within a couple of passes.
    for (int i = 0; i < 3 && delegate->events.size() < 2; ++i)
        loop().runOnce(std::chrono::milliseconds(50));
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"start", "fail -1003"}));
}

TEST_F(WebTest, StopLoadingReportsCancelledAndANewLoadDropsTheOldOneQuietly)
{
    server.on("/silent", [](LoopbackHttpServer::Connection& c) { c.wait(std::chrono::seconds(20)); });
    server.on("/page", [](LoopbackHttpServer::Connection& c) { c.respond(200, kPage); });
    load(server.url("/silent"));
    // Gives the load time to report "start" while the server still holds its answer. The request's
    // own limit of 5 s is far off, so -999, NSURLErrorCancelled, can come only from stopLoading.
    spin(std::chrono::milliseconds(100));
    webView->stopLoading();
    ASSERT_TRUE(settle());
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"start", "fail -999"}));

    delegate->events.clear();
    load(server.url("/silent"));
    spin(std::chrono::milliseconds(100));
    load(server.url("/page"));
    ASSERT_TRUE(settle());
    // The replaced load leaves its "start" but no failure, so two starts are followed by a single
    // finish.
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"start", "start", "finish"}));
}

TEST_F(WebTest, ARemotePageCannotOpenFilesButALocalPageCan)
{
    testsupport::TempDir other;
    auto localPage =
        dir_.write("resources/local-help/index.html", "<html><body><a href=\"second.html\">next</a></body></html>");
    dir_.write("resources/local-help/second.html", "<html><head><title>Second</title></head></html>");
    // The remote page links to a file inside the resources: still refused.
    server.on("/remote", [&](LoopbackHttpServer::Connection& c) {
        // Without a margin and 100 points high, the link is certain to be under the tap at (10,
        // 50).
        c.respond(200, "<html><body style=\"margin:0\"><a href=\"" +
                           NSURL::fileURLWithPath(localPage)->absoluteString() +
                           "\" style=\"display:block;height:100px\">local</a></body></html>");
    });
    load(server.url("/remote"));
    ASSERT_TRUE(settle());
    webView->page()->tapAt(CGPointMake(10, 50));
    // The first page's "finish" is still in the list, so two ends are needed to wait for the
    // tapped link.
    ASSERT_TRUE(settle(2));
    // -1102 is NSURLErrorNoPermissionsToReadFile. The same file opens below when it is asked for
    // directly, so what counts is the page the link was on.
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"start", "finish", "start", "fail -1102"}));

    delegate->events.clear();
    webView->loadRequest(NSURLRequest::requestWithURL(NSURL::fileURLWithPath(localPage)));
    ASSERT_TRUE(settle());
    // Checked before the tap, so that a point missing the link is told apart from a load that was
    // refused.
    EXPECT_EQ(webView->page()->linkAt(CGPointMake(12, 16)), "second.html");
    webView->page()->tapAt(CGPointMake(12, 16));
    ASSERT_TRUE(settle(2));
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"start", "finish", "start", "finish"}));
    EXPECT_EQ(webView->pageTitle(), "Second");

    // And a local page cannot reach outside the resources, not even by "..".
    delegate->events.clear();
    other.write("outside.html", "<p>no</p>");
    // The two ".." lead from local-help up past the resources to the folder that holds them. No
    // x.html exists there, yet the answer is no permission rather than not found.
    webView->loadRequest(NSURLRequest::requestWithURL(
        NSURL::URLWithString("file://" + (resources() / "local-help/../../" / "x.html").string())));
    ASSERT_TRUE(settle());
    EXPECT_EQ(delegate->events.back(), "fail -1102");
    delegate->events.clear();
    // Here the file does exist, so the refusal is due to where it lies.
    webView->loadRequest(NSURLRequest::requestWithURL(NSURL::fileURLWithPath(other / "outside.html")));
    ASSERT_TRUE(settle());
    EXPECT_EQ(delegate->events.back(), "fail -1102");
}

TEST_F(WebTest, ImagesOfAPageLoadBeforeItFinishesAndTakeTheirPlace)
{
    // A 40 × 300 PNG.
    const auto pngPath = dir_ / "tall.png";
    {
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 300);
        // Drawn with cairo as solid red. The drawing context is released before the surface is
        // written out, and the file is then read back as bytes for the server.
        cairo_t* cr = cairo_create(s);
        cairo_set_source_rgb(cr, 1, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_write_to_png(s, pngPath.c_str());
        cairo_surface_destroy(s);
    }
    std::ifstream in(pngPath, std::ios::binary);
    const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    server.on("/pic.png", [&](LoopbackHttpServer::Connection& c) {
        // The delay makes the order visible: a view that finished without waiting for the picture
        // would have a page lower than 300 points when settle returns.
        c.wait(std::chrono::milliseconds(300));
        c.respond(200, png, "image/png");
    });
    server.on("/page", [](LoopbackHttpServer::Connection& c) {
        c.respond(
            200,
            "<html><body style=\"margin:0\"><img src=\"pic.png\"><img src=\"file:///etc/hostname\"></body></html>");
    });
    load(server.url("/page"));
    ASSERT_TRUE(settle());
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"start", "finish"}));
    EXPECT_EQ(server.requestCount(), 2u) << "the page and its picture; the file: picture is never read";
    EXPECT_GE(webView->contentHeight(), 300);
}

TEST_F(WebTest, APageTooDeepOrTooLargeToLayOutFailsAndTheShownPageStays)
{
    webView->loadHTMLStringBaseURL("<title>First</title><p>fine</p>", nullptr);
    ASSERT_TRUE(settle());
    std::string deep, wide;
    for (int i = 0; i < 100000; ++i)
        deep += "<div>";
    for (int i = 0; i < 40000; ++i)
        wide += "word ";
    // The third page is some text followed by 300 open tags, as "<div>" has five characters. The
    // second is 200,000 characters of short words; the bounds test below shows the same amount in
    // 50-character words, so the number of words counts, not just the bytes.
    for (const auto& html : {deep, wide, std::string(300, 'x') + deep.substr(0, 5 * 300)}) {
        delegate->events.clear();
        webView->loadHTMLStringBaseURL(html, nullptr);
        ASSERT_TRUE(settle());
        // -1016 is NSURLErrorCannotDecodeContentData, here the code for a page that arrived but is
        // not laid out.
        EXPECT_EQ(delegate->events, (std::vector<std::string>{"start", "fail -1016"}));
        EXPECT_EQ(webView->pageTitle(), "First");
    }
}

namespace {

// Joins n copies of s; zero or less gives an empty string.
std::string times(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

std::string withAttributes(int n)
{
    std::string tag = "<title>Crowded</title><p";
    for (int i = 0; i < n; ++i)
        tag += " a" + std::to_string(i) + "=\"v>\""; // a '>' in a value does not end the tag
    return tag + ">x</p>";
}

std::string styled(const std::string& css, const std::string& body)
{
    return "<html><head><title>Styled</title><style>" + css + "</style></head><body>" + body + "</body></html>";
}

} // namespace

// Shapes of a page whose cost grows faster than its bytes, each served from the loopback
// server: past its bound the load fails before the parse (the page shown stays), and the
// same shape within the bound is shown.
TEST_F(WebTest, EveryShapeThatGrowsFasterThanItsBytesIsBoundedBeforeItIsParsed)
{
    // 200 nested divs around one paragraph. No q exists, so a matcher that tries every choice of
    // three divs for "q div div div p" makes 200 × 199 × 198 / 6 = 1,313,400 attempts before it
    // gives up. The page within the bound has three divs and one such choice.
    const std::string nested = times("<div>", 200) + "<p>x</p>" + times("</div>", 200);
    const struct {
        const char* name;
        // Each pair changes mainly one quantity: 6000 words of 50 characters are 300,000 against
        // 200,000, and the row spans ask for 200 × 1000 = 200,000 rows against 2,000. The
        // attribute case uses exactly kMaxAttributes, so the bound itself is still allowed.
        std::string over, within;
    } cases[] = {
        {"attributes of one tag", withAttributes(20000), withAttributes(HTMLPage::kMaxAttributes)},
        {"classes of one element", "<p class=\"" + times("c ", 100) + "\">x</p>",
         "<p class=\"" + times("c ", 60) + "\">x</p>"},
        {"style rules", styled(times(".a p{color:red}", 5000), "<p>x</p>"),
         styled(times(".a p{color:red}", 500), "<p>x</p>")},
        {"descendant steps against deep nesting", styled("q div div div p{color:red}", nested),
         styled("q div div div p{color:red}", "<div><div><div><p>x</p></div></div></div>")},
        {"general siblings against many siblings", styled("p ~ p ~ p ~ p{color:red}", times("<p>x</p>", 2000)),
         styled("p ~ p{color:red}", times("<p>x</p>", 2000))},
        {"text to measure and shape", "<p>" + times(std::string(49, 'x') + " ", 6000) + "</p>",
         "<p>" + times(std::string(49, 'x') + " ", 4000) + "</p>"},
        {"one long word", "<p>" + std::string(300 * 1024, 'x') + "</p>", "<p>" + std::string(4096, 'x') + "</p>"},
        {"a huge column span", "<table><tr><td colspan=\"100000\">x</td></tr></table>",
         "<table><tr><td colspan=\"1000\">x</td></tr></table>"},
        {"row spans that make a tall grid",
         "<table>" + times("<tr><td rowspan=\"1000\">x</td><td>y</td></tr>", 200) + "</table>",
         "<table>" + times("<tr><td rowspan=\"10\">x</td><td>y</td></tr>", 200) + "</table>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both paths are set again for every case, and the handlers refer to strings in the cases
        // array, which lives until the test ends.
        server.on("/over", [&](LoopbackHttpServer::Connection& conn) { conn.respond(200, c.over); });
        server.on("/within", [&](LoopbackHttpServer::Connection& conn) { conn.respond(200, c.within); });
        delegate->events.clear();
        // Loaded anew each round, because the page within the bound has replaced it by the end of
        // the round before.
        webView->loadHTMLStringBaseURL("<title>First</title><p>fine</p>", nullptr);
        ASSERT_TRUE(settle());
        delegate->events.clear();
        load(server.url("/over"));
        ASSERT_TRUE(settle());
        EXPECT_EQ(delegate->events, (std::vector<std::string>{"start", "fail -1016"}));
        EXPECT_EQ(webView->pageTitle(), "First");
        delegate->events.clear();
        load(server.url("/within"));
        ASSERT_TRUE(settle());
        EXPECT_EQ(delegate->events, (std::vector<std::string>{"start", "finish"}));
    }
}

// A small file that declares a huge picture is left out of the page, which is shown
// without it; a picture within the cap takes its place.
TEST_F(WebTest, APictureDeclaringMorePixelsThanTheCapIsLeftOut)
{
    // 16384 × 16384 is 268,435,456 pixels, 32 MB even at one bit each, yet the uniform data packs
    // into a few kilobytes. The size of the file therefore says nothing about the cost of decoding
    // it.
    const std::string huge = testsupport::oneBitPng(16384, 16384);
    const std::string fits = testsupport::oneBitPng(40, 300);
    ASSERT_LT(huge.size(), 64u * 1024) << "a small file";
    server.on("/huge.png", [&](LoopbackHttpServer::Connection& c) { c.respond(200, huge, "image/png"); });
    server.on("/fits.png", [&](LoopbackHttpServer::Connection& c) { c.respond(200, fits, "image/png"); });
    server.on("/page", [](LoopbackHttpServer::Connection& c) {
        c.respond(200, "<html><body style=\"margin:0\"><img src=\"huge.png\"></body></html>");
    });
    server.on("/both", [](LoopbackHttpServer::Connection& c) {
        c.respond(200, "<html><body style=\"margin:0\"><img src=\"huge.png\"><img src=\"fits.png\"></body></html>");
    });
    load(server.url("/page"));
    ASSERT_TRUE(settle());
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"start", "finish"}));
    EXPECT_LT(webView->contentHeight(), 300) << "the huge picture takes no room";
    delegate->events.clear();
    load(server.url("/both"));
    ASSERT_TRUE(settle());
    // At least 300 shows that the smaller picture took its place; below 1000 shows that the huge
    // one left no gap beside it.
    EXPECT_GE(webView->contentHeight(), 300);
    EXPECT_LT(webView->contentHeight(), 1000);
}
