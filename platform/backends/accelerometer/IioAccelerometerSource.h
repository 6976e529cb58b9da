#pragma once

#include "platform/sensors/AccelerometerSource.h"

#include <array>
#include <filesystem>
#include <optional>

// A Linux accelerometer through the kernel's IIO sysfs attributes. Per axis the reading in
// m/s² is (raw + offset) × scale; it is turned into the device axes by the mount matrix and
// into g with the sign flipped, so that a device lying face up reads (0, 0, −1) and one held
// upright in portrait (0, −1, 0).
//
// Scale, offsets and mount matrix are read once when the source is opened; the three raw
// values are read at every reading, each file opened afresh so that a device that goes away
// fails the read (and one that comes back under the same path recovers).
class IioAccelerometerSource : public AccelerometerSource {
public:
    static constexpr double kStandardGravity = 9.80665;

    static std::filesystem::path defaultRoot() { return "/sys/bus/iio/devices"; }

    // The first directory under `root`, by name, that has in_accel_{x,y,z}_raw.
    static std::optional<std::filesystem::path> find(const std::filesystem::path& root = defaultRoot());

    // `path` is a device directory, or a root to search with find(). Throws std::runtime_error
    // when no device is found, an axis has no scale, or an attribute cannot be read or parsed.
    explicit IioAccelerometerSource(const std::filesystem::path& path = defaultRoot());

    UIAcceleration read() override;
    std::string describe() const override;

    const std::filesystem::path& device() const { return device_; }
    // Row by row: the device-axis vector is M · (sensor vector).
    const std::array<double, 9>& mountMatrix() const { return mount_; }
    const std::array<double, 3>& scale() const { return scale_; }
    const std::array<double, 3>& offset() const { return offset_; }

private:
    std::filesystem::path device_;
    std::string name_;
    std::array<std::string, 3> rawPaths_;
    std::array<double, 3> scale_{};
    std::array<double, 3> offset_{};
    std::array<double, 9> mount_{1, 0, 0, 0, 1, 0, 0, 0, 1};
};
