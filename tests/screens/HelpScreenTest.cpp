/*
 * Pushes the help screen onto a navigation stack in a headless window and checks which page it
 * ends on: the online page, the local copy from the resources, or a built-in message. A test sets
 * up the server's routes and the help address first, then calls showHelp, which starts the load,
 * and then turns the run loop until the page has settled. The page title tells the outcomes apart,
 * and the network indicator and the server's request count show whether loading has really
 * stopped. The fixture holds the screen weakly, so popping it from the stack also tests that it is
 * released.
 */
#include "platform/backends/headless/HeadlessBackend.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/PlatformContext.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UIScreen.h"
#include "platform/ui/UIWindow.h"
#include "platform/web/UIWebView.h"
#include "platform/web/WebPageEngine.h"
#include "platform/web/engine/WebEngine.h"
#include "screens/HelpViewController.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

using testsupport::LoopbackHttpServer;
using Clock = std::chrono::steady_clock;

namespace {

// The link is a block 200 pixels high, so that a tap in the upper part of the page lands on it.
const char* kOnline = "<html><head><title>Online help</title></head><body>"
                      "<a href=\"file:///etc/passwd\" style=\"display:block;height:200px\">x</a></body></html>";

// The help screen on a navigation stack in a headless window, on the real clock (its loads
// are real), over a scratch resource folder with a local help page, and a loopback server
// that TREVAN_HELP_URL points at.
class HelpScreenTest : public ::testing::Test {
protected:
    HelpScreenTest() : ctx_({dir_ / "defaults.json", dir_.path() / "resources", false})
    {
        // Done for each test, because one of them uninstalls the engine and the tests may share a
        // process.
        WebEngine::install();
        dir_.write("resources/local-help/index.html",
                   "<html><head><title>Local help</title></head><body><p>Offline copy</p></body></html>");
        window = std::make_shared<UIWindow>();
        backend = HeadlessBackend::attach(window);
        root = std::make_shared<UIViewController>();
        root->setTitle("Setup");
        nav = std::make_shared<UINavigationController>(root);
        nav->view()->setFrame(UIScreen::mainScreen().applicationFrame());
        window->addSubview(nav->view());
        window->makeKeyAndVisible();
        // The route and address that a test gets by default. Tests that need another outcome
        // replace the address before showHelp.
        server.on("/ostrel/iphone-help", [](LoopbackHttpServer::Connection& c) { c.respond(200, kOnline); });
        setHelpURL(server.url("/ostrel/iphone-help"));
    }
    ~HelpScreenTest() override
    {
        ::unsetenv("TREVAN_HELP_URL");
        // Removes the throwing loader that the test without an engine puts in place, so it does
        // not carry over into the next test.
        WebPageEngine::setLoader(nullptr);
    }

    // The variable belongs to the whole process. The final 1 lets a later call replace the value,
    // which the loop over failing addresses relies on; the destructor clears it.
    void setHelpURL(const std::string& url) { ::setenv("TREVAN_HELP_URL", url.c_str(), 1); }

    // Pushes a new help screen the way the setup screen does, keeping only a weak link.
    void showHelp()
    {
        auto help = std::make_shared<HelpViewController>();
        weakHelp = help;
        nav->pushViewControllerAnimated(help, false);
    }
    // Null both when the screen is gone and when its view is not a web view, as happens without a
    // page engine. Callers that go on to use the pointer need a screen that shows one.
    UIWebView* webView() const
    {
        auto help = weakHelp.lock();
        return help ? dynamic_cast<UIWebView*>(help->view().get()) : nullptr;
    }
    std::string shownTitle() const { return webView() ? webView()->pageTitle() : ""; }
    bool indicator() const { return UIApplication::sharedApplication().isNetworkActivityIndicatorVisible(); }
    // Runs the loop until a page is shown and nothing loads any more.
    bool settle(std::chrono::milliseconds timeout = std::chrono::seconds(15))
    {
        // The title check keeps a screen that has not shown anything yet from counting as settled,
        // so each page used here needs a title. The default of 15 s leaves room for the screen's
        // own 5 s timeout.
        return ctx_.runLoop().runUntil([&] { return webView() && !webView()->isLoading() && !shownTitle().empty(); },
                                       timeout);
    }
    void spin(std::chrono::milliseconds d)
    {
        // The predicate is never true, so the loop runs for the whole duration, and the false
        // result is expected.
        ctx_.runLoop().runUntil([] { return false; }, d);
    }

