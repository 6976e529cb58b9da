#include "core/AppKeyCommands.h"
#include "core/AutoHostFollower.h"
#include "core/CommandLine.h"
#include "core/TrevanAppDelegate.h"
#include "platform/backends/accelerometer/AccelerometerSourceFactory.h"
#include "platform/backends/accelerometer/KeyboardAccelerometerSource.h"
#include "platform/backends/headless/HeadlessBackend.h"
#include "platform/backends/wayland/WaylandWindowSystem.h"
#include "platform/foundation/LoadableModule.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/foundation/PlatformContext.h"
#include "platform/foundation/ProcessLaunchTime.h"
#include "platform/graphics/CGFont.h"
#include "platform/sensors/GamepadSource.h"
#include "platform/session/SessionIdleInhibitor.h"
#include "platform/ui/DisplayWindow.h"
#include "platform/ui/KeyboardTiltStrip.h"
#include "platform/ui/UIAccelerometer.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIWindow.h"
#include "platform/ui/WindowSnapshot.h"
#include "platform/web/WebPageEngine.h"

#include <csignal>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <pthread.h>

namespace {
// The desktop entry's name (packaging/linux/app.trevan.Trevan.desktop): the window's app id,
// by which the shell finds the entry's icon and name.
constexpr const char* kDesktopId = "app.trevan.Trevan";

// SIGINT and SIGTERM end the run through the run loop's signalfd. A thread inherits the mask
// of the one that starts it, so they are blocked before SDL, a video or audio driver or a
// name lookup starts any: otherwise one of those threads could take the signal and die with
// the default action, with the settings unwritten.
void blockStopSignals()
{
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
}
} // namespace

