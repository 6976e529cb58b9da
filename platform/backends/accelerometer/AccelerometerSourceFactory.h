#pragma once

#include "platform/sensors/AccelerometerSource.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

// Turns the text of `--accelerometer SOURCE` into a source:
//   auto (the default)  an IIO accelerometer if there is one, else (in a window, once a
//                       keyboard source is offered) simulated tilt from the keyboard, else a
//                       constant vector at the neutral orientation
//   iio | iio:PATH      the first IIO accelerometer, or the one at PATH
//   gamepad             a game controller's motion sensor
//   keyboard            simulated tilt from the keyboard (needs a window)
//   replay:FILE         a recorded file of x,y,z lines
//   constant:X,Y,Z      a fixed vector in g
//   none                no source: no samples at all
// The forms are one table (AccelerometerSourceFactory.cpp): what each takes, how it is made,
// whether and in what order `auto` tries it, and its lines in the program's --help.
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
        std::unique_ptr<AccelerometerSource> source; // null for "none"
        std::string description;                     // for the log line naming the source
    };

    // Throws std::runtime_error with a message for the user when the text names no source
    // (an unknown form, a missing or malformed argument) or the named source cannot be opened.
    static Result create(std::string_view text, const Options& options);
    static Result create(std::string_view text) { return create(text, Options{}); }

    // The forms with their help, one line or more each, as --help lists them: a column of
    // forms and one of explanations, every line starting with `indent` spaces.
    static std::string usage(std::size_t indent);
};
