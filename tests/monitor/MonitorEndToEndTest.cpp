#include "MonitorProcess.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <thread>

using namespace std::chrono_literals;
using namespace monitor_test;

namespace {

TEST(MonitorEndToEnd, DecodesDatagramsFromBothFamiliesAndStopsAfterTheCount)
{
    const std::uint16_t port = freePortOnBothFamilies();
    ASSERT_NE(port, 0);
    MonitorProcess monitor({"--json", "--count", "3", "--port", std::to_string(port)});
    auto ready = monitor.stderrLine(10s);
    ASSERT_TRUE(ready) << "the monitor did not start";
    EXPECT_NE(ready->find("listening on"), std::string::npos) << *ready;

    Sender v4(AF_INET), v6(AF_INET6);
    struct Step {
        Sender* from;
        std::vector<std::uint8_t> bytes;
        nlohmann::json expected; // "from" is filled in below
    };
    const std::vector<Step> steps = {
        {&v4,
         {0x01, 0x7F, 0xFF, 0x7F, 0xFF, 0x00, 0x00, 0xFF, 0xFF},
         {{"tilt_x", 0.499992},
          {"tilt_y", 0.499992},
          {"touch_x", 0.0},
          {"touch_y", 1.0},
          {"raw", {32767, 32767, 0, 65535}},
          {"count", 1},
          {"malformed", 0}}},
        {&v6,
         {0x01, 0x7F, 0xFF, 0x7F, 0xFF, 0x00, 0x00, 0xFF},
         {{"malformed", 1}, {"length", 8}, {"error", "wrong length 8 (expected 9 bytes)"}}},
        {&v4,
         {0x02, 0x7F, 0xFF, 0x7F, 0xFF, 0x00, 0x00, 0xFF, 0xFF},
         {{"malformed", 2}, {"length", 9}, {"error", "wrong type 2 (expected 1)"}}},
        {&v6,
         {0x01, 0xFF, 0xFF, 0x00, 0x00, 0x7F, 0xFF, 0x7F, 0xFF},
         {{"tilt_x", 1.0},
          {"tilt_y", 0.0},
          {"touch_x", 0.499992},
          {"touch_y", 0.499992},
          {"raw", {65535, 0, 32767, 32767}},
          {"count", 2},
          {"malformed", 2}}},
        {&v4, {}, {{"malformed", 3}, {"length", 0}, {"error", "wrong length 0 (expected 9 bytes)"}}},
        {&v4,
         {0x01, 0x00, 0x00, 0x00, 0x01, 0xFF, 0xFE, 0x80, 0x00},
         {{"tilt_x", 0.0},
          {"tilt_y", 0.000015},
          {"touch_x", 0.999985},
          {"touch_y", 0.500008},
          {"raw", {0, 1, 65534, 32768}},
          {"count", 3},
          {"malformed", 3}}},
    };
    // One at a time, so that the two sockets' arrivals cannot trade places.
    for (const auto& step : steps) {
        step.from->send(step.bytes, port);
        auto line = monitor.stdoutLine(5s);
        ASSERT_TRUE(line) << "no output for datagram from " << step.from->name();
        nlohmann::json expected = step.expected;
        expected["from"] = step.from->name();
        EXPECT_EQ(nlohmann::json::parse(*line), expected) << *line;
    }
    EXPECT_EQ(monitor.waitExit(5s), std::optional<int>(0));
    EXPECT_FALSE(monitor.stdoutLine(100ms)) << "nothing after the last datagram";
}

TEST(MonitorEndToEnd, PlainTextWhenNotATerminalAndStopsOnSigterm)
{
    const std::uint16_t port = freePortOnBothFamilies();
    ASSERT_NE(port, 0);
    MonitorProcess monitor({"--port", std::to_string(port), "--bind", "::1"});
    ASSERT_TRUE(monitor.stderrLine(10s));
    Sender v6(AF_INET6);
    v6.send({0x01, 0xFF, 0xFF, 0x00, 0x00, 0x7F, 0xFF, 0x7F, 0xFF}, port);
    auto line = monitor.stdoutLine(5s);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->rfind("#1 from " + v6.name() + ":  tilt x 1.0000 (65535)  tilt y 0.0000 (0)", 0), 0u) << *line;
    ::kill(monitor.pid(), SIGTERM);
    EXPECT_EQ(monitor.waitExit(5s), std::optional<int>(0));
}

