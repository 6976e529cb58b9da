#pragma once

#include "platform/net/address/SocketAddress.h"
#include "tests/support/TestPaths.h"

// The built monitor as a child process, and loopback sockets to send it datagrams.

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace monitor_test {

inline const std::string kMonitor = (testsupport::binaryDir() / "trevan-monitor").string();

// The built monitor as a child process, its standard output and error read through pipes.
class MonitorProcess {
public:
    explicit MonitorProcess(const std::vector<std::string>& args)
    {
        // The monitor announces itself through the system bus: the tests give it an address
        // where nothing listens, so that they never reach the machine's own bus or network.
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/trevan-test-system-bus", 1);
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
        const int rc = ::posix_spawn(&pid_, kMonitor.c_str(), &actions, nullptr, argv.data(), environ);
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
        if (out_ >= 0)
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
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return status_;
    }

    pid_t pid() const { return pid_; }

    // Closes the reading end of the monitor's standard output, as `| head` does when it has
    // read enough.
    void closeStdout()
    {
        ::close(out_);
        out_ = -1;
    }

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
            // Rounded up: a wait of less than a millisecond still looks at the pipe once.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(std::max<long>(left.count(), 0))) <= 0) {
                if (left.count() <= 0)
                    return std::nullopt;
                continue;
            }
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

inline int udpSocket(int family)
{
    const int fd = ::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (family == AF_INET6) {
        int one = 1;
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
    }
    return fd;
}

inline std::uint16_t localPort(int fd)
{
    SocketAddress a;
    a.length = sizeof a.storage;
    ::getsockname(fd, a.get(), &a.length);
    return a.port();
}

// A port that is free on the IPv4 and the IPv6 loopback at the moment of asking.
inline std::uint16_t freePortOnBothFamilies()
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        const int v4 = udpSocket(AF_INET);
        const auto a4 = SocketAddress::loopback(AF_INET, 0);
        ::bind(v4, a4.get(), a4.length);
        const std::uint16_t port = localPort(v4);
        const int v6 = udpSocket(AF_INET6);
        const auto a6 = SocketAddress::loopback(AF_INET6, port);
        const bool ok = ::bind(v6, a6.get(), a6.length) == 0;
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
        const auto any = SocketAddress::loopback(family, 0);
        ::bind(fd_, any.get(), any.length);
    }
    ~Sender() { ::close(fd_); }
    void send(const std::vector<std::uint8_t>& bytes, std::uint16_t port)
    {
        const auto to = SocketAddress::loopback(family_, port);
        ASSERT_EQ(::sendto(fd_, bytes.data(), bytes.size(), 0, to.get(), to.length),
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

} // namespace monitor_test