    // The order of the members matters: ctx_ is built from paths in dir_. Destruction runs the
    // other way, so the views go before the server and the context.
    testsupport::TempDir dir_;
    PlatformContext ctx_;
    LoopbackHttpServer server;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<HeadlessBackend> backend;
    std::shared_ptr<UIViewController> root;
    std::shared_ptr<UINavigationController> nav;
    std::weak_ptr<HelpViewController> weakHelp;
};

} // namespace

TEST_F(HelpScreenTest, TitleIsSetAtCreationBeforeTheView)
{
    auto help = std::make_shared<HelpViewController>();
    EXPECT_EQ(help->title(), "Help");
    // Reading the title must not create the view.
    EXPECT_FALSE(help->isViewLoaded());
}

TEST_F(HelpScreenTest, TheOnlinePageIsShownAndTheIndicatorSpinsOnlyWhileItLoads)
{
    showHelp();
    EXPECT_FALSE(indicator()) << "the start arrives later, through the delegate";
    // A single pass is enough to deliver the start of the load to the delegate.
    ctx_.runLoop().runOnce(std::chrono::milliseconds(0));
    EXPECT_TRUE(indicator());
    ASSERT_TRUE(settle());
    EXPECT_EQ(shownTitle(), "Online help");
    EXPECT_FALSE(indicator());
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_NE(server.requestHeads()[0].find("Cache-Control: no-cache"), std::string::npos);
    EXPECT_EQ(webView()->autoresizingMask(), 18u);
    EXPECT_EQ(webView()->frame().size.height, 416) << "the web view fills the area below the bar";
}

TEST_F(HelpScreenTest, EveryFailureShowsTheLocalCopy)
{
    testsupport::RefusingPort refusing; // held for the whole test
    const int closedPort = refusing.port();
    server.on("/to-file", [](LoopbackHttpServer::Connection& c) { c.redirect("file:///etc/passwd"); });
    // 5 << 20 is 5,242,880 bytes, sent as one body to run into the size cap.
    server.on("/big", [](LoopbackHttpServer::Connection& c) { c.respond(200, std::string(5 << 20, 'x')); });
    server.on("/gzip-bomb", [](LoopbackHttpServer::Connection& c) {
        c.respond(200, testsupport::gzipped("<html><body>", 64u << 20), "text/html", "Content-Encoding: gzip\r\n");
    });
    // One tag with 20,000 attributes: 80 kB, well under the size cap, that the parser would
    // take seconds over.
    std::string crowded = "<html><head><title>Crowded</title></head><body><p";
    for (int i = 0; i < 20000; ++i)
        crowded += " a" + std::to_string(i);
    crowded += ">x</p></body></html>";
    server.on("/crowded", [crowded](LoopbackHttpServer::Connection& c) { c.respond(200, crowded); });
    // /r0 leads to /r1 and so on up to /r9, which points at /r10, a path with no route. Following
    // the whole chain would end on the server's own "Not here" page, so the local title shows that
    // the screen gave up on the way.
    for (int i = 0; i < 10; ++i)
        server.on("/r" + std::to_string(i), [this, i](LoopbackHttpServer::Connection& c) {
            c.redirect(server.url("/r" + std::to_string(i + 1)));
        });
    // The last entry uses the .invalid domain, which is reserved and does not resolve.
    const std::vector<std::string> urls = {
        "http://127.0.0.1:" + std::to_string(closedPort) + "/ostrel/iphone-help",
        server.url("/to-file"),
        server.url("/big"),
        server.url("/gzip-bomb"),
        server.url("/r0"),
        server.url("/crowded"),
        "not a url",
        "http://help.trevan.invalid/ostrel/iphone-help",
    };
    for (const auto& url : urls) {
        SCOPED_TRACE(url);
        setHelpURL(url);
        showHelp();
        ASSERT_TRUE(settle());
        EXPECT_EQ(shownTitle(), "Local help");
        EXPECT_FALSE(indicator());
        // Each round has to end with its screen released, so that the next address starts on a new
        // one with the indicator off.
        nav->popViewControllerAnimated(false);
        ctx_.runLoop().runOnce(std::chrono::milliseconds(0));
        EXPECT_TRUE(weakHelp.expired());
    }
}

