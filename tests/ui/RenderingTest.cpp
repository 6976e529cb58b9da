#include "platform/backends/headless/HeadlessBackend.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIScreen.h"
#include "platform/ui/UIWindow.h"
#include "tests/ui/UiTestSupport.h"

#include <fstream>

using namespace uitest;

namespace {

class RenderingTest : public UiTest {
protected:
    void SetUp() override
    {
        window = std::make_shared<UIWindow>();
        backend = HeadlessBackend::attach(window);
        window->setStatusBarClock([] { return std::string("12:34"); });
        root = std::make_shared<RecordingView>(UIScreen::mainScreen().applicationFrame());
        root->setBackgroundColor(UIColor::colorWithString("#0E1116"));
        window->addSubview(root);
        window->makeKeyAndVisible();
    }
    std::uint32_t rgb(float x, float y) { return backend->pixelAtPoint(CGPointMake(x, y)) & 0xFFFFFF; }

    std::shared_ptr<UIWindow> window;
    std::shared_ptr<HeadlessBackend> backend;
    std::shared_ptr<RecordingView> root;
};

} // namespace

TEST_F(RenderingTest, ManyRequestsOneDrawPerPass)
{
    pass();
    ASSERT_EQ(root->drawCount, 1);
    for (int i = 0; i < 25; ++i)
        root->setNeedsDisplay();
    EXPECT_EQ(root->drawCount, 1) << "a request only marks the view";
    pass();
    EXPECT_EQ(root->drawCount, 2);
    pass();
    EXPECT_EQ(root->drawCount, 2);
    // The second draw gave the same picture: the display is not handed it again.
    EXPECT_EQ(backend->framesPresented(), 1u);
    root->setBackgroundColor(UIColor::colorWithRedGreenBlueAlpha(0.2f, 0.4f, 0.6f, 1.0f));
    pass();
    EXPECT_EQ(backend->framesPresented(), 2u);
    // A request made from a timer is drawn at the end of that timer's pass.
    const int before = root->drawCount;
    auto later = loop().performAfterDelay(0.5, [&] { root->setNeedsDisplay(); });
    loop().advanceClock(std::chrono::milliseconds(600));
    pass();
    EXPECT_EQ(root->drawCount, before + 1);
}

TEST_F(RenderingTest, BackgroundIsPaintedBeforeDrawRectAndHiddenViewsAreSkipped)
{
    root->onDraw = [] {
        CGContext* c = UIGraphicsGetCurrentContext();
        ASSERT_NE(c, nullptr);
        CGContextSetFillColorWithColor(c, CGColor{1, 0, 0, 1});
        CGContextFillRect(c, CGRectMake(10, 10, 20, 20));
    };
    auto hidden = std::make_shared<RecordingView>(CGRectMake(100, 100, 50, 50));
    hidden->setBackgroundColor(UIColor::whiteColor());
    hidden->setHidden(true);
    root->addSubview(hidden);
    pass();
    EXPECT_EQ(rgb(20, 40), 0xFF0000u);   // drawRect, in the view's coordinates (root at y 20)
    EXPECT_EQ(rgb(50, 60), 0x0E1116u);   // the background around it
    EXPECT_EQ(rgb(125, 145), 0x0E1116u); // the hidden view left no trace
    EXPECT_EQ(hidden->drawCount, 0);
}

TEST_F(RenderingTest, ClipsToBoundsAlphaAndStatusBar)
{
    auto box = std::make_shared<UIView>(CGRectMake(100, 100, 40, 40));
    box->setClipsToBounds(true);
    auto child = std::make_shared<UIView>(CGRectMake(20, 20, 60, 60));
    child->setBackgroundColor(UIColor::whiteColor());
    box->addSubview(child);
    auto loose = std::make_shared<UIView>(CGRectMake(200, 100, 40, 40));
    auto looseChild = std::make_shared<UIView>(CGRectMake(20, 20, 60, 60));
    looseChild->setBackgroundColor(UIColor::whiteColor());
    loose->addSubview(looseChild);
    auto faded = std::make_shared<UIView>(CGRectMake(0, 300, 40, 40));
    faded->setBackgroundColor(UIColor::whiteColor());
    faded->setAlpha(0.5f);
    root->addSubview(box);
    root->addSubview(loose);
    root->addSubview(faded);
    pass();
    EXPECT_EQ(rgb(130, 150), 0xFFFFFFu);
    EXPECT_EQ(rgb(150, 150), 0x0E1116u) << "clipped by its superview";
    EXPECT_EQ(rgb(270, 170), 0xFFFFFFu) << "not clipped";
    std::uint32_t half = rgb(20, 340);
    EXPECT_NEAR(double((half >> 16) & 0xFF), 0x0E + (255 - 0x0E) / 2.0, 2.0);
    // The status bar: dark, across the top 20 points, above everything.
    std::uint32_t bar = rgb(300, 5);
    EXPECT_LT((bar >> 16) & 0xFF, 0x20u);
    EXPECT_NE(bar, 0x0E1116u);
}

