#pragma once

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

// A private X server for one test: Xvfb picks a free display number itself (-displayfd),
// so tests running side by side never collide. DISPLAY points at it while it lives; only
// this server is ended, by its own pid.
class XvfbDisplay {
public:
    XvfbDisplay()
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            error_ = "pipe failed";
            return;
        }
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ == 0) {
            // A test killed outright (a timeout) must not leave its server behind.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent)
                ::_exit(1);
            // dup2 clears close-on-exec on the copy; when the pipe's end already is 9, dup2
            // does nothing, so the flag is cleared by hand.
            if (fds[1] == 9)
                ::fcntl(9, F_SETFD, 0);
            else
                ::dup2(fds[1], 9);
            int devnull = ::open("/dev/null", O_WRONLY);
            ::dup2(devnull, 1);
            ::dup2(devnull, 2);
            ::execlp("Xvfb", "Xvfb", "-displayfd", "9", "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset", nullptr);
            ::_exit(127);
        }
        ::close(fds[1]);
        if (pid_ < 0) {
            ::close(fds[0]);
            error_ = "fork failed";
            return;
        }
        std::string number;
        for (;;) {
            pollfd p{fds[0], POLLIN, 0};
            if (::poll(&p, 1, 15000) <= 0)
                break;
            char c;
            if (::read(fds[0], &c, 1) != 1 || c == '\n')
                break;
            number += c;
        }
        ::close(fds[0]);
        if (number.empty()) {
            error_ = "Xvfb did not start (is the xvfb package installed?)";
            stop();
            return;
        }
        display_ = ":" + number;
        if (const char* old = std::getenv("DISPLAY"))
            previousDisplay_ = old;
        ::setenv("DISPLAY", display_.c_str(), 1);
        // This server only: no Wayland session of the machine. And no OpenGL: under Xvfb it
        // is Mesa's llvmpipe, whose JIT threads and caches outlive the test and read as
        // leaks (SDL even probes it for the window framebuffer unless told not to).
        ::unsetenv("WAYLAND_DISPLAY");
        ::setenv("SDL_VIDEODRIVER", "x11", 1);
        ::setenv("SDL_RENDER_DRIVER", "software", 1);
        ::setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
    }

    ~XvfbDisplay()
    {
        stop();
        if (!display_.empty()) {
            if (previousDisplay_.empty())
                ::unsetenv("DISPLAY");
            else
                ::setenv("DISPLAY", previousDisplay_.c_str(), 1);
        }
    }

    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    bool ok() const { return !display_.empty(); }
    const std::string& error() const { return error_; }
    const std::string& name() const { return display_; }
    // Ends the server now, as a crash or a closed session would; returns once it is gone.
    void stopServer() { stop(); }

private:
    void stop()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }

    pid_t pid_ = -1;
    std::string display_;
    std::string previousDisplay_;
    std::string error_;
};

} // namespace testsupport