TEST_F(HelpScreenTest, AnErrorPageThatArrivesIsShownNotReplaced)
{
    // No route is registered for this path, so the server answers with its own page. An answer
    // that has a body counts as a page, not as a failed load.
    setHelpURL(server.url("/nowhere"));
    showHelp();
    ASSERT_TRUE(settle());
    EXPECT_EQ(shownTitle(), "Not here");
}

TEST_F(HelpScreenTest, ALinkToAFileFromTheOnlinePageEndsOnTheLocalCopy)
{
    showHelp();
    ASSERT_TRUE(settle());
    backend->tap(CGPointMake(100, 150));
    // settle would not do here: the online page is still shown right after the tap, with a title
    // and possibly no load running, so it could return at once. Waiting for the local title avoids
    // that.
    ASSERT_TRUE(ctx_.runLoop().runUntil([&] { return shownTitle() == "Local help" && !webView()->isLoading(); },
                                        std::chrono::seconds(5)));
    EXPECT_FALSE(indicator());
}

TEST_F(HelpScreenTest, ASilentServerFallsBackAfterTheFiveSecondTimeout)
{
    server.on("/silent", [](LoopbackHttpServer::Connection& c) { c.wait(std::chrono::seconds(30)); });
    setHelpURL(server.url("/silent"));
    const auto t0 = Clock::now();
    showHelp();
    ASSERT_TRUE(settle(std::chrono::seconds(20)));
    const double waited = std::chrono::duration<double>(Clock::now() - t0).count();
    EXPECT_EQ(shownTitle(), "Local help");
    // The lower bound sits just under the 5 s timeout. The upper one shows that the screen did not
    // sit out the server's 30 s of silence.
    EXPECT_GE(waited, 4.9);
    EXPECT_LT(waited, 10.0);
}

TEST_F(HelpScreenTest, ACancelledLoadFallsBack)
{
    server.on("/silent", [](LoopbackHttpServer::Connection& c) { c.wait(std::chrono::seconds(30)); });
    setHelpURL(server.url("/silent"));
    showHelp();
    spin(std::chrono::milliseconds(100));
    webView()->stopLoading();
    // 100 ms of spinning plus at most 3 s stays below the 5 s timeout, so the fallback must come
    // from stopLoading.
    ASSERT_TRUE(settle(std::chrono::seconds(3)));
    EXPECT_EQ(shownTitle(), "Local help");
}

