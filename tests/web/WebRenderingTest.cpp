/*
 * Checks how the web view and the page engine lay out, draw, scroll and follow links, by reading
 * back pixels and offsets from a headless screen. The fixture writes a small page, a picture and a
 * second page into the test's resource folder; showFixture loads the page into a view placed 20
 * points below the top of the screen. Loading and layout finish asynchronously, so a test has to
 * settle before it reads a frame, a height or a pixel. Page points and screen points differ by
 * those 20 points and the scroll offset, which onScreen converts.
 */
#include "platform/backends/headless/HeadlessBackend.h"
#include "platform/graphics/CGBitmapContext.h"
#include "platform/graphics/CGImage.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIWindow.h"
#include "platform/web/engine/HTMLPage.h"
#include "tests/support/TestPaths.h"
#include "tests/ui/UiTestSupport.h"
#include "tests/web/WebTestSupport.h"

#include <fstream>
#include <iterator>

using namespace uitest;
using webtest::RecordingDelegate;

namespace {

// Reads the whole file as raw bytes. A name that cannot be opened gives an empty string, so a
// mistyped fixture shows up as missing anchors later in the test.
std::string readFixture(const std::string& name)
{
    std::ifstream in(testsupport::sourceDir() / "tests/web/fixtures" / name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Drops the alpha byte so that colours compare as 0xRRGGBB.
std::uint32_t rgb(std::uint32_t argb) { return argb & 0xFFFFFF; }

// Pixels in the rectangle darker than mid-grey: text, markers, lines.
int inkIn(const CGBitmapContext& bitmap, CGRect r)
{
    // Edges are truncated to whole pixels, the right and bottom ones exclusive. Blue is not looked
    // at: 0x0000FF counts as ink just as black does, while the fixture's 0xFF0000 and 0x00AA00 do
    // not.
    int n = 0;
    for (int y = int(r.origin.y); y < int(r.origin.y + r.size.height); ++y)
        for (int x = int(r.origin.x); x < int(r.origin.x + r.size.width); ++x) {
            const auto p = bitmap.pixelAt(x, y);
            if (((p >> 16) & 0xFF) < 128 && ((p >> 8) & 0xFF) < 128)
                ++n;
        }
    return n;
}

class WebRenderingTest : public UiTest {
protected:
    WebRenderingTest() : UiTest(true)
    {
        std::filesystem::create_directories(resources() / "local-help");
        // Two bands of 15 in a 30-point picture: green on the left, yellow on the right. The files
        // must exist before a test loads the page, and each temporary stream is closed at the end
        // of its statement, so they are complete by then.
        writeBandsPng(resources() / "local-help/pic.png", 30, {{15, 0x00FF00}, {15, 0xFFFF00}});
        std::ofstream(resources() / "local-help/elements.html") << readFixture("elements.html");
        std::ofstream(resources() / "local-help/second.html")
            << "<html><head><title>Second</title></head><body>2</body></html>";
    }

    // The fixture in a web view filling the screen below the status bar.
    void showFixture(float scale = 1.0f)
    {
        window = std::make_shared<UIWindow>();
        backend = HeadlessBackend::attach(window, scale);
        webView = std::make_shared<HTMLWebView>(CGRectMake(0, 20, 320, 460));
        // The delegate is set before the request goes out, otherwise the "start" expected below
        // could be missed.
        delegate = std::make_shared<RecordingDelegate>();
        webView->setDelegate(delegate);
        window->addSubview(webView);
        window->makeKeyAndVisible();
        webView->loadRequest(
            NSURLRequest::requestWithURL(NSURL::fileURLWithPath(resources() / "local-help/elements.html")));
        settle();
        ASSERT_EQ(delegate->events, (std::vector<std::string>{"start", "finish"}));
    }
    // Until the load has ended and the worker has handed the page back (the clock is the
    // test's, so the deadline is the wall clock's), then a pass that draws it.
    void settle()
    {
        // The load may not have begun when this is called, for instance just after a tap. Waiting
        // for an event beyond the earlier count keeps the loop running until it has; isLoading
        // then covers the time from "start" to the end.
        const auto before = delegate->events.size();
        settleWhile([&] { return webView->isLoading() || delegate->events.size() == before; });
    }
    void settleWhile(const std::function<bool()>& busy)
    {
        // Running out of time is not reported here: the loop just ends and the caller's next
        // expectation fails. A predicate that returns false at once waits for a pending layout
        // alone.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while ((busy() || webView->isLayingOut()) && std::chrono::steady_clock::now() < end)
            loop().runOnce(std::chrono::milliseconds(10));
        pass();
    }
    CGRect frameOf(const std::string& id)
    {
        // An unknown id fails the test by name but still returns an empty rectangle, so the caller
        // goes on without reading an empty optional.
        auto f = webView->page()->frameOfAnchor(id);
        EXPECT_TRUE(f) << id;
        return f.value_or(CGRectZero);
    }
    // A point of the page as it is on screen now.
    CGPoint onScreen(CGPoint pagePoint)
    {
        // With the view's top at 20, page point y = 1000 seen at offset 900 is at 120 on screen.
        // The offset is read now, so the result is stale once the page has scrolled.
        return CGPointMake(pagePoint.x, pagePoint.y + 20 - webView->contentOffsetY());
    }

    std::shared_ptr<UIWindow> window;
    std::shared_ptr<HeadlessBackend> backend;
    std::shared_ptr<HTMLWebView> webView;
    std::shared_ptr<RecordingDelegate> delegate;
};

} // namespace

TEST_F(WebRenderingTest, ElementsAreLaidOutAndDrawn)
{
    // The page is used here without a view. The callback receives the picture's URL, and the
    // expectation in it shows that the relative src was resolved against the page's own address.
    HTMLPage page(readFixture("elements.html"), NSURL::fileURLWithPath(resources() / "local-help/elements.html"),
                  [&](const std::shared_ptr<NSURL>& url) {
                      EXPECT_EQ(url->absoluteString(),
                                NSURL::fileURLWithPath(resources() / "local-help/pic.png")->absoluteString());
                  });
    // The picture is handed in under the same absolute URL the page asks for, and before layout,
    // which needs its size to make room for it.
    page.container().setImage(NSURL::fileURLWithPath(resources() / "local-help/pic.png")->absoluteString(),
                              CGImage::imageWithContentsOfFile(resources() / "local-help/pic.png"));
    page.layout(320, 460);
    EXPECT_EQ(page.container().caption(), "Fixture");
    CGBitmapContext bitmap(320, 700);
    page.draw(&bitmap, CGRectMake(0, 0, 320, 700));

    // Colour blocks take exactly the size and colour the style gives them.
    EXPECT_EQ(*page.frameOfAnchor("block"), CGRectMake(0, 0, 50, 20));
    EXPECT_EQ(rgb(bitmap.pixelAt(0, 0)), 0xFF0000u);
    EXPECT_EQ(rgb(bitmap.pixelAt(49, 19)), 0xFF0000u);
    EXPECT_EQ(rgb(bitmap.pixelAt(50, 10)), 0xFFFFFFu);
    EXPECT_EQ(rgb(bitmap.pixelAt(25, 20)), 0xFFFFFFu);

    const CGRect heading = *page.frameOfAnchor("heading");
    const CGRect para = *page.frameOfAnchor("para");
    EXPECT_GT(heading.size.height, 28) << "h1 is twice the body size";
    EXPECT_GT(inkIn(bitmap, heading), 100);
    EXPECT_GT(para.size.height, 35) << "the paragraph wraps at 320 points";
    EXPECT_GT(inkIn(bitmap, para), 200);

    // List markers sit in the list's left padding.
    const CGRect list = *page.frameOfAnchor("list");
    EXPECT_GT(inkIn(bitmap, CGRectMake(list.origin.x, list.origin.y, 28, list.size.height)), 10);

    // The table's cell borders in their colour.
    const CGRect table = *page.frameOfAnchor("table");
    EXPECT_GT(table.size.width, 20);
    int blue = 0;
    for (int y = int(table.origin.y); y < int(table.origin.y + table.size.height); ++y)
        for (int x = int(table.origin.x); x < int(table.origin.x + table.size.width); ++x)
            blue += rgb(bitmap.pixelAt(x, y)) == 0x0000FFu;
    // An outline one pixel thick has just under 2 × (width + height) pixels: for 100 by 40 that is
    // 276 against 280. Exceeding the sum therefore needs borders thicker than that, or borders
    // inside the table as well.
    EXPECT_GT(blue, int(2 * (table.size.width + table.size.height))) << "a 2-point border around each cell";

    // The picture at its own size, its two bands in place.
    const CGRect pic = *page.frameOfAnchor("pic");
    EXPECT_EQ(pic.size.width, 30);
    EXPECT_EQ(pic.size.height, 30);
    EXPECT_EQ(rgb(bitmap.pixelAt(int(pic.origin.x) + 5, int(pic.origin.y) + 15)), 0x00FF00u);
    EXPECT_EQ(rgb(bitmap.pixelAt(int(pic.origin.x) + 25, int(pic.origin.y) + 15)), 0xFFFF00u);

    // Rounded corners leave the corner itself unpainted.
    const CGRect round = *page.frameOfAnchor("round");
    EXPECT_EQ(rgb(bitmap.pixelAt(int(round.origin.x) + 30, int(round.origin.y) + 15)), 0x00AA00u);
    EXPECT_EQ(rgb(bitmap.pixelAt(int(round.origin.x), int(round.origin.y))), 0xFFFFFFu);

    // Links are found where they are drawn.
    const CGRect link = *page.frameOfAnchor("link");
    // linkAt returns the href as the page wrote it, not resolved, and an empty string where there
    // is no link.
    EXPECT_EQ(page.linkAt(CGPointMake(link.origin.x + 5, link.origin.y + link.size.height / 2)), "second.html");
    EXPECT_EQ(page.linkAt(CGPointMake(300, heading.origin.y + 5)), "");
}

TEST_F(WebRenderingTest, ANarrowerViewLaysThePageOutAgain)
{
    showFixture();
    // Taken before the frame changes: at half the width the same text needs more lines, so the new
    // height must exceed this one.
    const float wide = webView->contentHeight();
    webView->setFrame(CGRectMake(0, 20, 160, 460));
    // No load is under way, so only the layout that the new frame started is waited for.
    settleWhile([] { return false; });
    EXPECT_EQ(webView->page()->laidOutWidth(), 160);
    EXPECT_GT(webView->contentHeight(), wide);
}

// Before its first page the view shows its owner's background, not a white flash; a page is
// then drawn on white, as pages expect.
TEST_F(WebRenderingTest, TheBackgroundShowsUntilThePageAndThePageIsDrawnOnWhite)
{
    showFixture();
    auto empty = std::make_shared<HTMLWebView>(CGRectMake(0, 20, 320, 460));
    empty->setBackgroundColor(UIColor::colorWithRedGreenBlueAlpha(0x14 / 255.0f, 0x16 / 255.0f, 0x1a / 255.0f, 1));
    // Added last and with the same frame, the empty view covers the loaded page, so the pixel read
    // below is its own background.
    window->addSubview(empty);
    pass();
    EXPECT_EQ(rgb(backend->pixelAtPoint(CGPointMake(300, 400))), 0x14161Au);
    empty->removeFromSuperview();
    webView->setBackgroundColor(UIColor::colorWithRedGreenBlueAlpha(0x14 / 255.0f, 0x16 / 255.0f, 0x1a / 255.0f, 1));
    pass();
    // Screen point (60, 30) is page point (60, 10), just right of the 50-point red block, where
    // only the page's canvas shows.
    EXPECT_EQ(rgb(backend->pixelAtPoint(CGPointMake(60, 30))), 0xFFFFFFu) << "the page's canvas";
}

TEST_F(WebRenderingTest, TheScreenShowsThePageAtDoubleScale)
{
    showFixture(2.0f);
    EXPECT_EQ(webView->contentOffsetY(), 0) << "a page opens at its top";
    EXPECT_EQ(rgb(backend->pixelAtPoint(CGPointMake(25, 30))), 0xFF0000u);
    EXPECT_EQ(rgb(backend->pixelAtPoint(CGPointMake(60, 30))), 0xFFFFFFu);
    // pixelAt counts device pixels, pixelAtPoint counts points. The block covers screen points 0
    // to 50 by 20 to 40, which at 2x is pixels 0 to 99 by 40 to 79.
    EXPECT_EQ(rgb(backend->pixelAt(99, 79)), 0xFF0000u) << "the block's last pixel at 2x";
    EXPECT_EQ(rgb(backend->pixelAt(100, 79)), 0xFFFFFFu);
}

TEST_F(WebRenderingTest, ATapOnALinkLoadsItsTargetInTheSameView)
{
    showFixture();
    const CGRect link = frameOf("link");
    backend->tap(onScreen(CGPointMake(link.origin.x + 5, link.origin.y + link.size.height / 2)));
    settle();
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"start", "finish", "start", "finish"}));
    EXPECT_EQ(webView->pageTitle(), "Second");
}

