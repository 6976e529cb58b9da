#include "platform/ui/UIApplication.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/foundation/PlatformContext.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWindow.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <exception>
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

UIApplication& UIApplication::sharedApplication() { return PlatformContext::current().sharedObject<UIApplication>(); }

void UIApplication::setIdleTimerDisabled(bool disabled)
{
    idleTimerDisabled_ = disabled;
    if (onIdleTimerChanged)
        onIdleTimerChanged(disabled);
}

void UIApplication::setNetworkActivityIndicatorVisible(bool visible)
{
    if (visible == networkActivityIndicatorVisible_)
        return;
    networkActivityIndicatorVisible_ = visible;
    if (onNetworkActivityChanged)
        onNetworkActivityChanged(visible);
}

void UIApplication::simulateMemoryWarning()
{
    if (delegate_)
        delegate_->applicationDidReceiveMemoryWarning(*this);
    // A controller may release others as it unloads: each one is checked for life first.
    for (UIViewController* controller : UIViewController::allControllers()) {
        auto live = UIViewController::allControllers();
        if (std::find(live.begin(), live.end(), controller) == live.end())
            continue;
        auto keep = controller->sharedAs<UIViewController>();
        controller->didReceiveMemoryWarning();
    }
}

void UIApplication::terminateWithStatus(int status) { RunLoop::main().stop(status); }

void UIApplication::displayConnectionLost(const std::string& reason)
{
    if (displayLost_)
        return;
    displayLost_ = true;
    PlatformContext::current().log().write("The display connection was lost (" + reason +
                                           "); the application ends and saves its settings.");
    terminateWithStatus(1);
}

void UIApplication::launch(UIApplicationMainOptions options)
{
    options_ = std::move(options);
    auto delegate = options_.makeDelegate ? options_.makeDelegate() : nullptr;
    setDelegate(delegate);
    if (delegate && options_.makeWindow)
        delegate->setWindow(options_.makeWindow());
    if (delegate)
        delegate->applicationDidFinishLaunching(*this);
    if (options_.didLaunch)
        options_.didLaunch(*this);
}

int UIApplication::run() { return RunLoop::main().run(); }

void UIApplication::terminate()
{
    try {
        // A field being edited when the run ends (window closed, SIGTERM) hands in its text first.
        if (delegate_)
            if (auto window = delegate_->window())
                window->endEditing(true);
        if (delegate_)
            delegate_->applicationWillTerminate(*this);
        if (options_.willTerminate)
            options_.willTerminate(*this);
    } catch (...) {
        release();
        throw;
    }
    release();
}

void UIApplication::release()
{
    PlatformContext::current().userDefaults().synchronize();
    options_ = {};
    // Cleared before the last reference goes: the delegate's destructor sees no delegate.
    auto last = std::move(delegate_);
    delegate_ = nullptr;
    last.reset(); // releases the socket, which sends what it still holds
}

namespace {

// SIGINT, SIGTERM and SIGHUP (the terminal that started the program closed, or the session
// ends) end the run like a terminate request. They are blocked before any
// helper thread exists, so they reach the signalfd and nothing else.
class StopSignals {
public:
    explicit StopSignals(RunLoop& loop)
    {
        sigset_t mask;
        sigemptyset(&mask);
        sigaddset(&mask, SIGINT);
        sigaddset(&mask, SIGTERM);
        sigaddset(&mask, SIGHUP);
        pthread_sigmask(SIG_BLOCK, &mask, &previousMask_);
        fd_ = ::signalfd(-1, &mask, SFD_NONBLOCK | SFD_CLOEXEC);
        if (fd_ >= 0)
            watch_ = loop.watchFd(fd_, POLLIN, [this, &loop](short) {
                signalfd_siginfo info;
                while (::read(fd_, &info, sizeof info) == sizeof info)
                    loop.stop(0);
            });
    }
    ~StopSignals()
    {
        watch_.reset();
        if (fd_ >= 0)
            ::close(fd_);
        pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    sigset_t previousMask_;
    int fd_ = -1;
    RunLoopRegistration watch_;
};

void report(const std::exception& e) { std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, e.what()); }

} // namespace

int UIApplicationMain(UIApplicationMainOptions options)
{
    auto& app = UIApplication::sharedApplication();
    StopSignals signals(PlatformContext::current().runLoop());

    // Errors are thrown where they are found and end up here: a screen whose layout cannot
    // be loaded, at launch or later, ends the run with the reason and status 1. After a
    // failed launch or run the delegate is not told of the end; the settings are still
    // written and the delegate released.
    int status = 0;
    try {
        app.launch(std::move(options));
        status = app.run();
    } catch (const std::exception& e) {
        report(e);
        app.release();
        return 1;
    }
    try {
        app.terminate();
    } catch (const std::exception& e) {
        report(e);
        return 1;
    }
    return status;
}
