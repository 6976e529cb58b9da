#pragma once

#include "platform/graphics/CGColor.h"

#include <vector>

// Colours at locations 0..1 along a gradient, blended linearly in between.
class CGGradient {
public:
    struct Stop {
        double location;
        CGColor color;
    };
    CGGradient(std::vector<Stop> stops) : stops_(std::move(stops)) {}
    // Two stops: `start` at 0, `end` at 1.
    CGGradient(CGColor start, CGColor end) : stops_{{0, start}, {1, end}} {}

    const std::vector<Stop>& stops() const { return stops_; }

private:
    std::vector<Stop> stops_;
};