TEST_F(WebRenderingTest, AnAnchorLinkScrollsToItsTarget)
{
    showFixture();
    const CGRect jump = frameOf("jump");
    const CGRect far = frameOf("far");
    backend->tap(onScreen(CGPointMake(jump.origin.x + 5, jump.origin.y + jump.size.height / 2)));
    pass();
    // A target close to the end of the page cannot reach the top of the view, so the offset stops
    // at its maximum.
    EXPECT_EQ(webView->contentOffsetY(), std::min(far.origin.y, webView->maxContentOffsetY()));
    EXPECT_GT(webView->contentOffsetY(), 1000);
    EXPECT_EQ(delegate->events.size(), 2u) << "no load for a place on the same page";
    EXPECT_TRUE(webView->isScrollIndicatorVisible());
}

TEST_F(WebRenderingTest, ADragScrollsAndAFlingKeepsGoing)
{
    showFixture();
    backend->drag(CGPointMake(160, 400), CGPointMake(160, 200));
    EXPECT_EQ(webView->contentOffsetY(), 200);
    EXPECT_EQ(delegate->events.size(), 2u) << "a drag is not a tap";
    // The red block has left the screen.
    EXPECT_NE(rgb(backend->pixelAtPoint(CGPointMake(25, 30))), 0xFF0000u);

    // A quick flick: 100 points in 50 ms, lifted at once.
    const double t = loop().now().time_since_epoch().count() / 1e9;
    window->injectTouchBegan(7, CGPointMake(160, 400), t);
    window->injectTouchMoved(7, CGPointMake(160, 375), t + 0.0125);
    window->injectTouchMoved(7, CGPointMake(160, 350), t + 0.025);
    window->injectTouchMoved(7, CGPointMake(160, 325), t + 0.0375);
    window->injectTouchMoved(7, CGPointMake(160, 300), t + 0.05);
    window->injectTouchEnded(7, CGPointMake(160, 300), t + 0.05);
    // 200 from the drag plus the 100 points the finger moved; coasting adds nothing until the
    // clock advances.
    EXPECT_EQ(webView->contentOffsetY(), 300);
    EXPECT_TRUE(webView->isDecelerating());
    // At most 300 steps of 17 ms, about 5 seconds of test time, so a page that never came to rest
    // fails the next line instead of hanging.
    for (int i = 0; i < 300 && webView->isDecelerating(); ++i)
        loop().advanceClock(std::chrono::milliseconds(17));
    EXPECT_FALSE(webView->isDecelerating());
    EXPECT_GT(webView->contentOffsetY(), 800) << "the page coasts on at about 2000 points a second";
    EXPECT_LE(webView->contentOffsetY(), webView->maxContentOffsetY());

    // The indicator shows while the page moves and goes away after.
    EXPECT_TRUE(webView->isScrollIndicatorVisible());
    loop().advanceClock(std::chrono::seconds(1));
    EXPECT_FALSE(webView->isScrollIndicatorVisible());
}

