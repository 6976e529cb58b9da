#include "core/ControlDatagram.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UINavigationItem.h"
#include "tests/screens/ScreensFixture.h"
#include "tests/support/TestPaths.h"

#include <fstream>

namespace {

class SetupScreen : public ScreensFixture {};

} // namespace

TEST_F(SetupScreen, LaunchWithoutAHostBringsItUpHalfASecondAfterTheMainScreen)
{
    struct Case {
        const char* name;
        nlohmann::json stored;
        bool comes;
    };
    const Case cases[] = {
        {"empty store", nlohmann::json::object(), true},
        {"stored empty address", {{"hostAddress", ""}}, true},
        {"unreachable address", {{"hostAddress", "no.such.host.invalid"}}, false},
        {"a single space", {{"hostAddress", " "}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        launchWith(c.stored);
        // The main screen is shown first, never replaced.
        EXPECT_TRUE(main->view()->window());
        advance(0.45);
        EXPECT_EQ(main->modalViewController(), nullptr);
        advance(0.06);
        // The screen is used below: a prompt that never came fails here, it does not crash.
        ASSERT_EQ(setup() != nullptr, c.comes);
        if (c.comes) {
            EXPECT_EQ(setupStack()->modalTransitionStyle(), UIModalTransitionStyleFlipHorizontal);
            EXPECT_EQ(setupStack()->navigationBar()->barStyle(), UIBarStyleBlack);
            settle();
            EXPECT_TRUE(setup()->view()->window());
            EXPECT_EQ(setup()->view()->frame().size.height, 416);
            EXPECT_EQ(setup()->ipField()->text(), c.stored.value("hostAddress", ""));
            EXPECT_EQ(setup()->portField()->text(), "56244"); // the default port, set at launch
        }
        quit();
    }
}

TEST_F(SetupScreen, LoadsTitleBarItemsAndFieldsFromTheApplicationObject)
{
    launchWith({{"hostAddress", "10.0.0.7"}, {"hostPort", 0}});
    app->setHostPort(0);
    openSetup();
    auto* s = setup();
    EXPECT_EQ(s->title(), "Setup"); // no string table: the key itself
    EXPECT_EQ(s->navigationItem()->title(), "Setup");
    EXPECT_EQ(s->navigationItem()->rightBarButtonItem(), s->doneButton());
    EXPECT_EQ(s->navigationItem()->leftBarButtonItem(), s->helpButton());
    EXPECT_EQ(s->doneButton()->title(), "Done");
    EXPECT_EQ(s->helpButton()->title(), "Help");
    EXPECT_EQ(s->ipField()->text(), "10.0.0.7");
    EXPECT_EQ(s->portField()->text(), ""); // port 0 shows nothing
    EXPECT_EQ(s->portField()->placeholder(), "56244");
    EXPECT_EQ(s->portField()->keyboardType(), UIKeyboardTypeNumberPad);
    EXPECT_EQ(s->ipField()->delegate().get(), static_cast<UITextFieldDelegate*>(s));
    EXPECT_EQ(s->portField()->delegate().get(), static_cast<UITextFieldDelegate*>(s));
    EXPECT_EQ(s->tiltView()->interactionMode(), TrackPadInteractionModeNone);
    EXPECT_EQ(s->tiltView()->pointRadius(), 8.0f);
}

TEST_F(SetupScreen, PortTextsAreReadAsIntValueAndShownBackAsSigned)
{
    struct Case {
        std::string typed;
        std::uint32_t stored;
        std::string shownNextTime;
    };
    const Case cases[] = {
        {"8080", 8080, "8080"},
        {" 8080", 8080, "8080"},
        {"8080abc", 8080, "8080"},
        {"+8081", 8081, "8081"},
        {"abc", 0, ""},
        {"", 0, ""},
        {"-1", 4294967295u, "-1"},
        {"99999999999", 2147483647u, "2147483647"},
        {"-99999999999", 2147483648u, "-2147483648"},
    };
    launchWith({{"hostAddress", "127.0.0.1"}});
    for (const auto& c : cases) {
        SCOPED_TRACE("port text \"" + c.typed + "\"");
        openSetup();
        typeInto(portFieldPoint(), c.typed);
        EXPECT_EQ(app->hostPort(), c.stored);
        EXPECT_EQ(storedFile()["hostPort"], static_cast<std::int32_t>(c.stored)); // written at once
        tap(kBarRight);                                                           // Done
        settle();
        EXPECT_EQ(main->modalViewController(), nullptr);
        openSetup();
        EXPECT_EQ(setup()->portField()->text(), c.shownNextTime);
        tap(kBarRight);
        settle();
    }
}

TEST_F(SetupScreen, AddressIsStoredExactlyAsTypedOncePerEdit)
{
    launchWith({{"hostAddress", "old.host"}});
    openSetup();
    tap(ipFieldPoint());
    window->injectKey(UIKey::SelectAll);
    window->injectText(" 10.0.0.9 ");
    // While the field is being edited nothing is stored (no look-up per keystroke)...
    EXPECT_EQ(*app->hostAddress(), "old.host");
    // ...and tapping elsewhere ends the edit, which stores the whole text, spaces included.
    tap(inContent(160, 390));
    EXPECT_EQ(*app->hostAddress(), " 10.0.0.9 ");
    EXPECT_EQ(storedFile()["hostAddress"], " 10.0.0.9 ");

    // Cleared: an empty address (not an absent one), and the next launch asks again.
    typeInto(ipFieldPoint(), "");
    ASSERT_TRUE(app->hostAddress());
    EXPECT_EQ(*app->hostAddress(), "");
    tap(kBarRight);
    settle();
    openSetup();
    EXPECT_EQ(setup()->ipField()->text(), "");
    quit();
    launchWith(storedFile());
    advance(0.51);
    EXPECT_TRUE(setup());
}

TEST_F(SetupScreen, WhatIsTypedIsStoredWhateverEndsTheEdit)
{
    struct Case {
        const char* name;
        std::function<void()> leave;
    };
    const Case cases[] = {
        {"Done", [this] { tap(kBarRight); }},
        {"Help", [this] { tap(kBarLeft); }},
        {"Calibrate", [this] { tap(calibrateButtonPoint()); }},
        {"Tab to the port field", [this] { window->injectKey(UIKey::Tab); }},
    };
    launchWith({{"hostAddress", "before"}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!setup() || main->modalViewController() == nullptr)
            openSetup();
        while (setupStack()->viewControllers().size() > 1) {
            setupStack()->popViewControllerAnimated(false);
            settle();
        }
        tap(ipFieldPoint());
        window->injectKey(UIKey::SelectAll);
        window->injectText(std::string("typed before ") + c.name);
        c.leave();
        settle();
        EXPECT_EQ(*app->hostAddress(), std::string("typed before ") + c.name);
    }
    // The application ending (the window closed, SIGTERM) in the middle of an edit: the end of
    // the run hands the text in before the settings are written.
    tap(ipFieldPoint());
    window->injectKey(UIKey::SelectAll);
    window->injectText("typed before the end");
    quit();
    EXPECT_EQ(storedFile()["hostAddress"], "typed before the end");
}

TEST_F(SetupScreen, DoneTellsTheMainScreenWhichDismissesAndAFreshScreenComesNextTime)
{
    launchWith({{"hostAddress", "a"}});
    openSetup();
    std::weak_ptr<UIViewController> first = setup()->sharedAs<UIViewController>();
    auto* firstStack = setupStack();
    EXPECT_EQ(setup()->delegate().get(), static_cast<FlipsideViewControllerDelegate*>(main.get()));
    typeInto(ipFieldPoint(), "b");
    tap(kBarRight);
    EXPECT_EQ(main->modalViewController(), nullptr);
    settle();
    pass();
    EXPECT_TRUE(first.expired()); // the dismissed stack took the screen with it
    EXPECT_TRUE(main->view()->window());

    openSetup();
    EXPECT_NE(setupStack(), nullptr);
    (void)firstStack;
    EXPECT_EQ(setup()->ipField()->text(), "b");

    // Without a delegate, Done does nothing and the screen stays.
    setup()->setDelegate({});
    tap(kBarRight);
    settle();
    EXPECT_TRUE(setup());
}

TEST_F(SetupScreen, TiltViewFollowsTheSamplesOnlyWhileVisible)
{
    launchWith({{"hostAddress", "127.0.0.1"}});
    openSetup();
    auto tiltView = setup()->tiltView();

    // Held 0.2, 0.25 and live 0.6, 0.9 come out as (0.2, 0.75) and crosshair (0.6, 0.1).
    app->setTilt_hold(YES);
    filteredTo(0, 0, 0); // any sample: the tilt view is set from the ratios the handler reads
    const float hx = app->tilt_hold_x(), hy = app->tilt_hold_y(), lx = app->tilt_x(), ly = app->tilt_y();
    EXPECT_EQ(tiltView->valuePoint(), pointFor(*tiltView, hx, 1.0f - hy));
    EXPECT_EQ(tiltView->crosshairPoint(), pointFor(*tiltView, lx, 1.0f - ly));

    tap(calibrateButtonPoint());
    settle();
    ASSERT_TRUE(calibration());
    const CGPoint covered = tiltView->crosshairPoint();
    for (int i = 0; i < 10; ++i)
        sample(0.6, 0.2, -0.7);
    EXPECT_EQ(tiltView->crosshairPoint(), covered); // not updated while covered

    tap(kBarLeft); // Cancel
    settle();
    ASSERT_FALSE(calibration());
    sample(0.6, 0.2, -0.7);
    EXPECT_EQ(tiltView->crosshairPoint(), pointFor(*tiltView, app->tilt_x(), 1.0f - app->tilt_y()));
    EXPECT_NE(tiltView->crosshairPoint(), covered);
}

TEST_F(SetupScreen, TiltViewShowsTheGivenRatios)
{
    launchWith({{"hostAddress", "127.0.0.1"}, {"tilt_hold", true}, {"tilt_hold_x", 0.2}, {"tilt_hold_y", 0.25}});
    openSetup();
    // A live tilt of 0.6, 0.9 under the built-in calibration: x = 0.2, and a filtered vector
    // whose transformed y is -0.8.
    const float m = TrevanAppDelegate::kBuiltInMatrixValue;
    const float gy = -0.4f / m, gz = 0.4f / m;
    filteredTo(0.2f, gy, gz);
    EXPECT_NEAR(app->tilt_x(), 0.6f, 1e-5);
    EXPECT_NEAR(app->tilt_y(), 0.9f, 1e-5);
    auto tiltView = setup()->tiltView();
    EXPECT_EQ(tiltView->valuePoint(), pointFor(*tiltView, 0.2f, 0.75f));
    EXPECT_EQ(tiltView->crosshairPoint(), pointFor(*tiltView, 0.6f, 0.1f));
}

TEST_F(SetupScreen, MemoryWarningUnderTheCalibrationScreenUnloadsAndPoppingReloads)
{
    launchWith({{"hostAddress", "first"}, {"hostPort", 1000}});
    openSetup();
    tap(calibrateButtonPoint());
    settle();
    ASSERT_TRUE(calibration());
    UIApplication::sharedApplication().simulateMemoryWarning();
    EXPECT_FALSE(setup()->isViewLoaded());
    EXPECT_FALSE(setup()->ipField());
    EXPECT_FALSE(setup()->portField());
    EXPECT_FALSE(setup()->tiltView());
    EXPECT_FALSE(setup()->doneButton());
    EXPECT_FALSE(setup()->helpButton());
    EXPECT_TRUE(calibration()->isViewLoaded()); // the visible screen keeps its view

    app->setHostAddress(std::optional<std::string>("second"));
    app->setHostPort(4294967295u);
    tap(kBarLeft); // Cancel
    settle();
    ASSERT_TRUE(setup()->isViewLoaded());
    EXPECT_EQ(setup()->ipField()->text(), "second");
    EXPECT_EQ(setup()->portField()->text(), "-1");
    EXPECT_EQ(setup()->navigationItem()->rightBarButtonItem(), setup()->doneButton());
    EXPECT_TRUE(setup()->doneButton());
    // And the reloaded view is live: the tilt view follows the samples again.
    sample(0.3, -0.5, -0.8);
    EXPECT_EQ(setup()->tiltView()->crosshairPoint(),
              pointFor(*setup()->tiltView(), app->tilt_x(), 1.0f - app->tilt_y()));
}

TEST_F(SetupScreen, HelpPushesAScreenTitledHelpAndBackReturns)
{
    launchWith({{"hostAddress", "a"}});
    openSetup();
    tap(kBarLeft);
    settle();
    auto* top = setupStack()->topViewController();
    ASSERT_NE(top, setup());
    EXPECT_EQ(top->title(), "Help");
    EXPECT_TRUE(top->view()->window());
    // The bar's left end is the back button now.
    tap(kBarLeft);
    settle();
    EXPECT_EQ(setupStack()->topViewController(), setup());
}

TEST_F(SetupScreen, EnteredHostAndPortReceiveTheDatagrams)
{
    testsupport::UdpReceiver receiver;
    launchWith(nlohmann::json::object());
    advance(0.6);
    settle();
    ASSERT_TRUE(setup());
    sample(0, -0.7071, -0.7071);
    typeInto(ipFieldPoint(), "127.0.0.1");
    typeInto(portFieldPoint(), std::to_string(receiver.port()));
    tap(kBarRight);
    settle();
    sample(0, -0.7071, -0.7071);
    pass();
    auto got = receiver.collect(ctx->runLoop(), 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].size(), 9u);
    EXPECT_EQ(got[0][0], 1);
}

// An emptied port field (or one with no number) stores 0 and shows the placeholder 56244: the
// datagrams go there from the next sample on, not only after a restart.
TEST_F(SetupScreen, AnEmptiedPortSendsToTheDefaultPortAndStoresZero)
{
    std::unique_ptr<testsupport::UdpReceiver> receiver;
    try {
        receiver = std::make_unique<testsupport::UdpReceiver>(AF_INET, kDefaultHostPort);
    } catch (const std::exception& e) {
        GTEST_SKIP() << "another program holds the default port: " << e.what();
    }
    for (const std::string typed : {"", "none"}) {
        SCOPED_TRACE("port text \"" + typed + "\"");
        launchWith({{"hostAddress", "127.0.0.1"}, {"hostPort", 9}});
        openSetup();
        typeInto(portFieldPoint(), typed);
        tap(kBarRight);
        settle();
        EXPECT_EQ(app->hostPort(), 0u);
        EXPECT_EQ(storedFile()["hostPort"], 0);
        receiver->drain();
        sample(0, -0.7071, -0.7071);
        auto got = receiver->collect(ctx->runLoop(), 1);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].size(), 9u);
        for (const auto& line : log)
            EXPECT_EQ(line.find("was dropped"), std::string::npos) << line;
        openSetup();
        EXPECT_EQ(setup()->portField()->text(), "");
        quit();
    }
}

TEST_F(SetupScreen, Snapshot)
{
    launchWith({{"hostAddress", "192.168.1.20"}, {"hostPort", 56244}, {"tilt_hold", false}});
    screen = HeadlessBackend::attach(window, 2.0f); // the README's pictures are drawn at 2x
    openSetup();
    for (int i = 0; i < 12; ++i)
        sample(0.15, -0.62, -0.75);
    tap(portFieldPoint()); // being edited: caret and focus ring
    settle();
    const auto out = testsupport::binaryDir() / "setup-screen.png";
    screen->writePNG(out);
    EXPECT_GT(std::filesystem::file_size(out), 1000u);
    // The black bar, the field's fill under the address, the button and the tilt pad differ
    // from the page background.
    const auto background = screen->pixelAtPoint(inContent(10, 200));
    const auto bar = screen->pixelAtPoint({160, 60});
    EXPECT_LT((bar >> 16) & 0xFF, 0x30);
    EXPECT_LT(bar & 0xFF, 0x30);
    EXPECT_NE(screen->pixelAtPoint(inContent(290, 56)), background);
    EXPECT_NE(screen->pixelAtPoint(inContent(30, 214)), background);
}
