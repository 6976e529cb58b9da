/*
 * Registers a deferred load of the module "web"; nothing is loaded at this point.
 */
#include "platform/web/WebEngineModule.h"

#include "platform/foundation/LoadableModule.h"
#include "platform/web/WebPageEngine.h"

void WebEngineModule::installLoader()
{
    WebPageEngine::setLoader([] { LoadableModule::load("web"); });
}
