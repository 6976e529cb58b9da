/*
 * Keeps the process's one page engine in a holder that the static functions share: install() fills
 * it, uninstall() empties it and current() reads it.
 */
#include "platform/web/WebPageEngine.h"

#include "platform/foundation/LoadedOnDemand.h"

namespace {
// One engine for the process: a module, once loaded, stays loaded.
LoadedOnDemand<WebPageEngine>& engine()
{
    // Local to the function, so it is constructed on first use, whichever static function is
    // called first.
    static LoadedOnDemand<WebPageEngine> e;
    return e;
}
} // namespace

const WebPageEngine& WebPageEngine::current()
{
    return engine().get("no web page engine is installed", "the web page engine was loaded but did not install itself");
}

void WebPageEngine::install(WebPageEngine e) { engine().provide(std::move(e)); }

void WebPageEngine::setLoader(std::function<void()> load) { engine().setLoader(std::move(load)); }

void WebPageEngine::uninstall() { engine().provide(std::nullopt); }
