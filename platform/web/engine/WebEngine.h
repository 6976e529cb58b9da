#pragma once

// Installs the page engine (WebPageEngine): web views are HTMLWebViews, URLs are read with
// libcurl's parser. A program or test that links the engine calls install(); the app loads it
// as the module "web", whose entry point calls it.
namespace WebEngine {
void install();
}

extern "C" void loadable_module_web_init();
