#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

class RunLoop;
class NSNotificationCenter;
class NSUserDefaults;
class NSBundle;
class Log;

// Owns the platform's shared objects. main() creates one and installs it; a test fixture
// creates a fresh one (own settings file, own run loop, optionally a manual clock) so that
// `standardUserDefaults`, `defaultCenter` and the rest never leak between tests.
//
// Shared objects of the layers above the foundation (the application, the accelerometer,
// the registries) live in typed slots: each one's `sharedX()` accessor is
// `PlatformContext::current().sharedObject<X>()`, which makes it on first use.
class PlatformContext {
public:
    // What the platform knows of the application comes in here: it names no product itself.
    struct Options {
        // empty: defaults.json in the application's configuration folder; when there is no such
        // folder (no absolute XDG_CONFIG_HOME, no HOME) the settings live in memory only
        std::filesystem::path defaultsFile;
        std::filesystem::path resourceRoot; // empty: the resources variable, or found next to the executable
        bool manualClock = false;
        std::string appName = {};           // shown to the user (the status bar)
        std::string configFolder = {};      // under $XDG_CONFIG_HOME (or ~/.config); also the folder under share/
        std::string resourcesVariable = {}; // the environment variable that points at the resources
    };

    explicit PlatformContext(Options options);
    ~PlatformContext();
    PlatformContext(const PlatformContext&) = delete;
    PlatformContext& operator=(const PlatformContext&) = delete;

    // The installed context; throws std::logic_error when none is installed (a programming
    // error: nothing of the platform may be used before main or a test creates its context).
    static PlatformContext& current();
    static PlatformContext* currentOrNull();

    RunLoop& runLoop() { return *runLoop_; }
    Log& log() { return *log_; }
    NSNotificationCenter& notificationCenter() { return *center_; }
    NSUserDefaults& userDefaults() { return *defaults_; }
    NSBundle& mainBundle() { return *bundle_; }
    const Options& options() const { return options_; }

    // The settings file the base directory rules give; empty when there is no folder for it
    // (then `note`, if given, says why, for the log).
    static std::filesystem::path defaultDefaultsFile(const Options& options, std::string* note = nullptr);
    static std::filesystem::path defaultResourceRoot(const Options& options);

    // The context's one object of type T, made by `make` (a function returning a
    // std::shared_ptr<T>) the first time it is asked for. Objects made so are destroyed with
    // the context, newest first, before the foundation's own objects.
    template <class T, class Make> T& sharedObject(Make make)
    {
        auto object = slot<T>();
        if (!object) {
            object = make();
            slots_.emplace_back(std::type_index(typeid(T)), object);
        }
        return *object;
    }
    template <class T> T& sharedObject()
    {
        return sharedObject<T>([] { return std::make_shared<T>(); });
    }
    // The object of type T if it has been made; null otherwise (nothing is made).
    template <class T> std::shared_ptr<T> slot() const
    {
        for (const auto& [type, ptr] : slots_)
            if (type == std::type_index(typeid(T)))
                return std::static_pointer_cast<T>(ptr);
        return nullptr;
    }

private:
    Options options_;
    PlatformContext* previous_ = nullptr;
    std::unique_ptr<RunLoop> runLoop_;
    std::unique_ptr<Log> log_;
    std::unique_ptr<NSNotificationCenter> center_;
    std::unique_ptr<NSUserDefaults> defaults_;
    std::unique_ptr<NSBundle> bundle_;
    std::vector<std::pair<std::type_index, std::shared_ptr<void>>> slots_;
};
