#include "controls/MultiStateButton.h"
#include "controls/TrackPadControl.h"
#include "core/ControlDatagram.h"
#include "core/TrevanAppDelegate.h"
#include "platform/backends/headless/HeadlessBackend.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/foundation/PlatformContext.h"
#include "platform/ui/UIAccelerometer.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UIWindow.h"
#include "screens/MainViewController.h"
#include "tests/screens/ScreensFixture.h"
#include "tests/support/ReferenceImage.h"
#include "tests/support/TestPaths.h"
#include "tests/support/TestSupport.h"

#include <chrono>
#include <fstream>
#include <gtest/gtest.h>

namespace {
// Screen points of the main layout's controls (the status bar is 20 points high).
const CGPoint kPadCentre{160, 180};
const CGPoint kHoldButton{230, 364};
const CGPoint kAutoCenterButton{230, 418};
} // namespace

// A device held at one reading, or one whose reads all fail.
class FixedSource : public AccelerometerSource {
public:
    explicit FixedSource(std::optional<UIAcceleration> reading) : reading_(reading) {}
    UIAcceleration read() override
    {
        if (!reading_)
            throw std::runtime_error("no reading");
        return *reading_;
    }
    std::string describe() const override { return "fixed"; }

private:
    std::optional<UIAcceleration> reading_;
};

// The application launched with a real window on the headless backend and the real
// "MainView" layout; touches go in through the window like a finger's.
class MainScreen : public ScreensFixture {
protected:
    std::uint32_t holdWord() { return main->holdButton()->customStates(); }
    std::uint32_t centreWord() { return main->autoCenterButton()->customStates(); }
};

TEST_F(MainScreen, LaunchShowsTheStoredStateAndKeepsTheDeviceAwake)
{
    launchWith(
        {{"touch_x", 0.25}, {"touch_y", 0.75}, {"auto_hold", true}, {"tilt_hold", true}, {"auto_center_y", true}});
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_TRUE(UIApplication::sharedApplication().isIdleTimerDisabled());
    EXPECT_EQ(main->view()->frame().origin.y, 20.0f);
    EXPECT_EQ(main->view()->frame().size.height, 460.0f);

    EXPECT_EQ(main->trackpad()->interactionMode(), TrackPadInteractionModeRelative);
    EXPECT_EQ(main->trackpad()->pointRadius(), 8.0f);
    EXPECT_NEAR(main->trackpad()->xValue(), 0.25f, 1.0f / 284);
    EXPECT_NEAR(main->trackpad()->yValue(), 0.75f, 1.0f / 284);
    EXPECT_EQ(main->tiltView()->interactionMode(), TrackPadInteractionModeNone);
    EXPECT_EQ(main->tiltView()->pointRadius(), 5.0f);

    EXPECT_EQ(holdWord(), 0x30000u);
    EXPECT_EQ(main->holdButton()->currentImage(), UIImage::imageNamed("Toggle Button Tilt Auto On.png"));
    EXPECT_EQ(centreWord(), 0x20000u);
    EXPECT_EQ(main->autoCenterButton()->currentImage(), UIImage::imageNamed("Toggle Button Center Y.png"));
}

TEST_F(MainScreen, ArmedAutoHoldReleasesWhileAFingerIsOnThePad)
{
    launchWith({{"auto_hold", true}, {"tilt_hold", true}});
    screen->touchDown(1, kPadCentre);
    EXPECT_EQ(holdWord(), 0x10000u);
    EXPECT_EQ(app->tilt_hold(), NO);
    EXPECT_EQ(main->holdButton()->currentImage(), UIImage::imageNamed("Toggle Button Tilt Auto.png"));
    screen->touchUp(1, kPadCentre);
    EXPECT_EQ(holdWord(), 0x30000u);
    EXPECT_NE(app->tilt_hold(), NO);
}

