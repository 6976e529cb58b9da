#pragma once

#include "platform/web/WebPageEngine.h"

#include <string>

// The page engine's URL syntax, libcurl's URL parser: `text` (relative to `base` when given)
// as normalised parts; false when it is no URL.
bool curlParseURL(const std::string& text, const std::string* base, URLParts& out);
