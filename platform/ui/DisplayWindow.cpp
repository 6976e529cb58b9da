/*
 * Keeps one entry per window system name, created by whichever of provide and setLoader comes
 * first. open looks the entry up, obtains its maker and turns a null window into an exception, so
 * callers never get null.
 */
#include "platform/ui/DisplayWindow.h"

#include "platform/foundation/LoadedOnDemand.h"

#include <map>
#include <stdexcept>

namespace {
// The process's window systems by name: a module, once loaded, stays loaded.
std::map<std::string, LoadedOnDemand<DisplayWindow::Maker>>& systems()
{
    static std::map<std::string, LoadedOnDemand<DisplayWindow::Maker>> s;
    return s;
}
} // namespace

void DisplayWindow::provide(const std::string& system, Maker maker)
{
    // An empty maker is passed on as no value, not as a function that would throw when called.
    systems()[system].provide(maker ? std::optional<Maker>(std::move(maker)) : std::nullopt);
}

void DisplayWindow::setLoader(const std::string& system, std::function<void()> load)
{
    systems()[system].setLoader(std::move(load));
}

std::shared_ptr<DisplayWindow> DisplayWindow::open(const std::string& system, const Options& options)
{
    const std::string none = "no window system '" + system + "' in this program";
    // Uses find because operator[] would add an entry for an unknown name.
    auto it = systems().find(system);
    if (it == systems().end())
        throw std::runtime_error(none);
    const Maker make = it->second.get(none, "the module of the window system '" + system + "' did not provide it");
    auto window = make(options);
    if (!window)
        throw std::runtime_error("the window system '" + system + "' opened no window");
    return window;
}
