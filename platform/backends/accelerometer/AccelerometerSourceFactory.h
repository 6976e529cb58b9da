#pragma once

#include "platform/sensors/AccelerometerSource.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

// Turns the text of `--accelerometer SOURCE` into a source:
//   auto (the default)  an IIO accelerometer if there is one, else (in a window, once a
//                       keyboard source is offered) simulated tilt from the keyboard, else a
//                       constant vector at the neutral orientation
//   none                no source: no samples at all
//   iio | iio:PATH      the first IIO accelerometer, or the one at PATH
//   replay:FILE         a recorded file of x,y,z lines
//   constant:X,Y,Z      a fixed vector in g
//   gamepad             a game controller's motion sensor
//   keyboard            simulated tilt from the keyboard (needs a window)
class AccelerometerSourceFactory {
public:
    // Halfway between lying face up and standing upright: both tilt ratios at their centre.
    static constexpr double kNeutral[3] = {0, -0.7071, -0.7071};

    struct Options {
        bool haveWindow = false;
        // Builds the keyboard source; left empty where none exists (headless).
        std::function<std::unique_ptr<AccelerometerSource>()> makeKeyboardSource;
        std::filesystem::path iioRoot = "/sys/bus/iio/devices";
    };

    struct Result {
        std::unique_ptr<AccelerometerSource> source; // null for "none" and on error
        std::string description;                     // for the log line naming the source
        std::string error;                           // set when the text or the source is bad
        bool ok() const { return error.empty(); }
    };

    static Result create(std::string_view text, const Options& options);
    static Result create(std::string_view text) { return create(text, Options{}); }
};
