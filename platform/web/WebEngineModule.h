#pragma once

// Sets the page engine's loader (WebPageEngine) to load it as the module "web"
// (LoadableModule) the first time a web view or a URL is needed: the help screen's first visit
// maps libcurl, litehtml and gumbo, and a run that never shows help never does.
namespace WebEngineModule {
void installLoader();
}
