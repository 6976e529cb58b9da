#include "platform/ui/UIApplication.h"

#include "platform/PlatformContext.h"
#include "platform/foundation/NSUserDefaults.h"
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

UIApplication& UIApplication::sharedApplication()
{
    auto& ctx = PlatformContext::current();
    auto app = ctx.slot<UIApplication>();
    if (!app) {
        app = std::make_shared<UIApplication>();
        ctx.setSlot(app);
    }
    return *app;
}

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

int UIApplicationMain(UIApplicationMainOptions options)
{
    auto& ctx = PlatformContext::current();
    auto& loop = ctx.runLoop();
    auto& app = UIApplication::sharedApplication();

    // SIGINT and SIGTERM end the run like a terminate request. They are blocked before any
    // helper thread exists, so they reach the signalfd and nothing else.
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGINT);
    sigaddset(&mask, SIGTERM);
    sigset_t previousMask;
    pthread_sigmask(SIG_BLOCK, &mask, &previousMask);
    int sigfd = ::signalfd(-1, &mask, SFD_NONBLOCK | SFD_CLOEXEC);
    RunLoopRegistration sigWatch;
    if (sigfd >= 0)
        sigWatch = loop.watchFd(sigfd, POLLIN, [&](short) {
            signalfd_siginfo info;
            while (::read(sigfd, &info, sizeof info) == sizeof info)
                loop.stop(0);
        });

    // Errors are thrown where they are found and end up here: a screen whose layout cannot
    // be loaded, at launch or later, ends the run with the reason and status 1.
    std::shared_ptr<UIApplicationDelegate> delegate;
    int status = 0;
    bool failed = false;
    try {
        delegate = options.makeDelegate ? options.makeDelegate() : nullptr;
        app.setDelegate(delegate);
        if (delegate && options.makeWindow)
            delegate->setWindow(options.makeWindow());
        if (delegate)
            delegate->applicationDidFinishLaunching(app);
        if (options.didLaunch)
            options.didLaunch(app);
        status = loop.run();
        // A field being edited when the run ends (window closed, SIGTERM) hands in its text first.
        if (delegate)
            if (auto window = delegate->window())
                window->endEditing(true);
        if (delegate)
            delegate->applicationWillTerminate(app);
        if (options.willTerminate)
            options.willTerminate(app);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, e.what());
        failed = true;
    }
    ctx.userDefaults().synchronize();
    app.setDelegate(nullptr);
    delegate.reset(); // releases the socket, which sends what it still holds

    sigWatch.reset();
    if (sigfd >= 0)
        ::close(sigfd);
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    return failed ? 1 : status;
}
