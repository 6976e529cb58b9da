/*
 * Fills one WebPageEngine with a view factory and a URL parser, then installs it.
 */
#include "platform/web/engine/WebEngine.h"

#include "platform/web/WebPageEngine.h"
#include "platform/web/engine/CurlURLSyntax.h"
#include "platform/web/engine/HTMLWebView.h"

void WebEngine::install()
{
    WebPageEngine engine;
    engine.makeView = [](CGRect frame) -> std::shared_ptr<UIWebView> { return std::make_shared<HTMLWebView>(frame); };
    engine.parseURL = curlParseURL;
    WebPageEngine::install(std::move(engine));
}

// C linkage keeps the name unmangled and default visibility exports it, so it can be found by
// name.
extern "C" __attribute__((visibility("default"))) void loadable_module_web_init() { WebEngine::install(); }
