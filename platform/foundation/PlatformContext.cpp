/*
 * Builds the foundation's shared objects in dependency order, makes them reachable through one
 * process-wide pointer, and takes them down in reverse. The constructor settles the settings and
 * resource paths first, from the options, the environment and /proc, because the objects made
 * after that need them. Contexts nest: each remembers the one it replaced and puts it back when it
 * goes. The pointer is a plain variable with no lock.
 */
#include "platform/foundation/PlatformContext.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/foundation/RunLoop.h"

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <unistd.h>

namespace {
PlatformContext* g_current = nullptr;
}

PlatformContext::PlatformContext(Options options) : options_(std::move(options))
{
    // The paths are worked out before the log exists, so a message about them waits here until
    // log_ is made.
    std::string noFolder;
    if (options_.defaultsFile.empty())
        options_.defaultsFile = defaultDefaultsFile(options_, &noFolder);
    if (options_.resourceRoot.empty())
        options_.resourceRoot = defaultResourceRoot(options_);
    previous_ = g_current;
    g_current = this;
    runLoop_ = std::make_unique<RunLoop>();
    if (options_.manualClock)
        runLoop_->useManualClock();
    log_ = std::make_unique<Log>();
    if (!noFolder.empty())
        log_->write(noFolder);
    center_ = std::make_unique<NSNotificationCenter>();
    // The store is handed plain pointers to the loop and the log, so both are made before it and
    // destroyed after it.
    defaults_ = std::make_unique<NSUserDefaults>(options_.defaultsFile, runLoop_.get(), log_.get());
    bundle_ = std::make_unique<NSBundle>(options_.resourceRoot);
}

PlatformContext::~PlatformContext()
{
    // Upper layers first, newest first: they may still reach the foundation as they go.
    while (!slots_.empty()) {
        // The slot is popped before the object is let go, so a destructor that looks up shared
        // objects sees a consistent list; one it makes is destroyed by a later turn.
        auto last = std::move(slots_.back().second);
        slots_.pop_back();
        last.reset();
    }
    defaults_->synchronize();
    bundle_.reset();
    defaults_.reset();
    center_.reset();
    log_.reset();
    runLoop_.reset();
    if (g_current == this)
        g_current = previous_;
}

PlatformContext& PlatformContext::current()
{
    if (!g_current)
        throw std::logic_error("no platform context is installed: create a PlatformContext before using the "
                               "run loop, the settings or the shared objects");
    return *g_current;
}

PlatformContext* PlatformContext::currentOrNull() { return g_current; }

namespace {

// The application's folder name; without one, the program's own name.
std::string folderName(const PlatformContext::Options& options)
{
    return options.configFolder.empty() ? std::string(program_invocation_short_name) : options.configFolder;
}

} // namespace

std::filesystem::path PlatformContext::defaultDefaultsFile(const Options& options, std::string* note)
{
    // A relative XDG_CONFIG_HOME would put the settings wherever the program happened to be
    // started; the base directory rules say to ignore it, as if it were unset.
    std::filesystem::path base;
    std::string why;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg && std::filesystem::path(xdg).is_absolute())
        return std::filesystem::path(xdg) / folderName(options) / "defaults.json";
    if (xdg && *xdg)
        why = std::string("XDG_CONFIG_HOME (") + xdg + ") is not an absolute path and is ignored";
    if (const char* home = std::getenv("HOME"); home && *home) {
        if (note && !why.empty())
            *note = why + ".";
        return std::filesystem::path(home) / ".config" / folderName(options) / "defaults.json";
    }
    // Reached when HOME is unset or empty too. The empty path returned below is what keeps the
    // settings store in memory.
    if (note)
        *note = (why.empty() ? std::string("Neither XDG_CONFIG_HOME nor HOME is set") : why + ", and HOME is not set") +
                ": settings are kept in memory for this run only and will not be saved.";
    return {};
}

std::filesystem::path PlatformContext::defaultResourceRoot(const Options& options)
{
    if (!options.resourcesVariable.empty())
        if (const char* env = std::getenv(options.resourcesVariable.c_str()); env && *env)
            return env;
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        // For /opt/x/bin/prog the candidates are /opt/x/bin/resources, then the application's
        // folder under /opt/x/share; the first that is a directory wins.
        for (auto candidate :
             {exe.parent_path() / "resources", exe.parent_path().parent_path() / "share" / folderName(options)})
            if (std::filesystem::is_directory(candidate, ec))
                return candidate;
    }
    // A relative path, so it depends on the working directory.
    return "resources";
}