TEST_F(WebRenderingTest, WheelAndKeysScroll)
{
    showFixture();
    EXPECT_TRUE(window->injectScroll(CGPointMake(160, 240), 0, -1));
    // One wheel notch is 40 points, and a negative delta moves down the page. Three notches back
    // would give 40 - 120 = -80, which is held at 0.
    EXPECT_EQ(webView->contentOffsetY(), 40);
    EXPECT_TRUE(window->injectScroll(CGPointMake(160, 240), 0, 3));
    EXPECT_EQ(webView->contentOffsetY(), 0) << "never above the top";
    EXPECT_FALSE(backend->isTextInputActive()) << "the page takes keys but asks for no on-screen keyboard";
    EXPECT_TRUE(window->injectKey(UIKey::PageDown));
    // A page step is the view's 460 points less one 40-point line, so a strip of the old screen
    // stays in sight. Down then adds 40 and gives 460.
    EXPECT_EQ(webView->contentOffsetY(), 420);
    EXPECT_TRUE(window->injectKey(UIKey::Down));
    EXPECT_EQ(webView->contentOffsetY(), 460);
    EXPECT_TRUE(window->injectKey(UIKey::End));
    EXPECT_EQ(webView->contentOffsetY(), webView->maxContentOffsetY());
    EXPECT_TRUE(window->injectKey(UIKey::Home));
    EXPECT_EQ(webView->contentOffsetY(), 0);
}
