/*
 * Drives the registries behind DisplayWindow::open and GamepadSource::make with loaders that
 * throw, provide late or provide nothing, and checks the exact text of the failures. A loader runs
 * inside the first open or make, and is expected to call provide before it returns, so that the
 * same call can go on to the maker.
 */
#include "platform/ui/DisplayWindow.h"
#include "platform/sensors/GamepadSource.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

class CountingWindow : public DisplayWindow {
public:
    void attach(const std::shared_ptr<UIWindow>&) override {}
    void setAccessory(std::shared_ptr<WindowAccessory>) override {}
    void toggleFullScreen() override { ++toggles; }
    int toggles = 0;
};

// Returning a marker when nothing is thrown lets one EXPECT_EQ check both that the call failed and
// what it said. Only std::runtime_error is caught; another exception type escapes to gtest and
// fails the test.
std::string failureOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(no failure)";
}

} // namespace

// A system whose code is a module's is loaded on the first window asked of it, once; what
// goes wrong on the way is said, and the next open asks the loader again.
TEST(DisplayWindow, ASystemIsLoadedOnItsFirstWindowAndAFailureIsSaid)
{
    EXPECT_EQ(failureOf([] { DisplayWindow::open("test-unknown", {}); }),
              "no window system 'test-unknown' in this program");

    int loads = 0;
    bool provide = false;
    DisplayWindow::Options seen;
    DisplayWindow::setLoader("test-module", [&] {
        // Counted before the throw, so the failed load is included: one failure and one success
        // make 2.
        ++loads;
        if (!provide)
            throw std::runtime_error("the module test.so is not in /nowhere");
        DisplayWindow::provide("test-module", [&](const DisplayWindow::Options& options) {
            seen = options;
            return std::make_shared<CountingWindow>();
        });
    });
    EXPECT_EQ(failureOf([] { DisplayWindow::open("test-module", {}); }), "the module test.so is not in /nowhere");
    provide = true;
    DisplayWindow::Options options;
    options.scale = 2.5;
    options.appId = "app.example.Test";
    auto window = DisplayWindow::open("test-module", options);
    ASSERT_TRUE(window);
    EXPECT_EQ(seen.scale, 2.5);
    EXPECT_EQ(seen.appId, "app.example.Test");
    DisplayWindow::open("test-module", options);
    EXPECT_EQ(loads, 2) << "loaded again after the failure, then not again";

    // A module that loads but provides nothing, and a maker that opens nothing.
    DisplayWindow::setLoader("test-empty", [] {});
    EXPECT_EQ(failureOf([] { DisplayWindow::open("test-empty", {}); }),
              "the module of the window system 'test-empty' did not provide it");
    // Registered without a loader, so open goes straight to the maker, whose null pointer has to
    // come back as an exception.
    DisplayWindow::provide("test-null", [](const DisplayWindow::Options&) { return nullptr; });
    EXPECT_EQ(failureOf([] { DisplayWindow::open("test-null", {}); }),
              "the window system 'test-null' opened no window");
}

TEST(GamepadSource, TheProvidersCodeIsLoadedWhenTheFirstIsMade)
{
    // Both slots are static, so they are emptied first; a provider left by another test would keep
    // make from failing.
    GamepadSource::provide(nullptr);
    GamepadSource::setLoader(nullptr);
    EXPECT_EQ(failureOf([] { GamepadSource::make(); }), "no game controller support in this program");
    int loads = 0;
    GamepadSource::setLoader([&] {
        ++loads;
        // The maker returns null, yet make must not throw: unlike a window, a missing source is no
        // failure.
        GamepadSource::provide([] { return std::unique_ptr<AccelerometerSource>(); });
    });
    EXPECT_NO_THROW(GamepadSource::make());
    EXPECT_NO_THROW(GamepadSource::make());
    EXPECT_EQ(loads, 1);
    // The loader refers to the local loads, so it must not stay registered once the test returns.
    GamepadSource::provide(nullptr);
    GamepadSource::setLoader(nullptr);
}