int main(int argc, char** argv)
{
    // The sample clock counts from the process's start, before the dynamic loader mapped the
    // libraries: the first datagram is due one interval after launch, whatever the loader,
    // the window and the screens take.
    const RunLoop::TimePoint launched = ProcessLaunchTime::estimate();
    blockStopSignals();
    const auto parsed = CommandLine::parse(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.error.empty()) {
        std::cerr << "trevan: " << parsed.error << "\nTry 'trevan --help' for more information.\n";
        return 2;
    }
    const auto& options = parsed.options;
    if (options.help) {
        std::cout << CommandLine::usage(AccelerometerSourceFactory::usage(CommandLine::kSourceFormIndent));
        return 0;
    }
    if (options.version) {
        std::cout << "trevan " << TREVAN_VERSION << "\n";
        return 0;
    }

    PlatformContext::Options platformOptions = TrevanAppDelegate::platformOptions();
    if (options.defaultsFile)
        platformOptions.defaultsFile = *options.defaultsFile;
    PlatformContext context(platformOptions);
    // What is loaded the first time it is needed, not at every launch: the help screen's page
    // engine (libcurl, litehtml, gumbo), and SDL for the X11 window and the game controllers.
    // The Wayland window is linked in.
    WebPageEngine::setLoader([] { LoadableModule::load("web"); });
    WaylandWindowSystem::install();
    DisplayWindow::setLoader("x11", [] { LoadableModule::load("sdl"); });
    GamepadSource::setLoader([] { LoadableModule::load("sdl"); });
    // A settings file that is there but cannot be used (a folder, a device, a file this user
    // may not read) is not corruption: it is left as it is and the program stops, rather than
    // start on defaults that it could never save.
    if (const auto& why = NSUserDefaults::standardUserDefaults().unusableReason()) {
        std::cerr << "trevan: " << *why << "; it was left as it is.\n"
                  << "Fix it, or name another settings file with --defaults FILE.\n";
        return 1;
    }

    // The window: a real one unless --headless, or when no display can be had. Wayland when
    // the session has a compositor (WAYLAND_DISPLAY), X11 otherwise, unless the line says.
    std::shared_ptr<DisplayWindow> display;
    if (!options.headless) {
        DisplayWindow::Options windowOptions;
        windowOptions.scale = options.scale.value_or(0);
        windowOptions.fullscreen = options.fullscreen;
        windowOptions.appId = kDesktopId;
        // A phone turned on its side: the screen stays upright and this says how to keep it so.
        windowOptions.rotationHint = NSLocalizedString("Rotation lock hint");
        windowOptions.accessoryRoomPoints = KeyboardTiltStrip::kHeightPoints;
        // The commands hold the window weakly: it owns them.
        auto toggle = std::make_shared<std::weak_ptr<DisplayWindow>>();
        windowOptions.keyCommands = AppKeyCommands::table([toggle] {
            if (auto d = toggle->lock())
                d->toggleFullScreen();
        });
        const char* waylandName = std::getenv("WAYLAND_DISPLAY");
        const bool wayland =
            options.windowSystem == "wayland" || (options.windowSystem == "auto" && waylandName && *waylandName);
        std::string error;
        if (wayland) {
            try {
                display = DisplayWindow::open("wayland", windowOptions);
            } catch (const std::exception& e) {
                error = e.what();
            }
        }
        // Without a compositor, "auto" still tries X11 (Xwayland or a plain X server).
        if (!display && options.windowSystem != "wayland") {
            if (!error.empty())
                std::cerr << "trevan: no Wayland window (" << error << "); trying X11\n";
            // The SDL window is the X11 one: SDL's own Wayland path needs GL to show a window.
            setenv("SDL_VIDEODRIVER", "x11", 0);
            try {
                display = DisplayWindow::open("x11", windowOptions);
            } catch (const std::exception& e) {
                error = e.what();
            }
        }
        if (!display)
            std::cerr << "trevan: no display (" << error << "); running without a window\n";
        *toggle = display;
    }
    const bool haveDisplay = static_cast<bool>(display);
    // The fonts load while the first sample is awaited and the screen is built, not when the
    // first frame draws its first text. (After the window opened: opening it may set the
    // environment, which no other thread may read meanwhile.)
    if (haveDisplay)
        CGFont::startLoadingFonts();

    // A bad source (a malformed replay file, a missing device) stops the program before
    // the application starts, with the reason.
    AccelerometerSourceFactory::Options sourceOptions;
    sourceOptions.haveWindow = haveDisplay;
    if (haveDisplay)
        // The simulated device, tilted by the window's keys and shown under its screen.
        sourceOptions.makeKeyboardSource =
            [weak = std::weak_ptr<DisplayWindow>(display)]() -> std::unique_ptr<AccelerometerSource> {
            auto shown = weak.lock();
            if (!shown)
                return nullptr;
            auto tilt = std::make_shared<KeyboardTilt>(RunLoop::main().now());
            shown->setAccessory(std::make_shared<KeyboardTiltStrip>(tilt));
            return std::make_unique<KeyboardAccelerometerSource>(std::move(tilt));
        };
    AccelerometerSourceFactory::Result source;
    try {
        source = AccelerometerSourceFactory::create(options.accelerometer, sourceOptions);
    } catch (const std::exception& e) {
        std::cerr << "trevan: " << e.what() << "\n";
        return 2;
    }
    NSLog("Accelerometer: %s", source.description.c_str());
    UIAccelerometer::sharedAccelerometer().setClockOrigin(launched);
    UIAccelerometer::sharedAccelerometer().setSource(std::move(source.source));

    // Keeps the screen on through the desktop session where the window cannot (phoc has no
    // idle-inhibit; an X11 desktop heeds the session's screen saver). A board without a
    // screen needs nothing kept on.
    std::shared_ptr<SessionIdleInhibitor> screenAwake;
    if (haveDisplay)
        screenAwake = std::make_shared<SessionIdleInhibitor>(
            RunLoop::main(), SessionIdleInhibitor::Options{kDesktopId, "Sending control input"});

    std::shared_ptr<UIWindow> window;
    std::uint64_t samplesSeen = 0;
    NSNotificationObserver sampleObserver;
    std::unique_ptr<AutoHostFollower> autoHost; // --host auto
    int status = 0;

    UIApplicationMainOptions launch;
    launch.makeDelegate = [&] {
        // The command line's host and port are stored before the launch reads the settings,
        // so that a host given there counts as set from the first moment (no setup screen).
        auto app = std::make_shared<TrevanAppDelegate>();
        app->setUserInterfaceAfterFirstSample(true);
        if (options.host && *options.host != "auto")
            app->setHostAddress(std::optional<std::string>(*options.host));
        if (options.port)
            app->setHostPort(*options.port);
        if (options.rate)
            app->setSampleRate(*options.rate);
        return app;
    };
    launch.makeWindow = [&] {
        window = std::make_shared<UIWindow>();
        if (screenAwake)
            window->setIdleTimerFallback([weak = std::weak_ptr<SessionIdleInhibitor>(screenAwake)](bool on) {
                if (auto s = weak.lock())
                    s->setInhibited(on);
            });
        if (display)
            display->attach(window);
        else
            // Nobody sees a headless window: it is drawn only for --screenshot, at the end.
            HeadlessBackend::attach(window, static_cast<float>(options.scale.value_or(1)))->setFramesOnRequest(true);
        return window;
    };
    launch.didLaunch = [&](UIApplication&) {
        auto* app = TrevanAppDelegate::shared();
        if (options.host == "auto")
            autoHost = std::make_unique<AutoHostFollower>(RunLoop::main());
        if (options.samples)
            sampleObserver = NSNotificationCenter::defaultCenter().addObserverSelectorNameObject(
                [&](const NSNotification&) {
                    if (++samplesSeen == *options.samples)
                        UIApplication::sharedApplication().terminateWithStatus(0);
                },
                TrevanTiltUpdatedNotification, app);
    };
    launch.willTerminate = [&](UIApplication&) {
        autoHost.reset();
        sampleObserver.reset();
        // The screen may sleep again: what the session holds for us is given back now.
        screenAwake.reset();
        if (options.screenshot && window) {
            try {
                writeWindowSnapshot(*window, *options.screenshot);
            } catch (const std::exception& e) {
                std::cerr << "trevan: screenshot: " << e.what() << "\n";
                status = 1;
            }
        }
    };
    int result = UIApplicationMain(std::move(launch));
    window.reset();
    display.reset();
    return result != 0 ? result : status;
}
