#pragma once

// A device RGB colour with straight (not premultiplied) alpha, each component 0..1.
struct CGColor {
    double r = 0, g = 0, b = 0, a = 1;
    friend bool operator==(const CGColor&, const CGColor&) = default;
};
