#include "core/CommandLine.h"
#include "core/TrevanAppDelegate.h"
#include "platform/PlatformContext.h"
#include "platform/backends/accelerometer/AccelerometerSourceFactory.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/ui/UIAccelerometer.h"
#include "platform/ui/UIApplication.h"

#include <cstdio>
#include <iostream>

int main(int argc, char** argv)
{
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

    // A bad source (a malformed replay file, a missing device) stops the program before
    // anything starts, with the reason.
    auto source = AccelerometerSourceFactory::create(options.accelerometer);
    if (!source.ok()) {
        std::cerr << "trevan: " << source.error << "\n";
        return 2;
    }

    PlatformContext context(PlatformContext::Options{
        options.defaultsFile ? std::filesystem::path(*options.defaultsFile) : std::filesystem::path(), {}, false});
    NSLog("Accelerometer: %s", source.description.c_str());
    UIAccelerometer::sharedAccelerometer().setSource(std::move(source.source));

    std::uint64_t samplesSeen = 0;
    int sampleObserver = 0;

    UIApplicationMainOptions launch;
    launch.makeDelegate = [] { return std::make_shared<TrevanAppDelegate>(); };
    launch.didLaunch = [&](UIApplication& application) {
        auto* app = TrevanAppDelegate::shared();
        if (options.host)
            app->setHostAddress(std::optional<std::string>(*options.host));
        if (options.port)
            app->setHostPort(*options.port);
        if (options.samples)
            NSNotificationCenter::defaultCenter().addObserverSelectorNameObject(
                &sampleObserver,
                [&](const NSNotification&) {
                    if (++samplesSeen == *options.samples)
                        UIApplication::sharedApplication().terminateWithStatus(0);
                },
                TrevanTiltUpdatedNotification, app);
    };
    int status = UIApplicationMain(std::move(launch));
    NSNotificationCenter::defaultCenter().removeObserver(&sampleObserver);
    return status;
}
