#pragma once

// One reading of an accelerometer.
struct UIAcceleration {
    double x = 0, y = 0, z = 0; // in g, device axes: x to the right edge, y to the top edge, z out of the screen
    double timestamp = 0;       // seconds on the run loop's clock
};
