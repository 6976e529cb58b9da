#include "core/AppKeyCommands.h"
#include "core/AutoHostFollower.h"
#include "core/CommandLine.h"
#include "core/TrevanAppDelegate.h"
#include "platform/PlatformContext.h"
#include "platform/backends/accelerometer/AccelerometerSourceFactory.h"
#include "platform/backends/accelerometer/KeyboardAccelerometerSource.h"
#include "platform/backends/accelerometer/KeyboardTiltStrip.h"
#include "platform/backends/headless/HeadlessBackend.h"
#include "platform/backends/sdl/SdlBackend.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/ui/UIAccelerometer.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIWindow.h"
#include "platform/ui/WindowSnapshot.h"

#include <csignal>
#include <iostream>
#include <pthread.h>

namespace {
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
    blockStopSignals();
    const auto parsed = CommandLine::parse(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.error.empty()) {
        std::cerr << "trevan: " << parsed.error << "\nTry 'trevan --help' for more information.\n";
        return 2;
    }
    const auto& options = parsed.options;
    if (options.help) {
        std::cout << CommandLine::usage();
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
    // A settings file that is there but cannot be used (a folder, a device, a file this user
    // may not read) is not corruption: it is left as it is and the program stops, rather than
    // start on defaults that it could never save.
    if (const auto& why = NSUserDefaults::standardUserDefaults().unusableReason()) {
        std::cerr << "trevan: " << *why << "; it was left as it is.\n"
                  << "Fix it, or name another settings file with --defaults FILE.\n";
        return 1;
    }

    // The window: a real one unless --headless, or when no display can be had.
    std::shared_ptr<SdlBackend> display;
    if (!options.headless) {
        SdlBackend::Options windowOptions;
        windowOptions.scale = options.scale.value_or(0);
        windowOptions.fullscreen = options.fullscreen;
        windowOptions.accessoryRoomPoints = KeyboardTiltStrip::kHeightPoints;
        // The commands hold the window weakly: it owns them.
        auto weakDisplay = std::make_shared<std::weak_ptr<SdlBackend>>();
        windowOptions.keyCommands = AppKeyCommands::table([weakDisplay] {
            if (auto d = weakDisplay->lock())
                d->toggleFullScreen();
        });
        std::string error;
        display = SdlBackend::create(windowOptions, error);
        *weakDisplay = display;
        if (!display)
            std::cerr << "trevan: no display (" << error << "); running without a window\n";
    }

    // A bad source (a malformed replay file, a missing device) stops the program before
    // the application starts, with the reason.
    AccelerometerSourceFactory::Options sourceOptions;
    sourceOptions.haveWindow = static_cast<bool>(display);
    if (display)
        // The simulated device, tilted by the window's keys and shown under its screen.
        sourceOptions.makeKeyboardSource =
            [weak = std::weak_ptr<SdlBackend>(display)]() -> std::unique_ptr<AccelerometerSource> {
            auto d = weak.lock();
            if (!d)
                return nullptr;
            auto tilt = std::make_shared<KeyboardTilt>(RunLoop::main().now());
            d->setAccessory(std::make_shared<KeyboardTiltStrip>(tilt));
            return std::make_unique<KeyboardAccelerometerSource>(std::move(tilt));
        };
    auto source = AccelerometerSourceFactory::create(options.accelerometer, sourceOptions);
    if (!source.ok()) {
        std::cerr << "trevan: " << source.error << "\n";
        return 2;
    }
    NSLog("Accelerometer: %s", source.description.c_str());
    UIAccelerometer::sharedAccelerometer().setSource(std::move(source.source));

    std::shared_ptr<UIWindow> window;
    std::uint64_t samplesSeen = 0;
    int sampleObserver = 0;
    std::unique_ptr<AutoHostFollower> autoHost; // --host auto
    int status = 0;

    UIApplicationMainOptions launch;
    launch.makeDelegate = [&] {
        // The command line's host and port are stored before the launch reads the settings,
        // so that a host given there counts as set from the first moment (no setup screen).
        auto app = std::make_shared<TrevanAppDelegate>();
        if (options.host && *options.host != "auto")
            app->setHostAddress(std::optional<std::string>(*options.host));
        if (options.port)
            app->setHostPort(*options.port);
        return app;
    };
    launch.makeWindow = [&] {
        window = std::make_shared<UIWindow>();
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
            NSNotificationCenter::defaultCenter().addObserverSelectorNameObject(
                &sampleObserver,
                [&](const NSNotification&) {
                    if (++samplesSeen == *options.samples)
                        UIApplication::sharedApplication().terminateWithStatus(0);
                },
                TrevanTiltUpdatedNotification, app);
    };
    launch.willTerminate = [&](UIApplication&) {
        autoHost.reset();
        NSNotificationCenter::defaultCenter().removeObserver(&sampleObserver);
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
