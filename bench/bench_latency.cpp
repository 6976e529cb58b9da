// The latency harness: runs the real accelerometer clock (0.05 s, a constant source) and the
// real socket to a loopback receiver for a number of samples, and prints
//   - the sample clock's period error (each interval against 50 ms), p50 and p99,
//   - the sample-to-wire latency (sample delivered → datagram received), p50 and p99,
// then runs the trevan program headless for the same number of samples and prints its CPU
// time and peak memory.
#include "core/TrevanAppDelegate.h"
#include "platform/backends/accelerometer/ConstantAccelerometerSource.h"
#include "platform/backends/headless/HeadlessBackend.h"
#include "platform/foundation/PlatformContext.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/UIWindow.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {
double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    size_t i = static_cast<size_t>(p * (v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

// The application on the real clock with a constant device, sending to a loopback
// receiver whose thread notes when each datagram arrives (and its raw touch x).
class LoopbackRun {
public:
    struct Arrival {
        Clock::time_point when;
        int touchX;
    };

    explicit LoopbackRun(bool withWindow) : ctx_(PlatformContext::Options{dir_ / "defaults.json", {}, false})
    {
        ctx_.log().setSink([](const std::string&) {});
        UIAccelerometer::sharedAccelerometer().setSource(
            std::make_unique<ConstantAccelerometerSource>(0.0, -0.7071, -0.7071));
        UIApplicationMainOptions launch;
        launch.makeDelegate = [this] {
            app = std::make_shared<TrevanAppDelegate>();
            return app;
        };
        if (withWindow)
            launch.makeWindow = [this] {
                window_ = std::make_shared<UIWindow>();
                screen = HeadlessBackend::attach(window_, 1.0f);
                return window_;
            };
        UIApplication::sharedApplication().launch(std::move(launch));
        app->setHostAddress(std::optional<std::string>("127.0.0.1"));
        app->setHostPort(receiver_.port());
        listener_ = std::thread([this] {
            while (!done_) {
                auto got = receiver_.drain();
                auto now = Clock::now();
                std::lock_guard<std::mutex> lock(mutex_);
                for (auto& d : got)
                    if (d.size() == 9)
                        arrivals_.push_back(Arrival{now, (d[5] << 8) | d[6]});
                std::this_thread::sleep_for(std::chrono::microseconds(20));
            }
        });
    }

    ~LoopbackRun()
    {
        stopListening();
        UIApplication::sharedApplication().terminate();
        screen.reset();
        window_.reset();
        app.reset(); // while the context it belongs to is still there
    }

    RunLoop& loop() { return ctx_.runLoop(); }

    // Lets the last datagrams arrive, stops the listener and returns what it saw.
    std::vector<Arrival> finish()
    {
        for (int i = 0; i < 10; ++i)
            loop().runOnce(std::chrono::milliseconds(5));
        stopListening();
        return arrivals_;
    }

    std::shared_ptr<TrevanAppDelegate> app;
    std::shared_ptr<HeadlessBackend> screen;

private:
    void stopListening()
    {
        done_ = true;
        if (listener_.joinable())
            listener_.join();
    }

    testsupport::TempDir dir_;
    testsupport::UdpReceiver receiver_;
    PlatformContext ctx_;
    std::shared_ptr<UIWindow> window_;
    std::thread listener_;
    std::mutex mutex_;
    std::atomic<bool> done_{false};
    std::vector<Arrival> arrivals_;
};

// Stands between the accelerometer and the application object to note when each sample
// is delivered.
class TimingDelegate : public UIAccelerometerDelegate {
public:
    explicit TimingDelegate(TrevanAppDelegate& app) : app_(app) {}
    void accelerometerDidAccelerate(UIAccelerometer& a, const UIAcceleration& s) override
    {
        times.push_back(Clock::now());
        app_.accelerometerDidAccelerate(a, s);
    }
    std::vector<Clock::time_point> times;

private:
    TrevanAppDelegate& app_;
};

void measureInProcess(int samples)
{
    LoopbackRun run(false);
    TimingDelegate timing(*run.app);
    UIAccelerometer::sharedAccelerometer().setDelegate(&timing);
    run.loop().runUntil([&] { return static_cast<int>(timing.times.size()) >= samples + 1; },
                        std::chrono::seconds(samples / 10 + 30));
    UIAccelerometer::sharedAccelerometer().setDelegate(nullptr);
    const auto arrivals = run.finish();

    std::vector<double> periodErrorMs, latencyUs;
    for (size_t i = 1; i < timing.times.size(); ++i) {
        double interval = std::chrono::duration<double, std::milli>(timing.times[i] - timing.times[i - 1]).count();
        periodErrorMs.push_back(std::abs(interval - 50.0));
    }
    size_t n = std::min(arrivals.size(), timing.times.size());
    for (size_t i = 0; i < n; ++i)
        latencyUs.push_back(std::chrono::duration<double, std::micro>(arrivals[i].when - timing.times[i]).count());

    std::printf("samples: %zu delivered, %zu datagrams received\n", timing.times.size(), arrivals.size());
    std::printf("sample clock period error: p50 %.3f ms, p99 %.3f ms (against 50 ms)\n", percentile(periodErrorMs, 0.5),
                percentile(periodErrorMs, 0.99));
    std::printf("sample-to-wire latency: p50 %.1f us, p99 %.1f us (receiver polls every 20 us)\n",
                percentile(latencyUs, 0.5), percentile(latencyUs, 0.99));
}

// A finger moves on the pad at moments unrelated to the sample clock; each move is timed
// from its injection to the first datagram that carries the new touch value.
void measureTouchToDatagram(int moves)
{
    LoopbackRun run(true);
    std::vector<std::pair<Clock::time_point, int>> injected; // when, expected raw touch x
    run.screen->touchDown(1, CGPoint{160, 180});
    int step = 0;
    auto mover =
        run.loop().addTimer(run.loop().now() + std::chrono::milliseconds(137), std::chrono::milliseconds(137), [&] {
            // Relative mode: the point goes 20 points right, then back, and so on.
            run.screen->touchMove(1, CGPoint{(step++ % 2) ? 160.0f : 180.0f, 180});
            injected.emplace_back(Clock::now(), static_cast<int>(run.app->touch_x() * 65535.0f) & 0xFFFF);
        });
    run.loop().runUntil([&] { return static_cast<int>(injected.size()) >= moves; },
                        std::chrono::seconds(moves / 5 + 30));
    const auto arrivals = run.finish();

    std::vector<double> latencyMs;
    for (const auto& [when, raw] : injected)
        for (const auto& a : arrivals)
            if (a.when >= when && a.touchX == raw) {
                latencyMs.push_back(std::chrono::duration<double, std::milli>(a.when - when).count());
                break;
            }
    std::printf("touch-to-datagram latency: p50 %.2f ms, p99 %.2f ms over %zu moves "
                "(a move waits for the next 50 ms sample)\n",
                percentile(latencyMs, 0.5), percentile(latencyMs, 0.99), latencyMs.size());
}

void measureProgram(const std::string& trevan, int samples, bool windowed)
{
    testsupport::TempDir dir;
    testsupport::UdpReceiver receiver;
    auto start = Clock::now();
    pid_t pid = ::fork();
    if (pid == 0) {
        std::string defaults = (dir / "defaults.json").string();
        std::string port = std::to_string(receiver.port());
        std::string count = std::to_string(samples);
        ::execl(trevan.c_str(), trevan.c_str(), windowed ? "--scale=2" : "--headless", "--defaults", defaults.c_str(),
                "--host", "127.0.0.1", "--port", port.c_str(), "--accelerometer", "constant:0,-0.7071,-0.7071",
                "--samples", count.c_str(), static_cast<char*>(nullptr));
        std::perror("exec trevan");
        _exit(127);
    }
    // Count what arrives while the program runs: the receiver's socket buffer would hold
    // only a few hundred datagrams.
    std::atomic<bool> exited{false};
    std::atomic<size_t> received{0};
    std::thread counter([&] {
        while (!exited) {
            received += receiver.drain().size();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        received += receiver.drain().size();
    });
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    exited = true;
    counter.join();
    double wall = std::chrono::duration<double>(Clock::now() - start).count();
    double cpu =
        usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
    std::printf("trevan %s, %d samples: exit %d, %.2f s wall, %.3f s CPU (%.2f %% of one core), "
                "peak memory %ld KiB, %zu datagrams received\n",
                windowed ? "in a window (scale 2)" : "--headless", samples,
                WIFEXITED(status) ? WEXITSTATUS(status) : -1, wall, cpu, 100.0 * cpu / wall, usage.ru_maxrss,
                received.load());
}
} // namespace

int main(int argc, char** argv)
{
    int samples = 400;
    if (argc > 1)
        samples = std::max(10, std::atoi(argv[1]));
    measureInProcess(samples);
    // Only the sample-to-wire figure (scripts/bench.sh's table).
    if (argc > 2 && std::strcmp(argv[2], "--wire-only") == 0)
        return 0;
    std::string trevan = std::string(TREVAN_BENCH_BINARY_DIR) + "/trevan";
    measureTouchToDatagram(std::max(20, samples / 4));
    if (::access(trevan.c_str(), X_OK) == 0) {
        measureProgram(trevan, samples, false);
        if (std::getenv("DISPLAY"))
            measureProgram(trevan, samples, true);
    }
    return 0;
}
