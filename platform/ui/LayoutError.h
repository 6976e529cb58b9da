#pragma once

#include <stdexcept>
#include <string>

// A screen layout that cannot be loaded. The message names the file, the element and what
// is wrong: `layouts/MainView.json: subviews[2] (MultiStateButton "holdButton"): unknown
// action "holdActoin"`.
class LayoutError : public std::runtime_error {
public:
    explicit LayoutError(const std::string& message) : std::runtime_error(message) {}
};