TEST_F(RenderingTest, SnapshotAtTwiceTheScaleIncludesTheStatusBar)
{
    UIScreen::mainScreen().setScale(2);
    auto label = std::make_shared<UILabel>(CGRectMake(20, 20, 280, 40));
    label->setText("Trevan");
    root->addSubview(label);
    auto path = dir_ / "snapshot.png";
    backend->writePNG(path);
    EXPECT_EQ(backend->frameWidth(), 640);
    EXPECT_EQ(backend->frameHeight(), 960);
    std::ifstream in(path, std::ios::binary);
    char magic[8] = {};
    in.read(magic, 8);
    EXPECT_EQ(std::string(magic + 1, 3), "PNG");
    auto image = cairo_image_surface_create_from_png(path.c_str());
    EXPECT_EQ(cairo_image_surface_get_width(image), 640);
    cairo_surface_destroy(image);
    EXPECT_THROW(backend->writePNG(dir_ / "no-such-folder" / "x.png"), std::runtime_error);
}

TEST_F(RenderingTest, NetworkActivityIndicatorAnimatesWhileOn)
{
    pass();
    auto frames = backend->framesPresented();
    auto& app = UIApplication::sharedApplication();
    app.setNetworkActivityIndicatorVisible(true);
    pass();
    EXPECT_GT(backend->framesPresented(), frames);
    frames = backend->framesPresented();
    loop().advanceClock(std::chrono::milliseconds(200));
    pass();
    EXPECT_GT(backend->framesPresented(), frames) << "the spinner turns";
    app.setNetworkActivityIndicatorVisible(false);
    pass();
    frames = backend->framesPresented();
    loop().advanceClock(std::chrono::milliseconds(500));
    pass();
    EXPECT_EQ(backend->framesPresented(), frames) << "idle again";
}

TEST_F(RenderingTest, IdleTimerReachesThePresenter)
{
    UIApplication::sharedApplication().setIdleTimerDisabled(true);
    EXPECT_TRUE(backend->isIdleTimerInhibited());
    UIApplication::sharedApplication().setIdleTimerDisabled(false);
    EXPECT_FALSE(backend->isIdleTimerInhibited());
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_EQ(UIWindow::keyWindow(), window.get());
}

// The desktop session is asked to keep the screen on only where the presenter cannot do it
// itself, and is told when it may sleep again.
TEST_F(RenderingTest, IdleTimerFallbackOnlyWherePresenterCannotKeepTheDisplayAwake)
{
    // A display with the compositor's idle-inhibit (the Wayland presenter where offered).
    struct AwakePresenter : WindowPresenter {
        void presentFrame(const PresentedFrame&) override {}
        void setIdleTimerInhibited(bool on) override { inhibited = on; }
        bool keepsDisplayAwake() const override { return true; }
        bool inhibited = false;
    };
    std::vector<bool> asked;
    window->setIdleTimerFallback([&](bool on) { asked.push_back(on); });
    auto& app = UIApplication::sharedApplication();
    app.setIdleTimerDisabled(true);
    app.setIdleTimerDisabled(false);
    EXPECT_EQ(asked, (std::vector<bool>{false, true, false})) << "headless presenter: the session is asked";

    auto awake = std::make_shared<AwakePresenter>();
    window->setPresenter(awake);
    asked.clear();
    app.setIdleTimerDisabled(true);
    EXPECT_TRUE(awake->inhibited);
    EXPECT_EQ(asked, (std::vector<bool>{false})) << "the display keeps itself awake: the session is not asked";

    // Back to a presenter that cannot: the session takes over at once.
    window->setPresenter(backend);
    EXPECT_EQ(asked.back(), true);
    window->setIdleTimerFallback(nullptr);
}

