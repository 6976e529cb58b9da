#pragma once

#include "core/TrevanAppDelegate.h"
#include "platform/backends/headless/HeadlessBackend.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/foundation/PlatformContext.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIWindow.h"
#include "tests/support/TestSupport.h"

#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// Launches the application through the platform's own launch step, in a fresh context with
// its own settings file and a manual clock (and, with `withWindow`, a real window on the
// headless backend, so the main screen is built from its layout). The test drives the run
// loop itself; terminate() is the platform's own end of the run, and launch() again is the
// next start on the same settings.
class AppFixture : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (app)
            terminate();
    }

    void openContext()
    {
        PlatformContext::Options options = TrevanAppDelegate::platformOptions();
        options.defaultsFile = dir / "defaults.json";
        options.resourceRoot = resources;
        options.manualClock = true;
        ctx = std::make_unique<PlatformContext>(options);
        ctx->log().setSink([this](const std::string& line) { log.push_back(line); });
    }

    // The platform's own launch (UIApplication::launch), with the application object and,
    // with `withWindow`, a window on the headless backend.
    void launch()
    {
        if (!ctx)
            openContext();
        UIApplicationMainOptions options;
        options.makeDelegate = [this] {
            app = std::make_shared<TrevanAppDelegate>();
            app->setUserInterfaceAfterFirstSample(userInterfaceAfterFirstSample);
            return app;
        };
        if (withWindow)
            options.makeWindow = [this] {
                window = std::make_shared<UIWindow>();
                screen = HeadlessBackend::attach(window, 1.0f);
                return window;
            };
        UIApplication::sharedApplication().launch(std::move(options));
    }

    // The platform's own end of a run (UIApplication::terminate: editing ended, the
    // application told, the settings written), then the context goes as the process would.
    void terminate()
    {
        UIApplication::sharedApplication().terminate();
        screen.reset();
        window.reset();
        app.reset();
        ctx.reset();
    }

    // Writes a settings file as an earlier run would have left it.
    void storeSettings(const nlohmann::json& values)
    {
        std::filesystem::create_directories(dir.path());
        std::ofstream(dir / "defaults.json") << values.dump();
    }

    nlohmann::json storedFile() const
    {
        std::ifstream in(dir / "defaults.json");
        return nlohmann::json::parse(in);
    }

    // One sample as the accelerometer delivers it.
    void sample(double x, double y, double z)
    {
        UIAcceleration a;
        a.x = x;
        a.y = y;
        a.z = z;
        app->accelerometerDidAccelerate(UIAccelerometer::sharedAccelerometer(), a);
    }

    // A first sample of 4·v leaves the filtered acceleration at exactly v.
    void filteredTo(float x, float y, float z) { sample(4.0 * double(x), 4.0 * double(y), 4.0 * double(z)); }

    testsupport::TempDir dir;
    bool withWindow = false;
    bool userInterfaceAfterFirstSample = false; // as main launches it
    std::filesystem::path resources;            // empty: the app's own
    std::unique_ptr<PlatformContext> ctx;
    std::shared_ptr<TrevanAppDelegate> app;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<HeadlessBackend> screen;
    std::vector<std::string> log;
};