TEST_F(MainScreen, HoldButtonCyclesThroughItsWords)
{
    launchWith();
    std::vector<std::uint32_t> words;
    for (int i = 0; i < 4; ++i) {
        screen->tap(kHoldButton);
        words.push_back(holdWord());
    }
    EXPECT_EQ(words, (std::vector<std::uint32_t>{0x30000, 0x20000, 0, 0x30000}));
    EXPECT_EQ(main->holdButton()->currentImage(), UIImage::imageNamed("Toggle Button Tilt Auto On.png"));
}

TEST_F(MainScreen, HoldPressedWhileAFingerIsDownAndAtTheReleasedWord)
{
    launchWith();
    screen->touchDown(1, kPadCentre);
    screen->tap(kHoldButton, 2);
    EXPECT_EQ(holdWord(), 0x30000u); // held at once, finger or not
    screen->touchUp(1, kPadCentre);
    EXPECT_EQ(holdWord(), 0x30000u);
    screen->touchDown(1, kPadCentre);
    EXPECT_EQ(holdWord(), 0x10000u);
    screen->tap(kHoldButton, 2);
    EXPECT_EQ(holdWord(), 0x20000u);
    screen->touchUp(1, kPadCentre);
    EXPECT_EQ(holdWord(), 0x20000u); // auto-hold is off: the tilt stays held
}

TEST_F(MainScreen, AutoCentreButtonCyclesAndCentresTheAxesItTurnsOn)
{
    launchWith({{"touch_x", 0.1}, {"touch_y", 0.9}});
    const struct {
        std::uint32_t word;
        float touchX, touchY;
    } steps[] = {{0x10000, 0.5f, 0.9f}, {0x20000, 0.5f, 0.5f}, {0x30000, 0.5f, 0.5f}, {0, 0.5f, 0.5f}};
    // Move the point off-centre between presses to see which axes each press centres.
    for (const auto& s : steps) {
        screen->tap(kAutoCenterButton);
        EXPECT_EQ(centreWord(), s.word);
        EXPECT_FLOAT_EQ(app->touch_x(), s.touchX) << std::hex << s.word;
        EXPECT_FLOAT_EQ(app->touch_y(), s.touchY) << std::hex << s.word;
        // The pad shows what is sent: its point moved with the centred axes, and only them.
        EXPECT_NEAR(main->trackpad()->xValue(), s.touchX, 0.5f / 284) << std::hex << s.word;
        EXPECT_NEAR(main->trackpad()->yValue(), s.touchY, 0.5f / 284) << std::hex << s.word;
    }
    EXPECT_EQ(main->autoCenterButton()->currentImage(), main->autoCenterButton()->imageForState(0));
}

