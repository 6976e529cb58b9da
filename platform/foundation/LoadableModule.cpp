/*
 * Finds a module's shared object beside the program, opens it and runs its init function. The set
 * of loaded names makes a second load of the same name return at once. One process-wide lock is
 * held from that check until the name is recorded, so two threads cannot initialise a module
 * twice.
 */
#include "platform/foundation/LoadableModule.h"

#include "platform/foundation/PlatformContext.h"

#include <dlfcn.h>
#include <mutex>
#include <set>
#include <stdexcept>
#include <system_error>

namespace {
std::recursive_mutex& lock()
{
    // Recursive because init() runs with it held: a module may load another from there on the same
    // thread.
    static std::recursive_mutex m;
    return m;
}
// Names of the modules loaded and initialised: one process, one of each.
std::set<std::string>& loaded()
{
    static std::set<std::string> names;
    return names;
}
} // namespace

std::vector<std::filesystem::path> LoadableModule::searchFolders()
{
    std::string folder = "modules";
    if (auto* context = PlatformContext::currentOrNull(); context && !context->options().configFolder.empty())
        folder = context->options().configFolder;
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return {};
    const auto dir = exe.parent_path();
    // For /opt/app/bin/prog and "modules": /opt/app/bin/lib/modules, then /opt/app/lib/modules.
    return {dir / "lib" / folder, dir.parent_path() / "lib" / folder};
}

bool LoadableModule::isLoaded(const std::string& name)
{
    std::lock_guard guard(lock());
    return loaded().count(name) != 0;
}

void LoadableModule::load(const std::string& name)
{
    std::lock_guard guard(lock());
    if (loaded().count(name))
        return;
    const auto folders = searchFolders();
    std::filesystem::path file;
    std::error_code ec;
    // The first match wins; with `ec` passed, a folder that cannot be examined counts as no match
    // instead of throwing.
    for (const auto& folder : folders)
        if (std::filesystem::is_regular_file(folder / (name + ".so"), ec)) {
            file = folder / (name + ".so");
            break;
        }
    if (file.empty()) {
        std::string where;
        for (const auto& folder : folders)
            where += (where.empty() ? "" : " or ") + folder.string();
        throw std::runtime_error("the module " + name + ".so is not in " +
                                 (where.empty() ? "the program's folder" : where));
    }
    // RTLD_NOW: a module that does not fit this program fails here, with the symbol it
    // lacks, and not at its first call.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // Read once and kept, since dlerror clears its message when called.
        const char* why = dlerror();
        throw std::runtime_error("the module " + file.string() + " could not be loaded (" +
                                 (why ? why : "no reason given") + ")");
    }
    const std::string entry = "loadable_module_" + name + "_init";
    auto* init = reinterpret_cast<void (*)()>(dlsym(handle, entry.c_str()));
    if (!init) {
        dlclose(handle);
        throw std::runtime_error("the module " + file.string() + " has no entry point " + entry);
    }
    init();
    // Recorded only after init() returns: if it throws, the next load runs it again.
    loaded().insert(name);
}
