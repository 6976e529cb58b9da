// What the control datagram's clock looks like from the wire, and what the program costs, side
// by side with the simplest program that could send it (bench/bare_loop.c, a timerfd and a
// sendto at the same rate): both run as separate processes to a loopback receiver that takes
// the kernel's receive time of every datagram (SO_TIMESTAMPNS), one after the other, three
// times, at each rate asked for.
//
//   bench_footprint --trevan PATH --bare PATH [--seconds S] [--runs N] [--rates 20,250] [--window] [--wayland]
//   bench_footprint --trevan PATH --soak MINUTES [--window]
//
// Figures: launch to first datagram; CPU over the whole run (utime + stime), and for the
// windows also after the first 2 s of datagrams (every thread's schedstat), start-up left out; period error
// (each interval against the period) p50, p99 and worst; how late the last datagram of the
// run is; peak RSS and anonymous memory (heap, stacks, written data: `Anonymous` in
// /proc/PID/smaps_rollup; RSS also counts every shared library's pages). With --window
// (DISPLAY set, e.g. Xvfb) also trevan in each window kind at scale 2, once with a device held
// still and once tilted all the time (a replay file that turns it on a slow circle): CPU, peak
// RSS, anonymous memory, launch to the window's first frame (its map: the window is shown with
// its first frame), and whether a GL driver was mapped. With --wayland (WAYLAND_DISPLAY set,
// e.g. phoc) the same for the native Wayland window: its first frame is its first buffer
// attached, as libwayland's protocol log (WAYLAND_DEBUG, in a run of its own, so that the log
// costs nothing in the others) shows it. The soak runs trevan for MINUTES at
// 20 Hz, headless (and windowed with --window) at once, and prints the resident memory every
// minute and the samples lost.
#include <X11/Xlib.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <numbers>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

double nowRealtime()
{
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The p-th of the figures that were measured (a run that could not measure one gives NaN).
double percentile(std::vector<double> v, double p)
{
    std::erase_if(v, [](double x) { return std::isnan(x); });
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    const size_t i = static_cast<size_t>(p * double(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

double median(std::vector<double> v) { return percentile(std::move(v), 0.5); }

// A loopback UDP socket that notes the kernel's receive time of every datagram.
class Receiver {
public:
    Receiver()
    {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        int one = 1, big = 1 << 20;
        ::setsockopt(fd_, SOL_SOCKET, SO_TIMESTAMPNS, &one, sizeof one);
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~Receiver() { ::close(fd_); }
    int port() const { return port_; }

    // Takes what has arrived, waiting at most `ms` for the first one.
    void drain(int ms)
    {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0)
            return;
        for (;;) {
            char data[64];
            char control[CMSG_SPACE(sizeof(timespec))];
            iovec io{data, sizeof data};
            msghdr m{};
            m.msg_iov = &io;
            m.msg_iovlen = 1;
            m.msg_control = control;
            m.msg_controllen = sizeof control;
            const ssize_t n = ::recvmsg(fd_, &m, MSG_DONTWAIT);
            if (n < 0)
                return;
            double when = nowRealtime();
            for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c))
                if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
                    timespec t;
                    std::memcpy(&t, CMSG_DATA(c), sizeof t);
                    when = double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
                }
            if (n == 9)
                arrivals.push_back(when);
        }
    }

    std::vector<double> arrivals; // CLOCK_REALTIME seconds

private:
    int fd_ = -1;
    int port_ = 0;
};

long residentKB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

// Anonymous memory of a process in kB (heap, stacks, written data), or -1.
long anonymousKB(pid_t pid)
{
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    while (std::getline(rollup, line))
        if (line.rfind("Anonymous:", 0) == 0)
            return std::atol(line.c_str() + 10);
    return -1;
}

// Seconds on a processor of every thread of a live process, to the nanosecond (the first
// field of each thread's schedstat); NAN once it has gone.
double cpuSecondsOf(pid_t pid)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = ::opendir(tasks.c_str());
    if (!dir)
        return NAN;
    double total = 0;
    bool any = false;
    while (const dirent* e = ::readdir(dir)) {
        if (e->d_name[0] == '.')
            continue;
        std::ifstream stat(tasks + "/" + e->d_name + "/schedstat");
        unsigned long long ns = 0;
        if (stat >> ns) {
            total += double(ns) * 1e-9;
            any = true;
        }
    }
    ::closedir(dir);
    return any ? total : NAN;
}

