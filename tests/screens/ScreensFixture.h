#pragma once

#include "controls/TrackPadControl.h"
#include "core/AppKeyCommands.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/UINavigationBar.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UITextField.h"
#include "platform/web/engine/WebEngine.h"
#include "screens/CalibrationViewController.h"
#include "screens/FlipsideViewController.h"
#include "screens/MainViewController.h"
#include "tests/support/AppFixture.h"

#include <chrono>
#include <cmath>
#include <cstdlib>

// The application with its window on the headless backend, and the ways a person reaches
// the setup and calibration screens: the info button, the fields, the bar's buttons.
class ScreensFixture : public AppFixture {
protected:
    // Screen points. The navigation bar lies under the status bar, from y 20 to 64; a pushed
    // or presented screen's layout starts at y 64.
    static constexpr float kContentTop = 64;
    static CGPoint inContent(float x, float y) { return CGPointMake(x, y + kContentTop); }
    static constexpr CGPoint kInfoButton{294, 460};
    static constexpr CGPoint kBarLeft{30, 42};
    static constexpr CGPoint kBarRight{292, 42};
    static CGPoint ipFieldPoint() { return inContent(160, 56); }
    static CGPoint portFieldPoint() { return inContent(80, 128); }
    static CGPoint calibrateButtonPoint() { return inContent(242, 226); }

    // The setup screen browses the network through the system bus: tests point it at a bus
    // address where nothing listens, so that they never reach the machine's own. Its help
    // screen's pages come from the engine linked in.
    ScreensFixture()
    {
        WebEngine::install();
        const std::string bus = "unix:path=" + (dir.path() / "no-system-bus").string();
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.c_str(), 1);
    }

    // Launches on the settings an earlier run left (none: an empty file).
    void launchWith(const nlohmann::json& stored = nlohmann::json::object())
    {
        withWindow = true;
        storeSettings(stored);
        AppFixture::launch();
        main = app->mainViewController();
        ASSERT_TRUE(main);
    }

    void TearDown() override
    {
        main.reset();
        AppFixture::TearDown();
    }

    // Ends the run as the platform does; the next launchWith is the next start.
    void quit()
    {
        main.reset();
        terminate();
    }

    void pass() { ctx->runLoop().runOnce(std::chrono::milliseconds(0)); }
    void advance(double seconds)
    {
        ctx->runLoop().advanceClock(
            std::chrono::duration_cast<RunLoop::Duration>(std::chrono::duration<double>(seconds)));
        pass();
    }
    // Lets every transition run to its end.
    void settle() { advance(2.0); }

    // A tap as a finger makes it; taps are spaced so that none counts as a double tap.
    void tap(CGPoint p)
    {
        advance(0.5);
        screen->tap(p);
        pass();
    }

    UINavigationController* setupStack() const
    {
        return dynamic_cast<UINavigationController*>(main->modalViewController());
    }
    FlipsideViewController* setup() const
    {
        auto* nav = setupStack();
        return nav && !nav->viewControllers().empty()
                   ? dynamic_cast<FlipsideViewController*>(nav->viewControllers().front().get())
                   : nullptr;
    }
    CalibrationViewController* calibration() const
    {
        auto* nav = setupStack();
        return nav ? dynamic_cast<CalibrationViewController*>(nav->topViewController()) : nullptr;
    }

    void openSetup()
    {
        tap(kInfoButton);
        settle();
        ASSERT_TRUE(setup());
    }

    // Focus the field by a tap, replace its text by typing, and press Return.
    void typeInto(CGPoint field, const std::string& text)
    {
        tap(field);
        window->injectKey(UIKey::SelectAll);
        if (text.empty())
            window->injectKey(UIKey::Backspace);
        else
            window->injectText(text);
        window->injectKey(UIKey::Return);
        pass();
    }

    // Escape as a window backend handles it: the focused field may take it; otherwise the
    // app's own Escape command runs.
    void pressEscape()
    {
        if (!window->injectKey(UIKey::Escape))
            for (const auto& command : AppKeyCommands::table([] {}))
                if (command.input == "Escape")
                    command.action();
        pass();
    }

    // Where a tilt view puts a point for the ratios (x, y): whole points inside its margin.
    static CGPoint pointFor(const TrackPadControl& v, float x, float y)
    {
        const float r = v.pointRadius();
        const CGSize s = v.bounds().size;
        return CGPointMake(std::round(r + (s.width - 2 * r) * x), std::round((s.height - r) - (s.height - 2 * r) * y));
    }

    std::shared_ptr<MainViewController> main;
};
