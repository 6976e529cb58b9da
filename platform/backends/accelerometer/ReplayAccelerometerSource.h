#pragma once

#include "platform/sensors/AccelerometerSource.h"

#include <array>
#include <cstddef>
#include <filesystem>
#include <string_view>
#include <vector>

// Plays back a recorded tilt: one sample per line, "x,y,z" in g (spaces around the numbers
// allowed). Blank lines and lines starting with '#' are skipped. Each reading takes the next
// sample; after the last one, the last sample repeats.
class ReplayAccelerometerSource : public AccelerometerSource {
public:
    // No real accelerometer reads beyond this; a larger value is a typo or a unit mistake.
    static constexpr double kMaxMagnitude = 16.0;
    // A bigger file is not a recording (think of /dev/zero given by mistake).
    static constexpr std::size_t kMaxFileBytes = 64u << 20;

    // Reads and checks the whole file at once, so a bad recording stops the program before it
    // starts. Throws std::runtime_error "FILE:LINE: what is wrong" for a malformed line, and
    // "FILE: ..." when the file cannot be read or holds no sample.
    explicit ReplayAccelerometerSource(const std::filesystem::path& file);

    UIAcceleration read() override;
    std::string describe() const override;

    std::size_t sampleCount() const { return samples_.size(); }

    // One "x,y,z" text in g. Throws std::invalid_argument saying what is wrong (without file
    // or line).
    static std::array<double, 3> parseSample(std::string_view text);

private:
    std::filesystem::path file_;
    std::vector<std::array<double, 3>> samples_;
    std::size_t next_ = 0;
};
