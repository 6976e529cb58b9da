#pragma once

#include "tests/support/TestPaths.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace testsupport {

// A session bus of the test's own (dbus-daemon --session), with DBUS_SESSION_BUS_ADDRESS
// pointing at it while it lives, and the stand-in session services on it
// (tests/e2e/lib/SessionService.cpp), which record every call in a file. Only the processes
// started here are ended, by their pids.
class PrivateSessionBus {
public:
    explicit PrivateSessionBus(std::string recordFile) : recordFile_(std::move(recordFile))
    {
        if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS"))
            previousAddress_ = old;
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return;
        daemon_ = spawn({"dbus-daemon", "--session", "--nofork", "--print-address=9"}, fds[1]);
        ::close(fds[1]);
        std::string line;
        for (;;) {
            pollfd p{fds[0], POLLIN, 0};
            if (::poll(&p, 1, 15000) <= 0)
                break;
            char c;
            if (::read(fds[0], &c, 1) != 1 || c == '\n')
                break;
            line += c;
        }
        ::close(fds[0]);
        address_ = line;
        if (!address_.empty())
            ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    }
    ~PrivateSessionBus()
    {
        stop(service_);
        stop(daemon_);
        if (previousAddress_)
            ::setenv("DBUS_SESSION_BUS_ADDRESS", previousAddress_->c_str(), 1);
        else
            ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    bool ok() const { return !address_.empty(); }
    const std::string& address() const { return address_; }

    // Starts the services named in `offer` ("portal,gnome,screensaver" or a part of it) and
    // waits until they own their names.
    bool startServices(const std::string& offer, bool silent = false)
    {
        std::vector<std::string> args{(binaryDir() / "test-session-service").string(), "--record", recordFile_,
                                      "--offer", offer};
        if (silent)
            args.push_back("--silent");
        service_ = spawn(args, -1);
        return waitForRecord("ready");
    }

    // The lines recorded so far, "ready" left out.
    std::vector<std::string> records() const
    {
        std::vector<std::string> lines;
        std::ifstream in(recordFile_);
        for (std::string line; std::getline(in, line);)
            if (line != "ready")
                lines.push_back(line);
        return lines;
    }

    // Waits (up to 10 s) until a recorded line starts with `prefix`.
    bool waitForRecord(const std::string& prefix) const
    {
        return waitFor([&] {
            std::ifstream in(recordFile_);
            for (std::string line; std::getline(in, line);)
                if (line.rfind(prefix, 0) == 0)
                    return true;
            return false;
        });
    }
    // Waits (up to 10 s) until `count` calls are recorded.
    bool waitForRecords(size_t count) const
    {
        return waitFor([&] { return records().size() >= count; });
    }

private:
    template <class Pred> static bool waitFor(Pred pred)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (pred())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    static pid_t spawn(const std::vector<std::string>& args, int addressFd)
    {
        const pid_t parent = ::getpid();
        pid_t pid = ::fork();
        if (pid == 0) {
            // A test killed outright (a timeout) must not leave these behind.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent)
                ::_exit(1);
            if (addressFd >= 0)
                ::dup2(addressFd, 9);
            int devnull = ::open("/dev/null", O_WRONLY);
            ::dup2(devnull, 1);
            if (addressFd >= 0)
                ::dup2(devnull, 2); // the daemon's notes (an fd limit it may not raise)
            std::vector<char*> argv;
            for (const auto& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        return pid;
    }
    static void stop(pid_t& pid)
    {
        if (pid <= 0)
            return;
        ::kill(pid, SIGTERM);
        int status = 0;
        ::waitpid(pid, &status, 0);
        pid = -1;
    }

    std::string recordFile_;
    std::optional<std::string> previousAddress_;
    std::string address_;
    pid_t daemon_ = -1;
    pid_t service_ = -1;
};

} // namespace testsupport
