#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The program's command line, GNU style: `--name VALUE` or `--name=VALUE`.
class CommandLine {
public:
    struct Options {
        bool headless = false;
        bool fullscreen = false;
        std::optional<double> scale;
        std::optional<std::string> screenshot;
        std::optional<std::string> defaultsFile;
        std::string accelerometer = "auto";
        std::string windowSystem = "auto"; // "auto", "wayland" or "x11"
        std::optional<std::string> host;
        std::optional<std::uint32_t> port;
        std::optional<std::uint64_t> samples;
        std::optional<std::uint32_t> rate; // samples (and datagrams) per second
        bool help = false;
        bool version = false;
    };

    struct Result {
        Options options;
        std::string error; // empty when the line is good
    };

    static Result parse(const std::vector<std::string>& arguments);
    // The --help text. The forms of --accelerometer's SOURCE are the sources' own
    // (AccelerometerSourceFactory::usage), lines indented by kSourceFormIndent.
    static std::string usage(const std::string& accelerometerSources);
    static constexpr std::size_t kSourceFormIndent = 27;
};
