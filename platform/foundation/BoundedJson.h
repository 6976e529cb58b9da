#pragma once

#include <stdexcept>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

// JSON from outside (a settings file, a layout) parsed with a bound on how deeply arrays and
// objects nest. The parser itself is iterative, but copying, comparing and writing a value
// recurse, so a file nested thousands deep would end the program on a stack overflow
// wherever it is next used. Throws nlohmann::json::exception for malformed text and
// JsonTooDeep past `maxDepth` levels (a top-level object or array is level 1).
struct JsonTooDeep : std::runtime_error {
    explicit JsonTooDeep(int maxDepth);
};

// `ignoreComments` allows /* */ and // comments, as hand-written files have them.
nlohmann::json parseBoundedJson(std::string_view text, int maxDepth, bool ignoreComments = false);
