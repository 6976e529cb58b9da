// Drawing cost of the main screen: a full redraw at 2x, and one accelerometer sample with
// the redraw it causes (the tilt view moves twenty times a second).
#include "core/TrevanAppDelegate.h"
#include "platform/backends/headless/HeadlessBackend.h"
#include "platform/foundation/PlatformContext.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIWindow.h"
#include "tests/support/TestSupport.h"

#include <benchmark/benchmark.h>
#include <cmath>

namespace {
// Members are destroyed in reverse order, so dir, declared first, outlives the context whose
// defaults.json path lies inside it.
struct WindowedApp {
    testsupport::TempDir dir;
    std::unique_ptr<PlatformContext> ctx;
    std::shared_ptr<TrevanAppDelegate> app;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<HeadlessBackend> screen;
    explicit WindowedApp(float scale)
    {
        ctx = std::make_unique<PlatformContext>(PlatformContext::Options{dir / "defaults.json", {}, true});
        ctx->log().setSink([](const std::string&) {});
        UIApplicationMainOptions launch;
        // Both launch callbacks store what they make in a member before returning it, which lets
        // the benchmarks reach the delegate and the window directly.
        launch.makeDelegate = [this] {
            app = std::make_shared<TrevanAppDelegate>();
            return app;
        };
        launch.makeWindow = [this, scale] {
            window = std::make_shared<UIWindow>();
            screen = HeadlessBackend::attach(window, scale);
            return window;
        };
        UIApplication::sharedApplication().launch(std::move(launch));
        // Dereferencing window here relies on launch() having already run makeWindow. This first
        // render happens in the constructor, so its cost stays out of the timed loops.
        window->render();
    }
    ~WindowedApp()
    {
        // Terminate while the delegate, window and context are all still held; the context goes
        // last because the others were created while it existed.
        UIApplication::sharedApplication().terminate();
        screen.reset();
        window.reset();
        app.reset();
        ctx.reset();
    }
};
} // namespace

static void BM_FullRedrawMainScreen(benchmark::State& state)
{
    WindowedApp w(static_cast<float>(state.range(0)));
    for (auto _ : state) {
        // Marked again on each pass, so that every timed render() has a redraw to do.
        w.window->setNeedsRender();
        benchmark::DoNotOptimize(&w.window->render());
    }
    state.SetLabel(std::to_string(w.screen->frameWidth()) + "x" + std::to_string(w.screen->frameHeight()) + " px");
}
// The argument is the window scale, read back through state.range(0).
BENCHMARK(BM_FullRedrawMainScreen)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

static void BM_SampleWithTiltViewRedraw(benchmark::State& state)
{
    WindowedApp w(2.0f);
    UIAcceleration a;
    double phase = 0;
    for (auto _ : state) {
        // A device turning steadily: the filtered tilt moves the dot at every sample.
        phase += 0.25;
        // x swings between -0.3 and 0.3; at 0.25 rad a step one swing takes about 25 samples (2π /
        // 0.25), starting at 0.3 * sin(0.25) ≈ 0.074.
        a.x = 0.3 * std::sin(phase);
        a.y = -0.7071;
        a.z = -0.7071;
        w.app->accelerometerDidAccelerate(UIAccelerometer::sharedAccelerometer(), a);
        w.ctx->runLoop().runOnce(std::chrono::milliseconds(0)); // the end-of-pass render
    }
}
BENCHMARK(BM_SampleWithTiltViewRedraw)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
