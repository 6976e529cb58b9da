// What the control datagram's clock looks like from the wire, and what the program costs, side
// by side with the simplest program that could send it (bench/bare_loop.c, a timerfd and a
// sendto): both run as separate processes to a loopback receiver that takes the kernel's
// receive time of every datagram (SO_TIMESTAMPNS), one after the other, three times.
//
//   bench_footprint --trevan PATH --bare PATH [--samples N] [--runs N] [--window] [--wayland]
//   bench_footprint --trevan PATH --soak MINUTES [--window]
//
// Figures: period error (each interval against 50 ms) p50, p99 and worst; CPU over the
// whole run; peak RSS; launch to first datagram. With --window (DISPLAY set, e.g. Xvfb) also
// trevan in a window at scale 2: CPU, peak RSS, launch to the window's first frame (its map:
// the window is shown with its first frame), and whether a GL driver was mapped. With --wayland
// (WAYLAND_DISPLAY set, e.g. phoc) the same for the native Wayland window: its first frame is
// its first buffer attached, as libwayland's protocol log (WAYLAND_DEBUG, in a run of its own,
// so that the log costs nothing in the others) shows it. The soak runs
// trevan for MINUTES at 20 Hz, headless (and windowed with --window) at once, and prints the
// resident memory every minute and the samples lost.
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
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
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

double percentile(std::vector<double> v, double p)
{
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
    double cpuPercent = NAN;
    double peakRssMB = NAN;
    double firstDatagramMs = NAN;
    double firstFrameMs = NAN;
    bool graphicsDriver = false;
    size_t received = 0;
    std::vector<long> rssPerMinuteKB;
    int status = -1;
};

