#pragma once

#include <string>
#include <string_view>

// Whether `text` is well-formed UTF-8: no stray continuation bytes, no truncated or overlong
// sequences, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view text);

// The text as it can be shown in a one-line message: valid UTF-8 as it is, every other byte
// and every control character as \xNN, cut after `limit` bytes with "...".
std::string printableText(std::string_view text, std::size_t limit = 60);