TEST_F(HelpScreenTest, AMissingLocalCopyEndsOnAPlainMessageWithoutALoop)
{
    std::filesystem::remove(dir_ / "resources/local-help/index.html");
    setHelpURL(server.url("/to-nowhere-redirect"));
    server.on("/to-nowhere-redirect", [](LoopbackHttpServer::Connection& c) { c.redirect("file:///nothing"); });
    showHelp();
    ASSERT_TRUE(settle());
    // The message is not loaded from any address, so a null page URL tells it from the local copy.
    EXPECT_EQ(webView()->pageURL(), nullptr) << "the built-in message";
    EXPECT_EQ(shownTitle(), "Help");
    EXPECT_FALSE(indicator());
    // Nothing more happens.
    spin(std::chrono::milliseconds(300));
    EXPECT_FALSE(webView()->isLoading());
    // Still the one request from the start: the failed fallback did not send the screen back to
    // the online page.
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(HelpScreenTest, WithoutAPageEngineTheScreenSaysWhyInPlaceOfAPage)
{
    std::vector<std::string> logged;
    ctx_.log().setSink([&](const std::string& line) { logged.push_back(line); });
    // As the app finds it when its module is missing.
    WebPageEngine::uninstall();
    WebPageEngine::setLoader([] { throw std::runtime_error("the module web.so is not in /nowhere/lib/trevan"); });
    showHelp();
    spin(std::chrono::milliseconds(50));
    auto help = weakHelp.lock();
    ASSERT_TRUE(help);
    EXPECT_EQ(webView(), nullptr);
    std::string shown;
    // Joins the text of all the labels, so the checks below do not depend on which label holds
    // which sentence.
    for (const auto& sub : help->view()->subviews())
        if (auto label = std::dynamic_pointer_cast<UILabel>(sub))
            shown += label->text() + "\n";
    EXPECT_NE(shown.find("Help is not available"), std::string::npos) << shown;
    EXPECT_NE(shown.find("the module web.so is not in /nowhere/lib/trevan"), std::string::npos) << shown;
    EXPECT_EQ(help->view()->frame().size.height, 416) << "it fills the area below the bar";
    EXPECT_FALSE(indicator());
    EXPECT_EQ(server.requestCount(), 0u);
    ASSERT_FALSE(logged.empty());
    EXPECT_NE(logged.back().find("Help: no page can be shown (the module web.so is not in"), std::string::npos)
        << logged.back();
    // Leaving the screen with no web view is quiet.
    nav->popViewControllerAnimated(false);
    // This local reference would keep the screen alive after the pop, so it is dropped before the
    // expiry check.
    help.reset();
    spin(std::chrono::milliseconds(20));
    EXPECT_TRUE(weakHelp.expired());
}

TEST_F(HelpScreenTest, ALocalCopyThatFailsToLoadIsNotLoadedAgain)
{
    // The copy is there (a file the bundle finds) but its load fails: it leads outside the
    // resources, where the web view opens no file. The screen falls back to it once, and
    // its failure then ends on the plain message instead of falling back to it again.
    dir_.write("elsewhere/index.html", "<html><head><title>Elsewhere</title></head><body></body></html>");
    // The real file goes first, because creating a symbolic link fails if the name is taken.
    std::filesystem::remove(dir_ / "resources/local-help/index.html");
    std::filesystem::create_symlink(dir_ / "elsewhere/index.html", dir_ / "resources/local-help/index.html");
    // Makes sure that the bundle does find the link. Otherwise this would only repeat the case of
    // a missing copy.
    ASSERT_TRUE(NSBundle::mainBundle().pathForResourceOfTypeInDirectory("index", "html", "local-help"));
    setHelpURL("http://help.trevan.invalid/x");
    showHelp();
    ASSERT_TRUE(settle());
    EXPECT_EQ(webView()->pageURL(), nullptr);
    spin(std::chrono::milliseconds(200));
    EXPECT_FALSE(webView()->isLoading());
    EXPECT_FALSE(indicator());
}

TEST_F(HelpScreenTest, LeavingMidLoadStopsItAndHidesTheIndicator)
{
    server.on("/silent", [](LoopbackHttpServer::Connection& c) { c.wait(std::chrono::seconds(30)); });
    setHelpURL(server.url("/silent"));
    showHelp();
    spin(std::chrono::milliseconds(100));
    // Proves that the load is really under way; without it the checks after the pop could pass
    // with nothing to stop.
    ASSERT_TRUE(indicator());
    nav->popViewControllerAnimated(false);
    ctx_.runLoop().runOnce(std::chrono::milliseconds(0));
    EXPECT_TRUE(weakHelp.expired()) << "the stack owned the screen";
    EXPECT_FALSE(indicator());
    // Leaves time for a late callback from the abandoned load, which must not turn the indicator
    // on again.
    spin(std::chrono::milliseconds(300));
    EXPECT_FALSE(indicator());
}

TEST_F(HelpScreenTest, WithoutAnOverrideTheBuildsHostIsAskedAndTheDefaultFailsAtOnce)
{
    ::unsetenv("TREVAN_HELP_URL");
    const std::string url = HelpViewController::onlineHelpURL();
    EXPECT_EQ(url.rfind("http://", 0), 0u);
    // 19 is the length of "/ostrel/iphone-help", so this compares the end of the address whatever
    // the host is.
    EXPECT_EQ(url.substr(url.size() - 19), "/ostrel/iphone-help");
    if (url != "http://help.trevan.invalid/ostrel/iphone-help")
        GTEST_SKIP() << "built with a real help host";
    const auto t0 = Clock::now();
    showHelp();
    ASSERT_TRUE(settle());
    EXPECT_EQ(shownTitle(), "Local help");
    // 3 s is well under the 5 s timeout, so a pass means that the failed name lookup itself
    // brought up the local copy.
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - t0).count(), 3.0) << "not after the 5 s timeout";
}
