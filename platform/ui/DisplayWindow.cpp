#include "platform/ui/DisplayWindow.h"

#include <map>
#include <stdexcept>

namespace {
// The process's window systems: a module, once loaded, stays loaded.
struct Systems {
    std::map<std::string, DisplayWindow::Maker> makers;
    std::map<std::string, std::function<void()>> loaders;
};
Systems& systems()
{
    static Systems s;
    return s;
}
} // namespace

void DisplayWindow::provide(const std::string& system, Maker maker) { systems().makers[system] = std::move(maker); }

void DisplayWindow::setLoader(const std::string& system, std::function<void()> load)
{
    systems().loaders[system] = std::move(load);
}

std::shared_ptr<DisplayWindow> DisplayWindow::open(const std::string& system, const Options& options)
{
    auto& s = systems();
    if (!s.makers.count(system)) {
        auto loader = s.loaders.find(system);
        if (loader == s.loaders.end() || !loader->second)
            throw std::runtime_error("no window system '" + system + "' in this program");
        const auto load = loader->second; // a copy: the module may set loaders of its own
        load();
        if (!s.makers.count(system))
            throw std::runtime_error("the module of the window system '" + system + "' did not provide it");
    }
    const auto make = s.makers.at(system);
    auto window = make(options);
    if (!window)
        throw std::runtime_error("the window system '" + system + "' opened no window");
    return window;
}