// A redraw that only one view asked for draws only its part of the screen, and the picture
// is the same as a full redraw's, overlapping views and half-transparent ones included.
TEST_F(RenderingTest, DamagedPartAloneIsRedrawnAndMatchesAFullRedraw)
{
    float dotX = 30;
    auto pad = std::make_shared<RecordingView>(CGRectMake(20, 40, 120, 120));
    pad->setBackgroundColor(UIColor::colorWithRedGreenBlueAlpha(0.2f, 0.3f, 0.4f, 0.6f));
    pad->onDraw = [&] {
        CGContext* c = UIGraphicsGetCurrentContext();
        // Reaches past the pad's right edge: only the part inside the pad may show.
        CGContextSetFillColorWithColor(c, CGColor{0.1, 0.9, 0.2, 0.5});
        CGContextAddEllipseInRect(c, CGRectMake(dotX - 10, 50, 20, 20));
        CGContextFillPath(c);
        CGContextSetFillColorWithColor(c, CGColor{1, 1, 1, 1});
        CGContextFillRect(c, CGRectMake(110, 0, 40, 8));
    };
    auto overlap = std::make_shared<RecordingView>(CGRectMake(100, 100, 80, 80)); // over the pad's corner
    overlap->setBackgroundColor(UIColor::colorWithRedGreenBlueAlpha(0.8f, 0.2f, 0.1f, 0.5f));
    auto far = std::make_shared<RecordingView>(CGRectMake(200, 380, 60, 60));
    far->setBackgroundColor(UIColor::colorWithRedGreenBlueAlpha(0.5f, 0.5f, 0.5f, 1.0f));
    root->addSubview(pad);
    root->addSubview(overlap);
    root->addSubview(far);
    pass();

    for (float x : {60.0f, 115.0f, 90.0f}) {
        const int farDraws = far->drawCount;
        const auto partials = window->partialRenderCount();
        dotX = x;
        pad->setNeedsDisplay();
        pass();
        EXPECT_EQ(window->partialRenderCount(), partials + 1);
        EXPECT_EQ(far->drawCount, farDraws) << "a view outside the damage is not drawn";
        const auto afterPartial = backend->framePixels();

        window->setNeedsRender(); // the same picture, drawn whole
        pass();
        EXPECT_EQ(window->partialRenderCount(), partials + 1);
        EXPECT_EQ(far->drawCount, farDraws + 1);
        EXPECT_TRUE(afterPartial == backend->framePixels()) << "partial and full redraws differ with the dot at " << dotX;
    }
    // Nothing of the pad's drawing leaks past its bounds.
    EXPECT_EQ(rgb(150, 64), rgb(170, 30));
    EXPECT_NE(rgb(135, 64), rgb(170, 30));
}

// At twice the scale, a view that moves its dot is redrawn, compared and presented as its
// own rectangle in device pixels; a change anywhere in it (its last row here) is presented,
// and a redraw that changes no pixel of it is not.
TEST_F(RenderingTest, AMovingDotAtTwiceTheScalePresentsOnlyItsViewsRectangle)
{
    window = std::make_shared<UIWindow>();
    backend = HeadlessBackend::attach(window, 2.0f);
    auto pad = std::make_shared<RecordingView>(CGRectMake(20, 40, 120, 100));
    float dotX = 10;
    pad->onDraw = [&] {
        CGContext* c = UIGraphicsGetCurrentContext();
        CGContextSetFillColorWithColor(c, CGColor{1, 1, 1, 1});
        CGContextFillRect(c, CGRectMake(dotX, 99.5f, 4, 0.5f)); // the view's last device row
    };
    window->addSubview(pad);
    window->makeKeyAndVisible();
    pass();
    const auto frames = backend->framesPresented();
    const std::uint32_t white = 0xFFFFFFFF;
    ASSERT_EQ(backend->pixelAt(2 * (20 + 10), 2 * (40 + 100) - 1), white);

    for (float x : {50.0f, 90.0f}) {
        SCOPED_TRACE(x);
        const auto before = backend->framesPresented();
        dotX = x;
        pad->setNeedsDisplay();
        pass();
        ASSERT_EQ(backend->framesPresented(), before + 1);
        const auto damage = backend->lastDamage();
        EXPECT_EQ(damage.x, 40);
        EXPECT_EQ(damage.y, 80);
        EXPECT_EQ(damage.width, 240);
        EXPECT_EQ(damage.height, 200);
        EXPECT_EQ(backend->pixelAt(2 * int(20 + x), 2 * (40 + 100) - 1), white);
    }
    // Redrawn the same: nothing is handed over.
    pad->setNeedsDisplay();
    pass();
    EXPECT_EQ(pad->drawCount, 4);
    EXPECT_EQ(backend->framesPresented(), frames + 2);
}