bool mapsGraphicsDriver(pid_t pid)
{
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("libGL") != std::string::npos || line.find("libLLVM") != std::string::npos ||
            line.find("_dri.so") != std::string::npos)
            return true;
    return false;
}

// The first window that the X server maps after this is made (no window manager: a top-level
// window is a child of the root).
class MapWatch {
public:
    MapWatch()
    {
        display_ = XOpenDisplay(nullptr);
        if (display_) {
            XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
            XSync(display_, False);
        }
    }
    ~MapWatch()
    {
        if (display_)
            XCloseDisplay(display_);
    }
    bool ok() const { return display_ != nullptr; }
    // The realtime at which a MapNotify was seen, if one came.
    std::optional<double> poll()
    {
        if (!display_)
            return std::nullopt;
        while (XPending(display_)) {
            XEvent e;
            XNextEvent(display_, &e);
            if (e.type == MapNotify && !mapped_)
                mapped_ = nowRealtime();
        }
        return mapped_;
    }

private:
    Display* display_ = nullptr;
    std::optional<double> mapped_;
};

struct Run {
    std::vector<double> periodErrorMs;
    double lastLateMs = NAN; // the last interval less the period
    double cpuPercent = NAN;
    // After the start-up: from the warm-up's end (`steadyAfter` seconds of datagrams) to the
    // last reading before the program ended.
    double steadyCpuPercent = NAN;
    double peakRssMB = NAN;
    double peakAnonMB = NAN;
    double firstDatagramMs = NAN;
    double firstFrameMs = NAN;
    bool graphicsDriver = false;
    size_t received = 0;
    std::vector<long> rssPerMinuteKB;
    int status = -1;
};

