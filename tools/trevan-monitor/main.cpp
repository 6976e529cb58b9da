// trevan-monitor: listens for Trevan's control datagrams and shows what they carry.

#include "tools/trevan-monitor/Announcer.h"
#include "tools/trevan-monitor/DatagramDecoder.h"
#include "tools/trevan-monitor/MonitorBridges.h"
#include "tools/trevan-monitor/MonitorListener.h"
#include "tools/trevan-monitor/MonitorOptions.h"
#include "tools/trevan-monitor/MonitorView.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <langinfo.h>
#include <nlohmann/json.hpp>
#include <memory>
#include <poll.h>
#include <span>
#include <string>
#include <string_view>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

namespace {

volatile std::sig_atomic_t g_stop = 0;

// Why standard output can take no more: 0 while it can, else the errno (EPIPE for a reader
// that has gone, a terminal hung up or a closed pipe seen by poll()).
int g_outputError = 0;

void onStopSignal(int) { g_stop = 1; }

// The mask that lets the stop signals through; set once in main() before the loop.
sigset_t g_waitMask;

// Writes all of `data` to standard output unless a stop signal comes first. The stop signals
// are blocked outside the waits, so a reader that stalls (a full pipe, a paused terminal) must
// not hold the program in a blocking write(): it waits for room in ppoll(), which lets the
// signals through atomically, and writes at most PIPE_BUF bytes at a time, which a pipe that
// reports room takes without blocking. The write itself runs with the signals let through as
// well, so that even an output that reports room and then blocks is interrupted by a stop
// (the handler is installed without SA_RESTART). Returns false once stopped.
bool writeOut(std::string_view data)
{
    while (!data.empty()) {
        if (g_stop)
            return false;
        pollfd out{STDOUT_FILENO, POLLOUT, 0};
        const int ready = ::ppoll(&out, 1, nullptr, &g_waitMask);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (out.revents & (POLLERR | POLLHUP | POLLNVAL)) {
            g_outputError = EPIPE;
            return false;
        }
        sigset_t held;
        ::pthread_sigmask(SIG_SETMASK, &g_waitMask, &held);
        const ssize_t n =
            g_stop ? -1 : ::write(STDOUT_FILENO, data.data(), std::min<std::size_t>(data.size(), PIPE_BUF));
        const int err = errno;
        ::pthread_sigmask(SIG_SETMASK, &held, nullptr);
        if (n < 0) {
            if (g_stop || err == EINTR || err == EAGAIN)
                continue;
            g_outputError = err; // the reader is gone (EPIPE) or the output failed
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Scripts read the output as it comes: every line goes out at once.
bool writeLine(const std::string& line) { return writeOut(line + '\n'); }

int terminalWidth()
{
    winsize ws{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0)
        return ws.ws_col;
    return 80;
}

// The live view redraws over itself from the top-left corner; clearing only to the end of
// each row avoids the flicker of clearing the whole screen.
void drawLive(MonitorView& view, const MonitorBridges& bridges, bool unicode)
{
    view.setBridges(bridges.statusLines(MonitorView::Clock::now()));
    std::string frame = "\x1b[H";
    const auto rows = view.liveLines(MonitorView::Clock::now(), terminalWidth(), unicode);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i == 0)
            frame += "\x1b[1m" + rows[i] + "\x1b[0m";
        else
            frame += rows[i];
        frame += "\x1b[K\n";
    }
    frame += "\x1b[J";
    writeOut(frame);
}

// The wait until `due`, at most `cap`.
timespec waitUntil(MonitorView::Clock::time_point due, std::chrono::nanoseconds cap)
{
    auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(due - MonitorView::Clock::now());
    left = std::clamp(left, std::chrono::nanoseconds(0), cap);
    return timespec{static_cast<time_t>(left.count() / 1000000000), static_cast<long>(left.count() % 1000000000)};
}

// Blocks SIGINT and SIGTERM before anything (a name lookup for --osc, a library) can start a
// thread, which would inherit the mask; a signal that comes early waits, pending, for the
// main loop. Returns the mask to wait with: the one before, without the two.
sigset_t blockStopSignals()
{
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &stop, &before);
    sigdelset(&before, SIGINT);
    sigdelset(&before, SIGTERM);
    return before;
}

// The end of a run whose output can take no more: a closed pipe (`| head`) or a hung-up
// terminal is an ordinary end (status 0), any other failure to write is not.
int outputEnded()
{
    if (g_outputError == EPIPE) {
        std::fputs("trevan-monitor: standard output closed; stopping\n", stderr);
        return 0;
    }
    std::fprintf(stderr, "trevan-monitor: cannot write to standard output: %s\n", std::strerror(g_outputError));
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    const sigset_t unblockedStopSignals = blockStopSignals();
    // A reader that goes away is seen as EPIPE from write(), not as a signal that kills.
    std::signal(SIGPIPE, SIG_IGN);
    std::string error;
    const auto options = MonitorOptions::parse(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options) {
        std::fprintf(stderr, "trevan-monitor: %s\nTry 'trevan-monitor --help' for more information.\n", error.c_str());
        return 2;
    }
    if (options->help) {
        std::fputs(MonitorOptions::usage().c_str(), stdout);
        return 0;
    }
    if (options->version) {
        std::printf("trevan-monitor %s\n", TREVAN_VERSION);
        return 0;
    }

    // The stop signals, blocked since the start, are let through only inside ppoll(), so that
    // one arriving between the check of g_stop and the wait cannot be missed; opening the
    // bridges waits the same way (a name lookup for --osc), so Ctrl-C ends that wait at once.
    g_waitMask = unblockedStopSignals;
    struct sigaction sa {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);

    MonitorListener listener;
    std::vector<std::string> warnings;
    if (!listener.open(*options, error, warnings)) {
        std::fprintf(stderr, "trevan-monitor: %s\n", error.c_str());
        return 1;
    }
    MonitorBridges bridges;
    try {
        bridges.open({*options, JoystickOutput::kDefaultUinputPath, &g_waitMask, &warnings});
    } catch (const std::exception& e) {
        if (g_stop)
            return 0; // interrupted while a bridge opened
        std::fprintf(stderr, "trevan-monitor: %s\n", e.what());
        return 1;
    }
    for (const auto& w : warnings)
        std::fprintf(stderr, "trevan-monitor: %s\n", w.c_str());
    for (const auto& line : bridges.statusLines(MonitorView::Clock::now()))
        std::fprintf(stderr, "trevan-monitor: %s\n", line.c_str());
    std::fprintf(stderr, "trevan-monitor: listening on %s\n", listener.description().c_str());
    std::fflush(stderr);

    const bool live = !options->json && ::isatty(STDOUT_FILENO);
    std::setlocale(LC_CTYPE, "");
    const bool unicode = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;

    MonitorView view(listener.description());
    view.setBridges(bridges.statusLines(MonitorView::Clock::now()));
    view.setJsonExtras([&bridges](nlohmann::ordered_json& line) { bridges.addJson(line); });
    if (live) {
        writeOut("\x1b[?25l\x1b[2J");
        drawLive(view, bridges, unicode);
    }

    // The listener's sockets, the bridges' own (a server's), and standard output, polled for
    // nothing but its errors: a reader that closes the pipe shows there at once, even while
    // nothing is being written.
    std::vector<pollfd> fds;
    for (int fd : listener.fds())
        fds.push_back(pollfd{fd, POLLIN, 0});
    const std::size_t firstBridgeFd = fds.size();
    for (int fd : bridges.pollFds())
        fds.push_back(pollfd{fd, POLLIN, 0});
    const std::size_t stdoutIndex = fds.size();
    fds.push_back(pollfd{STDOUT_FILENO, 0, 0});
    const std::size_t fixedFds = fds.size();
    // The DNS-SD announcement runs on this loop: its descriptors follow the fixed ones.
    std::unique_ptr<Announcer> announcer;
    if (options->announce) {
        if (auto service = Announcer::serviceFor(*options, error))
            announcer = std::make_unique<Announcer>(*service, [](const std::string& line) {
                std::fprintf(stderr, "trevan-monitor: %s\n", line.c_str());
                std::fflush(stderr);
            });
        else
            std::fprintf(stderr, "trevan-monitor: %s\n", error.c_str());
    }

    const auto redrawInterval = std::chrono::milliseconds(250);
    auto lastDraw = MonitorView::Clock::now();
    bool done = false;
    while (!done && !g_stop && !g_outputError) {
        // The live view also redraws while nothing arrives, so that the rate falls to zero.
        timespec timeout{0, 250 * 1000 * 1000};
        const bool timed = live || bridges.deadline();
        auto due = bridges.deadline();
        fds.resize(fixedFds);
        if (announcer) {
            announcer->poll().addPollFds(fds);
            if (const auto a = announcer->poll().deadline(); a && (!due || *a < *due))
                due = a;
        }
        if (due)
            timeout = waitUntil(*due, live ? std::chrono::milliseconds(250) : std::chrono::hours(1));
        const int n = ::ppoll(fds.data(), fds.size(), timed || due ? &timeout : nullptr, &g_waitMask);
        // A ppoll() that finds a socket ready returns with the old mask back in place, and a
        // stop signal that came meanwhile stays pending, undelivered: when a flood keeps the
        // socket ready at every call, only this look at the pending set sees it.
        sigset_t pending;
        if (::sigpending(&pending) == 0 && (sigismember(&pending, SIGINT) == 1 || sigismember(&pending, SIGTERM) == 1))
            g_stop = 1;
        bridges.update(MonitorView::Clock::now());
        if (announcer)
            announcer->poll().dispatch(fds.data() + fixedFds, n < 0 ? 0 : fds.size() - fixedFds);
        if (n < 0)
            continue; // a stop signal (EINTR); g_stop says which
        auto& out = fds[stdoutIndex];
        if (out.revents & (POLLERR | POLLHUP)) {
            g_outputError = EPIPE;
            break;
        }
        if (out.revents & POLLNVAL)
            out.fd = -1; // no standard output at all: nothing to watch
        for (std::size_t i = firstBridgeFd; i < stdoutIndex; ++i)
            if (fds[i].revents)
                bridges.readReady(fds[i].fd, MonitorView::Clock::now());
        bool changed = false;
        for (std::size_t i = 0; i < firstBridgeFd; ++i) {
            if (!(fds[i].revents & POLLIN))
                continue;
            // A bounded batch, then back to ppoll(), the one place where a stop signal gets
            // through: a flood that never lets the socket run dry cannot hold off Ctrl-C.
            for (int batch = 0; batch < 256 && !done && !g_outputError; ++batch) {
                auto packet = listener.receive(fds[i].fd);
                if (!packet)
                    break;
                const auto now = MonitorView::Clock::now();
                const DecodedDatagram d = DatagramDecoder::decode(packet->bytes.data(), packet->length);
                changed = true;
                if (d.valid) {
                    view.recordValid(packet->from, d.values, now);
                    bridges.forward(d.values, packet->from, now);
                    if (options->json)
                        writeLine(view.jsonLine(packet->from, d.values));
                    else if (!live)
                        writeLine(view.textLine(packet->from, d.values, now));
                    if (options->count && view.count() >= options->count)
                        done = true;
                } else {
                    view.recordMalformed(packet->from, d, now);
                    if (options->json)
                        writeLine(view.malformedJsonLine(packet->from, d));
                    else if (!live)
                        writeLine(view.malformedTextLine(packet->from, d));
                }
            }
        }
        if (live && !g_outputError) {
            const auto now = MonitorView::Clock::now();
            // At 20 datagrams a second every one is drawn; a flood is drawn about 30 times a second.
            if (done || now - lastDraw >= redrawInterval ||
                (changed && now - lastDraw >= std::chrono::milliseconds(33))) {
                drawLive(view, bridges, unicode);
                lastDraw = now;
            }
        }
    }
    if (g_outputError)
        return outputEnded();
    if (live) {
        // The cursor comes back even after a stop.
        g_stop = 0;
        drawLive(view, bridges, unicode);
        writeOut("\x1b[?25h");
    }
    return 0;
}
