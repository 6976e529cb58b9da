#include "platform/web/WebPageEngine.h"

#include <optional>
#include <stdexcept>

namespace {
// One engine for the process: a module, once loaded, stays loaded.
struct State {
    std::optional<WebPageEngine> engine;
    std::function<void()> loader;
    bool loading = false;
};
State& state()
{
    static State s;
    return s;
}
} // namespace

const WebPageEngine& WebPageEngine::current()
{
    auto& s = state();
    if (!s.engine && s.loader && !s.loading) {
        s.loading = true;
        struct Done {
            ~Done() { state().loading = false; }
        } done;
        s.loader();
        if (!s.engine)
            throw std::runtime_error("the web page engine was loaded but did not install itself");
    }
    if (!s.engine)
        throw std::runtime_error("no web page engine is installed");
    return *s.engine;
}

void WebPageEngine::install(WebPageEngine engine) { state().engine = std::move(engine); }

void WebPageEngine::setLoader(std::function<void()> load) { state().loader = std::move(load); }

void WebPageEngine::uninstall() { state().engine.reset(); }