// Runs argv (with "{port}" replaced) to the end, receiving its datagrams, `periodMs` apart.
// With `waylandFrame`, the program logs its Wayland requests and the first buffer attached to
// a surface counts as its first frame.
Run runProgram(std::vector<std::string> args, bool watchMap, double periodMs, double rssEverySeconds = 0,
               bool waylandFrame = false, double steadyAfter = 2.0)
{
    Receiver receiver;
    for (auto& a : args)
        if (a == "{port}")
            a = std::to_string(receiver.port());
    std::optional<MapWatch> map;
    if (watchMap)
        map.emplace();
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    Run run;
    int log[2] = {-1, -1};
    if (waylandFrame && ::pipe2(log, O_CLOEXEC) != 0)
        return run;
    const double launched = nowRealtime();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The program's log would only interleave with the table.
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(waylandFrame ? log[1] : null, 2);
        if (waylandFrame)
            ::setenv("WAYLAND_DEBUG", "client", 1);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    std::string logText;
    if (waylandFrame) {
        ::close(log[1]);
        ::fcntl(log[0], F_SETFL, O_NONBLOCK);
    }
    rusage usage{};
    int status = 0;
    double ended = 0;
    double nextRss = launched + rssEverySeconds;
    double nextAnon = launched + 0.5;
    long anonKB = -1;
    bool checkedMaps = false;
    const size_t warmDatagrams = size_t(std::ceil(steadyAfter * 1000.0 / periodMs));
    double warmCpu = NAN, warmAt = NAN, lastCpu = NAN, lastAt = NAN;
    for (;;) {
        receiver.drain(20);
        if (receiver.arrivals.size() >= warmDatagrams && !(nowRealtime() < lastAt + 0.1)) {
            const double at = nowRealtime(), c = cpuSecondsOf(pid);
            if (!std::isnan(c)) {
                if (std::isnan(warmCpu)) {
                    warmCpu = c;
                    warmAt = at;
                }
                lastCpu = c;
                lastAt = at;
            }
        }
        if (map)
            map->poll();
        if (!checkedMaps && receiver.arrivals.size() > 40) {
            run.graphicsDriver = mapsGraphicsDriver(pid);
            checkedMaps = true;
        }
        if (waylandFrame && std::isnan(run.firstFrameMs)) {
            char chunk[4096];
            ssize_t n;
            while ((n = ::read(log[0], chunk, sizeof chunk)) > 0)
                logText.append(chunk, size_t(n));
            if (logText.find(".attach(wl_buffer@") != std::string::npos)
                run.firstFrameMs = (nowRealtime() - launched) * 1e3;
            // Only the last line may be cut; nothing before it is looked at again.
            if (const auto nl = logText.rfind('\n'); nl != std::string::npos)
                logText.erase(0, nl + 1);
        }
        if (nowRealtime() >= nextAnon) {
            anonKB = std::max(anonKB, anonymousKB(pid));
            nextAnon += 0.5;
        }
        if (rssEverySeconds > 0 && nowRealtime() >= nextRss) {
            run.rssPerMinuteKB.push_back(residentKB(pid));
            nextRss += rssEverySeconds;
        }
        const pid_t done = ::wait4(pid, &status, WNOHANG, &usage);
        if (done == pid) {
            ended = nowRealtime();
            break;
        }
    }
    receiver.drain(100);
    if (waylandFrame)
        ::close(log[0]);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    const double cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    run.cpuPercent = 100.0 * cpu / (ended - launched);
    if (lastAt - warmAt >= 1.0)
        run.steadyCpuPercent = 100.0 * (lastCpu - warmCpu) / (lastAt - warmAt);
    run.peakRssMB = double(usage.ru_maxrss) / 1024.0;
    run.peakAnonMB = anonKB >= 0 ? double(anonKB) / 1024.0 : NAN;
    const auto& t = receiver.arrivals;
    run.received = t.size();
    if (!t.empty())
        run.firstDatagramMs = (t.front() - launched) * 1e3;
    for (size_t i = 1; i < t.size(); ++i)
        run.periodErrorMs.push_back(std::abs((t[i] - t[i - 1]) * 1e3 - periodMs));
    if (t.size() >= 2)
        run.lastLateMs = (t[t.size() - 1] - t[t.size() - 2]) * 1e3 - periodMs;
    if (map)
        if (auto m = map->poll())
            run.firstFrameMs = (*m - launched) * 1e3;
    return run;
}

struct Figures {
    std::vector<double> p50, p99, worst, cpu, steadyCpu, rss, anon, first, frame, lastLate;
    bool driver = false;
    size_t lost = 0;
    void add(const Run& r, size_t expected)
    {
        p50.push_back(percentile(r.periodErrorMs, 0.5));
        p99.push_back(percentile(r.periodErrorMs, 0.99));
        worst.push_back(r.periodErrorMs.empty() ? NAN
                                                : *std::max_element(r.periodErrorMs.begin(), r.periodErrorMs.end()));
        cpu.push_back(r.cpuPercent);
        steadyCpu.push_back(r.steadyCpuPercent);
        rss.push_back(r.peakRssMB);
        anon.push_back(r.peakAnonMB);
        lastLate.push_back(r.lastLateMs);
        first.push_back(r.firstDatagramMs);
        frame.push_back(r.firstFrameMs);
        driver = driver || r.graphicsDriver;
        lost += expected > r.received ? expected - r.received : 0;
    }
};

