/*
 * Checks how much of the window is repainted when one small view keeps changing, against a real
 * compositor run as a child process. The fixture starts phoc with a fixed output size, waits for
 * its socket, then points this process's environment at it, so it has to be up before the backend
 * is created. The test then changes the view, pumps the run loop until another frame is presented,
 * and reads back the area last painted. When the X server or the compositor cannot start, the test
 * is skipped rather than failed.
 */
#include "platform/backends/wayland/WaylandBackend.h"
#include "platform/foundation/PlatformContext.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/CGContext.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIScreen.h"
#include "platform/ui/UIView.h"
#include "platform/ui/UIWindow.h"
#include "tests/sdl/XvfbDisplay.h"
#include "tests/support/TestPaths.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// The phone's compositor for one test, on a private X server (its X11 backend, the pixman
// renderer, one 720 × 1440 output), its socket in a runtime folder of the test's own. Only this
// compositor is ended, by its own pid.
class PhocCompositor {
public:
    // Failure is reported through ok() and error(), and this process's environment changes only on
    // success.
    explicit PhocCompositor(const std::filesystem::path& runtime) : runtime_(runtime)
    {
        if (!onPath("phoc")) {
            error_ = "phoc is not installed";
            return;
        }
        ::chmod(runtime.c_str(), 0700);
        const auto ini = runtime / "phoc.ini";
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before phoc can read it.
        std::ofstream(ini) << "[output:X11-1]\nmode = 720x1440\n";
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            // The death signal covers only a parent that dies after prctl. If it died between fork
            // and prctl, the parent pid has already changed and the child leaves here.
            if (::getppid() != parent)
                ::_exit(1);
            ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
            ::setenv("WLR_BACKENDS", "x11", 1);
            ::setenv("WLR_RENDERER", "pixman", 1);
            ::unsetenv("WAYLAND_DISPLAY");
            if (const int devnull = ::open("/dev/null", O_WRONLY); devnull >= 0) {
                ::dup2(devnull, 1);
                ::dup2(devnull, 2);
            }
            ::execlp("phoc", "phoc", "-C", ini.c_str(), nullptr);
            ::_exit(127);
        }
        if (pid_ < 0) {
            error_ = "fork failed";
            return;
        }
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        // The socket's appearance is the sign of readiness, polled every 20 ms. A failed exec
        // shows up in the same loop, as a child that has exited.
        while (!std::filesystem::exists(runtime / "wayland-0")) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                // The child is reaped now and its pid may be reused, so the destructor must not
                // signal it.
                pid_ = -1;
                error_ = "phoc cannot run here";
                return;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                // pid_ stays set here, so the destructor still ends the slow child.
                error_ = "phoc did not open its display";
                return;
            }
            ::usleep(20000);
        }
        // Copied into a string before setenv, which may invalidate the pointer getenv returned.
        if (const char* old = std::getenv("XDG_RUNTIME_DIR"))
            previousRuntime_ = old;
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        ::setenv("WAYLAND_DISPLAY", "wayland-0", 1);
        ok_ = true;
    }
    ~PhocCompositor()
    {
        // The blocking wait reaps the child, so phoc is gone before objects declared earlier, such
        // as its X server and folder, are destroyed.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        if (ok_) {
            ::unsetenv("WAYLAND_DISPLAY");
            if (previousRuntime_.empty())
                ::unsetenv("XDG_RUNTIME_DIR");
            else
                ::setenv("XDG_RUNTIME_DIR", previousRuntime_.c_str(), 1);
        }
    }
    PhocCompositor(const PhocCompositor&) = delete;
    PhocCompositor& operator=(const PhocCompositor&) = delete;

    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }

