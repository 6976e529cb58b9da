#include "controls/MultiStateButton.h"
#include "core/ControlDatagram.h"
#include "platform/ui/UIImage.h"
#include "tests/screens/ScreensFixture.h"

#include <gtest/gtest.h>

// The ways between the screens: what the main screen shows when it comes back, Escape as a
// step back on every screen, and the flip of the setup screen.
namespace {

const CGPoint kHoldButton{230, 364};

class Navigation : public ScreensFixture {
protected:
    std::uint32_t holdWord() { return main->holdButton()->customStates(); }
};

} // namespace

// Calibration turns hold off as it appears; whichever way it is left, the main screen's hold
// button shows that on its return, and its next press steps on from there.
TEST_F(Navigation, ModeButtonsShowTheApplicationsStateWhenTheMainScreenShowsAgain)
{
    testsupport::UdpReceiver receiver;
    for (const bool calibrationDone : {true, false}) {
        SCOPED_TRACE(calibrationDone ? "calibration left by Done" : "calibration left by Cancel");
        launchWith({{"hostAddress", "127.0.0.1"},
                    {"hostPort", receiver.port()},
                    {"auto_hold", true},
                    {"tilt_hold", true},
                    {"auto_center_x", true}});
        ASSERT_EQ(holdWord(), 0x30000u);
        openSetup();
        tap(calibrateButtonPoint());
        settle();
        ASSERT_TRUE(calibration());
        EXPECT_EQ(app->tilt_hold(), NO);
        tap(calibrationDone ? kBarRight : kBarLeft);
        settle();
        ASSERT_FALSE(calibration());
        // The auto-centre mode changed behind the main screen too.
        app->setAuto_center_y(YES);
        tap(kBarRight); // the setup screen's Done
        settle();
        ASSERT_EQ(main->modalViewController(), nullptr);

        EXPECT_EQ(holdWord(), 0x10000u); // auto-hold armed, the tilt live
        EXPECT_EQ(main->holdButton()->currentImage(), UIImage::imageNamed("Toggle Button Tilt Auto.png"));
        EXPECT_EQ(main->autoCenterButton()->customStates(), 0x30000u);

        // What is sent is the live tilt, as the button says.
        receiver.drain();
        sample(0.5, -0.3, -0.8);
        sample(0.5, -0.3, -0.8);
        auto got = receiver.collect(ctx->runLoop(), 2);
        ASSERT_EQ(got.size(), 2u);
        const auto live = makeControlDatagram(app->tilt_x(), app->tilt_y(), app->touch_x(), app->touch_y());
        EXPECT_EQ(got[1], std::vector<std::uint8_t>(live.begin(), live.end()));

        screen->tap(kHoldButton);
        EXPECT_EQ(holdWord(), 0x20000u); // from auto-hold the next press holds
        EXPECT_NE(app->tilt_hold(), NO);
        quit();
    }
}

// Escape goes back one step wherever the user is, as the screen's own buttons would, and on
// the main screen it does nothing (Ctrl+Q quits).
TEST_F(Navigation, EscapeGoesBackAStep)
{
    launchWith({{"hostAddress", "127.0.0.1"}});
    pressEscape(); // nothing to go back to
    settle();
    EXPECT_FALSE(ctx->runLoop().isStopping());
    EXPECT_TRUE(main->view()->window());

    // Help: back to the setup screen.
    openSetup();
    tap(kBarLeft);
    settle();
    ASSERT_NE(setupStack()->topViewController(), setup());
    pressEscape();
    settle();
    EXPECT_EQ(setupStack()->topViewController(), setup());

    // Calibration: left as Cancel leaves it, with one vector taken and the matrix unchanged.
    const std::vector<float> before(app->tiltTransformMatrix(), app->tiltTransformMatrix() + 9);
    tap(calibrateButtonPoint());
    settle();
    ASSERT_TRUE(calibration());
    filteredTo(0.3f, -0.6f, -0.7f);
    tap(inContent(30, 326));
    pressEscape();
    settle();
    EXPECT_FALSE(calibration());
    EXPECT_EQ(setupStack()->topViewController(), setup());
    EXPECT_EQ(std::vector<float>(app->tiltTransformMatrix(), app->tiltTransformMatrix() + 9), before);

    // A field being edited takes the first Escape (it ends the edit and stores the text); the
    // next closes the setup screen.
    tap(portFieldPoint());
    window->injectKey(UIKey::SelectAll);
    window->injectText("9000");
    pressEscape();
    EXPECT_EQ(app->hostPort(), 9000u);
    EXPECT_TRUE(setup());
    pressEscape();
    settle();
    EXPECT_EQ(main->modalViewController(), nullptr);
    EXPECT_TRUE(main->view()->window());
    EXPECT_FALSE(ctx->runLoop().isStopping());
}

// The setup screen turns in and out with a horizontal flip: half-way through, the picture is
// edge-on and the screen's sides show black, which neither a cover, a slide nor a fade shows.
TEST_F(Navigation, SetupScreenFlipsInAndFlipsOut)
{
    launchWith({{"hostAddress", "127.0.0.1"}});
    const CGPoint side{4, 240};
    constexpr std::uint32_t kBlack = 0xFF000000;
    ASSERT_NE(screen->pixelAtPoint(side), kBlack);

    // Steps through the transition and reports whether it showed the black sides, and that
    // it ended.
    auto flipped = [&] {
        bool black = false;
        for (int i = 0; i < 20 && window->isTransitionRunning(); ++i) {
            black = black || screen->pixelAtPoint(side) == kBlack;
            advance(0.05);
        }
        return black && !window->isTransitionRunning();
    };

    tap(kInfoButton);
    ASSERT_TRUE(setup());
    EXPECT_TRUE(window->isTransitionRunning());
    EXPECT_TRUE(flipped()) << "the setup screen did not flip in";
    EXPECT_NE(screen->pixelAtPoint(side), kBlack);

    tap(kBarRight); // Done
    ASSERT_EQ(main->modalViewController(), nullptr);
    EXPECT_TRUE(window->isTransitionRunning());
    EXPECT_TRUE(flipped()) << "the setup screen did not flip out";
    EXPECT_NE(screen->pixelAtPoint(side), kBlack);
}