// Runs argv (with "{port}" replaced) to the end, receiving its datagrams. With
// `waylandFrame`, the program logs its Wayland requests and the first buffer attached to a
// surface counts as its first frame.
Run runProgram(std::vector<std::string> args, bool watchMap, double rssEverySeconds = 0, bool waylandFrame = false)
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
    bool checkedMaps = false;
    for (;;) {
        receiver.drain(20);
        if (map)
            map->poll();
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
        if (!checkedMaps && receiver.arrivals.size() > 40) {
            run.graphicsDriver = mapsGraphicsDriver(pid);
            checkedMaps = true;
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
    run.peakRssMB = double(usage.ru_maxrss) / 1024.0;
    const auto& t = receiver.arrivals;
    run.received = t.size();
    if (!t.empty())
        run.firstDatagramMs = (t.front() - launched) * 1e3;
    for (size_t i = 1; i < t.size(); ++i)
        run.periodErrorMs.push_back(std::abs((t[i] - t[i - 1]) * 1e3 - 50.0));
    if (map)
        if (auto m = map->poll())
            run.firstFrameMs = (*m - launched) * 1e3;
    return run;
}

struct Figures {
    std::vector<double> p50, p99, worst, cpu, rss, first, frame;
    bool driver = false;
    size_t lost = 0;
    void add(const Run& r, size_t expected)
    {
        p50.push_back(percentile(r.periodErrorMs, 0.5));
        p99.push_back(percentile(r.periodErrorMs, 0.99));
        worst.push_back(r.periodErrorMs.empty() ? NAN
                                                : *std::max_element(r.periodErrorMs.begin(), r.periodErrorMs.end()));
        cpu.push_back(r.cpuPercent);
        rss.push_back(r.peakRssMB);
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
    std::printf("| %s | %s | %.3f %s | %s | %s | %s |\n", figure, b, trevan, unit, ratio, goal, ok ? "met" : "NOT met");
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

std::vector<std::string> trevanArgs(const std::string& trevan, const std::string& defaults, bool window, long samples)
{
    std::vector<std::string> a{trevan,
                               "--defaults",
                               defaults,
                               "--host",
                               "127.0.0.1",
                               "--port",
                               "{port}",
                               "--samples",
                               std::to_string(samples),
                               "--accelerometer",
                               "constant:0,-0.7071,-0.7071"};
    if (window) {
        a.push_back("--scale");
        a.push_back("2");
    } else {
        a.push_back("--headless");
    }
    return a;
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
            runs[i].second =
                runProgram(trevanArgs(trevan, std::string(dir) + "/" + runs[i].first + ".json", w, samples), false, 60);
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
    const long samples = std::atol(arg(argc, argv, "--samples", "400").c_str());
    const int runs = std::atoi(arg(argc, argv, "--runs", "3").c_str());
    char dir[] = "/tmp/trevan-bench-XXXXXX";
    if (bare.empty() || !::mkdtemp(dir))
        return 2;

    Figures b, h, w, wl;
    std::vector<double> waylandFrames;
    for (int i = 0; i < runs; ++i) {
        const std::string defaults = std::string(dir) + "/defaults" + std::to_string(i) + ".json";
        b.add(runProgram({bare, "127.0.0.1", "{port}", std::to_string(samples)}, false), size_t(samples));
        h.add(runProgram(trevanArgs(trevan, defaults, false, samples), false), size_t(samples));
        if (window) {
            auto args = trevanArgs(trevan, defaults + ".w", true, samples);
            args.insert(args.end(), {"--window-system", "x11"});
            w.add(runProgram(args, true), size_t(samples));
        }
        if (wayland) {
            auto args = trevanArgs(trevan, defaults + ".wl", true, samples);
            args.insert(args.end(), {"--window-system", "wayland"});
            wl.add(runProgram(args, false), size_t(samples));
            args = trevanArgs(trevan, defaults + ".wlf", true, 20);
            args.insert(args.end(), {"--window-system", "wayland"});
            waylandFrames.push_back(runProgram(args, false, 0, true).firstFrameMs);
        }
    }
    std::system((std::string("rm -rf ") + dir).c_str());

    std::printf("%ld samples at 20 Hz per run, median of %d runs; datagrams lost: bare %zu, headless %zu%s\n\n",
                samples, runs, b.lost, h.lost, window ? (", window " + std::to_string(w.lost)).c_str() : "");
    std::printf("| figure | bare C loop | trevan | ratio | goal | |\n|---|---|---|---|---|---|\n");
    const double bp50 = median(b.p50), tp50 = median(h.p50);
    const double bp99 = median(b.p99), tp99 = median(h.p99);
    const double bw = median(b.worst), tw = median(h.worst);
    const double bc = median(b.cpu), tc = median(h.cpu);
    row("period error p50", bp50, tp50, "ms", "≤ 1.5 × bare", tp50 <= 1.5 * bp50);
    row("period error p99", bp99, tp99, "ms", "≤ 1.5 × bare", tp99 <= 1.5 * bp99);
    row("worst period error", bw, tw, "ms", "≤ 3 × bare", tw <= 3 * bw);
    row("CPU, headless, whole run", bc, tc, "%", "≤ 2 × bare", tc <= 2 * bc);
    row("peak RSS, headless", median(b.rss), median(h.rss), "MB", "≤ 6 MB", median(h.rss) <= 6);
    row("launch → first datagram, headless", median(b.first), median(h.first), "ms", "≤ 65 ms", median(h.first) <= 65);
    if (window) {
        row("peak RSS, window at scale 2", NAN, median(w.rss), "MB", "≤ 40 MB", median(w.rss) <= 40);
        row("CPU, window at scale 2", NAN, median(w.cpu), "%", "≤ 1 %", median(w.cpu) <= 1);
        row("launch → first frame, window", NAN, median(w.frame), "ms", "—", true);
        row("period error p99, window", median(b.p99), median(w.p99), "ms", "—", true);
    }
    if (wayland) {
        row("peak RSS, Wayland window at scale 2", NAN, median(wl.rss), "MB", "≤ 40 MB", median(wl.rss) <= 40);
        row("CPU, Wayland window at scale 2", NAN, median(wl.cpu), "%", "≤ 1 %", median(wl.cpu) <= 1);
        row("launch → first frame, Wayland window", NAN, median(waylandFrames), "ms", "—", true);
        row("period error p99, Wayland window", median(b.p99), median(wl.p99), "ms", "—", true);
    }
    if (window)
        std::printf("\nGL driver mapped in the X11 window's process: %s\n", w.driver ? "yes" : "no");
    if (wayland)
        std::printf("GL driver mapped in the Wayland window's process: %s; datagrams lost, Wayland window: %zu\n",
                    wl.driver ? "yes" : "no", wl.lost);
    return 0;
}
