#pragma once

#include "core/TrevanAppDelegate.h"
#include "platform/PlatformContext.h"
#include "platform/backends/headless/HeadlessBackend.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIWindow.h"
#include "tests/support/TestSupport.h"

#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// Launches the application object the way the platform does, in a fresh context with its
// own settings file and a manual clock (and, with `withWindow`, a real window on the
// headless backend, so the main screen is built from its layout); terminate() ends the run
// like the platform does, and launch() again is the next start on the same settings.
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

    void launch()
    {
        if (!ctx)
            openContext();
        app = std::make_shared<TrevanAppDelegate>();
        UIApplication::sharedApplication().setDelegate(app);
        if (withWindow) {
            window = std::make_shared<UIWindow>();
            screen = HeadlessBackend::attach(window, 1.0f);
            app->setWindow(window);
        }
        app->applicationDidFinishLaunching(UIApplication::sharedApplication());
    }

    void terminate()
    {
        app->applicationWillTerminate(UIApplication::sharedApplication());
        screen.reset();
        window.reset();
        UIApplication::sharedApplication().setDelegate(nullptr);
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
    std::filesystem::path resources; // empty: the app's own
    std::unique_ptr<PlatformContext> ctx;
    std::shared_ptr<TrevanAppDelegate> app;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<HeadlessBackend> screen;
    std::vector<std::string> log;
};