// A view that alone changes, frame after frame, is drawn over the kept pixels of what lies
// under it (text included); the picture stays the one a whole redraw gives, at whole and
// fractional scales, and a change under it is drawn, not covered by what was kept.
TEST_F(RenderingTest, AViewRedrawnAloneOverWhatLiesUnderItMatchesAWholeRedraw)
{
    for (const float scale : {1.0f, 2.0f, 2.25f}) {
        SCOPED_TRACE(scale);
        window = std::make_shared<UIWindow>();
        backend = HeadlessBackend::attach(window, scale);
        window->setStatusBarClock([] { return std::string("12:34"); });
        auto ground = std::make_shared<UIView>(CGRectMake(10, 300, 130, 130));
        ground->setBackgroundColor(UIColor::colorWithString("#161B22"));
        auto label = std::make_shared<UILabel>(CGRectMake(28, 301, 60, 13));
        label->setText("TILT");
        label->setTextColor(UIColor::colorWithString("#5C6773"));
        CGPoint dot{30.3f, 40.7f};
        auto pad = std::make_shared<RecordingView>(CGRectMake(10, 300, 130, 130));
        pad->onDraw = [&] {
            CGContext* c = UIGraphicsGetCurrentContext();
            CGContextSetStrokeColorWithColor(c, CGColor{1, 1, 1, 0.5});
            CGContextMoveToPoint(c, 0, dot.y);
            CGContextAddLineToPoint(c, 130, dot.y);
            CGContextMoveToPoint(c, dot.x, 0);
            CGContextAddLineToPoint(c, dot.x, 130);
            CGContextStrokePath(c);
            CGContextSetFillColorWithColor(c, CGColor{0.3, 0.6, 1, 0.5});
            CGContextAddEllipseInRect(c, CGRectMake(dot.x - 5, dot.y - 5, 10, 10));
            CGContextFillPath(c);
        };
        auto above = std::make_shared<UIView>(CGRectMake(120, 410, 40, 40)); // over the pad's corner
        above->setBackgroundColor(UIColor::colorWithRedGreenBlueAlpha(0.8f, 0.2f, 0.1f, 0.5f));
        for (const auto& v : std::initializer_list<std::shared_ptr<UIView>>{ground, label, pad, above})
            window->addSubview(v);
        window->makeKeyAndVisible();
        pass();

        auto expectWholeRedrawGivesTheSame = [&](const char* what) {
            const auto partial = backend->framePixels();
            window->setNeedsRender();
            pass();
            EXPECT_TRUE(partial == backend->framePixels()) << what;
        };
        auto move = [&](float x, float y) {
            dot = {x, y};
            pad->setNeedsDisplay();
        };
        // The first frame of the pad alone keeps what lies under it; the next ones reuse it.
        const auto reused = window->underlayReuseCount();
        for (const CGPoint p : {CGPoint{12.5f, 7.25f}, CGPoint{33.1f, 90.6f}, CGPoint{64.9f, 11.4f}}) {
            move(p.x, p.y);
            pass();
        }
        EXPECT_EQ(window->underlayReuseCount(), reused + 2);
        expectWholeRedrawGivesTheSame("the pad drawn over the kept pixels");

        // The label under the pad changes in the same pass as the pad: nothing kept is used,
        // and the next frames start from the new text.
        move(80.2f, 70.1f);
        pass();
        move(81.7f, 20.9f);
        label->setText("HELD");
        pass();
        EXPECT_EQ(window->underlayReuseCount(), reused + 2);
        for (const float x : {40.4f, 41.9f}) {
            move(x, 100.3f);
            pass();
        }
        EXPECT_EQ(window->underlayReuseCount(), reused + 3);
        expectWholeRedrawGivesTheSame("a change under the pad after kept pixels");

        // Under a translucent view, the pad and what lies under it are one group: nothing is kept.
        auto group = std::make_shared<UIView>(CGRectMake(0, 0, 320, 480));
        group->setAlpha(0.5f);
        pad->removeFromSuperview();
        group->addSubview(pad);
        window->addSubview(group);
        pass();
        for (const float x : {20.6f, 90.3f}) {
            move(x, 55.5f);
            pass();
        }
        EXPECT_EQ(window->underlayReuseCount(), reused + 3);
        expectWholeRedrawGivesTheSame("the pad inside a translucent view");
    }
}
