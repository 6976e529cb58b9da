#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace std::chrono_literals;

namespace {

const char* const kMonitor = TREVAN_BINARY_DIR "/trevan-monitor";

// The built monitor as a child process, its standard output and error read through pipes.
class MonitorProcess {
public:
    explicit MonitorProcess(const std::vector<std::string>& args)
    {
        int out[2], err[2];
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
        std::vector<std::string> all{kMonitor};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const int rc = ::posix_spawn(&pid_, kMonitor, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        out_ = out[0];
        err_ = err[0];
        if (rc != 0)
            throw std::runtime_error(std::string("cannot start ") + kMonitor + ": " + std::strerror(rc));
    }

    ~MonitorProcess()
    {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(out_);
        ::close(err_);
    }

    std::optional<std::string> stdoutLine(std::chrono::milliseconds timeout) { return line(out_, outBuffer_, timeout); }
    std::optional<std::string> stderrLine(std::chrono::milliseconds timeout) { return line(err_, errBuffer_, timeout); }

    // The exit status, or nothing if the process is still running after `timeout`.
    std::optional<int> waitExit(std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!status_) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            if (std::chrono::steady_clock::now() > deadline)
                break;
            std::this_thread::sleep_for(5ms);
        }
        return status_;
    }

    pid_t pid() const { return pid_; }

private:
    static std::optional<std::string> line(int fd, std::string& buffer, std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const auto nl = buffer.find('\n');
            if (nl != std::string::npos) {
                std::string l = buffer.substr(0, nl);
                buffer.erase(0, nl + 1);
                return l;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return std::nullopt;
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                continue;
            char chunk[4096];
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n <= 0)
                return std::nullopt;
            buffer.append(chunk, static_cast<std::size_t>(n));
        }
    }

    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::string outBuffer_;
    std::string errBuffer_;
    std::optional<int> status_;
};

int udpSocket(int family)
{
    const int fd = ::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (family == AF_INET6) {
        int one = 1;
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
    }
    return fd;
}

sockaddr_storage loopback(int family, std::uint16_t port, socklen_t& length)
{
    sockaddr_storage ss{};
    if (family == AF_INET) {
        auto* sin = reinterpret_cast<sockaddr_in*>(&ss);
        sin->sin_family = AF_INET;
        sin->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sin->sin_port = htons(port);
        length = sizeof *sin;
    } else {
        auto* sin6 = reinterpret_cast<sockaddr_in6*>(&ss);
        sin6->sin6_family = AF_INET6;
        sin6->sin6_addr = in6addr_loopback;
        sin6->sin6_port = htons(port);
        length = sizeof *sin6;
    }
    return ss;
}

std::uint16_t localPort(int fd)
{
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len);
    return ntohs(ss.ss_family == AF_INET ? reinterpret_cast<sockaddr_in*>(&ss)->sin_port
                                         : reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port);
}

// A port that is free on the IPv4 and the IPv6 loopback at the moment of asking.
std::uint16_t freePortOnBothFamilies()
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        const int v4 = udpSocket(AF_INET);
        socklen_t len;
        auto a4 = loopback(AF_INET, 0, len);
        ::bind(v4, reinterpret_cast<sockaddr*>(&a4), len);
        const std::uint16_t port = localPort(v4);
        const int v6 = udpSocket(AF_INET6);
        auto a6 = loopback(AF_INET6, port, len);
        const bool ok = ::bind(v6, reinterpret_cast<sockaddr*>(&a6), len) == 0;
        ::close(v4);
        ::close(v6);
        if (ok)
            return port;
    }
    return 0;
}

class Sender {
public:
    explicit Sender(int family) : family_(family), fd_(udpSocket(family))
    {
        socklen_t len;
        auto any = loopback(family, 0, len);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&any), len);
    }
    ~Sender() { ::close(fd_); }
    void send(const std::vector<std::uint8_t>& bytes, std::uint16_t port)
    {
        socklen_t len;
        auto to = loopback(family_, port, len);
        ASSERT_EQ(::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), len),
                  static_cast<ssize_t>(bytes.size()));
    }
    std::string name() const
    {
        const std::string port = std::to_string(localPort(fd_));
        return family_ == AF_INET ? "127.0.0.1:" + port : "[::1]:" + port;
    }

private:
    int family_;
    int fd_;
};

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
         {{"tilt_x", 0.499992}, {"tilt_y", 0.499992}, {"touch_x", 0.0}, {"touch_y", 1.0},
          {"raw", {32767, 32767, 0, 65535}}, {"count", 1}, {"malformed", 0}}},
        {&v6, {0x01, 0x7F, 0xFF, 0x7F, 0xFF, 0x00, 0x00, 0xFF},
         {{"malformed", 1}, {"length", 8}, {"error", "wrong length 8 (expected 9 bytes)"}}},
        {&v4, {0x02, 0x7F, 0xFF, 0x7F, 0xFF, 0x00, 0x00, 0xFF, 0xFF},
         {{"malformed", 2}, {"length", 9}, {"error", "wrong type 2 (expected 1)"}}},
        {&v6,
         {0x01, 0xFF, 0xFF, 0x00, 0x00, 0x7F, 0xFF, 0x7F, 0xFF},
         {{"tilt_x", 1.0}, {"tilt_y", 0.0}, {"touch_x", 0.499992}, {"touch_y", 0.499992},
          {"raw", {65535, 0, 32767, 32767}}, {"count", 2}, {"malformed", 2}}},
        {&v4, {}, {{"malformed", 3}, {"length", 0}, {"error", "wrong length 0 (expected 9 bytes)"}}},
        {&v4,
         {0x01, 0x00, 0x00, 0x00, 0x01, 0xFF, 0xFE, 0x80, 0x00},
         {{"tilt_x", 0.0}, {"tilt_y", 0.000015}, {"touch_x", 0.999985}, {"touch_y", 0.500008},
          {"raw", {0, 1, 65534, 32768}}, {"count", 3}, {"malformed", 3}}},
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
        socklen_t len;
        auto a = loopback(AF_INET, 0, len);
        ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&a), len), 0);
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

} // namespace
