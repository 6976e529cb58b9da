#include "platform/web/engine/WebEngine.h"

// Every web test runs with the page engine installed, as the app has it once its module has
// loaded: NSURL reads with its syntax, UIWebView::create makes its views.
namespace {
const bool installed = (WebEngine::install(), true);
}