void row(const char* figure, double bare, double trevan, const char* unit, const char* goal, bool ok)
{
    char ratio[32] = "";
    if (std::isfinite(bare) && bare > 0 && std::isfinite(trevan))
        std::snprintf(ratio, sizeof ratio, "%.2f×", trevan / bare);
    char b[32] = "—";
    if (std::isfinite(bare))
        std::snprintf(b, sizeof b, "%.3f %s", bare, unit);
    // A figure without a goal is shown, not judged.
    const bool judged = std::strncmp(goal, "—", std::strlen("—")) != 0;
    std::printf("| %s | %s | %.3f %s | %s | %s | %s |\n", figure, b, trevan, unit, ratio, goal,
                !judged ? ""
                : ok    ? "met"
                        : "NOT met");
}

std::string arg(int argc, char** argv, const char* name, const char* fallback)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return argv[i + 1];
    return fallback ? fallback : "";
}

bool flag(int argc, char** argv, const char* name)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return true;
    return false;
}

std::vector<std::string> trevanArgs(const std::string& trevan, const std::string& defaults, bool window, long samples,
                                    int rate = 20, const std::string& source = "constant:0,-0.7071,-0.7071")
{
    std::vector<std::string> a{trevan,   "--defaults",         defaults,
                               "--host", "127.0.0.1",          "--port",
                               "{port}", "--samples",          std::to_string(samples),
                               "--rate", std::to_string(rate), "--accelerometer",
                               source};
    if (window) {
        a.push_back("--scale");
        a.push_back("2");
    } else {
        a.push_back("--headless");
    }
    return a;
}

// A device turned on a slow circle around the neutral orientation, one line per sample, so
// that the tilt view's dot moves at every sample.
std::string writeTiltingReplay(const std::string& dir, long samples, int rate)
{
    const std::string path = dir + "/tilting-" + std::to_string(rate) + ".csv";
    std::ofstream out(path);
    for (long i = 0; i < samples + 10; ++i) {
        const double turn = 2 * std::numbers::pi * double(i) / (4.0 * rate); // once every 4 s
        const double pitch = 0.785398 + 0.35 * std::cos(turn), roll = 0.35 * std::sin(turn);
        out << std::sin(roll) << "," << -std::sin(pitch) * std::cos(roll) << "," << -std::cos(pitch) * std::cos(roll)
            << "\n";
    }
    return path;
}