TEST(MonitorEndToEnd, CommandLineAndPortErrorsExitWithAStatus)
{
    {
        MonitorProcess monitor({"--port", "http"});
        EXPECT_EQ(monitor.waitExit(5s), std::optional<int>(2));
        auto message = monitor.stderrLine(1s);
        ASSERT_TRUE(message);
        EXPECT_EQ(*message, "trevan-monitor: invalid port 'http' for --port: expected a number from 1 to 65535");
        EXPECT_FALSE(monitor.stdoutLine(100ms));
    }
    {
        // The port is taken on the IPv4 loopback.
        const int holder = udpSocket(AF_INET);
        const auto a = SocketAddress::loopback(AF_INET, 0);
        ASSERT_EQ(::bind(holder, a.get(), a.length), 0);
        MonitorProcess monitor({"--port", std::to_string(localPort(holder)), "--bind", "127.0.0.1"});
        EXPECT_EQ(monitor.waitExit(5s), std::optional<int>(1));
        auto message = monitor.stderrLine(1s);
        ASSERT_TRUE(message);
        EXPECT_NE(message->find("cannot listen on UDP 127.0.0.1:" + std::to_string(localPort(holder))),
                  std::string::npos)
            << *message;
        ::close(holder);
    }
}

// A reader that closes the pipe (`trevan-monitor --json | head -c 10`) ends the monitor with
// status 0 and one line saying why, whether the monitor was writing or waiting at the time.
TEST(MonitorEndToEnd, EndsWhenItsOutputIsClosed)
{
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int datagramsBefore; // sent and read before the pipe closes
        int datagramsAfter;  // sent after it closed
    };
    const Case cases[] = {
        {"JSON, idle", {"--json"}, 0, 0},
        {"text, idle", {}, 0, 0},
        {"JSON, while datagrams arrive", {"--json"}, 3, 5},
        {"text, after one datagram", {}, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::uint16_t port = freePortOnBothFamilies();
        auto args = c.args;
        args.insert(args.end(), {"--port", std::to_string(port), "--bind", "127.0.0.1"});
        MonitorProcess monitor(args);
        ASSERT_TRUE(monitor.stderrLine(10s));
        Sender v4(AF_INET);
        const std::vector<std::uint8_t> datagram{0x01, 0x7F, 0xFF, 0x7F, 0xFF, 0x00, 0x00, 0xFF, 0xFF};
        for (int i = 0; i < c.datagramsBefore; ++i) {
            v4.send(datagram, port);
            ASSERT_TRUE(monitor.stdoutLine(5s));
        }
        monitor.closeStdout();
        for (int i = 0; i < c.datagramsAfter; ++i)
            v4.send(datagram, port);
        EXPECT_EQ(monitor.waitExit(10s), std::optional<int>(0)) << "the monitor goes on with its output closed";
        // Other notices (the announcement's) may come first; the stop is said last.
        std::optional<std::string> line, last;
        while ((line = monitor.stderrLine(1s)))
            last = line;
        EXPECT_EQ(last, std::optional<std::string>("trevan-monitor: standard output closed; stopping"));
    }
}

// A sender that never lets the socket run dry must not hold off a stop signal, whether the
// monitor's output is read as it comes or its reader has stalled and the pipe is full.
class MonitorFlood : public testing::TestWithParam<bool> {};

TEST_P(MonitorFlood, StopsOnSigtermInTheMiddleOfAFlood)
{
    const bool outputRead = GetParam();
    const std::uint16_t port = freePortOnBothFamilies();
    ASSERT_NE(port, 0);
    MonitorProcess monitor({"--json", "--port", std::to_string(port), "--bind", "127.0.0.1"});
    ASSERT_TRUE(monitor.stderrLine(10s));

    std::atomic<bool> stop{false};
    std::atomic<bool> floodEnded{false};
    std::thread flood([&] {
        Sender v4(AF_INET);
        const std::vector<std::uint8_t> datagram{0x01, 0x7F, 0xFF, 0x7F, 0xFF, 0x00, 0x00, 0xFF, 0xFF};
        // Bounded in time whatever happens to the test.
        const auto until = std::chrono::steady_clock::now() + 20s;
        while (!stop && std::chrono::steady_clock::now() < until)
            v4.send(datagram, port);
        floodEnded = !stop;
    });
    for (int i = 0; i < 2000; ++i)
        ASSERT_TRUE(monitor.stdoutLine(5s)) << "the flood does not arrive";
    if (!outputRead) {
        // Left unread, the pipe fills (64 kB is about 450 lines) and every write would block.
        std::this_thread::sleep_for(300ms);
    }

    ::kill(monitor.pid(), SIGTERM);
    std::optional<int> status;
    // Well inside the flood's 20 s, with room for a slow (sanitizer) build on a busy machine.
    const auto deadline = std::chrono::steady_clock::now() + 12s;
    while (!status && std::chrono::steady_clock::now() < deadline) {
        if (outputRead)
            for (int i = 0; i < 1000 && monitor.stdoutLine(1ms); ++i) {
            }
        status = monitor.waitExit(5ms);
    }
    stop = true;
    flood.join();
    EXPECT_FALSE(floodEnded) << "the flood ended before the monitor was stopped";
    EXPECT_EQ(status, std::optional<int>(0)) << "the monitor did not stop while the flood went on";
}

INSTANTIATE_TEST_SUITE_P(Output, MonitorFlood, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "ReadAsItComes" : "ReaderStalled";
                         });

} // namespace
