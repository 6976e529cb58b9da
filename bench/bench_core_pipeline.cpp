// Cost of one run of the tilt pipeline (filter, transform, clamp, hold, datagram, notify),
// without a host and with one, plus the arithmetic helpers on their own.
#include "core/ControlDatagram.h"
#include "core/MatrixMath.h"
#include "core/TrevanAppDelegate.h"
#include "platform/foundation/PlatformContext.h"
#include "platform/foundation/RunLoop.h"
#include "tests/support/TestSupport.h"

#include <benchmark/benchmark.h>

namespace {
struct LaunchedApp {
    testsupport::TempDir dir;
    std::unique_ptr<PlatformContext> ctx;
    std::shared_ptr<TrevanAppDelegate> app;
    LaunchedApp()
    {
        ctx = std::make_unique<PlatformContext>(PlatformContext::Options{dir / "defaults.json", {}, true});
        ctx->log().setSink([](const std::string&) {});
        UIApplicationMainOptions launch;
        launch.makeDelegate = [this] {
            app = std::make_shared<TrevanAppDelegate>();
            return app;
        };
        UIApplication::sharedApplication().launch(std::move(launch));
    }
    ~LaunchedApp()
    {
        UIApplication::sharedApplication().terminate();
        app.reset();
        ctx.reset();
    }
};

void runPipeline(benchmark::State& state, bool withHost)
{
    LaunchedApp launched;
    testsupport::UdpReceiver receiver;
    if (withHost) {
        launched.app->setHostAddress(std::optional<std::string>("127.0.0.1"));
        launched.app->setHostPort(receiver.port());
    }
    UIAcceleration sample;
    sample.x = 0.01;
    sample.y = -0.7071;
    sample.z = -0.7071;
    std::int64_t n = 0;
    for (auto _ : state) {
        launched.app->accelerometerDidAccelerate(UIAccelerometer::sharedAccelerometer(), sample);
        if (withHost && (++n & 63) == 0) {
            // The datagrams leave on later passes of the loop; let them go now and then so
            // that the queue stays short, as it does at 20 Hz.
            state.PauseTiming();
            launched.ctx->runLoop().runOnce(std::chrono::milliseconds(0));
            receiver.drain();
            state.ResumeTiming();
        }
    }
}
} // namespace

static void BM_PipelineWithoutHost(benchmark::State& state) { runPipeline(state, false); }
static void BM_PipelineWithHost(benchmark::State& state) { runPipeline(state, true); }
BENCHMARK(BM_PipelineWithoutHost);
BENCHMARK(BM_PipelineWithHost);

static void BM_MatMult3x3Vector(benchmark::State& state)
{
    float m[9] = {1, 0, 0, 0, 0.707f, 0.707f, 0, -0.707f, 0.707f};
    float v[3] = {0.1f, -0.7f, -0.7f};
    float out[3];
    for (auto _ : state) {
        matMult(out, m, v, 3, 3, 1);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MatMult3x3Vector);

static void BM_ControlDatagram(benchmark::State& state)
{
    float r = 0.25f;
    for (auto _ : state) {
        auto d = makeControlDatagram(r, 0.5f, 0.75f, 1.0f);
        benchmark::DoNotOptimize(d);
    }
}
BENCHMARK(BM_ControlDatagram);

BENCHMARK_MAIN();
