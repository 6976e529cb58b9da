#pragma once

#include "platform/graphics/CGGeometry.h"

#include <functional>
#include <memory>
#include <string>

class UIWebView;

// The parts of a URL, in the normalised forms NSURL keeps.
struct URLParts {
    std::string text, scheme, host, path, fragment;
};

// What the page engine (platform/web/engine: libcurl, litehtml, gumbo) gives the rest of the
// web layer: its web views, and the URL syntax NSURL reads with. A program or test that
// links the engine installs it (WebEngine::install); the app instead sets a loader that loads
// the engine as the module "web" the first time either is needed (core/main.cpp), so that a
// launch does not map those libraries.
struct WebPageEngine {
    std::function<std::shared_ptr<UIWebView>(CGRect frame)> makeView;
    // `text`, an absolute URL, or relative to `base` when that is given, as parts; false when
    // it is no URL.
    std::function<bool(const std::string& text, const std::string* base, URLParts& out)> parseURL;

    // The installed engine; with none, the loader (when set) is asked to install it first.
    // Throws std::runtime_error, saying why, when there is none to be had; the loader is
    // asked again next time.
    static const WebPageEngine& current();
    static void install(WebPageEngine engine);
    static void setLoader(std::function<void()> load);
    // No engine installed (the loader, if any, stays).
    static void uninstall();
};