int soak(const std::string& trevan, double minutes, bool window)
{
    const long samples = std::lround(minutes * 60 * 20);
    char dir[] = "/tmp/trevan-soak-XXXXXX";
    if (!::mkdtemp(dir))
        return 1;
    std::vector<std::pair<const char*, Run>> runs;
    runs.push_back({"headless", {}});
    if (window)
        runs.push_back({"window", {}});
    std::vector<std::thread> threads;
    for (size_t i = 0; i < runs.size(); ++i)
        threads.emplace_back([&, i] {
            const bool w = std::strcmp(runs[i].first, "window") == 0;
            runs[i].second = runProgram(
                trevanArgs(trevan, std::string(dir) + "/" + runs[i].first + ".json", w, samples), false, 50.0, 60);
        });
    for (auto& t : threads)
        t.join();
    int failures = 0;
    for (const auto& [name, r] : runs) {
        std::printf("soak %s: %.1f min, %ld samples expected, %zu received, %ld lost, exit %d\n", name, minutes,
                    samples, r.received, samples - long(r.received), r.status);
        std::printf("  RSS per minute (MB):");
        for (long kb : r.rssPerMinuteKB)
            std::printf(" %.2f", double(kb) / 1024.0);
        std::printf("\n  period error p50 %.3f ms, p99 %.3f ms, worst %.3f ms; CPU %.2f %%; peak RSS %.2f MB\n",
                    percentile(r.periodErrorMs, 0.5), percentile(r.periodErrorMs, 0.99),
                    r.periodErrorMs.empty() ? NAN : *std::max_element(r.periodErrorMs.begin(), r.periodErrorMs.end()),
                    r.cpuPercent, r.peakRssMB);
        if (long(r.received) != samples || r.status != 0)
            ++failures;
    }
    std::system((std::string("rm -rf ") + dir).c_str());
    return failures ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string trevan = arg(argc, argv, "--trevan", nullptr);
    const bool window = flag(argc, argv, "--window");
    const bool wayland = flag(argc, argv, "--wayland");
    if (trevan.empty()) {
        std::fprintf(stderr, "usage: bench_footprint --trevan PATH --bare PATH [--samples N] [--runs N] [--window]\n"
                             "       bench_footprint --trevan PATH --soak MINUTES [--window]\n");
        return 2;
    }
    if (flag(argc, argv, "--soak"))
        return soak(trevan, std::atof(arg(argc, argv, "--soak", "60").c_str()), window);

    const std::string bare = arg(argc, argv, "--bare", nullptr);
    const double seconds = std::atof(arg(argc, argv, "--seconds", "20").c_str());
    const int runs = std::atoi(arg(argc, argv, "--runs", "3").c_str());
    std::vector<int> rates;
    {
        std::stringstream list(arg(argc, argv, "--rates", "20"));
        for (std::string r; std::getline(list, r, ',');)
            rates.push_back(std::atoi(r.c_str()));
    }
    char dir[] = "/tmp/trevan-bench-XXXXXX";
    if (bare.empty() || !::mkdtemp(dir))
        return 2;

    // The window kinds, each shown at scale 2 with a device held still and one tilted all the
    // time. Another presenter adds a line here (its name, and what its run needs).
    struct WindowKind {
        const char* name;
        std::vector<std::string> extraArgs;
        bool x11 = true; // its first frame is the X window's map; else the first Wayland buffer
    };
    std::vector<WindowKind> windowKinds;
    if (window)
        windowKinds.push_back({"window (X11)", {"--window-system", "x11"}});
    if (wayland)
        windowKinds.push_back({"Wayland window", {"--window-system", "wayland"}, false});

    for (const int rate : rates) {
        const long samples = std::lround(seconds * rate);
        const double periodMs = 1000.0 / rate;
        const std::string tilting = writeTiltingReplay(dir, samples, rate);
        Figures b, h;
        std::vector<std::pair<Figures, Figures>> w(windowKinds.size()); // still, tilting
        for (int i = 0; i < runs; ++i) {
            const std::string defaults = std::string(dir) + "/defaults" + std::to_string(i) + ".json";
            b.add(runProgram({bare, "127.0.0.1", "{port}", std::to_string(samples), std::to_string(rate)}, false,
                             periodMs),
                  size_t(samples));
            h.add(runProgram(trevanArgs(trevan, defaults, false, samples, rate), false, periodMs), size_t(samples));
            for (size_t k = 0; k < windowKinds.size(); ++k) {
                auto still = trevanArgs(trevan, defaults + ".w" + std::to_string(k), true, samples, rate);
                auto moving =
                    trevanArgs(trevan, defaults + ".m" + std::to_string(k), true, samples, rate, "replay:" + tilting);
                for (const auto& e : windowKinds[k].extraArgs) {
                    still.push_back(e);
                    moving.push_back(e);
                }
                const bool x11 = windowKinds[k].x11;
                w[k].first.add(runProgram(still, x11, periodMs), size_t(samples));
                w[k].second.add(runProgram(moving, x11, periodMs), size_t(samples));
                if (!x11) {
                    auto first = trevanArgs(trevan, defaults + ".f" + std::to_string(k), true, rate, rate);
                    first.insert(first.end(), windowKinds[k].extraArgs.begin(), windowKinds[k].extraArgs.end());
                    w[k].first.frame.push_back(runProgram(first, false, periodMs, 0, true).firstFrameMs);
                }
            }
        }

        std::printf("%d Hz: %ld samples per run (%.0f s), median of %d runs; datagrams lost: bare %zu, headless %zu",
                    rate, samples, seconds, runs, b.lost, h.lost);
        for (size_t k = 0; k < windowKinds.size(); ++k)
            std::printf(", %s %zu + %zu", windowKinds[k].name, w[k].first.lost, w[k].second.lost);
        std::printf("\n\n| figure | bare C loop | trevan | ratio | goal | |\n|---|---|---|---|---|---|\n");
        const double bFirst = median(b.first), tFirst = median(h.first);
        const double bc = median(b.cpu), tc = median(h.cpu);
        char goal[64];
        std::snprintf(goal, sizeof goal, "≤ bare + 10 ms (due at %.0f ms)", periodMs);
        row("launch → first datagram, headless", bFirst, tFirst, "ms", goal, tFirst <= bFirst + 10);
        row("CPU, headless, whole run", bc, tc, "%", "≤ 1.5 × bare", tc <= 1.5 * bc);
        row("peak anonymous memory, headless", median(b.anon), median(h.anon), "MB", "≤ 4 MB", median(h.anon) <= 4);
        row("peak RSS, headless (shared libraries included)", median(b.rss), median(h.rss), "MB", "—", true);
        const double bLast = median(b.lastLate), tLast = median(h.lastLate);
        row("last datagram of the run, late by", bLast, tLast, "ms", "≤ bare + 0.5 ms", tLast <= bLast + 0.5);
        row("period error p50", median(b.p50), median(h.p50), "ms", "≤ 1.5 × bare",
            median(h.p50) <= 1.5 * median(b.p50));
        row("period error p99", median(b.p99), median(h.p99), "ms", "≤ 1.5 × bare",
            median(h.p99) <= 1.5 * median(b.p99));
        row("worst period error", median(b.worst), median(h.worst), "ms", "≤ 3 × bare",
            median(h.worst) <= 3 * median(b.worst));
        bool driver = false;
        for (size_t k = 0; k < windowKinds.size(); ++k) {
            const auto& [still, moving] = w[k];
            const std::string name = windowKinds[k].name;
            const double frame = median(still.frame);
            row((std::string("launch → first frame, ") + name + " at 2×").c_str(), NAN, frame, "ms", "≤ 100 ms",
                frame <= 100);
            // What an hour of play costs: the start-up (its fonts, images and first frames) is
            // left out here and shown on its own in the whole-run row.
            // The window's goals are set for the 20 Hz a user gets by default; at another rate
            // the figures are shown beside the bare loop's at that rate.
            const bool defaultRate = rate == 20;
            row(("CPU, " + name + " at 2×, nothing moving, after 2 s").c_str(), median(b.steadyCpu),
                median(still.steadyCpu), "%", defaultRate ? "≤ 0.5 %" : "— (set at 20 Hz)",
                median(still.steadyCpu) <= 0.5);
            row(("CPU, " + name + " at 2×, tilting all the time, after 2 s").c_str(), median(b.steadyCpu),
                median(moving.steadyCpu), "%", defaultRate ? "≤ 1 %" : "— (set at 20 Hz)",
                median(moving.steadyCpu) <= 1);
            row(("CPU, " + name + " at 2×, nothing moving, whole run").c_str(), bc, median(still.cpu), "%", "—", true);
            row(("launch → first datagram, " + name).c_str(), bFirst, median(still.first), "ms", "—", true);
            row(("peak anonymous memory, " + name + " at 2×").c_str(), NAN, median(moving.anon), "MB", "—", true);
            row(("peak RSS, " + name + " at 2×").c_str(), NAN, median(moving.rss), "MB", "≤ 40 MB",
                median(moving.rss) <= 40);
            row(("period error p99, " + name + ", tilting").c_str(), median(b.p99), median(moving.p99), "ms", "—",
                true);
            driver = driver || still.driver || moving.driver;
        }
        if (!windowKinds.empty())
            std::printf("\nGL driver mapped in a window's process: %s\n", driver ? "yes" : "no");
        std::printf("\n");
    }
    std::system((std::string("rm -rf ") + dir).c_str());
    return 0;
}