TEST_F(MainScreen, DragMovesThePointAndTheNextDatagramCarriesIt)
{
    testsupport::UdpReceiver receiver;
    launchWith({{"hostAddress", "127.0.0.1"}, {"hostPort", receiver.port()}, {"auto_center_x", true}});
    filteredTo(0, -0.7071f, -0.7071f);
    screen->touchDown(1, kPadCentre);
    screen->touchMove(1, {kPadCentre.x + 30, kPadCentre.y - 20});
    screen->touchMove(1, {kPadCentre.x + 60, kPadCentre.y - 40});
    const float expectedX = 0.5f + 60.0f / 284.0f, expectedY = 0.5f + 40.0f / 284.0f;
    EXPECT_NEAR(app->touch_x(), expectedX, 1e-5);
    EXPECT_NEAR(app->touch_y(), expectedY, 1e-5);
    const float sentX = app->touch_x(), sentY = app->touch_y();
    sample(0, -0.7071, -0.7071);

    auto got = receiver.collect(ctx->runLoop(), 2);
    ASSERT_EQ(got.size(), 2u);
    auto touchField = [](const std::vector<std::uint8_t>& d, int i) { return (d[5 + 2 * i] << 8) | d[6 + 2 * i]; };
    EXPECT_EQ(touchField(got[0], 0), 32767);
    EXPECT_EQ(touchField(got[1], 0), static_cast<int>(sentX * 65535.0f));
    EXPECT_EQ(touchField(got[1], 1), static_cast<int>(sentY * 65535.0f));

    // Lifting the finger centres the auto-centred x axis only.
    screen->touchUp(1, {kPadCentre.x + 60, kPadCentre.y - 40});
    sample(0, -0.7071, -0.7071);
    got = receiver.collect(ctx->runLoop(), 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(touchField(got[0], 0), 32767);
    EXPECT_EQ(touchField(got[0], 1), static_cast<int>(sentY * 65535.0f));
    // And the pad's point is where the values are: x back in the middle, y where it was.
    EXPECT_NEAR(main->trackpad()->xValue(), 0.5f, 0.5f / 284);
    EXPECT_NEAR(main->trackpad()->yValue(), sentY, 0.5f / 284);
}

TEST_F(MainScreen, TwoFingersOnThePad)
{
    launchWith({{"auto_hold", true}, {"tilt_hold", true}, {"auto_center_x", true}, {"auto_center_y", true}});
    screen->touchDown(1, kPadCentre);
    screen->touchMove(1, {kPadCentre.x + 40, kPadCentre.y + 40});
    EXPECT_EQ(holdWord(), 0x10000u);
    screen->touchDown(2, {100, 100});
    EXPECT_EQ(main->trackpadTouchCount(), 2);
    screen->touchUp(2, {100, 100});
    EXPECT_EQ(holdWord(), 0x10000u); // one finger still down
    EXPECT_NE(app->touch_x(), 0.5f);
    screen->touchUp(1, {kPadCentre.x + 40, kPadCentre.y + 40});
    EXPECT_EQ(holdWord(), 0x30000u);
    EXPECT_EQ(app->touch_x(), 0.5f);
    EXPECT_EQ(app->touch_y(), 0.5f);
    EXPECT_EQ(main->trackpadTouchCount(), 0);
}

TEST_F(MainScreen, ExtraTouchUpTakesTheCountBelowZeroWithoutActing)
{
    launchWith({{"auto_hold", true}, {"tilt_hold", true}, {"auto_center_x", true}});
    app->setTouch_x(0.2f);
    main->trackpadTouchUp();
    EXPECT_EQ(main->trackpadTouchCount(), -1);
    EXPECT_EQ(app->touch_x(), 0.2f);
    main->trackpadTouchDown();
    EXPECT_EQ(main->trackpadTouchCount(), 0);
    EXPECT_NE(app->tilt_hold(), NO); // a touch-down at a negative count does not release
    main->trackpadTouchUp();
    EXPECT_EQ(main->trackpadTouchCount(), -1);
    EXPECT_EQ(app->touch_x(), 0.2f);
}

TEST_F(MainScreen, TiltViewShowsHeldTiltAsPointAndLiveTiltAsCrosshair)
{
    launchWith({{"tilt_hold", true}, {"tilt_hold_x", 0.2}, {"tilt_hold_y", 0.25}});
    sample(0.4, -0.3, -0.9);
    auto tilt = main->tiltView();
    EXPECT_NEAR(tilt->xValue(), 0.2f, 0.5f / 120);
    EXPECT_NEAR(tilt->yValue(), 0.75f, 0.5f / 120);
    // The crosshair is where setXValue/setYValue would put the live tilt (y inverted).
    const float r = 5.0f, size = 130.0f - 2 * r;
    EXPECT_EQ(tilt->crosshairPoint().x, std::round(r + size * app->tilt_x()));
    EXPECT_EQ(tilt->crosshairPoint().y, std::round((130.0f - r) - size * (1.0f - app->tilt_y())));
}

TEST_F(MainScreen, UnloadedViewIsRebuiltFromTheCurrentState)
{
    launchWith();
    screen->touchDown(1, kPadCentre);
    main->view()->removeFromSuperview();
    UIApplication::sharedApplication().simulateMemoryWarning();
    EXPECT_FALSE(main->isViewLoaded());
    EXPECT_FALSE(main->trackpad());
    EXPECT_FALSE(main->holdButton());
    sample(0, 0, -1); // no observer left: nothing to update, nothing to crash
    EXPECT_EQ(main->trackpadTouchCount(), 1);

    app->setAuto_center_x(YES);
    app->setTouch_x(0.9f);
    main->autoCenterAction(); // with no controls loaded the application object still changes
    EXPECT_EQ(app->auto_center_y(), YES);
    window->addSubview(main->view());
    EXPECT_TRUE(main->trackpad());
    EXPECT_EQ(centreWord(), 0x20000u);
    EXPECT_NEAR(main->trackpad()->xValue(), 0.9f, 1.0f / 284);
}

TEST_F(MainScreen, MissingStateImageFallsBackToTheNormalImage)
{
    // A copy of the resources without one of the hold images.
    testsupport::TempDir copy;
    std::filesystem::copy(testsupport::sourceDir() / "resources", copy.path(),
                          std::filesystem::copy_options::recursive);
    for (const char* name : {"Toggle Button Tilt On.png", "Toggle Button Tilt On@2x.png"})
        std::filesystem::remove(copy / "images" / name);
    resources = copy.path();
    launchWith({{"tilt_hold", true}});
    EXPECT_EQ(holdWord(), 0x20000u);
    ASSERT_TRUE(main->holdButton()->imageForState(0));
    EXPECT_EQ(main->holdButton()->currentImage(), main->holdButton()->imageForState(0));
}

// The look of the main screen is kept in tests/screens/reference/main-screen.png, so that a
// change to it shows in review; scripts/update-references.sh renews the picture.
TEST_F(MainScreen, SnapshotMatchesTheReference)
{
    launchWith({{"touch_x", 0.7}, {"touch_y", 0.35}, {"auto_center_x", true}});
    window->setStatusBarClock([] { return std::string("9:41"); });
    for (int i = 0; i < 12; ++i)
        sample(0.2, -0.6, -0.75);
    std::filesystem::path out = testsupport::binaryDir() / "main-screen.png";
    screen->writePNG(out);
    EXPECT_TRUE(
        testsupport::matchesReference(out, testsupport::sourceDir() / "tests/screens/reference/main-screen.png"));
    // The pad's background, not the window's, is under the pad's centre.
    EXPECT_NE(screen->pixelAtPoint({300, 170}), screen->pixelAtPoint({315, 170}));
}

TEST_F(MainScreen, LosingThePointerMidDragLiftsTheFinger)
{
    launchWith({{"auto_hold", true}, {"tilt_hold", true}, {"auto_center_x", true}});
    screen->touchDown(1, kPadCentre);
    screen->touchMove(1, {kPadCentre.x + 50, kPadCentre.y});
    EXPECT_EQ(holdWord(), 0x10000u);
    window->liftAllTouches(); // what the window backend does when focus goes elsewhere
    EXPECT_EQ(main->trackpadTouchCount(), 0);
    EXPECT_EQ(holdWord(), 0x30000u);
    EXPECT_EQ(app->touch_x(), 0.5f);
}

TEST_F(MainScreen, APressedModeButtonShowsItsOwnWordDarkened)
{
    launchWith();
    const char* holdImages[] = {"Toggle Button Tilt Auto On", "Toggle Button Tilt On", "Toggle Button Tilt Off",
                                "Toggle Button Tilt Auto On"};
    // Under the finger each word keeps its own picture, darkened, never another word's.
    const std::uint32_t before[] = {0, 0x30000, 0x20000, 0};
    const char* pressed[] = {"Toggle Button Tilt Off Pressed", "Toggle Button Tilt Auto On Pressed",
                             "Toggle Button Tilt On Pressed", "Toggle Button Tilt Off Pressed"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(holdWord(), before[i]);
        screen->touchDown(1, kHoldButton);
        EXPECT_EQ(main->holdButton()->currentImage(), UIImage::imageNamed(std::string(pressed[i]) + ".png")) << i;
        screen->touchUp(1, kHoldButton);
        EXPECT_EQ(main->holdButton()->currentImage(), UIImage::imageNamed(std::string(holdImages[i]) + ".png")) << i;
    }
    // The armed-and-released word too: a finger on the pad, then the button pressed.
    screen->touchDown(2, kPadCentre);
    EXPECT_EQ(holdWord(), 0x10000u);
    screen->touchDown(1, kHoldButton);
    EXPECT_EQ(main->holdButton()->currentImage(), UIImage::imageNamed("Toggle Button Tilt Auto Pressed.png"));
    screen->touchUp(1, kHoldButton);
    screen->touchUp(2, kPadCentre);

    const std::pair<std::uint32_t, const char*> centre[] = {{0, "Toggle Button Center Off Pressed"},
                                                            {0x10000, "Toggle Button Center X Pressed"},
                                                            {0x20000, "Toggle Button Center Y Pressed"},
                                                            {0x30000, "Toggle Button Center X Y Pressed"}};
    for (auto [word, image] : centre) {
        app->setAuto_center_x((word & 0x10000) ? YES : NO);
        app->setAuto_center_y((word & 0x20000) ? YES : NO);
        main->autoCenterButton()->setCustomStates(word);
        screen->touchDown(1, kAutoCenterButton);
        EXPECT_EQ(main->autoCenterButton()->currentImage(), UIImage::imageNamed(std::string(image) + ".png"))
            << std::hex << word;
        screen->touchCancel(1);
    }
}

TEST_F(MainScreen, CaptionsLieUnderThePadsPoints)
{
    launchWith();
    // Each caption is drawn before its pad, and the pad paints no background of its own over
    // it: a point moved onto the caption is drawn on top of the letters.
    auto& views = main->view()->subviews();
    auto indexOf = [&](const UIView* v) {
        return std::find_if(views.begin(), views.end(), [&](auto& s) { return s.get() == v; }) - views.begin();
    };
    for (auto [pad, caption] :
         {std::pair{main->trackpad().get(), "TOUCH"}, std::pair{main->tiltView().get(), "TILT"}}) {
        SCOPED_TRACE(caption);
        auto label = std::find_if(views.begin(), views.end(), [&](auto& v) {
            auto* l = dynamic_cast<UILabel*>(v.get());
            return l && l->text() == caption;
        });
        ASSERT_NE(label, views.end());
        EXPECT_TRUE(CGRectIntersectsRect((*label)->frame(), pad->frame()));
        EXPECT_LT(label - views.begin(), indexOf(pad));
        EXPECT_FALSE(pad->backgroundColor());
    }
    // And the pad still looks like a pad: its backing colour is under its centre.
    EXPECT_NE(screen->pixelAtPoint({300, 170}), screen->pixelAtPoint({315, 170}));
}

TEST_F(MainScreen, ASampleThatMovesNothingDrawsNothingAndAMoveRedrawsOnlyTheTiltView)
{
    launchWith();
    filteredTo(0, -0.7071f, -0.7071f);
    pass();
    ASSERT_FALSE(window->needsRender());
    const auto renders = window->renderCount();
    const auto frames = screen->framesPresented();
    const auto partials = window->partialRenderCount();

    // The device keeps still: each sample leaves the filtered vector, and with it both
    // points of the tilt view, where they were.
    for (int i = 0; i < 3; ++i) {
        sample(0, -0.7071f, -0.7071f);
        EXPECT_FALSE(window->needsRender()) << i;
        pass();
    }
    EXPECT_EQ(window->renderCount(), renders);
    EXPECT_EQ(screen->framesPresented(), frames);

    // A tilt that moves the dot redraws the tilt view's rectangle and nothing else; and the
    // picture is the one a whole redraw gives.
    sample(0.8, -0.7071f, -0.7071f);
    pass();
    EXPECT_EQ(window->renderCount(), renders + 1);
    EXPECT_EQ(window->partialRenderCount(), partials + 1);
    ASSERT_EQ(screen->framesPresented(), frames + 1);
    const CGRect tilt = main->tiltView()->convertRectToView(main->tiltView()->bounds(), window.get());
    const auto damage = screen->lastDamage();
    EXPECT_EQ(damage.x, int(tilt.origin.x));
    EXPECT_EQ(damage.y, int(tilt.origin.y));
    EXPECT_EQ(damage.width, int(tilt.size.width));
    EXPECT_EQ(damage.height, int(tilt.size.height));
    for (double x : {-0.5, 0.1, 0.1001}) {
        SCOPED_TRACE(x);
        sample(x, -0.7071f, -0.7071f);
        pass();
        const auto partial = screen->framePixels();
        window->setNeedsRender();
        pass();
        EXPECT_TRUE(partial == screen->framePixels()) << "the redraw left something of the old crosshair or dot";
    }
}

// As main launches it: the main screen waits for the first sample's datagram, then shows
// that sample in the same pass.
class MainScreenAfterFirstSample : public MainScreen {
protected:
    void launchOn(std::optional<UIAcceleration> reading, const nlohmann::json& stored)
    {
        withWindow = true;
        userInterfaceAfterFirstSample = true;
        storeSettings(stored);
        openContext();
        UIAccelerometer::sharedAccelerometer().setSource(std::make_unique<FixedSource>(reading));
        AppFixture::launch();
    }
    static UIAcceleration tilted()
    {
        UIAcceleration a;
        a.x = 0.8;
        a.y = -0.7071;
        a.z = -0.7071;
        return a;
    }
};

TEST_F(MainScreenAfterFirstSample, TheFirstDatagramLeavesFirstAndTheScreenThenShowsItsTilt)
{
    testsupport::UdpReceiver receiver;
    launchOn(tilted(), {{"hostAddress", "127.0.0.1"}, {"hostPort", receiver.port()}});
    pass();
    EXPECT_FALSE(app->mainViewController());
    EXPECT_EQ(screen->framesPresented(), 0u);

    // The sample falls due: in its pass the datagram is queued and the screen still waits;
    // the pass that follows sends it, then builds the screen, and the next one draws it.
    bool screenWhenQueued = true;
    size_t queuedThen = 0;
    auto observer = NSNotificationCenter::defaultCenter().addObserverSelectorNameObject(
        [&](const NSNotification&) {
            screenWhenQueued = app->mainViewController() != nullptr;
            queuedThen = app->socket()->queuedCount();
        },
        TrevanTiltUpdatedNotification, app.get());
    ctx->runLoop().advanceClock(std::chrono::milliseconds(50));
    observer.reset();
    EXPECT_FALSE(screenWhenQueued);
    EXPECT_EQ(queuedThen, 1u);
    EXPECT_EQ(app->socket()->queuedCount(), 0u);
    EXPECT_EQ(receiver.drain().size(), 1u);
    main = app->mainViewController();
    ASSERT_TRUE(main);
    EXPECT_FALSE(app->isUserInterfacePending());
    pass();
    EXPECT_EQ(screen->framesPresented(), 1u);
    ASSERT_NE(app->tilt_x(), 0.5f);
    // The tilt view already shows the sample: telling it again moves nothing.
    const CGPoint shown = main->tiltView()->crosshairPoint();
    NSNotificationCenter::defaultCenter().postNotificationNameObject(TrevanTiltUpdatedNotification, app.get());
    EXPECT_EQ(main->tiltView()->crosshairPoint().x, shown.x);
    EXPECT_EQ(main->tiltView()->crosshairPoint().y, shown.y);
    EXPECT_FALSE(window->needsRender());
}

TEST_F(MainScreenAfterFirstSample, WithoutASampleTheScreenComesTwoIntervalsAfterLaunchOrAtTheEnd)
{
    launchOn(std::nullopt, nlohmann::json::object());
    ctx->runLoop().advanceClock(std::chrono::milliseconds(99));
    pass();
    EXPECT_FALSE(app->mainViewController());
    advance(0.001);
    EXPECT_TRUE(app->mainViewController());
    EXPECT_EQ(screen->framesPresented(), 1u);
    quit();

    // A run that ends before (--samples 1 with --screenshot) still has the screen to show.
    launchOn(std::nullopt, nlohmann::json::object());
    UIApplication::sharedApplication().terminate();
    EXPECT_TRUE(app->mainViewController());
    EXPECT_GT(window->subviews().size(), 0u);
    screen.reset();
    window.reset();
    app.reset();
    ctx.reset();
}
