#pragma once

#include <cstdint>
#include <string>

// Text to a signed 32-bit integer as the platform's intValue reads it: white space at the
// start is skipped, an optional sign taken, then decimal digits up to the first other
// character; no leading digit gives 0, and a value beyond the range gives the nearest end
// (2147483647 or -2147483648).
std::int32_t NSStringIntValue(const std::string& text);