private:
    static bool onPath(const char* tool)
    {
        const char* path = std::getenv("PATH");
        std::string dirs = path ? path : "/usr/bin:/bin";
        // With "/usr/bin:/bin", the first pass takes 0 to 8 and the second 9 to 13; from then
        // becomes 14, past the size, and the loop ends.
        for (std::size_t from = 0; from <= dirs.size();) {
            const std::size_t end = std::min(dirs.find(':', from), dirs.size());
            if (::access((dirs.substr(from, end - from) + "/" + tool).c_str(), X_OK) == 0)
                return true;
            from = end + 1;
        }
        return false;
    }

    std::filesystem::path runtime_;
    // Positive only while there is a child to end and reap.
    pid_t pid_ = -1;
    bool ok_ = false;
    std::string error_;
    std::string previousRuntime_;
};

class DotView : public UIView {
public:
    using UIView::UIView;
    // The dot's centre in the view's points. Changing it draws nothing until setNeedsDisplay is
    // called.
    float dotX = 20;
    void drawRect(CGRect) override
    {
        CGContext* c = UIGraphicsGetCurrentContext();
        CGContextSetFillColorWithColor(c, CGColor{1, 1, 1, 1});
        CGContextAddEllipseInRect(c, CGRectMake(dotX - 5, 40, 10, 10));
        CGContextFillPath(c);
    }
};

} // namespace

// Each of the window's two buffers is given only what changed since it was last shown: a
// view that changes, frame after frame, has its own rectangle painted into the buffer, not
// the whole window again.
TEST(WaylandBackendFrames, AViewThatKeepsChangingRepaintsOnlyItsRectangleInEitherBuffer)
{
    testsupport::XvfbDisplay xvfb;
    if (!xvfb.ok())
        GTEST_SKIP() << xvfb.error();
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir / "runtime");
    PhocCompositor phoc(dir / "runtime");
    if (!phoc.ok())
        GTEST_SKIP() << phoc.error();
    PlatformContext ctx(
        PlatformContext::Options{dir / "defaults.json", testsupport::sourceDir() / "resources", false, "Acme"});
    {
        // This block destroys the backend and views while the context and compositor still exist.
        WaylandBackend::Options options;
        options.scale = 2;
        auto backend = WaylandBackend::create(options);
        auto window = std::make_shared<UIWindow>();
        auto ground = std::make_shared<UIView>(CGRectMake(0, 20, 320, 460));
        ground->setBackgroundColor(UIColor::colorWithString("#0E1116"));
        auto dot = std::make_shared<DotView>(CGRectMake(10, 320, 130, 130));
        dot->setBackgroundColor(UIColor::colorWithString("#161B22"));
        window->addSubview(ground);
        window->addSubview(dot);
        backend->attach(window);
        window->makeKeyAndVisible();
        // Gives up after 10 s, so a missing frame fails the assertion instead of hanging the test.
        auto pumpUntil = [&](const std::function<bool()>& done) {
            const auto deadline = std::chrono::steady_clock::now() + 10s;
            while (!done() && std::chrono::steady_clock::now() < deadline)
                ctx.runLoop().runOnce(5ms);
            return done();
        };
        ASSERT_TRUE(pumpUntil([&] { return backend->framesPresented() > 0; }));

        const auto s = backend->letterbox().screenRect();
        const float scale = UIScreen::mainScreen().scale();
        const int viewWidth = int(std::ceil(130 * scale)), viewHeight = int(std::ceil(130 * scale));
        // Both buffers start blank and are painted whole once; from then on only the view.
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(i);
            const auto frames = backend->framesPresented();
            // The centre runs from 20 to 95, so the dot stays inside the 130-point view.
            dot->dotX = 20.0f + 15.0f * float(i);
            dot->setNeedsDisplay();
            ASSERT_TRUE(pumpUntil([&] { return backend->framesPresented() > frames; }));
            if (i < 2)
                continue;
            const auto painted = backend->lastPaintedArea();
            // The extra pixel allows for both edges rounding outward: at scale 1.03, edges 10.3
            // and 144.2 become 10 and 145, 135 pixels against a rounded-up width of 134.
            EXPECT_LE(painted.w, viewWidth + 1);
            EXPECT_LE(painted.h, viewHeight + 1);
            EXPECT_GE(painted.x, s.x + int(std::floor(10 * scale)));
            EXPECT_GE(painted.y, s.y + int(std::floor(320 * scale)));
        }
    }
}
