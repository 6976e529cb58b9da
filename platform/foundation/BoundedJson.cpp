#include "platform/foundation/BoundedJson.h"

#include <nlohmann/json.hpp>

JsonTooDeep::JsonTooDeep(int maxDepth)
    : std::runtime_error("arrays and objects nested more than " + std::to_string(maxDepth) + " levels deep")
{
}

nlohmann::json parseBoundedJson(std::string_view text, int maxDepth, bool ignoreComments)
{
    // The callback sees each array or object open with the number of containers around it.
    return nlohmann::json::parse(
        text,
        [maxDepth](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
            if ((event == nlohmann::json::parse_event_t::object_start ||
                 event == nlohmann::json::parse_event_t::array_start) &&
                depth >= maxDepth)
                throw JsonTooDeep(maxDepth);
            return true;
        },
        true, ignoreComments);
}
